#include "convert/command_line.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>

#include "base/named_colors.h"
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

const char* FitWord(Fit fit) {
  switch (fit) {
    case Fit::kContain: return "contain";
    case Fit::kCover: return "cover";
    case Fit::kStretch: break;
  }
  return "stretch";
}

const char* FilterWord(Filter filter) {
  switch (filter) {
    case Filter::kArea: return "area";
    case Filter::kLanczos: return "lanczos";
    case Filter::kNearest: break;
  }
  return "nearest";
}

const char* DitherWord(Dither dither) {
  switch (dither) {
    case Dither::kFloydSteinberg: return "fs";
    case Dither::kOrdered: return "ordered";
    case Dither::kNone: break;
  }
  return "none";
}

}  // namespace

std::vector<std::string> ConvertArguments(const SlideRecipe& recipe) {
  const ComposeOptions& c = recipe.compose;
  const ComposeOptions defaults;
  std::vector<std::string> args = {"kvl", "convert"};
  const auto add = [&args](std::string option, std::string value) {
    args.push_back(std::move(option));
    args.push_back(std::move(value));
  };
  if (!recipe.description.empty()) add("--text", TextWord(recipe.description));
  if (recipe.textColor != clWhite) add("--fg", ColourWord(recipe.textColor));
  if (recipe.backgroundColor != clBlack) add("--bg", ColourWord(recipe.backgroundColor));
  if (!recipe.outputDir.empty()) add("-o", recipe.outputDir);
  if (c.fit != defaults.fit) add("--fit", FitWord(c.fit));
  if (c.filter != defaults.filter) add("--filter", FilterWord(c.filter));
  if (c.dither != defaults.dither) add("--dither", DitherWord(c.dither));
  if (c.autoOrient) args.push_back("--auto-orient");
  if (c.rotate % 360 != 0) add("--rotate", std::to_string((c.rotate % 360 + 360) % 360));
  if (c.position.kind == Position::Kind::kAttention) {
    add("--position", "attention");
  } else if (std::lround(c.position.x * kPositionSteps) != std::lround(kPositionSteps / 2) ||
             std::lround(c.position.y * kPositionSteps) != std::lround(kPositionSteps / 2)) {
    add("--position", Percent(c.position.x) + "," + Percent(c.position.y));
  }
  if (c.zoom != defaults.zoom) add("--zoom", Number(c.zoom));
  if (c.fill.kind == Fill::Kind::kBlur) add("--fill", "blur");
  if (c.fill.kind == Fill::Kind::kColour) add("--fill", ColourWord(c.fill.colour));
  const Corrections& k = c.corrections;
  if (k.brightness != 0) add("--brightness", std::to_string(k.brightness));
  if (k.contrast != 0) add("--contrast", std::to_string(k.contrast));
  if (k.saturation != 0) add("--saturation", std::to_string(k.saturation));
  if (k.gamma != defaults.corrections.gamma) add("--gamma", Number(k.gamma));
  // A path that looks like an option is taken as a picture after "--".
  if (!recipe.picturePath.empty() && recipe.picturePath.front() == '-') args.push_back("--");
  args.push_back(recipe.picturePath);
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
