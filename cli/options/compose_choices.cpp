#include "cli/options/compose_choices.h"

#include <charconv>
#include <cmath>
#include <optional>
#include <string>
#include <system_error>
#include <utility>

#include "cli/options/arguments.h"
#include "convert/refusal.h"

namespace kvl::cli {

namespace {

template <typename Choice>
struct Named {
  std::string_view name;
  Choice choice;
};

// The value's choice in `table`, whose order is the order the message lists.
template <typename Choice, std::size_t N>
Choice Lookup(std::string_view value, std::string_view option, const Named<Choice> (&table)[N]) {
  for (const auto& entry : table)
    if (entry.name == value) return entry.choice;
  std::string values;
  for (std::size_t i = 0; i < N; ++i) {
    if (i > 0) values += i + 1 == N ? " or " : ", ";
    values += table[i].name;
  }
  throw Refusal("unknown value '" + std::string(value) + "' for " + std::string(option) + " (" +
                values + ")");
}

constexpr Named<Fit> kFits[] = {
    {"stretch", Fit::kStretch}, {"contain", Fit::kContain}, {"cover", Fit::kCover}};
constexpr Named<Filter> kFilters[] = {
    {"nearest", Filter::kNearest}, {"area", Filter::kArea}, {"lanczos", Filter::kLanczos}};
constexpr Named<Dither> kDithers[] = {
    {"none", Dither::kNone}, {"fs", Dither::kFloydSteinberg}, {"ordered", Dither::kOrdered}};

constexpr Named<int> kRotations[] = {{"0", 0}, {"90", 90}, {"180", 180}, {"270", 270}};

constexpr Named<Position> kPositions[] = {
    {"centre", {Position::Kind::kPoint, 0.5, 0.5}},
    {"top", {Position::Kind::kPoint, 0.5, 0.0}},
    {"bottom", {Position::Kind::kPoint, 0.5, 1.0}},
    {"left", {Position::Kind::kPoint, 0.0, 0.5}},
    {"right", {Position::Kind::kPoint, 1.0, 0.5}},
    {"top-left", {Position::Kind::kPoint, 0.0, 0.0}},
    {"top-right", {Position::Kind::kPoint, 1.0, 0.0}},
    {"bottom-left", {Position::Kind::kPoint, 0.0, 1.0}},
    {"bottom-right", {Position::Kind::kPoint, 1.0, 1.0}},
    {"X%,Y%", {}},
    {"attention", {Position::Kind::kAttention, 0.5, 0.5}},
};

// A plain decimal number (digits, at most one point, a leading minus): no
// exponent, no sign but minus, nothing around it.
std::optional<double> Decimal(std::string_view text) {
  if (text.empty() || text.find_first_not_of("-.0123456789") != std::string_view::npos)
    return std::nullopt;
  double value = 0;
  const auto [end, error] =
      std::from_chars(text.data(), text.data() + text.size(), value, std::chars_format::fixed);
  if (error != std::errc() || end != text.data() + text.size() || !std::isfinite(value))
    return std::nullopt;
  return value;
}

std::string Shortest(double value) {
  char text[32];
  const auto end = std::to_chars(text, text + sizeof text, value).ptr;
  return std::string(text, end);
}

// The share (0 to 1) a percentage "P%" gives, or nothing.
std::optional<double> Percent(std::string_view text) {
  if (text.size() < 2 || text.back() != '%') return std::nullopt;
  const auto value = Decimal(text.substr(0, text.size() - 1));
  if (!value || *value < 0 || *value > 100) return std::nullopt;
  return *value / 100;
}

}  // namespace

Fit ParseFit(std::string_view value, std::string_view option) {
  return Lookup(value, option, kFits);
}

Filter ParseFilter(std::string_view value, std::string_view option) {
  return Lookup(value, option, kFilters);
}

Dither ParseDither(std::string_view value, std::string_view option) {
  return Lookup(value, option, kDithers);
}

int ParseRotation(std::string_view value, std::string_view option) {
  return Lookup(value, option, kRotations);
}

Position ParsePosition(std::string_view value, std::string_view option) {
  if (value == "center") return kPositions[0].choice;
  const std::size_t comma = value.find(',');
  if (comma != std::string_view::npos) {
    const auto x = Percent(value.substr(0, comma));
    const auto y = Percent(value.substr(comma + 1));
    if (x && y) return {Position::Kind::kPoint, *x, *y};
    throw Refusal("option '" + std::string(option) +
                  "' needs X%,Y% with each from 0% to 100%, e.g. 50%,20%");
  }
  return Lookup(value, option, kPositions);
}

double ParseZoom(std::string_view value, std::string_view option) {
  const auto zoom = Decimal(value);
  if (!zoom || *zoom < kMinZoom || *zoom > kMaxZoom)
    throw Refusal("option '" + std::string(option) + "' needs a number from " + Shortest(kMinZoom) +
                  " to " + Shortest(kMaxZoom));
  return *zoom;
}

Fill ParseFill(std::string_view value, std::string_view option) {
  if (value == "black") return {};
  if (value == "blur") return {Fill::Kind::kBlur, clBlack};
  if (const auto colour = ParseColor(value)) return {Fill::Kind::kColour, *colour};
  throw Refusal("unknown value '" + std::string(value) + "' for " + std::string(option) +
                " (black, blur or a colour: a name or #RRGGBB)");
}

int ParseCorrection(std::string_view value, std::string_view option) {
  int level = 0;
  const auto [end, error] = std::from_chars(value.data(), value.data() + value.size(), level);
  if (value.empty() || error != std::errc() || end != value.data() + value.size() ||
      level < kMinCorrection || level > kMaxCorrection)
    throw Refusal("option '" + std::string(option) + "' needs a whole number from " +
                  std::to_string(kMinCorrection) + " to " + std::to_string(kMaxCorrection));
  return level;
}

double ParseGamma(std::string_view value, std::string_view option) {
  const auto gamma = Decimal(value);
  if (!gamma || *gamma < kMinGamma || *gamma > kMaxGamma)
    throw Refusal("option '" + std::string(option) + "' needs a number from " +
                  Shortest(kMinGamma) + " to " + Shortest(kMaxGamma));
  return *gamma;
}

}  // namespace kvl::cli
