// Dithering towards RGB565: Floyd-Steinberg and the ordered Bayer threshold.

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

// A smooth diagonal gradient in every channel, each at its own slope.
TColor Gradient(int x, int y) {
  return MakeColor(static_cast<std::uint8_t>((x + y) * 255 / 558),
                   static_cast<std::uint8_t>(x * 255 / 319),
                   static_cast<std::uint8_t>(255 - y * 255 / 239));
}

// The largest difference over the 8 x 8 blocks between the two surfaces'
// means of one channel.
double LargestBlockMeanDifference(const Surface& a, const Surface& b) {
  double largest = 0;
  for (int by = 0; by < 240; by += 8)
    for (int bx = 0; bx < 320; bx += 8)
      for (int c = 0; c < 3; ++c) {
        double sa = 0, sb = 0;
        for (int y = by; y < by + 8; ++y)
          for (int x = bx; x < bx + 8; ++x) {
            sa += Channel(a.Pixel(x, y), c);
            sb += Channel(b.Pixel(x, y), c);
          }
        largest = std::max(largest, std::abs(sa - sb) / 64);
      }
  return largest;
}

// What the slide keeps of each pixel: its RGB565 word widened back.
Surface AsStored(const Surface& s) {
  Surface stored;
  for (int y = 0; y < 240; ++y)
    for (int x = 0; x < 320; ++x) stored.SetPixel(x, y, WidenRgb565(PackRgb565(s.Pixel(x, y))));
  return stored;
}

TEST(Dithers, KeepTheMeanOfEveryBlockOfASmoothGradient) {
  const FunctionPicture picture(320, 240, Gradient);
  const auto composed = ComposeNew(picture);
  // Truncation, for comparison, darkens blocks by several levels.
  EXPECT_GT(LargestBlockMeanDifference(AsStored(*composed), *composed), 3.0);
  for (const Dither dither : {Dither::kFloydSteinberg, Dither::kOrdered}) {
    const auto dithered = ComposeNew(picture, With(Fit::kStretch, Filter::kNearest, dither));
    EXPECT_LE(LargestBlockMeanDifference(*dithered, *composed), 1.0) << static_cast<int>(dither);
    // Every pixel is already an RGB565 colour, so the slide stores it exactly.
    EXPECT_EQ(AsStored(*dithered), *dithered) << static_cast<int>(dither);
  }
}

TEST(Dithers, KeepColoursThatAreLevelsAndTheBlackBars) {
  // Levels stay as they are (no error to spread), and the bars around a
  // contained picture stay black.
  const FunctionPicture picture(
      640, 240, [](int x, int) { return WidenRgb565(static_cast<std::uint16_t>(x * 97)); });
  for (const Dither dither : {Dither::kFloydSteinberg, Dither::kOrdered}) {
    const auto plain = ComposeNew(picture, With(Fit::kContain, Filter::kNearest));
    EXPECT_EQ(*ComposeNew(picture, With(Fit::kContain, Filter::kNearest, dither)), *plain);
  }
}

}  // namespace
}  // namespace kvl
