#include "convert/command_line.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <optional>
#include <string>

#include "base/named_colors.h"
#include "picture/compose/compose_choices.h"
#include "slide/cp1250.h"

namespace kvl {

namespace {

// A colour as kvl takes it: its name in the colour list, else #RRGGBB.
std::string ColourWord(TColor colour) {
  for (const auto& entry : kNamedColors)
    if (entry.color == colour) return std::string(entry.name);
  char text[8];
  std::snprintf(text, sizeof text, "#%02X%02X%02X", RedOf(colour), GreenOf(colour), BlueOf(colour));
  return text;
}

// The shortest decimal that reads back as `value`.
std::string Number(double value) {
  char text[32];
  const auto end = std::to_chars(text, text + sizeof text, value, std::chars_format::fixed).ptr;
  return std::string(text, end);
}

// A share of the picture as a percentage with two decimals: the precision
// composition keeps a position's point to.
std::string Percent(double share) {
  // Beyond the edges a point frames as the edge itself does.
  const long steps =
      std::clamp(std::lround(share * kPositionSteps), 0L, std::lround(kPositionSteps));
  char text[48];
  std::snprintf(text, sizeof text, "%ld.%02ld%%", steps / 100, steps % 100);
  return text;
}

// A description as --text takes it: braces doubled, since --text reads
// them as fields.
std::string TextWord(std::string_view cp1250) {
  std::string text;
  for (const char c : Cp1250ToUtf8(cp1250)) {
    text += c;
    if (c == '{' || c == '}') text += c;
  }
  return text;
}

// The value a choice's option is given, or nothing where `compose` holds
// the choice's default. A switch and a preset have no value: "" when on.
std::optional<std::string> OptionValue(const ComposeChoice& choice, const ComposeOptions& compose) {
  const double value = ValueOf(compose, choice.id);
  const bool isDefault = value == DefaultOf(choice.id);
  switch (choice.kind) {
    case ChoiceKind::kWord:
      if (isDefault) break;
      if (const auto* word = WordFor(choice, static_cast<int>(value)))
        return std::string(word->word);
      break;
    case ChoiceKind::kTurn: {
      // Whole turns either way frame as none.
      const int degrees = (static_cast<int>(value) % 360 + 360) % 360;
      if (degrees == DefaultOf(choice.id)) break;
      if (const auto* word = WordFor(choice, degrees)) return std::string(word->word);
      return std::to_string(degrees);
    }
    case ChoiceKind::kSwitch:
      if (!isDefault) return std::string();
      break;
    case ChoiceKind::kPreset: break;  // its choices speak for themselves
    case ChoiceKind::kPosition: {
      const Position& p = compose.position;
      if (p.kind == Position::Kind::kAttention) {
        for (const NamedPosition& named : NamedPositions())
          if (named.position.kind == Position::Kind::kAttention) return std::string(named.word);
      }
      const Position byDefault = ComposeOptions{}.position;
      if (std::lround(p.x * kPositionSteps) != std::lround(byDefault.x * kPositionSteps) ||
          std::lround(p.y * kPositionSteps) != std::lround(byDefault.y * kPositionSteps))
        return Percent(p.x) + "," + Percent(p.y);
      break;
    }
    case ChoiceKind::kFill:
      if (isDefault) break;
      if (compose.fill.kind == Fill::Kind::kColour) return ColourWord(compose.fill.colour);
      if (const auto* word = WordFor(choice, static_cast<int>(value)))
        return std::string(word->word);
      break;
    case ChoiceKind::kNumber:
      if (!isDefault) return Number(value);
      break;
    case ChoiceKind::kWhole:
      if (!isDefault) return std::to_string(static_cast<int>(value));
      break;
  }
  return std::nullopt;
}

// The options every slide of a command shares, ConvertArguments' order:
// the description, its colours, the folder, then the composition choices.
void AddLookOptions(std::vector<std::string>& args, const ComposeOptions& compose,
                    const std::string& text, TColor textColor, TColor backgroundColor,
                    const std::string& outputDir) {
  const auto add = [&args](std::string option, std::string value) {
    args.push_back(std::move(option));
    args.push_back(std::move(value));
  };
  if (!text.empty()) add("--text", text);
  if (textColor != clWhite) add("--fg", ColourWord(textColor));
  if (backgroundColor != clBlack) add("--bg", ColourWord(backgroundColor));
  if (!outputDir.empty()) add("-o", outputDir);
  for (const ComposeChoice& choice : ComposeChoices()) {
    const auto value = OptionValue(choice, compose);
    if (!value) continue;
    args.push_back("--" + std::string(choice.option));
    if (!value->empty()) args.push_back(*value);
  }
}

// The words --order takes; none for the walk's own order.
const char* OrderWord(ShowChoices::Order order) {
  switch (order) {
    case ShowChoices::Order::kAsWalked: break;
    case ShowChoices::Order::kName: return "name";
    case ShowChoices::Order::kDate: return "date";
    case ShowChoices::Order::kShuffle: return "shuffle";
  }
  return nullptr;
}

}  // namespace

std::vector<std::string> ConvertArguments(const SlideRecipe& recipe) {
  std::vector<std::string> args = {"kvl", "convert"};
  AddLookOptions(args, recipe.compose,
                 recipe.description.empty() ? std::string() : TextWord(recipe.description),
                 recipe.textColor, recipe.backgroundColor, recipe.outputDir);
  // A path that looks like an option is taken as a picture after "--".
  if (!recipe.picturePath.empty() && recipe.picturePath.front() == '-') args.push_back("--");
  args.push_back(recipe.picturePath);
  return args;
}

std::vector<std::string> BatchArguments(const BatchRecipe& recipe) {
  std::vector<std::string> args = {"kvl", "convert"};
  AddLookOptions(args, recipe.compose, recipe.text, recipe.textColor, recipe.backgroundColor,
                 recipe.outputDir);
  const ShowChoices& show = recipe.show;
  if (recipe.skipNewer) args.push_back("-u");
  if (show.pair) args.push_back("--pair");
  if (const char* order = OrderWord(show.order)) {
    args.insert(args.end(), {"--order", order});
    // Only a shuffle draws from the seed; with another order it would say nothing.
    if (show.order == ShowChoices::Order::kShuffle && show.seed)
      args.insert(args.end(), {"--seed", std::to_string(*show.seed)});
  }
  if (!show.nameTemplate.empty()) args.insert(args.end(), {"--name", show.nameTemplate});
  if (show.skipDuplicates) args.push_back("--skip-duplicates");
  if (recipe.walkFolders) args.push_back("-r");
  // Every picture after "--" when one of them looks like an option.
  if (std::any_of(recipe.pictures.begin(), recipe.pictures.end(),
                  [](const std::string& p) { return !p.empty() && p.front() == '-'; }))
    args.push_back("--");
  args.insert(args.end(), recipe.pictures.begin(), recipe.pictures.end());
  return args;
}

std::string ShellQuoted(std::string_view word) {
  const bool plain = !word.empty() &&
                     word.find_first_not_of(
                         "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz"
                         "0123456789_./%,:+-=@#") == std::string_view::npos &&
                     word.front() != '#';
  if (plain) return std::string(word);
  std::string quoted = "'";
  for (const char c : word) {
    if (c == '\'')
      quoted += "'\\''";
    else
      quoted += c;
  }
  return quoted + "'";
}

std::string ShellCommand(const std::vector<std::string>& arguments) {
  std::string command;
  for (const std::string& argument : arguments) {
    if (!command.empty()) command += ' ';
    command += ShellQuoted(argument);
  }
  return command;
}

}  // namespace kvl
