// The bash completion against the commands themselves: every command kvl
// runs is offered, every option a command's --help lists, and the words of
// each composition choice as its table has them.

#include <regex>
#include <set>
#include <sstream>
#include <string>

#include <gtest/gtest.h>

#include "base/named_colors.h"
#include "picture/compose/compose_choices.h"
#include "tests/support/test_support.h"

namespace kvl {
namespace {

const std::string kCompletion = KVL_COMPLETION_FILE;

// The words bash prints for `expression` once the completion is sourced.
std::set<std::string> CompletionWords(const test::ScratchDir& dir, const std::string& expression) {
  const std::string out = dir / "words";
  const int status = test::RunCommand(
      "bash -c " + test::Quoted("source " + test::Quoted(kCompletion) + " && echo " + expression) +
      " >" + test::Quoted(out));
  EXPECT_EQ(status, 0) << expression;
  std::istringstream words(test::ReadText(out));
  std::set<std::string> found;
  for (std::string word; words >> word;) found.insert(word);
  return found;
}

// The options in the option list of `help`: each "-x" or "--name" that
// begins an entry or follows a comma in its label.
std::set<std::string> HelpOptions(const std::string& help) {
  std::set<std::string> options;
  const std::regex entry(R"(^  (-[^ ].*?)(   |$))");
  const std::regex name(R"((^|, )(--?[A-Za-z][A-Za-z-]*|--))");
  std::istringstream lines(help.substr(help.find("\nOptions:\n")));
  for (std::string line; std::getline(lines, line);) {
    std::smatch label;
    if (!std::regex_search(line, label, entry)) continue;
    const std::string text = label[1];
    for (auto it = std::sregex_iterator(text.begin(), text.end(), name);
         it != std::sregex_iterator(); ++it)
      options.insert((*it)[2]);
  }
  return options;
}

TEST(KvlCompletion, OffersEveryCommandAndEachCommandsOptions) {
  test::ScratchDir dir;
  EXPECT_EQ(CompletionWords(dir, "\"${_kvl_commands[@]}\""),
            (std::set<std::string>{"convert", "info", "export", "thumbnail", "watch", "caption"}));
  for (const std::string command : {"convert", "caption", "thumbnail", "watch"}) {
    const test::Outcome help = test::RunKvl(dir, {command, "--help"});
    ASSERT_EQ(help.status, 0) << command;
    const std::set<std::string> listed = HelpOptions(help.out);
    ASSERT_GT(listed.size(), 2u) << help.out;
    const std::set<std::string> offered = CompletionWords(
        dir, "${_kvl_value_options[" + command + "]} ${_kvl_flag_options[" + command + "]}");
    for (const std::string& option : listed)
      EXPECT_EQ(offered.count(option), 1u) << "kvl " << command << " " << option;
  }
}

// What the completion offers for a choice's value is the table's words, so a
// word added to or dropped from a choice cannot leave the completion behind.
// Two words of the table are not offered as they are: "colour", which
// stands for a colour's own name (the completion offers the colour list
// instead), and the turn of 0, which turns nothing.
TEST(KvlCompletion, OffersTheWordsOfEachCompositionChoice) {
  test::ScratchDir dir;
  std::set<std::string> colours;
  for (const auto& colour : kNamedColors) {
    std::string word;
    for (const char c : std::string_view(colour.name))
      if (c != ' ') word += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    colours.insert(word);
  }
  int checked = 0;
  for (const ComposeChoice& choice : ComposeChoices()) {
    std::set<std::string> expected;
    if (choice.kind == ChoiceKind::kPosition) {
      for (const NamedPosition& position : NamedPositions())
        expected.insert(std::string(position.word));
    } else if (!choice.words.empty()) {
      for (const ChoiceWord& word : choice.words) {
        if (choice.kind == ChoiceKind::kFill && word.word == "colour") {
          expected.insert(colours.begin(), colours.end());
          continue;
        }
        if (choice.kind == ChoiceKind::kTurn && word.value == 0) continue;
        expected.insert(std::string(word.word));
      }
    } else {
      continue;
    }
    std::set<std::string> offered =
        CompletionWords(dir, "$(_kvl_values --" + std::string(choice.option) + ")");
    if (choice.kind == ChoiceKind::kFill) {
      // The completion's colour list is spelled as the colours' names are
      // typed; compare them as kvl reads them.
      std::set<std::string> read;
      for (std::string word : offered) {
        std::string folded;
        for (const char c : word)
          folded += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        read.insert(folded);
      }
      offered = read;
    }
    EXPECT_EQ(offered, expected) << "--" << choice.option;
    ++checked;
  }
  EXPECT_GE(checked, 6) << "fit, filter, dither, rotate, position and fill at least";
}

}  // namespace
}  // namespace kvl
