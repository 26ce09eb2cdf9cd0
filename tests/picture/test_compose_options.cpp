// Composition under the default choices, through the options path: the
// default rule itself.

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

TEST(ComposeOptions, DefaultOptionsGiveTheDefaultComposition) {
  for (const auto& [w, h] : std::vector<std::pair<int, int>>{{200, 150}, {640, 100}, {321, 241}}) {
    const FunctionPicture picture(w, h, Busy, /*bottomUp=*/true);
    EXPECT_EQ(*ComposeNew(picture, ComposeOptions{}), *ComposeNew(picture)) << w << " x " << h;
  }
}

TEST(ComposeOptions, NearestStretchThroughTheOptionsPathIsTheDefault) {
  // Dithering "none" with a fit that places a 4:3 picture as stretch does
  // goes the general way; it must give the sampler's pixels exactly.
  for (const bool bottomUp : {false, true}) {
    const FunctionPicture picture(1000, 750, Busy, bottomUp);
    const auto expected = ComposeNew(picture);
    EXPECT_EQ(*ComposeNew(picture, With(Fit::kContain, Filter::kNearest)), *expected);
    EXPECT_EQ(*ComposeNew(picture, With(Fit::kCover, Filter::kNearest)), *expected);
  }
}

}  // namespace
}  // namespace kvl
