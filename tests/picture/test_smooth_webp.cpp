// The smooth paths on WebP files and the library's scaled decode: the
// scaled rows are at least the size asked for, in the picture's
// proportions, and the slide stays within a level or two of what the filter
// gives on the full decode. The default path never asks for them.

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "base/color.h"
#include "base/errors.h"
#include "picture/compose/compose.h"
#include "picture/libs/webp_picture.h"
#include "tests/support/detailed_picture.h"
#include "tests/support/smooth_reference.h"
#include "tests/support/test_kinds_support.h"

namespace kvl {
namespace {

using test::Bytes;

// A photo-like picture (tests/support/detailed_picture.h) as R,G,B or, with
// `channels` 4, R,G,B,A.
Bytes Detailed(int width, int height, int channels) {
  Bytes pixels(static_cast<std::size_t>(width) * height * channels);
  for (int y = 0; y < height; ++y)
    test::DetailedRow(test::DetailedLook{}, width, height, y, channels,
                      pixels.data() + static_cast<std::size_t>(y) * width * channels);
  return pixels;
}

enum class Coding { kLossy, kLossless, kLosslessAlpha };

Bytes DetailedWebp(int width, int height, Coding coding) {
  if (coding == Coding::kLossy)
    return test::MakeWebpLossy(Detailed(width, height, 3), width, height);
  const int channels = coding == Coding::kLosslessAlpha ? 4 : 3;
  return test::MakeWebpLossless(Detailed(width, height, channels), width, height, channels);
}

using test::Compare;
using test::Difference;
using test::FullDecodePicture;

template <typename Case>
std::string CaseName(const ::testing::TestParamInfo<Case>& info) {
  std::string name = info.param.name;
  for (char& ch : name)
    if (!std::isalnum(static_cast<unsigned char>(ch))) ch = '_';
  return name;
}

struct SmoothCase {
  const char* name;
  int width, height;
  Coding coding;
  Filter filter;
  Fit fit;
};
void PrintTo(const SmoothCase& c, std::ostream* out) { *out << c.name; }

const SmoothCase kSmoothCases[] = {
    {"lossy, 2.5 times, Lanczos", 800, 600, Coding::kLossy, Filter::kLanczos, Fit::kStretch},
    {"lossy, 2.5 times, area", 800, 600, Coding::kLossy, Filter::kArea, Fit::kStretch},
    {"lossy, 6 times, Lanczos", 1920, 1440, Coding::kLossy, Filter::kLanczos, Fit::kStretch},
    {"lossy, 6 times, area", 1920, 1440, Coding::kLossy, Filter::kArea, Fit::kStretch},
    {"lossy, wider, covered, area", 2400, 1200, Coding::kLossy, Filter::kArea, Fit::kCover},
    {"lossy, taller, contained, Lanczos", 1200, 1800, Coding::kLossy, Filter::kLanczos,
     Fit::kContain},
    {"lossless, 5 times, Lanczos", 1600, 1200, Coding::kLossless, Filter::kLanczos, Fit::kStretch},
    {"lossless, 5 times, area", 1600, 1200, Coding::kLossless, Filter::kArea, Fit::kStretch},
    {"lossless, alpha, 5 times, area", 1600, 1200, Coding::kLosslessAlpha, Filter::kArea,
     Fit::kStretch},
};

class SmoothWebp : public ::testing::TestWithParam<SmoothCase> {};

TEST_P(SmoothWebp, StaysWithinTwoLevelsOfFullDecode) {
  const SmoothCase& c = GetParam();
  WebpImage webp;
  webp.LoadFromBytes(DetailedWebp(c.width, c.height, c.coding));
  ComposeOptions options;
  options.filter = c.filter;
  options.fit = c.fit;
  const auto ours = ComposeNew(webp, options);
  const auto reference = ComposeNew(FullDecodePicture(webp), options);

  // Each case is reduced more than twice, so the composition's request (twice
  // the scaled size) is a smaller decode than the file.
  const Picture::ScaledDecode scaled = webp.DecodeScaled(640, 480);
  ASSERT_LT(scaled.width, c.width);
  const Difference d = Compare(*ours, *reference);
  EXPECT_LE(d.mean, 1.5);
  EXPECT_LE(d.farShare, 0.01);
}

INSTANTIATE_TEST_SUITE_P(Pictures, SmoothWebp, ::testing::ValuesIn(kSmoothCases),
                         CaseName<SmoothCase>);

TEST(SmoothWebp, TheNearestPathDecodesInFull) {
  WebpImage webp;
  webp.LoadFromBytes(DetailedWebp(1600, 1200, Coding::kLossy));
  ComposeOptions options;
  options.filter = Filter::kNearest;
  EXPECT_EQ(*ComposeNew(webp, options), *ComposeNew(FullDecodePicture(webp), options));
}

struct ScaleCase {
  const char* name;
  Coding coding;
  int minWidth, minHeight;
  int width, height;  // what comes out of the 640 x 480 picture
};
void PrintTo(const ScaleCase& c, std::ostream* out) { *out << c.name; }

const ScaleCase kScaleCases[] = {
    {"a half, exactly", Coding::kLossy, 320, 240, 320, 240},
    {"a column past a half: height rounds up", Coding::kLossy, 321, 240, 321, 241},
    {"the height asks more than the width", Coding::kLossy, 100, 200, 267, 200},
    {"the width asks more than the height", Coding::kLossless, 400, 100, 400, 300},
    {"with alpha", Coding::kLosslessAlpha, 160, 120, 160, 120},
    {"a tiny size", Coding::kLossy, 1, 1, 1, 1},
    {"the full width asked for", Coding::kLossy, 640, 100, 640, 480},
    {"larger than the picture", Coding::kLossless, 2000, 2000, 640, 480},
};

class WebpScaledSize : public ::testing::TestWithParam<ScaleCase> {};

// The least size in the picture's proportions that holds the size asked for.
TEST_P(WebpScaledSize, IsTheLeastThatHoldsTheSize) {
  const ScaleCase& c = GetParam();
  WebpImage webp;
  webp.LoadFromBytes(DetailedWebp(640, 480, c.coding));
  const Picture::ScaledDecode scaled = webp.DecodeScaled(c.minWidth, c.minHeight);
  EXPECT_EQ(scaled.width, c.width);
  EXPECT_EQ(scaled.height, c.height);
  // The rows come out at that size: the last one reads, none after it.
  std::vector<std::uint8_t> row(static_cast<std::size_t>(scaled.width) * 3);
  scaled.rows->SkipRows(scaled.height - 1);
  scaled.rows->ReadRow(row.data());
  EXPECT_THROW(scaled.rows->ReadRow(row.data()), std::logic_error);
}

INSTANTIATE_TEST_SUITE_P(Sizes, WebpScaledSize, ::testing::ValuesIn(kScaleCases),
                         CaseName<ScaleCase>);

TEST(WebpScaledSize, AnAnimationDecodesItsFirstFrameWhole) {
  // Two frames that differ, so that the file stays an animation.
  Bytes second = test::Pattern(64, 48, 4);
  for (std::uint8_t& value : second) value = static_cast<std::uint8_t>(255 - value);
  WebpImage webp;
  webp.LoadFromBytes(test::MakeWebpAnimation({test::Pattern(64, 48, 4), second}, 64, 48));
  const Picture::ScaledDecode scaled = webp.DecodeScaled(16, 12);
  EXPECT_EQ(scaled.width, 64);
  EXPECT_EQ(scaled.height, 48);
}

// A damaged file fails in the scaled decode as in the full one, with the
// library's reason.
TEST(WebpScaledSize, ADamagedFileRaisesThePictureError) {
  Bytes bytes = DetailedWebp(640, 480, Coding::kLossy);
  bytes.resize(bytes.size() / 2);
  WebpImage webp;
  webp.LoadFromBytes(bytes);
  EXPECT_THROW(webp.DecodeScaled(160, 120), EPictureError);
  EXPECT_THROW(webp.Decode(), EPictureError);
}

}  // namespace
}  // namespace kvl
