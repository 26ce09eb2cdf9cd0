// The value parsers of --fit, --filter and --dither.

#include <string>

#include <gtest/gtest.h>

#include "cli/options/compose_choices.h"
#include "convert/refusal.h"

namespace kvl::cli {
namespace {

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
  try {
    (void)parse();
  } catch (const Refusal& refusal) {
    return refusal.what();
  }
  return "(accepted)";
}

std::string FitMessage(const char* v) {
  return MessageOf([v] { return ParseFit(v); });
}
std::string FilterMessage(const char* v) {
  return MessageOf([v] { return ParseFilter(v); });
}
std::string DitherMessage(const char* v) {
  return MessageOf([v] { return ParseDither(v); });
}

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

class ComposeChoicesBad : public ::testing::TestWithParam<BadValue> {};

TEST_P(ComposeChoicesBad, NameTheOptionAndListTheValues) {
  EXPECT_EQ(GetParam().parse(GetParam().value), GetParam().message);
}

INSTANTIATE_TEST_SUITE_P(Values, ComposeChoicesBad, ::testing::ValuesIn(kBadValues));

TEST(ComposeChoices, TheMessageNamesTheOptionAsTyped) {
  EXPECT_EQ(MessageOf([] { return ParseDither("x", "-d"); }),
            "unknown value 'x' for -d (none, fs or ordered)");
}

}  // namespace
}  // namespace kvl::cli
