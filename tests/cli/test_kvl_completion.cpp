// The bash completion against the commands themselves: every command kvl
// runs is offered, and every option a command's --help lists.

#include <regex>
#include <set>
#include <sstream>
#include <string>

#include <gtest/gtest.h>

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

}  // namespace
}  // namespace kvl
