// The filters (nearest, area, Lanczos-3) against their definitions, and
// the shrink on load they ask for.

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

// Box averaging in whole numbers straight from its definition: output
// (X, Y) of a W x H picture scaled to SW x SH covers [X * W, (X + 1) * W) x
// [Y * H, (Y + 1) * H) in units where a source pixel is SW x SH.
std::vector<std::uint8_t> BoxReference(const PixelFunction& pixel, int w, int h, int sw, int sh,
                                       int cropX, int cropY) {
  std::vector<std::uint8_t> out;
  for (int Y = cropY; Y < cropY + 240; ++Y)
    for (int X = cropX; X < cropX + 320; ++X) {
      std::int64_t sum[3] = {0, 0, 0};
      for (int y = int(std::int64_t{Y} * h / sh);
           y < h && std::int64_t{y} * sh < std::int64_t{Y + 1} * h; ++y)
        for (int x = int(std::int64_t{X} * w / sw);
             x < w && std::int64_t{x} * sw < std::int64_t{X + 1} * w; ++x) {
          const std::int64_t ox =
              std::min<std::int64_t>((X + 1) * std::int64_t{w}, (x + 1) * std::int64_t{sw}) -
              std::max<std::int64_t>(X * std::int64_t{w}, x * std::int64_t{sw});
          const std::int64_t oy =
              std::min<std::int64_t>((Y + 1) * std::int64_t{h}, (y + 1) * std::int64_t{sh}) -
              std::max<std::int64_t>(Y * std::int64_t{h}, y * std::int64_t{sh});
          for (int c = 0; c < 3; ++c) sum[c] += ox * oy * Channel(pixel(x, y), c);
        }
      const std::int64_t total = std::int64_t{w} * h;
      for (int c = 0; c < 3; ++c)
        out.push_back(static_cast<std::uint8_t>((sum[c] + total / 2) / total));
    }
  return out;
}

std::vector<std::uint8_t> SurfaceBytes(const Surface& s) {
  std::vector<std::uint8_t> bytes;
  for (int y = 0; y < Surface::kHeight; ++y)
    bytes.insert(bytes.end(), s.Row(y), s.Row(y) + Surface::kWidth * 3);
  return bytes;
}

struct AreaCase {
  const char* name;
  int width, height;
  Fit fit;
  bool bottomUp;
};
void PrintTo(const AreaCase& c, std::ostream* out) { *out << c.name; }

const AreaCase kAreaCases[] = {
    {"stretch by uneven factors", 997, 611, Fit::kStretch, false},
    {"stretch bottom-up", 997, 611, Fit::kStretch, true},
    {"cover of a wide picture", 1203, 500, Fit::kCover, false},
    {"cover of a tall bottom-up picture", 500, 1203, Fit::kCover, true},
};

class AreaFilter : public ::testing::TestWithParam<AreaCase> {};

TEST_P(AreaFilter, EqualsExactBoxAveraging) {
  const AreaCase& c = GetParam();
  const FunctionPicture picture(c.width, c.height, Busy, c.bottomUp);
  int sw = 320, sh = 240;
  if (c.fit == Fit::kCover && c.width * 3 >= c.height * 4) {
    sw = (2 * c.width * 240 + c.height) / (2 * c.height);
  } else if (c.fit == Fit::kCover) {
    sh = (2 * c.height * 320 + c.width) / (2 * c.width);
  }
  const auto expected =
      BoxReference(Busy, c.width, c.height, sw, sh, (sw - 320) / 2, (sh - 240) / 2);
  EXPECT_EQ(SurfaceBytes(*ComposeNew(picture, With(c.fit, Filter::kArea))), expected);
  // Rows above and below what shows were passed over, never decoded.
  if (c.fit == Fit::kCover && sh > 240) {
    EXPECT_GT(picture.record.rowsSkipped, 0);
  }
}

INSTANTIATE_TEST_SUITE_P(Pictures, AreaFilter, ::testing::ValuesIn(kAreaCases),
                         [](const auto& info) {
                           std::string name = info.param.name;
                           for (char& ch : name)
                             if (!std::isalnum(static_cast<unsigned char>(ch))) ch = '_';
                           return name;
                         });

// Lanczos-3 straight from its definition, in doubles, across then down:
// output i's centre is (i + 1/2) * S / D - 1/2; the kernel is widened by the
// reduction factor and its weights, cut at the edges, are made to add up to 1.
struct Weights {
  int first = 0;
  std::vector<double> w;
};
std::vector<Weights> LanczosWeights(int s, int d) {
  const double ratio = double(s) / d, spread = std::max(1.0, ratio);
  auto sinc = [](double t) {
    return t == 0 ? 1.0 : std::sin(std::numbers::pi * t) / (std::numbers::pi * t);
  };
  std::vector<Weights> all(static_cast<std::size_t>(d));
  for (int i = 0; i < d; ++i) {
    const double centre = (i + 0.5) * ratio - 0.5;
    Weights& out = all[static_cast<std::size_t>(i)];
    out.first = std::max(0, static_cast<int>(centre - 3 * spread));
    double sum = 0;
    for (int j = out.first; j < s && j < centre + 3 * spread + 1; ++j) {
      const double x = (j - centre) / spread;
      out.w.push_back(std::abs(x) < 3 ? sinc(x) * sinc(x / 3) : 0.0);
      sum += out.w.back();
    }
    for (double& w : out.w) w /= sum;
  }
  return all;
}

std::vector<std::uint8_t> LanczosReference(const PixelFunction& pixel, int w, int h) {
  const auto across = LanczosWeights(w, 320), down = LanczosWeights(h, 240);
  std::vector<double> rows(static_cast<std::size_t>(h) * 320 * 3, 0.0);
  for (int y = 0; y < h; ++y)
    for (int X = 0; X < 320; ++X)
      for (std::size_t t = 0; t < across[X].w.size(); ++t) {
        const TColor p = pixel(across[X].first + static_cast<int>(t), y);
        for (int c = 0; c < 3; ++c)
          rows[(std::size_t(y) * 320 + X) * 3 + c] += across[X].w[t] * Channel(p, c);
      }
  std::vector<std::uint8_t> out;
  for (int Y = 0; Y < 240; ++Y)
    for (int X = 0; X < 320; ++X)
      for (int c = 0; c < 3; ++c) {
        double v = 0;
        for (std::size_t t = 0; t < down[Y].w.size(); ++t)
          v += down[Y].w[t] * rows[((down[Y].first + t) * 320 + X) * 3 + c];
        out.push_back(static_cast<std::uint8_t>(std::clamp(std::lround(v), 0L, 255L)));
      }
  return out;
}

int LargestDifference(const std::vector<std::uint8_t>& a, const std::vector<std::uint8_t>& b) {
  int largest = 0;
  for (std::size_t i = 0; i < a.size() && i < b.size(); ++i)
    largest = std::max(largest, std::abs(a[i] - b[i]));
  return a.size() == b.size() ? largest : 256;
}

struct LanczosCase {
  const char* name;
  int width, height;
  Fit fit;      // one that scales to the whole surface
  bool smooth;  // a smooth picture, for the factors that take the area pre-shrink
};
void PrintTo(const LanczosCase& c, std::ostream* out) { *out << c.name; }

TColor Smooth(int x, int y) {
  return MakeColor(static_cast<std::uint8_t>(128 + 100 * std::sin(x / 90.0) * std::cos(y / 70.0)),
                   static_cast<std::uint8_t>(x * 255 / 1399),
                   static_cast<std::uint8_t>(y * 255 / 1049));
}

const LanczosCase kLanczosCases[] = {
    {"reduced about twice", 700, 500, Fit::kStretch, false},
    {"enlarged both ways", 160, 120, Fit::kContain, false},
    {"enlarged across, reduced down", 200, 600, Fit::kStretch, false},
    {"shrunk past the pre-shrink factor", 1400, 1050, Fit::kStretch, true},
};

class LanczosFilter : public ::testing::TestWithParam<LanczosCase> {};

TEST_P(LanczosFilter, IsWithinALevelOfItsDefinition) {
  const LanczosCase& c = GetParam();
  const PixelFunction pixel = c.smooth ? PixelFunction(Smooth) : PixelFunction(Busy);
  const FunctionPicture picture(c.width, c.height, pixel);
  const auto ours = SurfaceBytes(*ComposeNew(picture, With(c.fit, Filter::kLanczos)));
  EXPECT_LE(LargestDifference(ours, LanczosReference(pixel, c.width, c.height)), 1);
}

INSTANTIATE_TEST_SUITE_P(Pictures, LanczosFilter, ::testing::ValuesIn(kLanczosCases),
                         [](const auto& info) {
                           std::string name = info.param.name;
                           for (char& ch : name)
                             if (!std::isalnum(static_cast<unsigned char>(ch))) ch = '_';
                           return name;
                         });

TEST(SmoothFilters, EnlargeWithoutBlocks) {
  // Eight columns from black to white, enlarged 40 times: each filter must
  // give a ramp of many values, where the nearest neighbour gives 8 steps.
  const FunctionPicture picture(8, 6, [](int x, int) {
    const auto v = static_cast<std::uint8_t>(x * 255 / 7);
    return MakeColor(v, v, v);
  });
  for (const Filter filter : {Filter::kArea, Filter::kLanczos}) {
    const auto s = ComposeNew(picture, With(Fit::kContain, filter));
    std::vector<int> row;
    for (int x = 0; x < 320; ++x) row.push_back(RedOf(s->Pixel(x, 120)));
    std::vector<int> distinct = row;
    std::sort(distinct.begin(), distinct.end());
    distinct.erase(std::unique(distinct.begin(), distinct.end()), distinct.end());
    EXPECT_GT(distinct.size(), 100u) << "filter " << static_cast<int>(filter);
    // The longest run of one value is far below the 40 columns of a block.
    int run = 1, longest = 1;
    for (std::size_t x = 1; x < row.size(); ++x)
      longest = std::max(longest, run = row[x] == row[x - 1] ? run + 1 : 1);
    EXPECT_LT(longest, 25) << "filter " << static_cast<int>(filter);
  }
}

TEST(SmoothFilters, ShrinkOnLoadAsksForTwiceTheScaledSize) {
  const FunctionPicture wide(4000, 1000, Busy);
  (void)ComposeNew(wide, With(Fit::kCover, Filter::kLanczos));
  // Covered: 960 x 240 scaled, so at least 1920 x 480 decoded.
  EXPECT_EQ(wide.record.scaledDecodes, 1);
  EXPECT_EQ(wide.record.fullDecodes, 0);
  EXPECT_EQ(wide.record.scaledMinWidth, 1920);
  EXPECT_EQ(wide.record.scaledMinHeight, 480);

  const FunctionPicture nearest(4000, 1000, Busy);
  (void)ComposeNew(nearest, With(Fit::kCover, Filter::kNearest));
  EXPECT_EQ(nearest.record.scaledDecodes, 0);
  EXPECT_EQ(nearest.record.fullDecodes, 1);
}

}  // namespace
}  // namespace kvl
