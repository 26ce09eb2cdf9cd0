// The composition choices between kvl's option table and the command line
// the window copies: every value the one prints, the other reads back as
// itself, and every choice the parser knows has a way to be printed.

#include <algorithm>
#include <cmath>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "cli/options/convert_options.h"
#include "cli/options/options.h"
#include "convert/command_line.h"
#include "picture/compose/compose_choices.h"

namespace kvl::cli {
namespace {

// The composition kvl convert takes from `args`.
ComposeOptions Parsed(const std::vector<std::string>& args) {
  CommandOptions options;
  const std::vector<Option> table = ConvertOptionTable(options);
  CommandLine line;
  ScanOptions(args, table, line);
  EXPECT_EQ(line.operands, std::vector<std::string>{"p.jpg"});
  return options.conversion.compose;
}

// The arguments of the command line made for `compose`, "kvl convert" left
// out.
std::vector<std::string> Printed(const ComposeOptions& compose) {
  SlideRecipe recipe;
  recipe.compose = compose;
  recipe.picturePath = "p.jpg";
  std::vector<std::string> args = ConvertArguments(recipe);
  args.erase(args.begin(), args.begin() + 2);
  return args;
}

// A value inside a choice's range: the middle, on a step, of a slider in
// hundredths; else a third of the way for a whole number; else a zoom as
// the window's wheel leaves it.
double Between(const ComposeChoice& choice) {
  if (choice.sliderSteps > 1)
    return std::round((choice.minimum + choice.maximum) / 2 * choice.sliderSteps) /
           choice.sliderSteps;
  if (choice.kind == ChoiceKind::kWhole) return std::round(choice.maximum / 3);
  return choice.minimum * 1.953125;
}

// Compositions that differ from the default in one choice each: every
// word, both ends of every range and a value between, named and unnamed
// positions, a fill's colour.
std::vector<std::pair<const ComposeChoice*, ComposeOptions>> OneChoiceEach() {
  std::vector<std::pair<const ComposeChoice*, ComposeOptions>> cases;
  const auto add = [&cases](const ComposeChoice& choice, double value) {
    ComposeOptions options;
    SetValue(options, choice.id, value);
    if (options != ComposeOptions{}) cases.emplace_back(&choice, options);
  };
  for (const ComposeChoice& choice : ComposeChoices()) {
    switch (choice.kind) {
      case ChoiceKind::kWord:
      case ChoiceKind::kTurn:
        for (const ChoiceWord& word : choice.words) add(choice, word.value);
        break;
      case ChoiceKind::kSwitch: add(choice, 1); break;
      case ChoiceKind::kNumber:
      case ChoiceKind::kWhole:
        add(choice, choice.minimum);
        add(choice, choice.maximum);
        add(choice, Between(choice));
        break;
      case ChoiceKind::kFill: {
        ComposeOptions blur;
        blur.fill.kind = Fill::Kind::kBlur;
        ComposeOptions colour;
        colour.fill = {Fill::Kind::kColour, MakeColor(0x12, 0x34, 0x56)};
        ComposeOptions named;
        named.fill = {Fill::Kind::kColour, MakeColor(0, 0, 0x80)};  // Navy
        cases.insert(cases.end(), {{&choice, blur}, {&choice, colour}, {&choice, named}});
        break;
      }
      case ChoiceKind::kPosition:
        for (const NamedPosition& position : NamedPositions()) {
          ComposeOptions options;
          options.position = position.position;
          if (options != ComposeOptions{}) cases.emplace_back(&choice, options);
        }
        {
          ComposeOptions point;
          point.position = {Position::Kind::kPoint, 0.25, 0.0};
          cases.emplace_back(&choice, point);
        }
        break;
      case ChoiceKind::kPreset: {
        ComposeOptions preset;
        ApplyPreset(choice, preset);
        cases.emplace_back(&choice, preset);
        break;
      }
    }
  }
  return cases;
}

TEST(ChoiceRoundTrip, EveryValuePrintedIsReadBackAsItself) {
  const auto cases = OneChoiceEach();
  for (const auto& [choice, compose] : cases) {
    const std::vector<std::string> args = Printed(compose);
    std::string shown;
    for (const std::string& arg : args) shown += arg + " ";
    EXPECT_EQ(Parsed(args), compose) << choice->option << ": " << shown;
    // A preset is printed as the choices it sets.
    if (choice->kind == ChoiceKind::kPreset) continue;
    EXPECT_EQ(std::count(args.begin(), args.end(), "--" + std::string(choice->option)), 1)
        << choice->option << ": " << shown;
    EXPECT_EQ(args.size(), choice->valueName.empty() ? 2u : 3u) << shown;
  }
}

TEST(ChoiceRoundTrip, EveryOptionOfTheParserIsAChoiceThatGetsPrinted) {
  CommandOptions options;
  const std::vector<Option> table = ConvertOptionTable(options);
  const auto cases = OneChoiceEach();
  for (const ComposeChoice& choice : ComposeChoices()) {
    // The parser has the choice's option, taking a value when it has a value's name.
    const auto option = std::find_if(table.begin(), table.end(),
                                     [&](const Option& o) { return o.longName == choice.option; });
    ASSERT_NE(option, table.end()) << choice.option;
    EXPECT_EQ(option->TakesValue(), !choice.valueName.empty()) << choice.option;
    EXPECT_TRUE(std::any_of(cases.begin(), cases.end(), [&](const auto& c) {
      return c.first == &choice;
    })) << choice.option;
  }
}

TEST(ChoiceRoundTrip, ChoicesTogetherComeBackTogether) {
  ComposeOptions compose;
  compose.fit = Fit::kContain;
  compose.dither = Dither::kOrdered;
  compose.rotate = -90;  // the window's turn to the left, written as 270
  compose.position = {Position::Kind::kPoint, 1.0, 0.25};
  compose.zoom = 2.44140625;
  compose.fill = {Fill::Kind::kColour, MakeColor(0xC0, 0xDC, 0xC0)};
  compose.corrections = {-100, 100, 7, 0.57};
  ComposeOptions expected = compose;
  expected.rotate = 270;
  EXPECT_EQ(Parsed(Printed(compose)), expected);
}

}  // namespace
}  // namespace kvl::cli
