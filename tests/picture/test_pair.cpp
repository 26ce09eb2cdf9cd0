// Two portraits on one slide: each half is its picture composed alone on a
// 160 x 240 area (fit, position, fill and corrections there), the divider
// in the fill's colour, and the dithering over the whole slide; which
// pictures count as portraits after the turns.

#include <string>

#include <gtest/gtest.h>

#include "picture/compose/compose.h"
#include "picture/compose/pair.h"
#include "tests/support/function_picture.h"

namespace kvl {
namespace {

// Plain colours for the area test: lime marks the pixels outside the area and red the fill inside
// it; teal is the fill colour of one pair case.
constexpr TColor kRed = MakeColor(255, 0, 0);
constexpr TColor kLime = MakeColor(0, 255, 0);
constexpr TColor kTeal = MakeColor(0, 128, 128);

// Pixel functions that vary with position, so a pixel taken from the wrong place or the wrong
// picture differs. For example, Left(79, 60) is (41, 60, 40), since 79 * 7 = 553 and 553 % 256 =
// 41.
TColor Left(int x, int y) { return MakeColor(x * 7 % 256, y % 256, 40); }
TColor Right(int x, int y) { return MakeColor(200, (x + y) % 256, y * 3 % 256); }

// One pair case: the left and right picture sizes, and the options shared by the pair and by each
// picture composed alone.
struct PairCase {
  const char* name;
  int leftWidth, leftHeight, rightWidth, rightHeight;
  ComposeOptions options;
};
void PrintTo(const PairCase& c, std::ostream* os) { *os << c.name; }

class PairHalves : public ::testing::TestWithParam<PairCase> {};

// Builds options from a fit and a filter, with fill and corrections defaulting to their
// value-initialised forms; every other option keeps its default.
ComposeOptions Choices(Fit fit, Filter filter, Fill fill = {}, Corrections corrections = {}) {
  ComposeOptions options;
  options.fit = fit;
  options.filter = filter;
  options.fill = fill;
  options.corrections = corrections;
  return options;
}

// The slide is 320 x 240. Each picture is composed alone on a 160 x 240 area at the origin and
// compared with its half. Columns 159 and 160 are the divider, so the left half matches its own
// picture in columns 0 to 158. The right half matches columns 1 to 159 of its own picture, shifted
// by 160.
TEST_P(PairHalves, AreEachPortraitComposedAloneOnItsHalf) {
  const PairCase& c = GetParam();
  const FunctionPicture left(c.leftWidth, c.leftHeight, Left);
  const FunctionPicture right(c.rightWidth, c.rightHeight, Right);
  const auto pair = ComposePair(left, right, c.options);
  Surface leftAlone, rightAlone;
  // The area is given as x, y, width, height, as the area test below shows by filling from column
  // 160.
  ComposeOnArea(left, c.options, {0, 0, 160, 240}, leftAlone);
  ComposeOnArea(right, c.options, {0, 0, 160, 240}, rightAlone);
  const TColor divider = DividerColour(c.options.fill);
  for (int y = 0; y < 240; ++y) {
    for (int x = 0; x < 159; ++x)
      ASSERT_EQ(pair->Pixel(x, y), leftAlone.Pixel(x, y)) << x << "," << y;
    for (int x = 1; x < 160; ++x)
      ASSERT_EQ(pair->Pixel(160 + x, y), rightAlone.Pixel(x, y)) << x << "," << y;
    // The divider is two columns wide and takes one edge column from each half.
    ASSERT_EQ(pair->Pixel(159, y), divider);
    ASSERT_EQ(pair->Pixel(160, y), divider);
  }
}

// The cases vary the fit, filter, fill and corrections. The blur case passes only if a blurred
// fill comes from the half's own picture, just as it does when composed alone.
INSTANTIATE_TEST_SUITE_P(
    Table, PairHalves,
    ::testing::Values(
        PairCase{"stretch_by_default", 100, 300, 90, 130, {}},
        PairCase{"contain_on_a_colour", 300, 900, 200, 250,
                 Choices(Fit::kContain, Filter::kArea, {Fill::Kind::kColour, kTeal})},
        PairCase{"cover_by_lanczos", 500, 800, 160, 400, Choices(Fit::kCover, Filter::kLanczos)},
        PairCase{"blur_within_the_half", 120, 400, 100, 150,
                 Choices(Fit::kContain, Filter::kNearest, {Fill::Kind::kBlur, clBlack})},
        PairCase{"corrections", 100, 200, 100, 200,
                 Choices(Fit::kContain, Filter::kArea, {}, {20, -10, 30, 1.4})}),
    [](const ::testing::TestParamInfo<PairCase>& info) { return std::string(info.param.name); });

// The area starts at column 160, so column 159 stays lime. Red fills columns 160 to 199 and 280 to
// 319. The picture is not scaled, since its height already matches, and fills columns 200 to 279,
// so column 200 is Left(0, y) and column 279 is Left(79, y).
TEST(ComposeOnArea, PlacesTheFitWithinTheAreaAndLeavesTheRestAlone) {
  // 80 x 240 contained in 160 x 240: 40 columns of fill each side.
  const FunctionPicture picture(80, 240, Left);
  Surface surface;
  surface.Fill(kLime);
  ComposeOnArea(picture, Choices(Fit::kContain, Filter::kNearest, {Fill::Kind::kColour, kRed}),
                {160, 0, 160, 240}, surface);
  for (int y = 0; y < 240; y += 60) {
    EXPECT_EQ(surface.Pixel(159, y), kLime);
    EXPECT_EQ(surface.Pixel(160, y), kRed);
    EXPECT_EQ(surface.Pixel(199, y), kRed);
    EXPECT_EQ(surface.Pixel(200, y), Left(0, y));
    EXPECT_EQ(surface.Pixel(279, y), Left(79, y));
    EXPECT_EQ(surface.Pixel(280, y), kRed);
    EXPECT_EQ(surface.Pixel(319, y), kRed);
  }
}

// Both pictures are 160 x 240, so each already matches its half. Ordered dithering must leave
// every pixel on an RGB565 level, and turning it off must change the slide.
TEST(ComposePair, DithersTheWholeSlideOnce) {
  const FunctionPicture left(160, 240, Left), right(160, 240, Right);
  ComposeOptions options;
  options.dither = Dither::kOrdered;
  const auto pair = ComposePair(left, right, options);
  // Every pixel lies on an RGB565 level: widened back, it packs to itself.
  for (int y = 0; y < 240; ++y)
    for (int x = 0; x < 320; ++x) {
      const TColor c = pair->Pixel(x, y);
      ASSERT_EQ(WidenRgb565(PackRgb565(c)), c) << x << "," << y;
    }
  options.dither = Dither::kNone;
  const auto plain = ComposePair(left, right, options);
  EXPECT_NE(*plain, *pair);
}

// One orientation case: the stored size, the EXIF orientation, whether EXIF turns are applied, a
// turn by hand in degrees, and whether the picture should count as a portrait.
struct PortraitCase {
  const char* name;
  int width, height, exif;
  bool autoOrient;
  int rotate;
  bool portrait;
};
void PrintTo(const PortraitCase& c, std::ostream* os) { *os << c.name; }

class ShownPortrait : public ::testing::TestWithParam<PortraitCase> {};

// A picture is a portrait only when it is taller than wide after its turns, so a square is not.
// EXIF orientation 6 stands a 40 x 30 picture upright only when autoOrient is set, and 3, a half
// turn, keeps it wide. Orientation 8 plus a further 90 degrees makes a half turn in all, so that
// picture stays wide.
TEST_P(ShownPortrait, IsTallerThanWideAsShown) {
  const PortraitCase& c = GetParam();
  const FunctionPicture picture(c.width, c.height, Left, false, c.exif);
  ComposeOptions options;
  options.autoOrient = c.autoOrient;
  options.rotate = c.rotate;
  EXPECT_EQ(IsShownPortrait(picture, options), c.portrait);
}

INSTANTIATE_TEST_SUITE_P(
    Table, ShownPortrait,
    ::testing::Values(PortraitCase{"tall", 30, 40, 1, false, 0, true},
                      PortraitCase{"wide", 40, 30, 1, false, 0, false},
                      PortraitCase{"square", 40, 40, 1, false, 0, false},
                      PortraitCase{"exif_turn_not_chosen", 40, 30, 6, false, 0, false},
                      PortraitCase{"exif_turn_chosen", 40, 30, 6, true, 0, true},
                      PortraitCase{"exif_half_turn", 40, 30, 3, true, 0, false},
                      PortraitCase{"turned_by_hand", 40, 30, 1, false, 270, true},
                      PortraitCase{"both_turns", 40, 30, 8, true, 90, false}),
    [](const ::testing::TestParamInfo<PortraitCase>& info) {
      return std::string(info.param.name);
    });

}  // namespace
}  // namespace kvl
