// The fits (stretch, contain, cover), each held to a reference computed
// here in a few lines.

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

struct FitCase {
  const char* name;
  int width, height;
};
void PrintTo(const FitCase& c, std::ostream* out) { *out << c.name; }

const FitCase kFitCases[] = {
    {"wider 16:9", 1600, 900}, {"taller 3:4", 600, 800},  {"much wider 5:1", 1000, 200},
    {"small wider", 120, 50},  {"small taller", 40, 100},
};

// A white disc on black, centred, its diameter 0.6 of the shorter side.
PixelFunction Disc(int width, int height) {
  return [=](int x, int y) {
    const double r = 0.3 * std::min(width, height);
    const double dx = x + 0.5 - width / 2.0, dy = y + 0.5 - height / 2.0;
    return dx * dx + dy * dy <= r * r ? clWhite : clBlack;
  };
}

class Fits : public ::testing::TestWithParam<FitCase> {};

TEST_P(Fits, DiscStaysRoundUnderContainAndCover) {
  const FitCase& c = GetParam();
  const FunctionPicture picture(c.width, c.height, Disc(c.width, c.height));
  for (const Fit fit : {Fit::kContain, Fit::kCover})
    for (const Filter filter : {Filter::kNearest, Filter::kArea, Filter::kLanczos}) {
      const Box disc = BrightBox(*ComposeNew(picture, With(fit, filter)));
      ASSERT_GT(disc.Width(), 10);
      EXPECT_LE(std::abs(disc.Width() - disc.Height()), 1)
          << "fit " << static_cast<int>(fit) << " filter " << static_cast<int>(filter) << ": "
          << disc.Width() << " x " << disc.Height();
      // Centred on the surface either way, within a pixel of rounding.
      EXPECT_LE(std::abs((disc.left + disc.right) - (Surface::kWidth - 1)), 2);
      EXPECT_LE(std::abs((disc.top + disc.bottom) - (Surface::kHeight - 1)), 2);
    }
}

TEST_P(Fits, ContainLeavesBlackBarsOnlyWhereThePictureEnds) {
  const FitCase& c = GetParam();
  const FunctionPicture picture(c.width, c.height, [](int, int) { return clWhite; });
  const auto s = ComposeNew(picture, With(Fit::kContain, Filter::kNearest));
  // The size with the picture's proportions that fits, rounded to the nearest pixel.
  const bool wider = c.width * 3 >= c.height * 4;
  const double exactW = wider ? 320.0 : 240.0 * c.width / c.height;
  const double exactH = wider ? 320.0 * c.height / c.width : 240.0;
  const Box white = BrightBox(*s);
  EXPECT_EQ(white.Width(), static_cast<int>(std::floor(exactW + 0.5)));
  EXPECT_EQ(white.Height(), static_cast<int>(std::floor(exactH + 0.5)));
  EXPECT_EQ(white.left, (320 - white.Width()) / 2);
  EXPECT_EQ(white.top, (240 - white.Height()) / 2);
  int whiteCount = 0;
  for (int y = 0; y < 240; ++y)
    for (int x = 0; x < 320; ++x) {
      const TColor p = s->Pixel(x, y);
      ASSERT_TRUE(p == clWhite || p == clBlack) << x << "," << y;
      whiteCount += p == clWhite;
    }
  EXPECT_EQ(whiteCount, white.Width() * white.Height());
}

TEST_P(Fits, CoverCutsTheOverflowEvenly) {
  const FitCase& c = GetParam();
  // Each pixel tells its column and row as a fraction of the picture.
  const FunctionPicture picture(c.width, c.height, [&c](int x, int y) {
    return MakeColor(static_cast<std::uint8_t>(x * 256 / c.width),
                     static_cast<std::uint8_t>(y * 256 / c.height), 0);
  });
  const auto s = ComposeNew(picture, With(Fit::kCover, Filter::kNearest));
  // Opposite edges show parts of the picture equally far from its middle.
  // A picture pixel spans 256 / side levels, hence the tolerance.
  const int tolerance = 2 + 512 / std::min(c.width, c.height);
  const int left = RedOf(s->Pixel(0, 120)), right = RedOf(s->Pixel(319, 120));
  const int top = GreenOf(s->Pixel(160, 0)), bottom = GreenOf(s->Pixel(160, 239));
  EXPECT_LE(std::abs(left + right - 255), tolerance) << left << " " << right;
  EXPECT_LE(std::abs(top + bottom - 255), tolerance) << top << " " << bottom;
  // One side is shown whole.
  EXPECT_TRUE((left <= 1 && right >= 255 - tolerance) || (top <= 1 && bottom >= 255 - tolerance));
}

INSTANTIATE_TEST_SUITE_P(Pictures, Fits, ::testing::ValuesIn(kFitCases), [](const auto& info) {
  std::string name = info.param.name;
  for (char& ch : name)
    if (!std::isalnum(static_cast<unsigned char>(ch))) ch = '_';
  return name;
});

TEST(FitsOfSlideProportions, GiveWhatStretchGivesUnderEachFilter) {
  const FunctionPicture picture(640, 480, Busy);
  for (const Filter filter : {Filter::kNearest, Filter::kArea, Filter::kLanczos}) {
    const auto stretched = ComposeNew(picture, With(Fit::kStretch, filter));
    EXPECT_EQ(*ComposeNew(picture, With(Fit::kContain, filter)), *stretched);
    EXPECT_EQ(*ComposeNew(picture, With(Fit::kCover, filter)), *stretched);
  }
}

TEST(FitsOfSmallPictures, StretchCentresUnscaledWhileContainEnlarges) {
  const FunctionPicture picture(80, 60, [](int, int) { return clWhite; });
  EXPECT_EQ(BrightBox(*ComposeNew(picture, With(Fit::kStretch, Filter::kArea))).Width(), 80);
  EXPECT_EQ(BrightBox(*ComposeNew(picture, With(Fit::kContain, Filter::kArea))).Width(), 320);
}

}  // namespace
}  // namespace kvl
