// The library-decoded kinds (PNG, GIF, WebP, TIFF, HEIF/AVIF): each made in
// the test with its library's own encoder, loaded through the reader choice
// under a name of the other kinds, and decoded row by row.

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <iterator>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>

#include "base/errors.h"
#include "picture/kinds.h"
#include "picture/reader_choice.h"
#include "slide/slide.h"
#include "tests/support/test_kinds_made.h"
#include "tests/support/test_kinds_support.h"
#include "tests/support/test_support.h"

// The HEVC encoder the tests make their HEIC files with (x265, through
// libheif) leaks a small block each time it opens; that leak is the
// encoder's, not ours, so a sanitizer build's leak check passes over it.
// Its stacks end inside the library, so the library is what is named.
extern "C" const char* __lsan_default_suppressions() { return "leak:libx265.so\n"; }

namespace kvl {
namespace {

using test::Bytes;
using test::Cut;
using test::MadeFile;
using namespace test::made;

struct KindCase {
  const char* name;
  const char* fileName;  // the name it is loaded under
  std::function<MadeFile(const test::ScratchDir&)> make;
  // How far a sample may be from the library's own R,G,B: none, but for the
  // kinds composed from their Y, Cb, Cr planes, which round as the library
  // does within one level.
  int levels = 0;
};
void PrintTo(const KindCase& c, std::ostream* os) { *os << c.name; }

// -------------------------------------------------------------- the table

class PictureKinds : public ::testing::TestWithParam<KindCase> {
 protected:
  test::ScratchDir dir;
  PictureObjects pictures;
};

TEST_P(PictureKinds, DecodeToTheirOwnPixelsUnderAnotherName) {
  const KindCase& c = GetParam();
  const MadeFile made = c.make(dir);
  ASSERT_EQ(made.expected.size(), static_cast<std::size_t>(made.width) * made.height * 3);
  const std::string path = dir / c.fileName;
  test::WriteBytes(path, made.bytes);
  const Picture& picture = LoadPicture(path, pictures);
  EXPECT_NE(pictures.kind, &BitmapKind());
  EXPECT_NE(pictures.kind, &JpegKind());
  ASSERT_EQ(picture.Width(), made.width);
  ASSERT_EQ(picture.Height(), made.height);
  const Bytes all = test::DecodeAll(picture);
  const auto near = [&](std::uint8_t a, std::uint8_t b) { return std::abs(a - b) <= c.levels; };
  if (c.levels == 0)
    EXPECT_EQ(all, made.expected);
  else
    EXPECT_TRUE(all.size() == made.expected.size() &&
                std::equal(all.begin(), all.end(), made.expected.begin(), near));

  // Skipping rows lands on the same rows as reading them.
  auto decoder = picture.Decode();
  const int skip = made.height / 2;
  decoder->SkipRows(skip);
  Bytes row(static_cast<std::size_t>(made.width) * 3);
  decoder->ReadRow(row.data());
  EXPECT_TRUE(std::equal(row.begin(), row.end(),
                         made.expected.begin() + static_cast<std::ptrdiff_t>(row.size()) * skip,
                         near));
}

INSTANTIATE_TEST_SUITE_P(
    Table, PictureKinds,
    ::testing::Values(
        KindCase{"png_rgb", "shot.jpg", [](auto&) { return PngRgb(false); }},
        KindCase{"png_rgba_over_black", "shot.bmp", [](auto&) { return PngRgba(false); }},
        KindCase{"png_interlaced_rgb", "shot.png", [](auto&) { return PngRgb(true); }},
        KindCase{"png_interlaced_rgba", "shot", [](auto&) { return PngRgba(true); }},
        KindCase{"png_16_bit_rounded", "deep.png", [](auto&) { return PngRgb16(); }},
        KindCase{"png_grey_2_bit", "grey.png", [](auto&) { return PngGrey(2); }},
        KindCase{"png_grey_8_bit", "grey.png", [](auto&) { return PngGrey(8); }},
        KindCase{"png_grey_16_bit", "grey.png", [](auto&) { return PngGrey(16); }},
        KindCase{"png_grey_alpha", "grey.png", [](auto&) { return PngGreyAlpha(); }},
        KindCase{"png_palette_trns", "icon.PNG",
                 [](auto&) { return PngPaletteWithTransparency(); }},
        KindCase{"gif", "anim.gif", [](auto&) { return GifPicture(false, -1); }},
        KindCase{"gif_transparent_index", "anim.bmp", [](auto&) { return GifPicture(false, 2); }},
        KindCase{"gif_interlaced", "anim.gif", [](auto&) { return GifPicture(true, -1); }},
        KindCase{"gif_animation_first_frame", "anim.gif", [](auto&) { return GifAnimation(); }},
        KindCase{"gif_frame_inside_screen", "anim.gif",
                 [](auto&) { return GifFrameInsideScreen(); }},
        // Each of an interlaced frame's four passes has rows on the screen.
        KindCase{"gif_interlaced_inside", "anim.gif",
                 [](auto&) { return GifFrameOnScreen(2, 1, 7, 8, true); }},
        // Its lines cut at the screen's right edge, its last rows below it.
        KindCase{"gif_interlaced_past_edges", "anim.gif",
                 [](auto&) { return GifFrameOnScreen(5, 3, 10, 11, true); }},
        KindCase{"gif_frame_past_the_edges", "anim.gif",
                 [](auto&) { return GifFrameOnScreen(5, 3, 10, 11, false); }},
        // Three lines: the second pass has none.
        KindCase{"gif_interlaced_three_lines", "anim.gif",
                 [](auto&) { return GifFrameOnScreen(0, 4, 12, 3, true); }},
        KindCase{"webp_lossless", "web.webp", [](auto&) { return WebpLossless(3); }},
        KindCase{"webp_lossless_alpha", "web.bmp", [](auto&) { return WebpLossless(4); }},
        KindCase{"webp_lossy", "web.jpg", [](auto&) { return WebpLossy(); }},
        KindCase{"webp_animation_first_frame", "web.webp", [](auto&) { return WebpAnimation(); }},
        KindCase{"tiff_strips", "scan.tif", [](auto& d) { return TiffRgb(d, 3); }},
        KindCase{"tiff_tiles", "scan.bmp", [](auto& d) { return TiffRgb(d, 0); }},
        KindCase{"tiff_16_bit", "scan.tiff", [](auto& d) { return TiffRgb16(d); }},
        KindCase{"tiff_grey", "scan.tiff", [](auto& d) { return TiffGrey(d); }},
        KindCase{"tiff_palette", "scan.tiff", [](auto& d) { return TiffPalette(d); }},
        KindCase{"tiff_alpha_over_black", "scan.tiff",
                 [](auto& d) { return TiffUnassociatedAlpha(d); }},
        KindCase{"tiff_first_page", "scan.tiff", [](auto& d) { return TiffTwoPages(d); }},
        KindCase{"heic", "photo.heic",
                 [](auto&) { return Heif(heif_compression_HEVC, heif_orientation_normal); }, 1},
        KindCase{"avif", "photo.avif",
                 [](auto&) { return Heif(heif_compression_AV1, heif_orientation_normal); }, 1},
        KindCase{"heic_rotated", "photo.jpg",
                 [](auto&) { return Heif(heif_compression_HEVC, heif_orientation_rotate_90_cw); },
                 1}),
    [](const auto& info) { return std::string(info.param.name); });

// The rotation is the library's: a HEIC stored 64 x 48 and turned a quarter
// clockwise comes out 48 x 64, its left column now its top row.
TEST(HeifPicture, RotationTurnsThePicture) {
  test::ScratchDir dir;
  Bytes rgb;
  for (int y = 0; y < 48; ++y)
    for (int x = 0; x < 64; ++x)
      rgb.insert(rgb.end(), x < 32 ? std::initializer_list<std::uint8_t>{250, 0, 0}
                                   : std::initializer_list<std::uint8_t>{0, 0, 250});
  const std::string path = dir / "turned.heic";
  test::WriteBytes(
      path, test::MakeHeif(rgb, 64, 48, heif_compression_HEVC, heif_orientation_rotate_90_cw));
  PictureObjects pictures;
  const Picture& picture = LoadPicture(path, pictures);
  ASSERT_EQ(picture.Width(), 48);
  ASSERT_EQ(picture.Height(), 64);
  EXPECT_EQ(picture.Orientation(), 1);
  const Bytes out = test::DecodeAll(picture);
  const auto at = [&](int x, int y) { return &out[(static_cast<std::size_t>(y) * 48 + x) * 3]; };
  EXPECT_GT(at(24, 10)[0], 200);  // top half: the red left half
  EXPECT_LT(at(24, 10)[2], 50);
  EXPECT_GT(at(24, 54)[2], 200);  // bottom half: the blue right half
  EXPECT_LT(at(24, 54)[0], 50);
}

// ---------------------------------------------------------- broken files

void PutBig32(Bytes& b, std::uint32_t v) {
  for (int shift = 24; shift >= 0; shift -= 8) b.push_back(static_cast<std::uint8_t>(v >> shift));
}

std::uint32_t Crc32(const std::uint8_t* data, std::size_t size) {
  std::uint32_t crc = 0xFFFFFFFFu;
  for (std::size_t i = 0; i < size; ++i) {
    crc ^= data[i];
    for (int k = 0; k < 8; ++k) crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
  }
  return ~crc;
}

// A PNG of its signature, an IHDR claiming width x height (8-bit RGB), an
// IDAT holding no more than the zlib stream's header, and IEND.
Bytes PngHeaderOnly(std::uint32_t width, std::uint32_t height, bool interlaced) {
  Bytes png = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
  const auto chunk = [&](const char* type, const Bytes& data) {
    PutBig32(png, static_cast<std::uint32_t>(data.size()));
    const std::size_t start = png.size();
    png.insert(png.end(), type, type + 4);
    png.insert(png.end(), data.begin(), data.end());
    PutBig32(png, Crc32(&png[start], png.size() - start));
  };
  Bytes ihdr;
  PutBig32(ihdr, width);
  PutBig32(ihdr, height);
  ihdr.insert(ihdr.end(), {8, PNG_COLOR_TYPE_RGB, 0, 0, static_cast<std::uint8_t>(interlaced)});
  chunk("IHDR", ihdr);
  chunk("IDAT", {0x78, 0x9C});
  chunk("IEND", {});
  return png;
}

// A GIF whose logical screen claims width x height, with no frame.
Bytes GifScreenOnly(std::uint16_t width, std::uint16_t height) {
  Bytes gif = {'G', 'I', 'F', '8', '9', 'a'};
  test::PutU16(gif, width);
  test::PutU16(gif, height);
  gif.insert(gif.end(), {0x00, 0x00, 0x00, ';'});  // no colour table; the trailer
  return gif;
}

// A lossless WebP header claiming width x height, with no image data.
Bytes WebpHeaderOnly(std::uint32_t width, std::uint32_t height) {
  Bytes chunk = {0x2F};  // the lossless signature
  const std::uint32_t bits = (width - 1) | ((height - 1) << 14);
  test::PutU32(chunk, bits);  // no alpha, version 0
  chunk.resize(chunk.size() + 11, 0);
  Bytes webp = {'R', 'I', 'F', 'F'};
  test::PutU32(webp, static_cast<std::uint32_t>(4 + 8 + chunk.size()));
  webp.insert(webp.end(), {'W', 'E', 'B', 'P', 'V', 'P', '8', 'L'});
  test::PutU32(webp, static_cast<std::uint32_t>(chunk.size()));
  webp.insert(webp.end(), chunk.begin(), chunk.end());
  return webp;
}

// A little-endian TIFF of one LZW-coded 8-bit grey strip claiming width x
// height (libtiff cuts an uncompressed single strip into small ones itself),
// its data said to be at `stripOffset`.
Bytes TiffHeaderOnly(std::uint32_t width, std::uint32_t height, std::uint32_t stripOffset = 200) {
  Bytes tiff = {'I', 'I', 42, 0};
  test::PutU32(tiff, 8);  // the first directory
  const struct {
    std::uint16_t tag, type;
    std::uint32_t value;
  } entries[] = {{256, 4, width}, {257, 4, height}, {258, 3, 8},
                 {259, 3, 5},     {262, 3, 1},      {273, 4, stripOffset},
                 {277, 3, 1},     {278, 4, height}, {279, 4, 64}};
  test::PutU16(tiff, std::size(entries));
  for (const auto& e : entries) {
    test::PutU16(tiff, e.tag);
    test::PutU16(tiff, e.type);
    test::PutU32(tiff, 1);
    test::PutU32(tiff, e.value);
  }
  test::PutU32(tiff, 0);  // no next directory
  tiff.resize(264, 0);
  return tiff;
}

// As TiffHeaderOnly, one LZW-coded tile of tileSide x tileSide instead of a strip.
Bytes TiffTileHeaderOnly(std::uint32_t width, std::uint32_t height, std::uint32_t tileSide) {
  Bytes tiff = {'I', 'I', 42, 0};
  test::PutU32(tiff, 8);  // the first directory
  const struct {
    std::uint16_t tag, type;
    std::uint32_t value;
  } entries[] = {{256, 4, width}, {257, 4, height}, {258, 3, 8},        {259, 3, 5},
                 {262, 3, 1},     {277, 3, 1},      {322, 4, tileSide}, {323, 4, tileSide},
                 {324, 4, 200},   {325, 4, 64}};
  test::PutU16(tiff, std::size(entries));
  for (const auto& e : entries) {
    test::PutU16(tiff, e.tag);
    test::PutU16(tiff, e.type);
    test::PutU32(tiff, 1);
    test::PutU32(tiff, e.value);
  }
  test::PutU32(tiff, 0);  // no next directory
  tiff.resize(264, 0);
  return tiff;
}

Bytes CutToHalf(Bytes bytes) { return Cut(bytes, bytes.size() / 2); }

struct BrokenCase {
  const char* name;
  const char* fileName;
  std::function<Bytes(const test::ScratchDir&)> make;
  const char* message;  // exactly, or its start when it ends in "..."
};
void PrintTo(const BrokenCase& c, std::ostream* os) { *os << c.name; }

class BrokenPictureKinds : public ::testing::TestWithParam<BrokenCase> {};

TEST_P(BrokenPictureKinds, FailAsTheirLibrarySays) {
  const BrokenCase& c = GetParam();
  test::ScratchDir dir;
  PictureObjects pictures;
  const std::string path = dir / c.fileName;
  test::WriteBytes(path, c.make(dir));
  const auto e = test::RaisedError<Error>([&] { LoadAndCompose(path, pictures); },
                                          "a broken picture composed");
  ASSERT_TRUE(e);
  const std::string expected = c.message;
  if (expected.size() > 3 && expected.substr(expected.size() - 3) == "...")
    EXPECT_EQ(e->message().rfind(expected.substr(0, expected.size() - 3), 0), 0u) << e->message();
  else
    EXPECT_EQ(e->message(), expected);
}

const char kPngCut[] = "PNG error: Read Error";

INSTANTIATE_TEST_SUITE_P(
    Table, BrokenPictureKinds,
    ::testing::Values(
        BrokenCase{"png_signature_only", "a.png", [](auto&) { return Cut(PngRgb(false).bytes, 8); },
                   kPngCut},
        BrokenCase{"png_cut_after_ihdr", "a.png",
                   [](auto&) { return Cut(PngRgb(false).bytes, 33); }, kPngCut},
        BrokenCase{"png_cut_in_the_rows", "a.png",
                   [](auto&) { return CutToHalf(PngRgb(false).bytes); }, kPngCut},
        BrokenCase{"png_interlaced_cut_in_the_rows", "a.jpg",
                   [](auto&) { return CutToHalf(PngRgb(true).bytes); }, kPngCut},
        // Beyond the pixel limit of every kind: refused at the header,
        // before any row is inflated.
        BrokenCase{"png_claims_100000_square_rows_missing", "a.png",
                   [](auto&) { return PngHeaderOnly(100000, 100000, false); },
                   "PNG error: the picture is too large (100000 x 100000 pixels)"},
        BrokenCase{"png_interlaced_claims_100000_square", "a.png",
                   [](auto&) { return PngHeaderOnly(100000, 100000, true); },
                   "PNG error: the picture is too large (100000 x 100000 pixels)"},
        BrokenCase{"png_wider_than_the_width_limit", "a.png",
                   [](auto&) { return PngHeaderOnly(kMaxDecodeWidth + 1, 1, false); },
                   "PNG error: Invalid IHDR data"},
        // At the limit the header passes; the rows it lacks then fail.
        BrokenCase{"png_at_the_width_limit_rows_missing", "a.png",
                   [](auto&) { return PngHeaderOnly(kMaxDecodeWidth, 1, false); },
                   "PNG error: Not enough image data"},
        BrokenCase{"png_magic_one_byte_off_is_no_picture", "a.png",
                   [](auto&) {
                     Bytes b = PngRgb(false).bytes;
                     b[6] = 0x1B;
                     return b;
                   },
                   "JPEG error #53"},
        BrokenCase{"gif_magic_only", "a.gif",
                   [](auto&) { return Bytes{'G', 'I', 'F', '8', '9', 'a'}; },
                   "GIF error: No screen descriptor detected"},
        BrokenCase{"gif_cut_in_the_rows", "a.gif",
                   [](auto&) { return CutToHalf(GifPicture(false, -1).bytes); },
                   "GIF error: Failed to read from given file"},
        BrokenCase{"gif_claims_65535_square", "a.bmp",
                   [](auto&) { return GifScreenOnly(65535, 65535); },
                   "GIF error: the picture is too large (65535 x 65535 pixels)"},
        BrokenCase{"gif_without_a_frame", "a.gif", [](auto&) { return GifScreenOnly(4, 4); },
                   "GIF error: No Image Descriptor detected"},
        BrokenCase{"gif88a_is_no_picture", "a.gif",
                   [](auto&) {
                     Bytes b = GifPicture(false, -1).bytes;
                     b[4] = '8';
                     return b;
                   },
                   "JPEG error #53"},
        BrokenCase{"webp_cut_in_the_header", "a.webp",
                   [](auto&) { return Cut(WebpLossy().bytes, 16); }, "WebP error: not enough data"},
        BrokenCase{"webp_cut_in_the_data", "a.webp",
                   [](auto&) { return CutToHalf(WebpLossy().bytes); },
                   "WebP error: not enough data"},
        BrokenCase{"webp_lossless_cut_in_the_data", "a.webp",
                   [](auto&) { return CutToHalf(WebpLossless(4).bytes); },
                   "WebP error: not enough data"},
        BrokenCase{"webp_claims_16384_square", "a.webp",
                   [](auto&) { return WebpHeaderOnly(16384, 16384); },
                   "WebP error: the picture is too large (16384 x 16384 pixels)"},
        BrokenCase{"tiff_header_only", "a.tif",
                   [](auto&) {
                     return Cut(Bytes{'I', 'I', 42, 0, 8, 0, 0, 0}, 8);
                   },
                   "TIFF error: Can not read TIFF directory count"},
        BrokenCase{"tiff_cut_in_half", "a.tif",
                   [](auto& d) { return CutToHalf(TiffRgb(d, 3).bytes); },
                   "TIFF error: Can not read TIFF directory count"},
        // The directory before the strip, whose last 34 bytes are missing.
        BrokenCase{"tiff_cut_in_its_strip", "a.tif",
                   [](auto&) { return Cut(TiffHeaderOnly(4, 4), 230); },
                   "TIFF error: Read error on strip 0; got 30 bytes, expected 64"},
        // The strip said to start past the file's end: libtiff's count is
        // signed, so what the file holds there is less than nothing.
        BrokenCase{"tiff_strip_past_the_end", "a.tif",
                   [](auto&) { return TiffHeaderOnly(4, 4, 5000); },
                   "TIFF error: Read error on strip 0; got -4736 bytes, expected 64"},
        BrokenCase{"tiff_tile_larger_than_the_cap", "a.tif",
                   [](auto&) { return TiffTileHeaderOnly(100, 100, 32768); },
                   "TIFF error: a tile is too large (32768 x 32768 pixels)"},
        BrokenCase{"tiff_claims_100000_square_in_one_strip", "a.tif",
                   [](auto&) { return TiffHeaderOnly(100000, 100000); },
                   "TIFF error: the picture is too large (100000 x 100000 pixels)"},
        BrokenCase{"heic_cut_after_its_file_type", "a.heic",
                   [](auto&) {
                     return Cut(Heif(heif_compression_HEVC, heif_orientation_normal).bytes, 40);
                   },
                   "HEIF error: Invalid input: No 'meta' box"},
        BrokenCase{"heic_cut_in_half", "a.heic",
                   [](auto&) {
                     return CutToHalf(Heif(heif_compression_HEVC, heif_orientation_normal).bytes);
                   },
                   "HEIF error: Invalid input: Unexpected end of file: ..."},
        BrokenCase{"avif_cut_in_half", "a.avif",
                   [](auto&) {
                     return CutToHalf(Heif(heif_compression_AV1, heif_orientation_normal).bytes);
                   },
                   "HEIF error: Invalid input: Unexpected end of file: ..."}),
    [](const auto& info) { return std::string(info.param.name); });

// A failed load of a new kind keeps the picture held before.
TEST(PictureKindObjects, FailedLoadKeepsThePreviousPicture) {
  test::ScratchDir dir;
  PictureObjects pictures;
  const std::string good = dir / "good.png", bad = dir / "bad.png";
  test::WriteBytes(good, PngRgb(false).bytes);
  test::WriteBytes(bad, Cut(PngRgb(false).bytes, 20));
  const Picture* held = &LoadPicture(good, pictures);
  ASSERT_NE(pictures.kind, nullptr);
  EXPECT_EQ(pictures.kind->name, "PNG");
  EXPECT_THROW(LoadPicture(bad, pictures), EPictureError);
  EXPECT_EQ(pictures.loaded.get(), held);
  EXPECT_EQ(pictures.kind->name, "PNG");
  EXPECT_EQ(pictures.loaded->Width(), 23);
  EXPECT_EQ(test::DecodeAll(*pictures.loaded), PngRgb(false).expected);
}

TEST(ContentKinds, SignaturesAndBrands) {
  // The name of the kind sniffed; empty for none.
  const auto kind = [](std::string_view head) {
    const PictureKind* found = SniffContentKind(
        std::span(reinterpret_cast<const std::uint8_t*>(head.data()), head.size()));
    return found ? found->name : std::string_view();
  };
  using namespace std::string_view_literals;
  EXPECT_EQ(kind("RIFF\x10\0\0\0WEBPVP8 "sv), "WebP");
  EXPECT_EQ(kind("RIFF\x10\0\0\0WAVEfmt "sv), "");
  EXPECT_EQ(kind("MM\0*\0\0\0\x08"sv), "TIFF");
  EXPECT_EQ(kind("II*\0\x08\0\0\0"sv), "TIFF");
  // HEIF by its major brand or by a compatible one; a video's brands are not.
  EXPECT_EQ(kind("\0\0\0\x18"
                 "ftypheic\0\0\0\0mif1heic"sv),
            "HEIC/HEIF");
  EXPECT_EQ(kind("\0\0\0\x18"
                 "ftypXXXX\0\0\0\0isomavif"sv),
            "AVIF");
  EXPECT_EQ(kind("\0\0\0\x18"
                 "ftypisom\0\0\0\0isomiso2"sv),
            "");
  // A brand past the box's own end does not count.
  EXPECT_EQ(kind("\0\0\0\x10"
                 "ftypisom\0\0\0\0avif"sv),
            "");
  EXPECT_EQ(kind("GIF8"sv), "");
  EXPECT_EQ(kind(""sv), "");
}

}  // namespace
}  // namespace kvl
