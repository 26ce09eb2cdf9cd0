/*
 * Tests the slide encoder. It checks RGB565 packing with the high byte first, pixel order row by
 * row after a four-byte header, the header flag, the exact description block and the 32-byte
 * limit. The sizes follow from the layout: a 4-byte header plus 320 × 240 two-byte words gives
 * 153604 bytes. A description adds a length byte, two colour words and its raw text, so 5 + length
 * more bytes.
 */
#include <cstdint>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "base/errors.h"
#include "base/surface.h"
#include "slide/slide.h"
#include "tests/support/test_support.h"

namespace kvl {
namespace {

struct PackingCase {
  const char* name;
  std::uint8_t red, green, blue;
  std::uint8_t high, low;
};

class Rgb565Packing : public ::testing::TestWithParam<PackingCase> {};

// Packing keeps the top 5 red, 6 green and 5 blue bits. Mid grey 128 gives red 16 << 11 = 0x8000,
// green 32 << 5 = 0x400 and blue 16 = 0x10, so 0x8410. The colour (8, 4, 8) gives 0x0821, and any
// value below these steps packs to zero.
TEST_P(Rgb565Packing, TruncatesAndStoresTheHighByteFirst) {
  const PackingCase& row = GetParam();
  std::vector<std::uint8_t> out{0xAA};  // appends, keeping what is there
  WriteColor565(out, MakeColor(row.red, row.green, row.blue));
  EXPECT_EQ(out, (std::vector<std::uint8_t>{0xAA, row.high, row.low}));
}

INSTANTIATE_TEST_SUITE_P(Colors, Rgb565Packing,
                         ::testing::Values(PackingCase{"white", 255, 255, 255, 0xFF, 0xFF},
                                           PackingCase{"black", 0, 0, 0, 0x00, 0x00},
                                           PackingCase{"red", 255, 0, 0, 0xF8, 0x00},
                                           PackingCase{"green", 0, 255, 0, 0x07, 0xE0},
                                           PackingCase{"blue", 0, 0, 255, 0x00, 0x1F},
                                           PackingCase{"mid_grey", 128, 128, 128, 0x84, 0x10},
                                           PackingCase{"below_every_step", 7, 3, 7, 0x00, 0x00},
                                           PackingCase{"first_step_of_each", 8, 4, 8, 0x08, 0x21}),
                         [](const auto& info) { return std::string(info.param.name); });

// Every pixel distinct from its neighbours, so a pixel at the wrong offset shows.
Surface CoordinateSurface() {
  // Red and green are the low bytes of x and y. Blue holds bit 8 of x, moved to bit 6, so columns
  // 256 to 319 differ from columns 0 to 63.
  return test::SurfaceOf([](int x, int y) {
    return MakeColor(static_cast<std::uint8_t>(x), static_cast<std::uint8_t>(y),
                     static_cast<std::uint8_t>((x >> 8) << 6));
  });
}

// Rebuilds a stored word from two bytes, high byte first.
std::uint16_t WordAt(const std::vector<std::uint8_t>& bytes, std::size_t offset) {
  return static_cast<std::uint16_t>((bytes[offset] << 8) | bytes[offset + 1]);
}

TEST(SlideEncoder, PixelsGoRowByRowFromTheTopLeft) {
  const Surface surface = CoordinateSurface();
  const std::vector<std::uint8_t> bytes = EncodeSlide(surface, "", clWhite, clBlack);
  // The size is 4 + 2 × 320 × 240 = 153604, with no description block.
  ASSERT_EQ(bytes.size(), 153'604u);

  struct Landmark {
    int x, y;
    std::size_t offset;
  };
  // Each word sits at 4 + 2 × (320y + x): (319, 0) at 642, (0, 1) at 644, and (319, 239) at 4 + 2
  // × 76799 = 153602.
  for (const Landmark& at :
       {Landmark{0, 0, 4}, Landmark{319, 0, 642}, Landmark{0, 1, 644}, Landmark{319, 239, 153'602}})
    EXPECT_EQ(WordAt(bytes, at.offset), PackRgb565(surface.Pixel(at.x, at.y)))
        << "pixel (" << at.x << ", " << at.y << ")";

  for (int y = 0; y < Surface::kHeight; ++y)
    for (int x = 0; x < Surface::kWidth; ++x)
      ASSERT_EQ(WordAt(bytes, 4 + 2 * (320 * std::size_t(y) + std::size_t(x))),
                PackRgb565(surface.Pixel(x, y)))
          << "pixel (" << x << ", " << y << ")";
}

struct DescriptionCase {
  const char* name;
  std::string description;
  std::size_t size;
};

class SlideLayout : public ::testing::TestWithParam<DescriptionCase> {};

TEST_P(SlideLayout, HeaderAndDescriptionBlockAreExact) {
  const DescriptionCase& row = GetParam();
  Surface surface;
  surface.Fill(MakeColor(0x12, 0x34, 0x56));  // packs to 0x11AA
  const std::vector<std::uint8_t> bytes =
      EncodeSlide(surface, row.description, MakeColor(255, 0, 0), MakeColor(0, 0, 255));
  ASSERT_EQ(bytes.size(), row.size);

  const bool flagged = !row.description.empty();
  // The first byte is 0x81 with a description and 0x01 without. The other three header bytes do
  // not change.
  EXPECT_EQ(std::vector<std::uint8_t>(bytes.begin(), bytes.begin() + 4),
            (std::vector<std::uint8_t>{std::uint8_t(flagged ? 0x81 : 0x01), 0x40, 0x00, 0xF0}));
  // The picture ends at the same place whatever follows it.
  EXPECT_EQ(bytes[153'602], 0x11);
  EXPECT_EQ(bytes[153'603], 0xAA);
  if (!flagged) return;

  // The block is the length byte, red packed to F8 00 for the text, blue packed to 00 1F for the
  // background, then the raw description bytes.
  std::vector<std::uint8_t> block{std::uint8_t(row.description.size()), 0xF8, 0x00, 0x00, 0x1F};
  for (char c : row.description) block.push_back(static_cast<std::uint8_t>(c));
  EXPECT_EQ(std::vector<std::uint8_t>(bytes.begin() + 153'604, bytes.end()), block);
}

// Each described size is 153604 + 5 + length: 153610 for one character, 153641 for 32, and 153612
// for three.
INSTANTIATE_TEST_SUITE_P(
    Descriptions, SlideLayout,
    ::testing::Values(DescriptionCase{"none", "", 153'604},
                      DescriptionCase{"one_character", "A", 153'610},
                      DescriptionCase{"thirty_two_characters", std::string(32, 'x'), 153'641},
                      DescriptionCase{"spaces_only", "   ", 153'612},
                      // Windows-1250 bytes go in unchanged, with no terminating zero.
                      DescriptionCase{"high_bytes", "\xB9\x9C\xFF", 153'612}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(SlideEncoder, DefaultColorsAreWhiteOnBlack) {
  // The length byte sits at 153604, so the colours start at 153605. Both are packed to 0xFFFF and
  // 0x0000.
  const std::vector<std::uint8_t> bytes = EncodeSlide(Surface(), "a", clWhite, clBlack);
  ASSERT_EQ(bytes.size(), 153'610u);
  EXPECT_EQ(std::vector<std::uint8_t>(bytes.begin() + 153'605, bytes.end()),
            (std::vector<std::uint8_t>{0xFF, 0xFF, 0x00, 0x00, 'a'}));
}

// The limit is inclusive, so 32 bytes must encode and 33 must throw EInvalidSlide with its
// message.
TEST(SlideEncoder, RefusesADescriptionLongerThanThirtyTwoBytes) {
  EXPECT_NO_THROW(EncodeSlide(Surface(), std::string(32, 'x'), clWhite, clBlack));
  const auto error = test::RaisedError<EInvalidSlide>(
      [&] { EncodeSlide(Surface(), std::string(33, 'x'), clWhite, clBlack); },
      "a 33-byte description was encoded");
  ASSERT_TRUE(error);
  EXPECT_EQ(error->message(), "The description is 33 characters long; a slide holds at most 32");
}

}  // namespace
}  // namespace kvl
