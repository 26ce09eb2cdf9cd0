// The EXIF orientations: the stored rows turned upright where the choice
// asks for it.

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <functional>
#include <numbers>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "base/color.h"
#include "base/errors.h"
#include "picture/compose/compose.h"
#include "tests/support/function_picture.h"
#include "tests/support/test_support.h"

namespace kvl {
namespace {

// Stored pixel (x, y) names its own coordinates.
TColor MarkedPosition(int x, int y) {
  // Red holds x and green holds y, so a shown pixel tells which stored pixel it came from; both
  // fit in a byte because the picture is 60 x 40.
  return MakeColor(static_cast<std::uint8_t>(x), static_cast<std::uint8_t>(y), 77);
}

enum Corner { kTopLeft, kTopRight, kBottomLeft, kBottomRight };

struct OrientationCase {
  int orientation;
  // Corners of the composed picture as it appears on the surface.
  Corner storedTopLeftShowsAt;  // by the EXIF definitions of rows and columns
  Corner storedTopRightShowsAt;
};
void PrintTo(const OrientationCase& c, std::ostream* out) {
  *out << "orientation " << c.orientation;
}

// Orientation 6, for example, shows the stored top left at the top right and the stored top right
// at the bottom right.
const OrientationCase kOrientationCases[] = {
    {1, kTopLeft, kTopRight},       {2, kTopRight, kTopLeft},   {3, kBottomRight, kBottomLeft},
    {4, kBottomLeft, kBottomRight}, {5, kTopLeft, kBottomLeft}, {6, kTopRight, kBottomRight},
    {7, kBottomRight, kTopRight},   {8, kBottomLeft, kTopLeft},
};

class Orientations : public ::testing::TestWithParam<OrientationCase> {};

TEST_P(Orientations, TurnTheMarkedCornersWhereExifSays) {
  const OrientationCase& c = GetParam();
  constexpr int kW = 60, kH = 40;  // centred unscaled, so every pixel is exact
  // Both row orders of the stored picture must give the same result.
  for (const bool bottomUp : {false, true}) {
    const FunctionPicture picture(kW, kH, MarkedPosition, bottomUp, c.orientation);
    const auto s = ComposeNew(picture, With(Fit::kStretch, Filter::kArea, Dither::kNone, true));
    const bool swapped = c.orientation >= 5;
    // With orientations 5 to 8 the sides swap. For orientation 6, w = 40 and h = 60, so on the 320
    // x 240 surface left = (320 - 40) / 2 = 140 and top = (240 - 60) / 2 = 90.
    const int w = swapped ? kH : kW, h = swapped ? kW : kH;
    const int left = (320 - w) / 2, top = (240 - h) / 2;
    auto at = [&](Corner corner) {
      const int x = corner == kTopLeft || corner == kBottomLeft ? left : left + w - 1;
      const int y = corner == kTopLeft || corner == kTopRight ? top : top + h - 1;
      return s->Pixel(x, y);
    };
    EXPECT_EQ(at(c.storedTopLeftShowsAt), MarkedPosition(0, 0)) << "bottom-up " << bottomUp;
    EXPECT_EQ(at(c.storedTopRightShowsAt), MarkedPosition(kW - 1, 0)) << "bottom-up " << bottomUp;
    // The pixels just outside the picture's box are black, so the box has exactly the expected
    // size.
    EXPECT_EQ(s->Pixel(left - 1, top), clBlack);
    EXPECT_EQ(s->Pixel(left + w, top + h - 1), clBlack);
    // Every pixel shown is one stored pixel, each exactly once.
    std::vector<int> seen(kW * kH, 0);
    for (int y = top; y < top + h; ++y)
      for (int x = left; x < left + w; ++x) {
        const TColor p = s->Pixel(x, y);
        ASSERT_EQ(BlueOf(p), 77);
        // Green and red index the stored pixel, row first.
        ++seen[GreenOf(p) * kW + RedOf(p)];
      }
    // All 2400 counts must be 1, so the pixels shown are exactly the stored ones, with none
    // repeated or lost.
    EXPECT_EQ(std::count(seen.begin(), seen.end(), 1), kW * kH);
  }
}

// Without the fourth argument set, every orientation composes exactly as orientation 1, the
// default.
TEST_P(Orientations, AreIgnoredWithoutTheChoice) {
  const FunctionPicture picture(60, 40, MarkedPosition, false, GetParam().orientation);
  EXPECT_EQ(
      *ComposeNew(picture, With(Fit::kStretch, Filter::kArea)),
      *ComposeNew(FunctionPicture(60, 40, MarkedPosition), With(Fit::kStretch, Filter::kArea)));
}

INSTANTIATE_TEST_SUITE_P(Exif, Orientations, ::testing::ValuesIn(kOrientationCases),
                         [](const auto& info) {
                           return "o" + std::to_string(info.param.orientation);
                         });

// Turned upright, the picture is 600 x 800. Contained in 320 x 240 it fills the height of 240 and
// is 240 * 600 / 800 = 180 wide.
TEST(Orientation, TurnsBeforeTheFit) {
  // A tall phone photo stored on its side (orientation 6): contained, it
  // fills the height, not the width.
  const FunctionPicture picture(
      800, 600, [](int, int) { return clWhite; }, false, 6);
  const Box box =
      BrightBox(*ComposeNew(picture, With(Fit::kContain, Filter::kArea, Dither::kNone, true)));
  EXPECT_EQ(box.Height(), 240);
  EXPECT_EQ(box.Width(), 180);
}

}  // namespace
}  // namespace kvl
