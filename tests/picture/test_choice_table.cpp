// The table of composition choices against itself: what every reader of it
// (kvl's parser and help, the copied command line, the window's menu,
// sliders and stored choices) counts on without checking, and kvl's manual
// page, which must stay a written text, against the table.

#include <cctype>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "picture/compose/compose_choices.h"

namespace kvl {
namespace {

bool HasValue(const ComposeChoice& choice) {
  return choice.kind != ChoiceKind::kPreset && choice.kind != ChoiceKind::kPosition;
}

bool IsRange(const ComposeChoice& choice) {
  return choice.kind == ChoiceKind::kNumber || choice.kind == ChoiceKind::kWhole;
}

// The words kvl takes for the choice: a fill's colour is given as itself.
std::vector<const ChoiceWord*> TypedWords(const ComposeChoice& choice) {
  std::vector<const ChoiceWord*> words;
  for (const ChoiceWord& word : choice.words)
    if (choice.kind != ChoiceKind::kFill ||
        static_cast<Fill::Kind>(word.value) != Fill::Kind::kColour)
      words.push_back(&word);
  return words;
}

// Values other than the default each choice takes: its words' and its
// range's ends.
std::vector<double> OtherValues(const ComposeChoice& choice) {
  std::vector<double> values;
  for (const ChoiceWord& word : choice.words) values.push_back(word.value);
  if (IsRange(choice)) values = {choice.minimum, choice.maximum};
  if (choice.kind == ChoiceKind::kSwitch) values = {1};
  std::erase(values, DefaultOf(choice.id));
  return values;
}

TEST(ChoiceTable, EachRowStandsAtItsOwnIdAndOptionsDiffer) {
  std::set<std::string_view> options;
  for (std::size_t i = 0; i < ComposeChoices().size(); ++i) {
    const ComposeChoice& choice = ComposeChoices()[i];
    EXPECT_EQ(&ChoiceOf(choice.id), &choice) << choice.option;
    EXPECT_TRUE(options.insert(choice.option).second) << "twice: " << choice.option;
    const bool takesValue =
        choice.kind != ChoiceKind::kSwitch && choice.kind != ChoiceKind::kPreset;
    EXPECT_EQ(!choice.valueName.empty(), takesValue) << choice.option;
    EXPECT_FALSE(choice.help.empty()) << choice.option;
  }
}

TEST(ChoiceTable, EachDefaultLiesInsideItsRange) {
  for (const ComposeChoice& choice : ComposeChoices()) {
    if (!IsRange(choice)) continue;
    const double value = DefaultOf(choice.id);
    EXPECT_LT(choice.minimum, choice.maximum) << choice.option;
    EXPECT_GE(value, choice.minimum) << choice.option;
    EXPECT_LE(value, choice.maximum) << choice.option;
    if (choice.kind == ChoiceKind::kWhole) {
      EXPECT_EQ(choice.minimum, std::trunc(choice.minimum)) << choice.option;
      EXPECT_EQ(choice.maximum, std::trunc(choice.maximum)) << choice.option;
    }
    // A slider stops on both ends and on the default.
    if (choice.sliderSteps > 0) {
      for (const double stop : {choice.minimum, choice.maximum, value}) {
        const double position = stop * choice.sliderSteps;
        EXPECT_NEAR(position, std::round(position), 1e-9) << choice.option << " at " << stop;
      }
    }
  }
}

TEST(ChoiceTable, EveryWordIsUniqueAndReadsBackAsItsValue) {
  for (const ComposeChoice& choice : ComposeChoices()) {
    std::set<std::string_view> words, labels;
    std::set<int> values;
    for (const ChoiceWord& word : choice.words) {
      EXPECT_FALSE(word.word.empty()) << choice.option;
      EXPECT_TRUE(words.insert(word.word).second) << choice.option << ": " << word.word;
      EXPECT_TRUE(values.insert(word.value).second) << choice.option << ": " << word.word;
      if (word.label != nullptr) {
        EXPECT_TRUE(labels.insert(word.label).second) << choice.option << ": " << word.label;
      }
      EXPECT_EQ(WordNamed(choice, word.word), &word) << choice.option;
      EXPECT_EQ(WordFor(choice, word.value), &word) << choice.option;
    }
    const bool hasWords = choice.kind == ChoiceKind::kWord || choice.kind == ChoiceKind::kTurn ||
                          choice.kind == ChoiceKind::kFill;
    EXPECT_EQ(!choice.words.empty(), hasWords) << choice.option;
    // The default too is a word: the menu checks it, the store can keep it.
    if (hasWords) {
      EXPECT_NE(WordFor(choice, static_cast<int>(DefaultOf(choice.id))), nullptr) << choice.option;
    }
  }
}

TEST(ChoiceTable, NamedPositionsAreUniqueAndInsideThePicture) {
  std::set<std::string_view> names;
  for (const NamedPosition& named : NamedPositions()) {
    EXPECT_TRUE(names.insert(named.word).second) << named.word;
    if (!named.alias.empty()) {
      EXPECT_TRUE(names.insert(named.alias).second) << named.alias;
    }
    // A comma would make the name a point "X%,Y%".
    EXPECT_EQ(named.word.find(','), std::string_view::npos) << named.word;
    EXPECT_GE(named.position.x, 0.0) << named.word;
    EXPECT_LE(named.position.x, 1.0) << named.word;
    EXPECT_GE(named.position.y, 0.0) << named.word;
    EXPECT_LE(named.position.y, 1.0) << named.word;
  }
  // The menu's first entry is the default.
  const auto first = NamedPositions().front();
  EXPECT_EQ(first.position, ComposeOptions{}.position);
}

// A value set for one choice reads back, and moves no other choice: each
// row reaches its own part of ComposeOptions.
TEST(ChoiceTable, EachValueReachesItsOwnChoiceAlone) {
  for (const ComposeChoice& choice : ComposeChoices()) {
    if (!HasValue(choice)) continue;
    const std::vector<double> others = OtherValues(choice);
    EXPECT_FALSE(others.empty()) << choice.option;
    for (const double value : others) {
      ComposeOptions options;
      SetValue(options, choice.id, value);
      EXPECT_EQ(ValueOf(options, choice.id), value) << choice.option;
      EXPECT_NE(options, ComposeOptions{}) << choice.option << " " << value;
      for (const ComposeChoice& other : ComposeChoices()) {
        if (other.id == choice.id) continue;
        EXPECT_EQ(ValueOf(options, other.id), DefaultOf(other.id))
            << choice.option << " " << value << " moved " << other.option;
      }
    }
  }
}

bool Mentions(const std::string& help, std::string_view word) {
  std::string lower;
  for (const char c : help) lower += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return lower.find(word) != std::string::npos;
}

TEST(ChoiceTable, EachHelpNamesItsWordsAndFitsTheHelpColumn) {
  for (const ComposeChoice& choice : ComposeChoices()) {
    const std::string help = HelpText(choice);
    EXPECT_EQ(help.find("{"), std::string::npos) << choice.option << ": " << help;
    // kvl convert's help starts its text at column 16 of 80.
    std::istringstream lines(help);
    for (std::string line; std::getline(lines, line);)
      EXPECT_LE(line.size(), 64u) << choice.option << ": " << line;
    const double byDefault = DefaultOf(choice.id);
    for (const ChoiceWord* word : TypedWords(choice)) {
      if (choice.kind == ChoiceKind::kTurn && word->value == byDefault) continue;
      EXPECT_TRUE(Mentions(help, word->word)) << choice.option << " lacks " << word->word;
    }
    if (choice.kind == ChoiceKind::kWord || choice.kind == ChoiceKind::kFill) {
      const std::string_view word = WordFor(choice, static_cast<int>(byDefault))->word;
      const std::size_t at = help.find(word);
      ASSERT_NE(at, std::string::npos) << choice.option;
      EXPECT_EQ(help.substr(at + word.size() + 1, 8), "(default") << choice.option;
    }
    if (IsRange(choice)) {
      EXPECT_NE(help.find(ShortestNumber(byDefault)), std::string::npos) << choice.option;
    }
  }
}

TEST(ChoiceTable, ARangeIsWrittenWithOneCountOfDecimals) {
  EXPECT_NE(HelpText(ChoiceOf(ChoiceId::kGamma)).find("0.3 to 3.0 (default 1;"), std::string::npos);
  EXPECT_NE(HelpText(ChoiceOf(ChoiceId::kZoom)).find("(1 to 8, default 1)"), std::string::npos);
  EXPECT_EQ(HelpText(ChoiceOf(ChoiceId::kSaturation)), "-100 to 100 (default 0; -100 is grey)");
}

// A preset's help says what it sets, "--fit cover" for each word and
// "--auto-orient" for each switch, and sets only choices with values.
TEST(ChoiceTable, APresetSaysWhatItSets) {
  for (const ComposeChoice& preset : ComposeChoices()) {
    if (preset.kind != ChoiceKind::kPreset) {
      EXPECT_TRUE(preset.sets.empty()) << preset.option;
      continue;
    }
    ASSERT_FALSE(preset.sets.empty()) << preset.option;
    ComposeOptions options;
    ApplyPreset(preset, options);
    const std::string help = HelpText(preset);
    for (const PresetSetting& setting : preset.sets) {
      const ComposeChoice& choice = ChoiceOf(setting.id);
      ASSERT_TRUE(HasValue(choice)) << preset.option << " sets " << choice.option;
      EXPECT_EQ(ValueOf(options, setting.id), setting.value) << choice.option;
      std::string named = "--" + std::string(choice.option);
      if (choice.kind != ChoiceKind::kSwitch) {
        const ChoiceWord* word = WordFor(choice, static_cast<int>(setting.value));
        ASSERT_NE(word, nullptr) << choice.option;
        named += " " + std::string(word->word);
      }
      EXPECT_NE(help.find(named), std::string::npos) << preset.option << " lacks " << named;
    }
  }
}

// What the window shows has a name there: each submenu and slider its
// title, each corrections slider its range in whole steps.
TEST(ChoiceTable, WhatTheWindowShowsIsNamed) {
  for (const ComposeChoice& choice : ComposeChoices()) {
    if (choice.group == ChoiceGroup::kCorrections) {
      EXPECT_NE(choice.label, nullptr) << choice.option;
      EXPECT_TRUE(IsRange(choice)) << choice.option;
      EXPECT_GT(choice.sliderSteps, 0) << choice.option;
    }
    const bool inMenu = choice.group == ChoiceGroup::kPicture || choice.kind == ChoiceKind::kFill;
    if (inMenu) {
      EXPECT_NE(choice.label, nullptr) << choice.option;
      for (const ChoiceWord& word : choice.words)
        EXPECT_NE(word.label, nullptr) << choice.option << ": " << word.word;
    }
    if (choice.kind == ChoiceKind::kSwitch) {
      EXPECT_NE(choice.summary, nullptr) << choice.option;
    }
  }
}

// The bold words of the manual's entry for `--option`: from its ".BI"
// line to the next option's, each word of a ".B" or ".BR" line with the
// page's escapes undone ("\-" is "-").
std::set<std::string> ManualWords(const std::string& option) {
  std::ifstream page(std::filesystem::path(KVL_SOURCE_DIR) / "packaging" / "man" / "kvl.1");
  EXPECT_TRUE(page) << "packaging/man/kvl.1";
  std::string start = ".BI \\-\\-";
  start.append(option).push_back(' ');
  std::set<std::string> words;
  bool inside = false;
  for (std::string line; std::getline(page, line);) {
    if (line.rfind(".BI \\-\\-", 0) == 0 || line.rfind(".B \\-\\-", 0) == 0)
      inside = line.rfind(start, 0) == 0;
    if (!inside || !(line.rfind(".B ", 0) == 0 || line.rfind(".BR ", 0) == 0)) continue;
    std::string text;
    for (std::size_t i = line.find(' ') + 1; i < line.size(); ++i) {
      if (line.compare(i, 2, "\\-") == 0) {
        text += '-';
        ++i;
      } else {
        text += line[i] == '"' || line[i] == ',' || line[i] == ':' ? ' ' : line[i];
      }
    }
    std::istringstream split(text);
    for (std::string word; split >> word;) words.insert(word);
  }
  return words;
}

// Each word a choice takes is explained in the manual under its option, so
// a word added to the table cannot go unsaid there. The turns are written
// out in the entry's prose and the colours by reference to --fg.
TEST(ChoiceTable, TheManualExplainsEveryWordOfEachChoice) {
  for (const ComposeChoice& choice : ComposeChoices()) {
    if (choice.kind == ChoiceKind::kTurn) continue;
    std::vector<std::string> expected;
    if (choice.kind == ChoiceKind::kPosition) {
      for (const NamedPosition& position : NamedPositions()) expected.emplace_back(position.word);
    } else {
      for (const ChoiceWord* word : TypedWords(choice)) expected.emplace_back(word->word);
    }
    if (expected.empty()) continue;
    const std::set<std::string> explained = ManualWords(std::string(choice.option));
    for (const std::string& word : expected)
      EXPECT_EQ(explained.count(word), 1u) << "--" << choice.option << " " << word;
  }
}

}  // namespace
}  // namespace kvl
