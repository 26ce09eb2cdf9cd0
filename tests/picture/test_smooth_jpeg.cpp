// The smooth paths on JPEG files and the library's reduced DCT scale: the
// slide must stay what the filter gives on the full decode. The reference
// composes the same file through a picture whose reduced decode is the full
// float decode.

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
#include <jpeglib.h>

#include "base/color.h"
#include "picture/compose/compose.h"
#include "picture/jpeg/jpeg_picture.h"
#include "tests/support/detailed_picture.h"
#include "tests/support/jpeg_writer.h"
#include "tests/support/smooth_reference.h"

namespace kvl {
namespace {

using Bytes = std::vector<std::uint8_t>;

// The photo: stripes stronger in the lower half, six discs.
constexpr test::DetailedLook kLook{.stripesAbove = 20,
                                   .stripesBelow = 45,
                                   .discs = 6,
                                   .firstDisc = 0.1,
                                   .discStep = 0.16,
                                   .discsDown = 0.3,
                                   .firstRadius = 0.03};

// The picture as a JPEG made with libjpeg at quality 90, its chroma sampled
// `h` x `v` times less than luma.
Bytes DetailedJpeg(int width, int height, int h, int v) {
  return test::WriteJpeg(
      width, height, 3, JCS_RGB,
      [&](jpeg_compress_struct& info) {
        jpeg_set_quality(&info, 90, TRUE);
        info.comp_info[0].h_samp_factor = h;
        info.comp_info[0].v_samp_factor = v;
        for (int c = 1; c < 3; ++c)
          info.comp_info[c].h_samp_factor = info.comp_info[c].v_samp_factor = 1;
      },
      [&](int y, std::uint8_t* row) { test::DetailedRow(kLook, width, height, y, 3, row); });
}

using test::Compare;
using test::Difference;
using test::FullDecodePicture;

struct SmoothCase {
  const char* name;
  int width, height;
  int h, v;  // luma's sampling factors against chroma's
  Filter filter;
  Fit fit;
  bool reduced;  // whether the library decodes it smaller than the file
};
void PrintTo(const SmoothCase& c, std::ostream* out) { *out << c.name; }

// Reductions a little beyond twice (by 7/8 or 6/8 once) decode at full size;
// large ones at 1/4 or 1/2 of it.
const SmoothCase kSmoothCases[] = {
    {"4:2:0, 2.3 times, Lanczos", 736, 552, 2, 2, Filter::kLanczos, Fit::kStretch, false},
    {"4:2:0, 2.7 times, Lanczos", 864, 648, 2, 2, Filter::kLanczos, Fit::kStretch, false},
    {"4:2:0, 2.3 times, area", 736, 552, 2, 2, Filter::kArea, Fit::kStretch, false},
    {"4:2:2, 2.3 times, Lanczos", 736, 552, 2, 1, Filter::kLanczos, Fit::kStretch, false},
    {"4:2:2, 2.7 times, area", 864, 648, 2, 1, Filter::kArea, Fit::kStretch, false},
    {"4:4:4, 2.3 times, Lanczos", 736, 552, 1, 1, Filter::kLanczos, Fit::kStretch, false},
    {"4:2:0, wider, covered, Lanczos", 1000, 552, 2, 2, Filter::kLanczos, Fit::kCover, false},
    {"4:2:2, 4.5 times, Lanczos", 1440, 1080, 2, 1, Filter::kLanczos, Fit::kStretch, false},
    {"4:2:0, 7 times, Lanczos", 2240, 1680, 2, 2, Filter::kLanczos, Fit::kStretch, true},
    {"4:2:0, 9 times, Lanczos", 2880, 2160, 2, 2, Filter::kLanczos, Fit::kStretch, true},
    {"4:2:0, 9 times, area", 2880, 2160, 2, 2, Filter::kArea, Fit::kStretch, true},
    {"4:2:0, 9 times, covered, area", 3200, 2160, 2, 2, Filter::kArea, Fit::kCover, true},
};

class SmoothJpeg : public ::testing::TestWithParam<SmoothCase> {};

TEST_P(SmoothJpeg, StaysWithinALevelOfTheFullDecode) {
  const SmoothCase& c = GetParam();
  JpegImage jpeg;
  jpeg.LoadFromBytes(DetailedJpeg(c.width, c.height, c.h, c.v));
  ComposeOptions options;
  options.filter = c.filter;
  options.fit = c.fit;
  const auto ours = ComposeNew(jpeg, options);
  const auto reference = ComposeNew(FullDecodePicture(jpeg), options);

  // What the composition asks for: twice the scaled size, which is the
  // slide's for a stretch; a cover scales the longer side beyond it.
  const double cover = std::max(320.0 / c.width, 240.0 / c.height);
  const int least =
      c.fit == Fit::kCover ? static_cast<int>(std::lround(2 * c.width * cover)) : 2 * 320;
  const Picture::ScaledDecode scaled = jpeg.DecodeScaled(
      least, c.fit == Fit::kCover ? static_cast<int>(std::lround(2 * c.height * cover)) : 2 * 240);
  if (!c.reduced) {
    ASSERT_EQ(scaled.width, c.width);
    // The full decode is the reference's own: the very same slide.
    EXPECT_EQ(*ours, *reference);
    return;
  }
  ASSERT_LT(scaled.width, c.width);
  const Difference d = Compare(*ours, *reference);
  EXPECT_LE(d.mean, 1.0);
  EXPECT_LE(d.farShare, 0.005);
}

INSTANTIATE_TEST_SUITE_P(Pictures, SmoothJpeg, ::testing::ValuesIn(kSmoothCases),
                         [](const auto& info) {
                           std::string name = info.param.name;
                           for (char& ch : name)
                             if (!std::isalnum(static_cast<unsigned char>(ch))) ch = '_';
                           return name;
                         });

struct ScaleCase {
  const char* name;
  int h, v;  // luma's sampling factors against chroma's
  int minWidth, minHeight;
  int width;  // what comes out of the 640 x 480 picture
};
void PrintTo(const ScaleCase& c, std::ostream* out) { *out << c.name; }

// 640 x 480: chroma of 4:2:0 comes out at luma's size at every reduced
// scale, while 4:2:2 chroma is half as wide until the full size.
const ScaleCase kScaleCases[] = {
    {"4:4:4, a half is just enough", 1, 1, 320, 240, 320},
    {"4:4:4, one column past a half", 1, 1, 321, 240, 640},
    {"4:4:4, one row past a half", 1, 1, 320, 241, 640},
    {"4:4:4, an eighth is just enough", 1, 1, 80, 60, 80},
    {"4:4:4, past 1/8: a quarter, never 3/8", 1, 1, 81, 60, 160},
    {"4:4:4, past a half: full, never 5/8-7/8", 1, 1, 400, 300, 640},
    {"4:2:0, chroma a quarter beyond a quarter", 2, 2, 128, 96, 160},
    {"4:2:0, chroma short of a quarter beyond", 2, 2, 129, 96, 320},
    {"4:2:2, chroma half as wide", 2, 1, 64, 48, 160},
    {"4:2:2, a half of luma is not enough", 2, 1, 320, 240, 640},
    {"larger than the picture", 2, 2, 2000, 2000, 640},
};

class JpegReducedScale : public ::testing::TestWithParam<ScaleCase> {};

// The fewest eighths of the full size that hold the size asked for in
// every component, chroma included.
TEST_P(JpegReducedScale, TakesTheFewestEighths) {
  const ScaleCase& c = GetParam();
  JpegImage jpeg;
  jpeg.LoadFromBytes(DetailedJpeg(640, 480, c.h, c.v));
  const Picture::ScaledDecode scaled = jpeg.DecodeScaled(c.minWidth, c.minHeight);
  EXPECT_EQ(scaled.width, c.width);
  EXPECT_EQ(scaled.height, c.width * 3 / 4);
  // The rows come out at that size: the last one reads, none after it.
  std::vector<std::uint8_t> row(static_cast<std::size_t>(scaled.width) * 3);
  scaled.rows->SkipRows(scaled.height - 1);
  scaled.rows->ReadRow(row.data());
  EXPECT_THROW(scaled.rows->ReadRow(row.data()), std::logic_error);
}

INSTANTIATE_TEST_SUITE_P(Sizes, JpegReducedScale, ::testing::ValuesIn(kScaleCases),
                         [](const auto& info) {
                           std::string name = info.param.name;
                           for (char& ch : name)
                             if (!std::isalnum(static_cast<unsigned char>(ch))) ch = '_';
                           return name;
                         });

}  // namespace
}  // namespace kvl
