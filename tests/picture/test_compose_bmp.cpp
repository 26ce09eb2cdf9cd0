// Composition of real bitmaps: two-colour pictures are stretched by the same
// nearest-neighbour rule as every other picture (no combining of the rows and
// columns a reduction drops), in both row orders of the file.

#include <cstdint>
#include <vector>

#include <gtest/gtest.h>

#include "picture/bmp/bmp_picture.h"
#include "picture/compose/compose.h"
#include "picture/scale/sampler.h"
#include "tests/support/test_support.h"

namespace kvl {
namespace {

using test::PutU16;
using test::PutU32;
using test::PutU8;

// An irregular two-colour pattern: white where the hash's low bit is set.
bool IsWhite(int x, int y) {
  std::uint32_t h =
      static_cast<std::uint32_t>(x) * 0x9E3779B1u ^ static_cast<std::uint32_t>(y) * 0x85EBCA77u;
  h ^= h >> 13;
  h *= 0x2C1B3C6Du;
  return ((h >> 16) & 1) != 0;
}

// A 1-bit BMP with the palette black, white; bottom-up unless `topDown`.
std::vector<std::uint8_t> TwoColorBmp(int width, int height, bool topDown) {
  const std::uint32_t stride = ((static_cast<std::uint32_t>(width) + 31) / 32) * 4;
  const std::uint32_t pixelBytes = stride * static_cast<std::uint32_t>(height);
  constexpr std::uint32_t kHeaders = 14 + 40 + 2 * 4;  // file, information, two colour entries
  std::vector<std::uint8_t> bmp;
  PutU8(bmp, 'B');
  PutU8(bmp, 'M');
  PutU32(bmp, kHeaders + pixelBytes);  // file size
  PutU32(bmp, 0);                      // reserved
  PutU32(bmp, kHeaders);               // pixel data offset
  PutU32(bmp, 40);                     // information header size
  PutU32(bmp, static_cast<std::uint32_t>(width));
  PutU32(bmp, static_cast<std::uint32_t>(topDown ? -height : height));
  PutU16(bmp, 1);  // planes
  PutU16(bmp, 1);  // bits per pixel
  PutU32(bmp, 0);  // BI_RGB
  PutU32(bmp, pixelBytes);
  PutU32(bmp, 2835);
  PutU32(bmp, 2835);
  PutU32(bmp, 2);  // colours used
  PutU32(bmp, 0);
  PutU32(bmp, 0x00000000);  // entry 0: black (B, G, R, reserved)
  PutU32(bmp, 0x00FFFFFF);  // entry 1: white
  EXPECT_EQ(bmp.size(), kHeaders);
  for (int i = 0; i < height; ++i) {
    const int y = topDown ? i : height - 1 - i;
    std::vector<std::uint8_t> row(stride, 0);
    for (int x = 0; x < width; ++x)
      if (IsWhite(x, y))
        row[static_cast<std::size_t>(x / 8)] |= static_cast<std::uint8_t>(0x80 >> (x % 8));
    bmp.insert(bmp.end(), row.begin(), row.end());
  }
  return bmp;
}

struct TwoColorCase {
  const char* name;
  int width, height;
  bool topDown;
};
void PrintTo(const TwoColorCase& c, std::ostream* os) { *os << c.name; }

class TwoColorStretch : public ::testing::TestWithParam<TwoColorCase> {};

TEST_P(TwoColorStretch, TakesTheNearestPixelWithoutCombining) {
  const TwoColorCase& c = GetParam();
  Bitmap picture;
  picture.LoadFromBytes(TwoColorBmp(c.width, c.height, c.topDown));
  const auto surface = ComposeNew(picture);
  ASSERT_NE(surface, nullptr);

  const auto columns = NearestNeighbourMap(c.width, Surface::kWidth);
  const auto rows = NearestNeighbourMap(c.height, Surface::kHeight);
  int white = 0;
  for (int y = 0; y < Surface::kHeight; ++y) {
    for (int x = 0; x < Surface::kWidth; ++x) {
      const bool expectWhite = IsWhite(columns[x], rows[y]);
      ASSERT_EQ(surface->Pixel(x, y), expectWhite ? clWhite : clBlack) << x << "," << y;
      white += expectWhite;
    }
  }
  // A logical AND of the dropped lines would leave almost nothing white.
  EXPECT_GT(white, Surface::kWidth * Surface::kHeight / 4);
}

INSTANTIATE_TEST_SUITE_P(Table, TwoColorStretch,
                         ::testing::Values(TwoColorCase{"halved_bottom_up", 640, 480, false},
                                           TwoColorCase{"halved_top_down", 640, 480, true},
                                           TwoColorCase{"reduced_unevenly", 1001, 333, false},
                                           TwoColorCase{"enlarged", 100, 240, false}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace kvl
