// The value parsers of kvl convert's composition options.

#include <string>

#include <gtest/gtest.h>

#include "cli/options/compose_choices.h"
#include "convert/refusal.h"

namespace kvl::cli {
namespace {

// Each parser accepts exactly these lowercase words; other spellings are covered in kBadValues.
TEST(ComposeChoices, EveryValueGivesItsChoice) {
  EXPECT_EQ(ParseFit("stretch"), Fit::kStretch);
  EXPECT_EQ(ParseFit("contain"), Fit::kContain);
  EXPECT_EQ(ParseFit("cover"), Fit::kCover);
  EXPECT_EQ(ParseFilter("nearest"), Filter::kNearest);
  EXPECT_EQ(ParseFilter("area"), Filter::kArea);
  EXPECT_EQ(ParseFilter("lanczos"), Filter::kLanczos);
  EXPECT_EQ(ParseDither("none"), Dither::kNone);
  EXPECT_EQ(ParseDither("fs"), Dither::kFloydSteinberg);
  EXPECT_EQ(ParseDither("ordered"), Dither::kOrdered);
}

// `parse` is a plain function that returns the message, so rows for different parsers share one
// table and one parameterised fixture.
struct BadValue {
  const char* name;
  std::string (*parse)(const char*);
  const char* value;
  const char* message;
};
void PrintTo(const BadValue& c, std::ostream* out) { *out << c.name; }

// The message a parser raises for `value`, or "(accepted)".
template <typename Parse>
std::string MessageOf(Parse parse) {
  // Only a Refusal is caught; any other exception escapes and fails the test on its own.
  try {
    (void)parse();
  } catch (const Refusal& refusal) {
    return refusal.what();
  }
  // Reached only when the parser returned normally, so a row expecting an error fails by showing
  // "(accepted)".
  return "(accepted)";
}

// Each wrapper adapts one parser to BadValue's function-pointer type; the lambda captures the
// pointer by value.
std::string FitMessage(const char* v) {
  return MessageOf([v] { return ParseFit(v); });
}
std::string FilterMessage(const char* v) {
  return MessageOf([v] { return ParseFilter(v); });
}
std::string DitherMessage(const char* v) {
  return MessageOf([v] { return ParseDither(v); });
}

// Matching is exact: capitals, a trailing space and an empty value are all refused. The message
// quotes the value exactly as given, then names the option and its allowed words.
const BadValue kBadValues[] = {
    {"unknown fit", FitMessage, "fill",
     "unknown value 'fill' for --fit (stretch, contain or cover)"},
    {"fit in capitals", FitMessage, "Cover",
     "unknown value 'Cover' for --fit (stretch, contain or cover)"},
    {"empty filter", FilterMessage, "", "unknown value '' for --filter (nearest, area or lanczos)"},
    {"filter with a trailing space", FilterMessage, "area ",
     "unknown value 'area ' for --filter (nearest, area or lanczos)"},
    {"dither spelled out", DitherMessage, "floyd-steinberg",
     "unknown value 'floyd-steinberg' for --dither (none, fs or ordered)"},
};

// This fixture runs both kBadValues and kBadFramings, told apart by the prefixes "Values" and
// "Framings".
class ComposeChoicesBad : public ::testing::TestWithParam<BadValue> {};

TEST_P(ComposeChoicesBad, NameTheOptionAndListTheValues) {
  EXPECT_EQ(GetParam().parse(GetParam().value), GetParam().message);
}

// No name generator is given, so instances are numbered by index; PrintTo supplies the readable
// name in failure output.
INSTANTIATE_TEST_SUITE_P(Values, ComposeChoicesBad, ::testing::ValuesIn(kBadValues));

TEST(ComposeChoices, TheMessageNamesTheOptionAsTyped) {
  // The second argument is the option as the user typed it; the other rows show that "--dither" is
  // used when it is omitted.
  EXPECT_EQ(MessageOf([] { return ParseDither("x", "-d"); }),
            "unknown value 'x' for -d (none, fs or ordered)");
}

// Named positions give fractions from 0 to 1, with 0 at the left or top. Percentages are divided
// by 100, so "12.34%,0.5%" gives 0.1234 and 0.005. Both "centre" and "center" are accepted.
TEST(FramingChoices, EveryValueGivesItsChoice) {
  using Kind = Position::Kind;
  const struct {
    const char* value;
    Position position;
  } positions[] = {
      {"centre", {Kind::kPoint, 0.5, 0.5}},
      {"center", {Kind::kPoint, 0.5, 0.5}},
      {"top", {Kind::kPoint, 0.5, 0.0}},
      {"bottom-right", {Kind::kPoint, 1.0, 1.0}},
      {"left", {Kind::kPoint, 0.0, 0.5}},
      {"top-right", {Kind::kPoint, 1.0, 0.0}},
      {"25%,80%", {Kind::kPoint, 0.25, 0.8}},
      {"0%,100%", {Kind::kPoint, 0.0, 1.0}},
      {"12.34%,0.5%", {Kind::kPoint, 0.1234, 0.005}},
      {"attention", {Kind::kAttention, 0.5, 0.5}},
  };
  for (const auto& row : positions) {
    const Position got = ParsePosition(row.value);
    EXPECT_EQ(got.kind, row.position.kind) << row.value;
    // EXPECT_DOUBLE_EQ allows a few units of rounding, which the division in the percentage cases
    // may introduce.
    EXPECT_DOUBLE_EQ(got.x, row.position.x) << row.value;
    EXPECT_DOUBLE_EQ(got.y, row.position.y) << row.value;
  }
  EXPECT_EQ(ParseRotation("270"), 270);
  EXPECT_EQ(ParseRotation("0"), 0);
  // Both ends of the zoom range, 1 and 8, are accepted.
  EXPECT_DOUBLE_EQ(ParseZoom("1"), 1.0);
  EXPECT_DOUBLE_EQ(ParseZoom("2.5"), 2.5);
  EXPECT_DOUBLE_EQ(ParseZoom("8"), 8.0);
  // "black" gives a default-constructed Fill, so the default fill is black. A fill colour is read
  // either by a name from the colour list or as #RRGGBB.
  EXPECT_EQ(ParseFill("black"), Fill{});
  EXPECT_EQ(ParseFill("blur").kind, Fill::Kind::kBlur);
  EXPECT_EQ(ParseFill("money green"), (Fill{Fill::Kind::kColour, MakeColor(0xC0, 0xDC, 0xC0)}));
  EXPECT_EQ(ParseFill("#102030"), (Fill{Fill::Kind::kColour, MakeColor(0x10, 0x20, 0x30)}));
  // ParseCorrection takes the option's name for its message, and both ends, -100 and 100, are
  // accepted.
  EXPECT_EQ(ParseCorrection("-100", "--contrast"), -100);
  EXPECT_EQ(ParseCorrection("100", "--contrast"), 100);
  EXPECT_DOUBLE_EQ(ParseGamma("0.3"), 0.3);
  EXPECT_DOUBLE_EQ(ParseGamma("3"), 3.0);
}

std::string RotationMessage(const char* v) {
  return MessageOf([v] { return ParseRotation(v); });
}
std::string PositionMessage(const char* v) {
  return MessageOf([v] { return ParsePosition(v); });
}
std::string ZoomMessage(const char* v) {
  return MessageOf([v] { return ParseZoom(v); });
}
std::string FillMessage(const char* v) {
  return MessageOf([v] { return ParseFill(v); });
}
std::string BrightnessMessage(const char* v) {
  return MessageOf([v] { return ParseCorrection(v, "--brightness"); });
}
std::string GammaMessage(const char* v) {
  return MessageOf([v] { return ParseGamma(v); });
}

// The unknown-word message lists the accepted forms; it does not list "center", even though that
// spelling is accepted.
constexpr const char* kPositions =
    "unknown value 'middle' for --position (centre, top, bottom, left, right, top-left, "
    "top-right, bottom-left, bottom-right, X%,Y% or attention)";
// A value shaped like a point but malformed or outside 0% to 100% gets this message instead of the
// unknown-word one.
constexpr const char* kPoint =
    "option '--position' needs X%,Y% with each from 0% to 100%, e.g. 50%,20%";
constexpr const char* kZoom = "option '--zoom' needs a number from 1 to 8";
constexpr const char* kBrightness = "option '--brightness' needs a whole number from -100 to 100";
constexpr const char* kGamma = "option '--gamma' needs a number from 0.3 to 3";

// The ranges are tested just past each end. "2e0" is refused even though its value is 2, "10.5" is
// refused where a whole number is needed, and 360 is refused as a turn.
const BadValue kBadFramings[] = {
    {"a turn not a quarter", RotationMessage, "45",
     "unknown value '45' for --rotate (0, 90, 180 or 270)"},
    {"a turn past a whole one", RotationMessage, "360",
     "unknown value '360' for --rotate (0, 90, 180 or 270)"},
    {"an unknown position", PositionMessage, "middle", kPositions},
    {"a point past the edge", PositionMessage, "100.01%,50%", kPoint},
    {"a point before the edge", PositionMessage, "-1%,50%", kPoint},
    {"a point without percent signs", PositionMessage, "50,50", kPoint},
    {"half a point", PositionMessage, "50%,", kPoint},
    {"zoom just below one", ZoomMessage, "0.99", kZoom},
    {"zoom just above eight", ZoomMessage, "8.01", kZoom},
    {"zoom in exponent form", ZoomMessage, "2e0", kZoom},
    {"zoom as a word", ZoomMessage, "two", kZoom},
    {"an unknown fill", FillMessage, "grey-ish",
     "unknown value 'grey-ish' for --fill (black, blur or a colour: a name or #RRGGBB)"},
    {"brightness just past the top", BrightnessMessage, "101", kBrightness},
    {"brightness just past the bottom", BrightnessMessage, "-101", kBrightness},
    {"brightness with a fraction", BrightnessMessage, "10.5", kBrightness},
    {"brightness empty", BrightnessMessage, "", kBrightness},
    {"gamma just below", GammaMessage, "0.29", kGamma},
    {"gamma just above", GammaMessage, "3.01", kGamma},
};

// The framing rows reuse ComposeChoicesBad, so they are checked the same way as kBadValues.
INSTANTIATE_TEST_SUITE_P(Framings, ComposeChoicesBad, ::testing::ValuesIn(kBadFramings));

}  // namespace
}  // namespace kvl::cli
