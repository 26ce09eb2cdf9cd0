// Composition under the user's choices: fits, filters, dithers and
// orientation, each held to a reference computed here in a few lines.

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

// A busy picture: every channel a different mix of the coordinates, so a
// wrong tap shows in some pixel.
TColor Busy(int x, int y) {
  return MakeColor(static_cast<std::uint8_t>((x * 37 + y * 11) ^ (x >> 3)),
                   static_cast<std::uint8_t>((x * 5 + y * 53) ^ (y >> 2)),
                   static_cast<std::uint8_t>(x * y + 7 * x));
}

ComposeOptions With(Fit fit, Filter filter, Dither dither = Dither::kNone, bool orient = false) {
  ComposeOptions options;
  options.fit = fit;
  options.filter = filter;
  options.dither = dither;
  options.autoOrient = orient;
  return options;
}

std::uint8_t Channel(TColor c, int channel) {
  return channel == 0 ? RedOf(c) : channel == 1 ? GreenOf(c) : BlueOf(c);
}

// ---------------------------------------------------------------- default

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

// ---------------------------------------------------------------- fits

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

struct Box {
  int left = Surface::kWidth, top = Surface::kHeight, right = -1, bottom = -1;
  int Width() const { return right - left + 1; }
  int Height() const { return bottom - top + 1; }
};

Box BrightBox(const Surface& s, int threshold = 128) {
  Box box;
  for (int y = 0; y < Surface::kHeight; ++y)
    for (int x = 0; x < Surface::kWidth; ++x)
      if (GreenOf(s.Pixel(x, y)) >= threshold) {
        box.left = std::min(box.left, x);
        box.right = std::max(box.right, x);
        box.top = std::min(box.top, y);
        box.bottom = std::max(box.bottom, y);
      }
  return box;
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

// ---------------------------------------------------------------- filters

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
    {"reduced by more than the pre-shrink factor", 1400, 1050, Fit::kStretch, true},
};

class LanczosFilter : public ::testing::TestWithParam<LanczosCase> {};

TEST_P(LanczosFilter, IsWithinOneLevelOfTheDefinition) {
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

// ---------------------------------------------------------------- dithers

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

// ---------------------------------------------------------------- orientation

// Stored pixel (x, y) names its own coordinates.
TColor Position(int x, int y) {
  return MakeColor(static_cast<std::uint8_t>(x), static_cast<std::uint8_t>(y), 77);
}

enum Corner { kTopLeft, kTopRight, kBottomLeft, kBottomRight };

struct OrientationCase {
  int orientation;
  Corner storedTopLeftShowsAt;  // by the EXIF definitions of rows and columns
  Corner storedTopRightShowsAt;
};
void PrintTo(const OrientationCase& c, std::ostream* out) {
  *out << "orientation " << c.orientation;
}

const OrientationCase kOrientationCases[] = {
    {1, kTopLeft, kTopRight},       {2, kTopRight, kTopLeft},   {3, kBottomRight, kBottomLeft},
    {4, kBottomLeft, kBottomRight}, {5, kTopLeft, kBottomLeft}, {6, kTopRight, kBottomRight},
    {7, kBottomRight, kTopRight},   {8, kBottomLeft, kTopLeft},
};

class Orientations : public ::testing::TestWithParam<OrientationCase> {};

TEST_P(Orientations, TurnTheMarkedCornersWhereExifSays) {
  const OrientationCase& c = GetParam();
  constexpr int kW = 60, kH = 40;  // centred unscaled, so every pixel is exact
  for (const bool bottomUp : {false, true}) {
    const FunctionPicture picture(kW, kH, Position, bottomUp, c.orientation);
    const auto s = ComposeNew(picture, With(Fit::kStretch, Filter::kArea, Dither::kNone, true));
    const bool swapped = c.orientation >= 5;
    const int w = swapped ? kH : kW, h = swapped ? kW : kH;
    const int left = (320 - w) / 2, top = (240 - h) / 2;
    auto at = [&](Corner corner) {
      const int x = corner == kTopLeft || corner == kBottomLeft ? left : left + w - 1;
      const int y = corner == kTopLeft || corner == kTopRight ? top : top + h - 1;
      return s->Pixel(x, y);
    };
    EXPECT_EQ(at(c.storedTopLeftShowsAt), Position(0, 0)) << "bottom-up " << bottomUp;
    EXPECT_EQ(at(c.storedTopRightShowsAt), Position(kW - 1, 0)) << "bottom-up " << bottomUp;
    EXPECT_EQ(s->Pixel(left - 1, top), clBlack);
    EXPECT_EQ(s->Pixel(left + w, top + h - 1), clBlack);
    // Every pixel shown is one stored pixel, each exactly once.
    std::vector<int> seen(kW * kH, 0);
    for (int y = top; y < top + h; ++y)
      for (int x = left; x < left + w; ++x) {
        const TColor p = s->Pixel(x, y);
        ASSERT_EQ(BlueOf(p), 77);
        ++seen[GreenOf(p) * kW + RedOf(p)];
      }
    EXPECT_EQ(std::count(seen.begin(), seen.end(), 1), kW * kH);
  }
}

TEST_P(Orientations, AreIgnoredWithoutTheChoice) {
  const FunctionPicture picture(60, 40, Position, false, GetParam().orientation);
  EXPECT_EQ(*ComposeNew(picture, With(Fit::kStretch, Filter::kArea)),
            *ComposeNew(FunctionPicture(60, 40, Position), With(Fit::kStretch, Filter::kArea)));
}

INSTANTIATE_TEST_SUITE_P(Exif, Orientations, ::testing::ValuesIn(kOrientationCases),
                         [](const auto& info) {
                           return "o" + std::to_string(info.param.orientation);
                         });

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
