/*
 * Turns the values of the compose options into ComposeOptions fields, refusing anything else by
 * throwing Refusal with a message listing what would have been taken. TakeChoice dispatches on a
 * choice's kind to one of the value readers here; each Parse function looks up its choice with
 * ChoiceOf and reads one value. Messages name the option as typed, or by "--" and the choice's own
 * option name when none is typed. Lists of words come out in the table's order, with points and
 * fill colours given their own place.
 */
#include "cli/options/compose_choices.h"

#include <charconv>
#include <cmath>
#include <optional>
#include <string>
#include <system_error>
#include <vector>

#include "cli/options/arguments.h"
#include "convert/refusal.h"

namespace kvl::cli {

namespace {

// The option as the message names it: as typed, else the choice's own.
std::string OptionName(const ComposeChoice& choice, std::string_view option) {
  // For example, an empty option for the fit choice is named "--" followed by that choice's option
  // field.
  return option.empty() ? "--" + std::string(choice.option) : std::string(option);
}

[[noreturn]] void RefuseValue(std::string_view value, std::string_view option,
                              const std::vector<std::string_view>& values, std::string_view last) {
  std::string listed;
  for (std::size_t i = 0; i < values.size(); ++i) {
    // Without `last`, the final two values are joined by " or " ("a, b or c"). With it, all values
    // are comma-separated and `last` follows, as in "none, blur or a colour: a name or #RRGGBB".
    if (i > 0) listed += last.empty() && i + 1 == values.size() ? " or " : ", ";
    listed += values[i];
  }
  if (!last.empty()) listed += " or " + std::string(last);
  throw Refusal("unknown value '" + std::string(value) + "' for " + std::string(option) + " (" +
                listed + ")");
}

// The value of the word `value`, the message listing the words in the
// table's order.
int WordValue(const ComposeChoice& choice, std::string_view value, std::string_view option) {
  if (const ChoiceWord* word = WordNamed(choice, value)) return word->value;
  std::vector<std::string_view> words;
  for (const ChoiceWord& word : choice.words) words.push_back(word.word);
  // RefuseValue never returns, so nothing follows the call.
  RefuseValue(value, option, words, {});
}

// A plain decimal number (digits, at most one point, a leading minus): no
// exponent, no sign but minus, nothing around it.
std::optional<double> Decimal(std::string_view text) {
  // The character check keeps out letters, spaces and '+', so "inf", "nan" and "1e3" are refused
  // before from_chars; "1.5" and "-2" pass.
  if (text.empty() || text.find_first_not_of("-.0123456789") != std::string_view::npos)
    return std::nullopt;
  double value = 0;
  const auto [end, error] =
      std::from_chars(text.data(), text.data() + text.size(), value, std::chars_format::fixed);
  // end must reach the end of the text, so "1.2.3" stops after "1.2" and is refused, as is any
  // value from_chars reports out of range.
  if (error != std::errc() || end != text.data() + text.size() || !std::isfinite(value))
    return std::nullopt;
  return value;
}

// The share (0 to 1) a percentage "P%" gives, or nothing.
std::optional<double> Percent(std::string_view text) {
  // "50%" gives 0.5 and "100%" gives 1. "%" alone is too short, and "-1%" or "101%" fall outside 0
  // to 100.
  if (text.size() < 2 || text.back() != '%') return std::nullopt;
  const auto value = Decimal(text.substr(0, text.size() - 1));
  if (!value || *value < 0 || *value > 100) return std::nullopt;
  return *value / 100;
}

double NumberValue(const ComposeChoice& choice, std::string_view value, std::string_view option) {
  const auto number = Decimal(value);
  // Both bounds are inclusive, so a value equal to the choice's minimum or maximum is taken.
  if (!number || *number < choice.minimum || *number > choice.maximum)
    throw Refusal("option '" + std::string(option) + "' needs a number from " +
                  ShortestNumber(choice.minimum) + " to " + ShortestNumber(choice.maximum));
  return *number;
}

int WholeValue(const ComposeChoice& choice, std::string_view value, std::string_view option) {
  int whole = 0;
  const auto [end, error] = std::from_chars(value.data(), value.data() + value.size(), whole);
  // The empty value is checked on its own. from_chars takes a leading minus but stops at '.', so
  // "7.5" leaves end short of the text and is refused, and an overflowing int reports an error.
  if (value.empty() || error != std::errc() || end != value.data() + value.size() ||
      whole < choice.minimum || whole > choice.maximum)
    throw Refusal("option '" + std::string(option) + "' needs a whole number from " +
                  ShortestNumber(choice.minimum) + " to " + ShortestNumber(choice.maximum));
  return whole;
}

Position PositionValue(std::string_view value, std::string_view option) {
  const std::size_t comma = value.find(',');
  // A comma means a point. "50%,20%" gives (0.5, 0.2), while "50%,20" and "50%,20%,1%" are refused
  // because the part after the first comma is not a single percentage.
  if (comma != std::string_view::npos) {
    const auto x = Percent(value.substr(0, comma));
    const auto y = Percent(value.substr(comma + 1));
    if (x && y) return {Position::Kind::kPoint, *x, *y};
    throw Refusal("option '" + std::string(option) +
                  "' needs X%,Y% with each from 0% to 100%, e.g. 50%,20%");
  }
  std::vector<std::string_view> points, others;
  for (const NamedPosition& named : NamedPositions()) {
    // A value matches a word or its alias exactly, letter case included.
    if (named.word == value || (!named.alias.empty() && named.alias == value))
      return named.position;
    (named.position.kind == Position::Kind::kPoint ? points : others).push_back(named.word);
  }
  // Any point comes after the named ones, before what the content chooses.
  points.push_back("X%,Y%");
  // The message lists the named points first, then "X%,Y%", then the positions the content
  // chooses.
  points.insert(points.end(), others.begin(), others.end());
  RefuseValue(value, option, points, {});
}

// A fill's colour is given as the colour itself, never by the word the
// stored choices keep for it.
Fill FillValue(const ComposeChoice& choice, std::string_view value, std::string_view option) {
  // The word for a colour fill is skipped, so a colour fill is reached only through ParseColor.
  // Table words are tried before colour names, so a word wins over a colour of the same name. A
  // matched word is paired with clBlack.
  std::vector<std::string_view> words;
  for (const ChoiceWord& word : choice.words) {
    const auto kind = static_cast<Fill::Kind>(word.value);
    if (kind == Fill::Kind::kColour) continue;
    if (word.word == value) return {kind, clBlack};
    words.push_back(word.word);
  }
  if (const auto colour = ParseColor(value)) return {Fill::Kind::kColour, *colour};
  RefuseValue(value, option, words, "a colour: a name or #RRGGBB");
}

}  // namespace

void TakeChoice(const ComposeChoice& choice, std::string_view value, std::string_view option,
                ComposeOptions& options) {
  switch (choice.kind) {
    case ChoiceKind::kWord:
    // Word and turn choices share the word reader, and the chosen word's value is stored.
    case ChoiceKind::kTurn: SetValue(options, choice.id, WordValue(choice, value, option)); break;
    // A switch ignores its value and stores 1.
    case ChoiceKind::kSwitch: SetValue(options, choice.id, 1); break;
    case ChoiceKind::kPreset: ApplyPreset(choice, options); break;
    // Position and fill go to their own fields instead of through SetValue.
    case ChoiceKind::kPosition: options.position = PositionValue(value, option); break;
    case ChoiceKind::kFill: options.fill = FillValue(choice, value, option); break;
    case ChoiceKind::kNumber:
      SetValue(options, choice.id, NumberValue(choice, value, option));
      break;
    case ChoiceKind::kWhole: SetValue(options, choice.id, WholeValue(choice, value, option)); break;
  }
}

Fit ParseFit(std::string_view value, std::string_view option) {
  const ComposeChoice& choice = ChoiceOf(ChoiceId::kFit);
  return static_cast<Fit>(WordValue(choice, value, OptionName(choice, option)));
}

Filter ParseFilter(std::string_view value, std::string_view option) {
  const ComposeChoice& choice = ChoiceOf(ChoiceId::kFilter);
  return static_cast<Filter>(WordValue(choice, value, OptionName(choice, option)));
}

Dither ParseDither(std::string_view value, std::string_view option) {
  const ComposeChoice& choice = ChoiceOf(ChoiceId::kDither);
  return static_cast<Dither>(WordValue(choice, value, OptionName(choice, option)));
}

int ParseRotation(std::string_view value, std::string_view option) {
  const ComposeChoice& choice = ChoiceOf(ChoiceId::kRotate);
  return WordValue(choice, value, OptionName(choice, option));
}

Position ParsePosition(std::string_view value, std::string_view option) {
  return PositionValue(value, OptionName(ChoiceOf(ChoiceId::kPosition), option));
}

double ParseZoom(std::string_view value, std::string_view option) {
  const ComposeChoice& choice = ChoiceOf(ChoiceId::kZoom);
  return NumberValue(choice, value, OptionName(choice, option));
}

Fill ParseFill(std::string_view value, std::string_view option) {
  const ComposeChoice& choice = ChoiceOf(ChoiceId::kFill);
  return FillValue(choice, value, OptionName(choice, option));
}

// All three corrections are read with the brightness choice's range, and `option` goes into the
// message as given, without OptionName.
int ParseCorrection(std::string_view value, std::string_view option) {
  // The three corrections share one range.
  return WholeValue(ChoiceOf(ChoiceId::kBrightness), value, option);
}

double ParseGamma(std::string_view value, std::string_view option) {
  const ComposeChoice& choice = ChoiceOf(ChoiceId::kGamma);
  return NumberValue(choice, value, OptionName(choice, option));
}

}  // namespace kvl::cli
