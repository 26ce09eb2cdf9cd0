/*
 * Builds small encoded pictures in PNG, GIF, WebP, TIFF and HEIF, each paired in a MadeFile with
 * the top-down R,G,B bytes a decoder should give for it. Each maker fills a layout, frame or page
 * struct and hands it to that kind's encoder helper. It works out the expected pixels in the same
 * loop, mostly by composing alpha over black and rounding 16-bit samples with Rounded16. For lossy
 * WebP and HEIF the expected pixels are the library's own decode of the bytes just made. The TIFF
 * makers need a ScratchDir because libtiff writes a file that is then read back; Cut truncates any
 * made file.
 */
#pragma once
// Small pictures of every library-read kind, each made by its own library's
// encoder, with the pixels they must decode to.

#include <libheif/heif.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "tests/support/test_kinds_support.h"
#include "tests/support/test_support.h"

namespace kvl::test {

// One made file: where it goes, how big it is and what it must decode to.
struct MadeFile {
  // The complete encoded file in memory; width and height below are the decoded picture's size,
  // which for HEIF is only known after decoding.
  Bytes bytes;
  int width = 0;
  int height = 0;
  Bytes expected;  // top-down R,G,B
};

// The makers, one per case of the kind tests.
namespace made {

// ------------------------------------------------------------------- PNG

inline MadeFile Png(test::PngLayout layout, Bytes expected) {
  // Both layout and expected arrive by value, so a caller may pass layout.rows itself as the
  // expected pixels.
  MadeFile made{test::MakePng(layout), layout.width, layout.height, std::move(expected)};
  return made;
}

inline MadeFile PngRgb(bool interlaced) {
  // 23 x 17 is not a multiple of Adam7's 8 x 8 block, so interlaced passes end on partial blocks;
  // with 8-bit RGB the stored rows are already the expected top-down pixels.
  test::PngLayout layout{.width = 23, .height = 17, .interlaced = interlaced};
  layout.rows = test::Pattern(23, 17, 3);
  return Png(layout, layout.rows);
}

inline MadeFile PngRgba(bool interlaced) {
  test::PngLayout layout{
      .width = 19, .height = 13, .colorType = PNG_COLOR_TYPE_RGBA, .interlaced = interlaced};
  layout.rows = test::Pattern(19, 13, 4);
  // Alpha runs through 0..255 in the pattern, so each expected colour is scaled by its alpha over
  // black.
  return Png(layout, test::OverBlack(layout.rows));
}

// 16-bit samples round to the nearest 8-bit value: v * 255 / 65535.
inline std::uint8_t Rounded16(unsigned v) {
  // Adding 32767 before dividing rounds to nearest: v = 32768 gives 8388607 / 65535 = 128, and v =
  // 65535 gives 255.
  return static_cast<std::uint8_t>((v * 255 + 32767) / 65535);
}

inline MadeFile PngRgb16() {
  // Each sample is stored high byte first, and expected gets its rounded 8-bit value.
  test::PngLayout layout{.width = 21, .height = 11, .bitDepth = 16};
  Bytes expected;
  for (int y = 0; y < 11; ++y)
    for (int x = 0; x < 21; ++x)
      for (int c = 0; c < 3; ++c) {
        // The odd multipliers spread samples over the 16-bit range and the mask wraps them: x =
        // 20, y = 0, c = 2 gives 62420 + 30026 = 92446, which wraps to 26910.
        const unsigned v = (x * 3121u + y * 977u + c * 15013u) & 0xFFFF;
        layout.rows.push_back(static_cast<std::uint8_t>(v >> 8));
        layout.rows.push_back(static_cast<std::uint8_t>(v & 0xFF));
        expected.push_back(Rounded16(v));
      }
  return Png(layout, expected);
}

inline MadeFile PngGrey(int bitDepth) {
  test::PngLayout layout{
      .width = 16, .height = 5, .colorType = PNG_COLOR_TYPE_GRAY, .bitDepth = bitDepth};
  Bytes expected;
  for (int y = 0; y < 5; ++y) {
    unsigned packed = 0;
    int bits = 0;
    for (int x = 0; x < 16; ++x) {
      // The level wraps at the depth's range, so 1-bit rows alternate 0 and 1; at depth 16 the
      // values stay below 126 and are spread out by 4099 below.
      const unsigned v = (x * 7u + y * 5u) % (1u << bitDepth);
      std::uint8_t level = 0;
      if (bitDepth == 16) {
        // Both stored bytes and the expected level come from the low 16 bits of v * 4099: v = 10
        // gives 40990 = 0xA01E, stored as 0xA0, 0x1E and expected as 159; larger v wrap past 65535
        // the same way in all three.
        layout.rows.push_back(static_cast<std::uint8_t>((v * 4099) >> 8));
        layout.rows.push_back(static_cast<std::uint8_t>(v * 4099));
        level = Rounded16((v * 4099) & 0xFFFF);
      } else {
        // Sub-byte samples are packed with the leftmost pixel in the high bits; a width of 16
        // fills whole bytes at depths 1, 2, 4 and 8, so no row ends in a partial byte.
        packed = (packed << bitDepth) | v;
        bits += bitDepth;
        if (bits == 8) {
          layout.rows.push_back(static_cast<std::uint8_t>(packed));
          packed = 0;
          bits = 0;
        }
        // Depths below 16 scale to 0..255 by v * 255 / max: at 2 bits, v = 2 gives 170, and depth
        // 8 gives v itself.
        level = static_cast<std::uint8_t>(v * 255 / ((1u << bitDepth) - 1));
      }
      expected.insert(expected.end(), {level, level, level});
    }
  }
  return Png(layout, expected);
}

inline MadeFile PngPaletteWithTransparency() {
  test::PngLayout layout{.width = 9, .height = 4, .colorType = PNG_COLOR_TYPE_PALETTE};
  layout.palette = {{200, 10, 20}, {0, 255, 0}, {30, 60, 250}, {255, 255, 255}};
  layout.transparency = {255, 128, 0};  // the last entry has none: opaque
  Bytes expected;
  for (int y = 0; y < 4; ++y)
    for (int x = 0; x < 9; ++x) {
      // Indices cycle 0..3 along diagonals, so every palette entry and alpha appears in each row.
      const int index = (x + y) % 4;
      layout.rows.push_back(static_cast<std::uint8_t>(index));
      // Entries past the tRNS list are opaque, so index 3 (white) stays 255; index 1 (green) at
      // alpha 128 expects (255 * 128 + 127) / 255 = 128 for G.
      const unsigned alpha = index < 3 ? layout.transparency[index] : 255;
      const png_color& c = layout.palette[static_cast<std::size_t>(index)];
      expected.insert(expected.end(),
                      {test::OverBlack(c.red, alpha), test::OverBlack(c.green, alpha),
                       test::OverBlack(c.blue, alpha)});
    }
  return Png(layout, expected);
}

inline MadeFile PngGreyAlpha() {
  test::PngLayout layout{.width = 8, .height = 3, .colorType = PNG_COLOR_TYPE_GRAY_ALPHA};
  Bytes expected;
  for (int i = 0; i < 24; ++i) {
    // Over the 24 pixels of the 8 x 3 picture, grey climbs by 10 from 0 to 230 while alpha falls
    // by 9 from 255 to 48.
    const unsigned grey = static_cast<unsigned>(i * 10), alpha = static_cast<unsigned>(255 - i * 9);
    layout.rows.insert(layout.rows.end(),
                       {static_cast<std::uint8_t>(grey), static_cast<std::uint8_t>(alpha)});
    // The composed grey is repeated into R, G and B.
    const std::uint8_t v = test::OverBlack(grey, alpha);
    expected.insert(expected.end(), {v, v, v});
  }
  return Png(layout, expected);
}

// ------------------------------------------------------------------- GIF

const Bytes kGifPalette = {0,   0,   0, 255, 0, 0,   0, 255, 0,   0,  0,  255,
                           255, 255, 0, 255, 0, 255, 0, 255, 255, 90, 90, 90};  // 8 colours

// Looks each index up in kGifPalette; a pixel whose index equals transparent comes out black, and
// -1 matches no index, so every pixel gets its colour.
inline Bytes GifColours(const Bytes& indices, int transparent) {
  Bytes rgb;
  for (std::uint8_t index : indices)
    for (int c = 0; c < 3; ++c)
      rgb.push_back(index == transparent ? 0 : kGifPalette[index * 3u + static_cast<unsigned>(c)]);
  return rgb;
}

inline Bytes GifIndices(int width, int height, int salt) {
  Bytes indices;
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x)
      indices.push_back(static_cast<std::uint8_t>((x + 3 * y + salt) % 8));
  return indices;
}

// With transparent >= 0 MakeGif writes a graphics control block naming that index, and the
// expected pixels show that index as black.
inline MadeFile GifPicture(bool interlaced, int transparent) {
  test::GifFrame frame{
      .width = 14, .height = 19, .interlaced = interlaced, .transparent = transparent};
  frame.indices = GifIndices(14, 19, 0);
  return {test::MakeGif(14, 19, kGifPalette, {frame}), 14, 19,
          GifColours(frame.indices, transparent)};
}

inline MadeFile GifAnimation() {
  // Two full-screen frames with different salts; the expected pixels are the first frame's alone.
  test::GifFrame first{.width = 10, .height = 6};
  first.indices = GifIndices(10, 6, 0);
  test::GifFrame second{.width = 10, .height = 6};
  second.indices = GifIndices(10, 6, 5);
  return {test::MakeGif(10, 6, kGifPalette, {first, second}), 10, 6, GifColours(first.indices, -1)};
}

// A frame smaller than the logical screen: the rest of the screen is black.
inline MadeFile GifFrameInsideScreen() {
  test::GifFrame frame{.left = 3, .top = 2, .width = 5, .height = 4};
  frame.indices = GifIndices(5, 4, 1);
  // The 12 x 9 screen starts as 324 black bytes, and the frame's colours are copied in at its
  // offset: frame pixel (0, 0) lands at screen (3, 2), byte (2 * 12 + 3) * 3 = 81.
  Bytes expected(12u * 9u * 3u, 0);
  const Bytes colours = GifColours(frame.indices, -1);
  for (int y = 0; y < 4; ++y)
    for (int x = 0; x < 5; ++x)
      for (int c = 0; c < 3; ++c)
        expected[((y + 2) * 12u + (x + 3)) * 3 + c] = colours[(y * 5u + x) * 3 + c];
  return {test::MakeGif(12, 9, kGifPalette, {frame}), 12, 9, expected};
}

// A frame at (left, top) of frameWidth x frameHeight on a 12 x 9 screen,
// interlaced or not, as far as it lies on the screen; black around it.
inline MadeFile GifFrameOnScreen(int left, int top, int frameWidth, int frameHeight,
                                 bool interlaced) {
  test::GifFrame frame{.left = left,
                       .top = top,
                       .width = frameWidth,
                       .height = frameHeight,
                       .interlaced = interlaced};
  frame.indices = GifIndices(frameWidth, frameHeight, 2);
  Bytes expected(12u * 9u * 3u, 0);
  const Bytes colours = GifColours(frame.indices, -1);
  // Both loops stop at the screen's edge, clipping the frame: left 10 with frameWidth 5 copies
  // only columns 0 and 1, while the source still steps by frameWidth, the frame's own row length.
  for (int y = 0; y < frameHeight && top + y < 9; ++y)
    for (int x = 0; x < frameWidth && left + x < 12; ++x)
      for (int c = 0; c < 3; ++c)
        expected[((top + y) * 12u + (left + x)) * 3 + c] =
            colours[(static_cast<unsigned>(y) * frameWidth + x) * 3 + c];
  return {test::MakeGif(12, 9, kGifPalette, {frame}), 12, 9, expected};
}

// ------------------------------------------------------------------ WebP

inline MadeFile WebpLossless(int channels) {
  // Lossless RGB round-trips exactly; with 4 channels the expected pixels are the pattern composed
  // over black.
  const Bytes pixels = test::Pattern(17, 9, channels);
  return {test::MakeWebpLossless(pixels, 17, 9, channels), 17, 9,
          channels == 4 ? test::OverBlack(pixels) : pixels};
}

inline MadeFile WebpLossy() {
  const Bytes rgb = test::Pattern(40, 24, 3);
  // Lossy encoding does not reproduce the pattern, so the expected pixels are libwebp's own RGB
  // decode of the bytes just made, at the size that decode reports.
  MadeFile made{test::MakeWebpLossy(rgb, 40, 24), 40, 24, {}};
  int w = 0, h = 0;
  std::uint8_t* decoded = WebPDecodeRGB(made.bytes.data(), made.bytes.size(), &w, &h);
  made.expected.assign(decoded, decoded + static_cast<std::size_t>(w) * h * 3);
  WebPFree(decoded);
  return made;
}

inline MadeFile WebpAnimation() {
  const Bytes first = test::Pattern(12, 8, 4);
  Bytes second = first;
  // The second frame inverts every byte, alpha included, so it differs from the first; only the
  // first frame, over black, is expected.
  for (std::size_t i = 0; i < second.size(); ++i)
    second[i] = static_cast<std::uint8_t>(255 - second[i]);
  return {test::MakeWebpAnimation({first, second}, 12, 8), 12, 8, test::OverBlack(first)};
}

// ------------------------------------------------------------------ TIFF

inline MadeFile Tiff(const test::ScratchDir& dir, const std::vector<test::TiffPage>& pages,
                     Bytes expected) {
  // Every call writes the same made.tif in dir, replacing the one before, then reads the whole
  // file back; the size reported is the first page's.
  const std::string path = dir / "made.tif";
  test::WriteTiff(path, pages);
  return {test::ReadBytes(path), pages[0].width, pages[0].height, std::move(expected)};
}

inline MadeFile TiffRgb(const test::ScratchDir& dir, int rowsPerStrip) {
  // 37 x 7 in strips of 3 rows ends in a strip of 1; tiles of 16 leave
  // partial tiles at the right and the bottom.
  test::TiffPage page{.width = 37, .height = 7, .rowsPerStrip = rowsPerStrip};
  // With 8-bit RGB the stored samples are the expected pixels, whether written in strips or, with
  // rowsPerStrip 0, in tiles.
  page.data = test::Pattern(37, 7, 3);
  return Tiff(dir, {page}, page.data);
}

inline MadeFile TiffRgb16(const test::ScratchDir& dir) {
  test::TiffPage page{.width = 13, .height = 5, .bitsPerSample = 16, .rowsPerStrip = 2};
  Bytes expected;
  for (int i = 0; i < 13 * 5 * 3; ++i) {
    // The value wraps at 16 bits: i = 100 gives 101377, stored as 35841 and expected as 139.
    const std::uint16_t v = static_cast<std::uint16_t>(i * 1013 + 77);
    page.data.resize(page.data.size() + 2);
    // memcpy stores the value in host byte order, which is the order WriteTiff's 16-bit data
    // takes.
    std::memcpy(&page.data[page.data.size() - 2], &v, 2);
    expected.push_back(Rounded16(v));
  }
  return Tiff(dir, {page}, expected);
}

inline MadeFile TiffGrey(const test::ScratchDir& dir) {
  test::TiffPage page{.width = 11,
                      .height = 6,
                      .samples = 1,
                      .photometric = PHOTOMETRIC_MINISBLACK,
                      .rowsPerStrip = 4};
  Bytes expected;
  for (int i = 0; i < 66; ++i) {
    // One sample per pixel of 11 x 6, rising from 40 by 3 to 235, each repeated into R, G and B.
    const auto v = static_cast<std::uint8_t>(i * 3 + 40);
    page.data.push_back(v);
    expected.insert(expected.end(), {v, v, v});
  }
  return Tiff(dir, {page}, expected);
}

inline MadeFile TiffPalette(const test::ScratchDir& dir) {
  test::TiffPage page{.width = 10,
                      .height = 4,
                      .samples = 1,
                      .photometric = PHOTOMETRIC_PALETTE,
                      .rowsPerStrip = 4};
  // Three 256-entry maps, reds then greens then blues; each 8-bit level times 257 fills the 16-bit
  // range, so 255 becomes 65535, and the expected colour is that 8-bit level again.
  page.colormap.assign(3 * 256, 0);
  for (unsigned i = 0; i < 256; ++i) {
    page.colormap[i] = static_cast<std::uint16_t>(((i * 7) % 256) * 257);
    page.colormap[256 + i] = static_cast<std::uint16_t>((255 - i) * 257);
    page.colormap[512 + i] = static_cast<std::uint16_t>(((i * 13) % 256) * 257);
  }
  Bytes expected;
  for (unsigned i = 0; i < 40; ++i) {
    // Stepping by 31, which is odd, gives 40 different indices; the expected colour is worked out
    // from the index with the same formulas as the map.
    const unsigned index = (i * 31) % 256;
    page.data.push_back(static_cast<std::uint8_t>(index));
    expected.insert(expected.end(), {static_cast<std::uint8_t>((index * 7) % 256),
                                     static_cast<std::uint8_t>(255 - index),
                                     static_cast<std::uint8_t>((index * 13) % 256)});
  }
  return Tiff(dir, {page}, expected);
}

inline MadeFile TiffUnassociatedAlpha(const test::ScratchDir& dir) {
  test::TiffPage page{
      .width = 9, .height = 5, .samples = 4, .rowsPerStrip = 5, .unassociatedAlpha = true};
  // The alpha is marked unassociated, so the expected pixels apply it once, composing each colour
  // over black.
  page.data = test::Pattern(9, 5, 4);
  return Tiff(dir, {page}, test::OverBlack(page.data));
}

inline MadeFile TiffTwoPages(const test::ScratchDir& dir) {
  test::TiffPage first{.width = 8, .height = 6, .rowsPerStrip = 6};
  first.data = test::Pattern(8, 6, 3);
  test::TiffPage second{.width = 30, .height = 20, .rowsPerStrip = 20};
  // The second page differs in size and is a flat 77, but MadeFile takes its size and expected
  // pixels from the first page only.
  second.data.assign(30 * 20 * 3, 77);
  return Tiff(dir, {first, second}, first.data);
}

// ------------------------------------------------------------------ HEIF

inline MadeFile Heif(heif_compression_format format, heif_orientation orientation) {
  const Bytes rgb = test::Pattern(64, 48, 3);
  // Width and height start at 0 and are filled by DecodeHeifWithLibrary, since the orientation can
  // change the decoded size; the expected pixels are the library's own lossy decode.
  MadeFile made{test::MakeHeif(rgb, 64, 48, format, orientation), 0, 0, {}};
  made.expected = test::DecodeHeifWithLibrary(made.bytes, made.width, made.height);
  return made;
}

}  // namespace made

inline Bytes Cut(Bytes bytes, std::size_t length) {
  // Keeps the first length bytes of the copy; a length past the end returns the bytes unchanged.
  bytes.resize(std::min(length, bytes.size()));
  return bytes;
}

}  // namespace kvl::test
