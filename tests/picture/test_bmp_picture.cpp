/*
 * Builds BMP files byte by byte with the shared helpers (BmpHeaders, PackRows) and checks what
 * Bitmap decodes from them: every pixel, skipped rows, decoders that outlive their picture, file
 * versus in-memory loading, refusals with their error class and message, short or misplaced pixel
 * data, the missing-end warning, and headers claiming huge heights. A Fixture pairs the file bytes
 * with an `expected(x, y)` function, indexed top row first, that is computed separately from the
 * reader. Case lists hold lambdas that build fixtures on demand. Value-parameterised suites run
 * each test body over every case, named by the case's `name`.
 */
#include <algorithm>
#include <climits>
#include <cstdlib>
#include <functional>
#include <memory>
#include <string>
#include <typeinfo>
#include <vector>

#include <gtest/gtest.h>

#include "base/errors.h"
#include "picture/bmp/bmp_picture.h"
#include "tests/support/test_bmp_support.h"
#include "tests/support/test_support.h"

namespace kvl {
namespace {

using test::BmpFields;
using test::BmpHeaders;
using test::PackRows;
using test::PutU16;
using test::PutU32;
using test::PutU8;
using test::Rgb;

// Bit replication written out per width, independently of the reader.
std::uint8_t Widen1(unsigned v) { return v ? 255 : 0; }
// Repeats the three bits across the byte: v = 5 (101) gives 160 | 20 | 2 = 182 (10110110), and v =
// 7 gives 255.
std::uint8_t Widen3(unsigned v) { return static_cast<std::uint8_t>(v << 5 | v << 2 | v >> 1); }
// Multiplying by 17 copies the nibble into both halves: 0xA * 17 = 170 = 0xAA.
std::uint8_t Widen4(unsigned v) { return static_cast<std::uint8_t>(v * 17); }
// The top 3 bits refill the low bits: v = 31 gives 248 | 7 = 255, and v = 1 gives 8.
std::uint8_t Widen5(unsigned v) { return static_cast<std::uint8_t>(v << 3 | v >> 2); }
// The top 2 bits refill the low bits: v = 63 gives 252 | 3 = 255.
std::uint8_t Widen6(unsigned v) { return static_cast<std::uint8_t>(v << 2 | v >> 4); }

// A colour table whose entries all differ and whose entry 0 is not black,
// so "entry 0" and "black" can be told apart.
Rgb PaletteColor(int i) {
  // The cast wraps each channel mod 256. Entry 0 is {11, 255, 5} and entry 1 is {48, 242, 76}.
  // Because 37 is odd, i * 37 + 11 takes 256 different values for i = 0..255, so even a full table
  // has no repeated red.
  return {static_cast<std::uint8_t>(i * 37 + 11), static_cast<std::uint8_t>(255 - i * 13),
          static_cast<std::uint8_t>(i * 71 + 5)};
}
// Entry i is PaletteColor(i), so expected functions can call PaletteColor directly instead of
// keeping the table.
std::vector<Rgb> Palette(int n) {
  std::vector<Rgb> p;
  for (int i = 0; i < n; ++i) p.push_back(PaletteColor(i));
  return p;
}

// The colour expected wherever the decoder has no colour to give: indexes past the table, and
// missing data in non-indexed pictures.
constexpr Rgb kBlack = {0, 0, 0};

// A file and the picture it must decode to, top row first.
struct Fixture {
  // The complete file, headers first, exactly as handed to LoadFromBytes or written to disk.
  std::vector<std::uint8_t> bytes;
  int width = 0;
  // Always the row count, positive even when the header stores a negative (top-down) height.
  int height = 0;
  // What the decoder's BottomUp() must report. RLE fixtures keep the default true.
  bool bottomUp = true;
  // Called as expected(x, y) with y = 0 as the top row, whatever order the rows are stored in.
  std::function<Rgb(int, int)> expected;
};

// Appends the packed rows directly after BmpHeaders' output. PackRows receives the absolute height
// and the flag `fields.height < 0`, and `stored` gives the raw value at each (x, y).
Fixture Uncompressed(BmpFields fields, const std::function<std::uint32_t(int, int)>& stored,
                     std::function<Rgb(int, int)> expected) {
  // A negative header height marks a top-down file. Only its magnitude is a row count.
  const int h = fields.height < 0 ? -fields.height : fields.height;
  Fixture f;
  f.bytes = BmpHeaders(fields);
  const auto rows = PackRows(fields.width, h, fields.bitsPerPixel, fields.height < 0, stored);
  f.bytes.insert(f.bytes.end(), rows.begin(), rows.end());
  f.width = fields.width;
  f.height = h;
  // Positive height means bottom-up. No fixture here uses a zero height.
  f.bottomUp = fields.height > 0;
  f.expected = std::move(expected);
  return f;
}

// Sets only the fields most cases vary. Everything else in BmpFields keeps its default, and
// compression 0 is uncompressed.
BmpFields Fields(std::uint32_t headerSize, int width, int height, int bpp,
                 std::uint32_t compression = 0) {
  BmpFields f;
  f.headerSize = headerSize;
  f.width = width;
  f.height = height;
  f.bitsPerPixel = static_cast<std::uint16_t>(bpp);
  f.compression = compression;
  return f;
}

// Indexed pictures: the index of (x, y) is (x * 7 + y * 3) mod `modulus`;
// indexes past the table's `entries` are black.
Fixture Indexed(std::uint32_t headerSize, int bpp, int height, int entries,
                std::uint32_t colorsUsed, int modulus) {
  // Width 13 is odd, so rows at 1, 4 and 8 bits per pixel all need padding. At 8 bits, 13 bytes
  // are padded to a 16-byte row.
  BmpFields f = Fields(headerSize, 13, height, bpp);
  f.colorsUsed = colorsUsed;
  f.palette = Palette(entries);
  // For example, modulus 12 at (2, 1) gives (14 + 3) % 12 = 5. The formula gives neighbouring
  // pixels different indexes, so a shifted row shows up.
  auto index = [modulus](int x, int y) {
    return static_cast<std::uint32_t>((x * 7 + y * 3) % modulus);
  };
  // With 5 entries and modulus 9, indexes 5 to 8 fall past the table and must come out black, not
  // wrap or repeat.
  return Uncompressed(f, index, [index, entries](int x, int y) {
    const int i = static_cast<int>(index(x, y));
    return i < entries ? PaletteColor(i) : kBlack;
  });
}

// Channels wrap mod 256 through the cast. For example, (2, 3) gives {38, 111, 30}.
Rgb Gradient(int x, int y) {
  return {static_cast<std::uint8_t>(x * 19), static_cast<std::uint8_t>(y * 37),
          static_cast<std::uint8_t>(x * y * 5)};
}

// Overrides whatever bitsPerPixel the caller passed, so every Rgb24 fixture stores 3-byte pixels.
Fixture Rgb24(BmpFields f) {
  f.bitsPerPixel = 24;
  return Uncompressed(
      f,
      [](int x, int y) {
        const Rgb c = Gradient(x, y);
        // Blue goes in the low byte, green next and red in bits 16-23, the reverse of Rgb's
        // red-first order.
        return std::uint32_t{c[2]} | std::uint32_t{c[1]} << 8 | std::uint32_t{c[0]} << 16;
      },
      Gradient);
}

// 5-5-5 values from position; bit 15 is set on odd columns to show it is ignored.
unsigned R5(int x, int) { return (x * 3) % 32; }
// Each channel stays within 0..31 because of the % 32, so it fits its 5-bit field.
unsigned G5(int, int y) { return (y * 5) % 32; }
unsigned B5(int x, int y) { return (x + y) % 32; }

// Uses the header's default masks (no masks set), where red sits in bits 10-14. The expected
// colour never looks at bit 15.
Fixture Rgb555(BmpFields f) {
  return Uncompressed(
      f, [](int x, int y) { return (x & 1) << 15 | R5(x, y) << 10 | G5(x, y) << 5 | B5(x, y); },
      [](int x, int y) {
        return Rgb{Widen5(R5(x, y)), Widen5(G5(x, y)), Widen5(B5(x, y))};
      });
}

Fixture Rgb565(BmpFields f) {
  // Red in the top 5 bits, green in the middle 6 and blue in the low 5. Callers pair these masks
  // with compression 3.
  f.masks = {0xF800, 0x07E0, 0x001F};
  // Green runs over 0..63 to exercise the full 6-bit field and its widening.
  auto g6 = [](int x, int y) { return static_cast<unsigned>((x * 5 + y * 9) % 64); };
  return Uncompressed(
      f, [g6](int x, int y) { return R5(x, y) << 11 | g6(x, y) << 5 | B5(x, y); },
      [g6](int x, int y) {
        return Rgb{Widen5(R5(x, y)), Widen6(g6(x, y)), Widen5(B5(x, y))};
      });
}

// 32-bit pixels whose four bytes follow position; `expected` reads them back.
std::uint32_t Word32(int x, int y) {
  // The product wraps mod 2^32 and spreads the position over all four bytes, so each byte differs
  // from pixel to pixel.
  return static_cast<std::uint32_t>(x * 0x1F3 + y * 0x2B9) * 0x9E3779B1u;
}

Fixture Rgb32(BmpFields f, std::function<Rgb(std::uint32_t)> channels) {
  // `expected` recomputes the same word and passes it to `channels`, which says which bytes form
  // red, green and blue.
  return Uncompressed(f, Word32, [channels](int x, int y) { return channels(Word32(x, y)); });
}

// Byte 0 is the lowest. For example, Byte(0x11223344, 2) is 0x22.
std::uint8_t Byte(std::uint32_t v, int n) { return static_cast<std::uint8_t>(v >> (8 * n)); }

// The case name is the test-name suffix, and `make` builds the fixture only when a test runs.
struct KindCase {
  const char* name;
  std::function<Fixture()> make;
};
// Makes gtest print a case by its name instead of dumping the struct's bytes.
void PrintTo(const KindCase& c, std::ostream* os) { *os << c.name; }

std::vector<KindCase> KindCases() {
  return {
      {"indexed_1bit_default_table", [] { return Indexed(40, 1, 7, 2, 0, 2); }},
      {"indexed_4bit_12_colours_used", [] { return Indexed(40, 4, 7, 12, 12, 12); }},
      {"indexed_8bit_default_256", [] { return Indexed(40, 8, 7, 256, 0, 256); }},
      {"indexed_8bit_index_past_table_is_black", [] { return Indexed(40, 8, 7, 5, 5, 9); }},
      {"indexed_1bit_one_colour_used", [] { return Indexed(40, 1, 5, 1, 1, 2); }},
      {"indexed_8bit_top_down", [] { return Indexed(40, 8, -7, 256, 0, 256); }},
      {"indexed_8bit_v4_header", [] { return Indexed(108, 8, 6, 20, 20, 20); }},
      {"indexed_8bit_v5_header", [] { return Indexed(124, 8, 6, 20, 20, 20); }},
      {"os2_indexed_8bit_3byte_entries", [] { return Indexed(12, 8, 7, 256, 0, 256); }},
      {"os2_indexed_4bit", [] { return Indexed(12, 4, 5, 16, 0, 16); }},
      {"os2_24bit", [] { return Rgb24(Fields(12, 11, 5, 24)); }},
      {"rgb24", [] { return Rgb24(Fields(40, 13, 7, 24)); }},
      {"rgb24_top_down", [] { return Rgb24(Fields(40, 13, -7, 24)); }},
      {"rgb24_width_needing_padding", [] { return Rgb24(Fields(40, 5, 3, 24)); }},
      {"rgb24_declared_table_read_past",
       [] {
         // A 3-entry table lies between the header and the pixels of a 24-bit file. The expected
         // picture ignores it, so the decoder has to step over the table rather than read it as
         // pixels.
         BmpFields f = Fields(40, 13, 7, 24);
         f.colorsUsed = 3;
         f.palette = Palette(3);
         return Rgb24(f);
       }},
      {"rgb16_555_bit15_ignored", [] { return Rgb555(Fields(40, 13, 7, 16)); }},
      {"rgb16_555_top_down", [] { return Rgb555(Fields(40, 13, -7, 16)); }},
      {"rgb16_565_masks_after_40_byte_header", [] { return Rgb565(Fields(40, 13, 7, 16, 3)); }},
      {"rgb16_565_masks_inside_v2_header", [] { return Rgb565(Fields(52, 13, 7, 16, 3)); }},
      {"rgb16_565_top_down_v5", [] { return Rgb565(Fields(124, 13, -7, 16, 3)); }},
      {"rgb16_444_inside_v4_header",
       [] {
         // 4-4-4 masks taken from a 108-byte header. The top nibble of each 16-bit value is
         // outside every mask.
         BmpFields f = Fields(108, 9, 4, 16, 3);
         f.masks = {0x0F00, 0x00F0, 0x000F};
         return Uncompressed(
             f,
             [](int x, int y) {
               // For example, (1, 1) stores 0x123 + 0x321 = 0x444.
               return static_cast<std::uint32_t>((x * 0x123 + y * 0x321) & 0xFFFF);
             },
             [](int x, int y) {
               const unsigned v = (x * 0x123 + y * 0x321) & 0xFFFF;
               // 0x444 splits into nibbles 4, 4 and 4, which each widen to 68.
               return Rgb{Widen4(v >> 8 & 0xF), Widen4(v >> 4 & 0xF), Widen4(v & 0xF)};
             });
       }},
      {"rgb16_1bit_red_10bit_green_zero_blue",
       [] {
         // Uneven masks: red is a single bit, green is 10 bits, and blue has an empty mask.
         BmpFields f = Fields(40, 9, 4, 16, 3);
         f.masks = {0x8000, 0x7FE0, 0};
         return Uncompressed(
             f,
             [](int x, int y) {
               return static_cast<std::uint32_t>((x * 0x1357 + y * 0x2468) & 0xFFFF);
             },
             [](int x, int y) {
               const unsigned v = (x * 0x1357 + y * 0x2468) & 0xFFFF;
               // A one-bit red becomes 0 or 255. Ten-bit green keeps its top 8 bits. The empty
               // blue mask always gives 0. For example, v = 0xFFFF decodes to {255, 255, 0}.
               return Rgb{Widen1(v >> 15), static_cast<std::uint8_t>((v >> 5 & 0x3FF) >> 2), 0};
             });
       }},
      {"rgb32_bgrx_ignored_byte",
       [] {
         // With no masks, the 32-bit layout is blue in byte 0, green in byte 1 and red in byte 2.
         // Byte 3 is never read.
         return Rgb32(Fields(40, 7, 5, 32), [](std::uint32_t v) {
           return Rgb{Byte(v, 2), Byte(v, 1), Byte(v, 0)};
         });
       }},
      {"rgb32_bgrx_top_down",
       [] {
         return Rgb32(Fields(40, 7, -5, 32), [](std::uint32_t v) {
           return Rgb{Byte(v, 2), Byte(v, 1), Byte(v, 0)};
         });
       }},
      {"rgb32_odd_channel_order_40_byte_header",
       [] {
         BmpFields f = Fields(40, 7, 5, 32, 3);
         // Masks out of the usual order: red from byte 1, green from byte 3, blue from byte 2.
         f.masks = {0x0000FF00, 0xFF000000, 0x00FF0000};
         return Rgb32(f, [](std::uint32_t v) { return Rgb{Byte(v, 1), Byte(v, 3), Byte(v, 2)}; });
       }},
      {"rgb32_10_10_10_inside_v4_header_top_down",
       [] {
         BmpFields f = Fields(108, 7, -5, 32, 3);
         // Three 10-bit fields. Each keeps its top 8 bits through the >> 2.
         f.masks = {0x3FF00000, 0x000FFC00, 0x000003FF};
         return Rgb32(f, [](std::uint32_t v) {
           return Rgb{static_cast<std::uint8_t>((v >> 20 & 0x3FF) >> 2),
                      static_cast<std::uint8_t>((v >> 10 & 0x3FF) >> 2),
                      static_cast<std::uint8_t>((v & 0x3FF) >> 2)};
         });
       }},
      {"rgb32_full_32bit_mask_keeps_top_byte",
       [] {
         BmpFields f = Fields(40, 7, 5, 32, 3);
         // A red mask as wide as the whole word gives red as the word's top 8 bits (byte 3), so
         // wide fields are cut from the top.
         f.masks = {0xFFFFFFFF, 0x0000FF00, 0x000000FF};
         return Rgb32(f, [](std::uint32_t v) { return Rgb{Byte(v, 3), Byte(v, 1), Byte(v, 0)}; });
       }},
      {"rgb32_mask_with_a_hole_reads_its_span",
       [] {
         // Red 0xA0 covers bits 5-7 with bit 6 left out: a 3-bit field whose middle bit reads as 0.
         BmpFields f = Fields(40, 7, 5, 32, 3);
         f.masks = {0x000000A0, 0x0000FF00, 0x00FF0000};
         return Rgb32(f, [](std::uint32_t v) {
           // v & 0xA0 shifted down by 5 gives only 0, 1, 4 or 5. For example, 0xA0 gives 5, which
           // widens to 182.
           return Rgb{Widen3((v & 0xA0) >> 5), Byte(v, 1), Byte(v, 2)};
         });
       }},
  };
}

// RLE fixtures: a 6 x 4 picture over a 16-entry table (entry 0 not black).
// `rows` gives the expected indexes, top row first.
Fixture Rle(std::uint32_t compression, std::vector<std::uint8_t> codes,
            std::vector<std::vector<int>> rows) {
  // Compression 1 (RLE8) comes with 8 bits per pixel and compression 2 (RLE4) with 4. imageSize
  // equals the code length exactly.
  BmpFields fields = Fields(40, 6, 4, compression == 1 ? 8 : 4, compression);
  fields.colorsUsed = 16;
  fields.palette = Palette(16);
  fields.imageSize = static_cast<std::uint32_t>(codes.size());
  Fixture f;
  f.bytes = BmpHeaders(fields);
  f.bytes.insert(f.bytes.end(), codes.begin(), codes.end());
  f.width = 6;
  f.height = 4;
  // rows[y][x] is read top row first, while the codes fill the bottom row first. An empty `rows`
  // works only for cases whose expected function is never called.
  f.expected = [rows](int x, int y) { return PaletteColor(rows[y][x]); };
  return f;
}

std::vector<KindCase> RleCases() {
  return {
      {"rle8_runs_absolute_runs_end_of_line",
       [] {
         // Traced bottom up: 1 1 1 2 2 2. Then absolute 5 6 7 plus 3 x 8 fill the next row. Then
         // six 9s. Then 2 x 10 with absolute 11 to 14 fill the top row.
         return Rle(
             1,
             {
                 0x03, 0x01, 0x03, 0x02, 0x00, 0x00,  // bottom row: 3 x 1, 3 x 2, end of line
                 0x00, 0x03, 0x05, 0x06, 0x07, 0x00,  // absolute 5 6 7, padded to a word
                 0x03, 0x08, 0x00, 0x00,              // 3 x 8, end of line
                 0x06, 0x09, 0x00, 0x00,              // 6 x 9, end of line
                 0x02, 0x0A, 0x00, 0x04, 0x0B, 0x0C, 0x0D, 0x0E,  // 2 x 10, absolute 11-14 (even)
                 0x00, 0x01,                                      // end of bitmap
             },
             {{10, 10, 11, 12, 13, 14},
              {9, 9, 9, 9, 9, 9},
              {5, 6, 7, 8, 8, 8},
              {1, 1, 1, 2, 2, 2}});
       }},
      {"rle8_deltas_leave_entry_0",
       [] {
         // Pixels passed over by a delta are never written and show entry 0. The second row from
         // the top holds only deltas, so it is entry 0 throughout.
         return Rle(
             1,
             {
                 0x02, 0x01,              // bottom row: 2 x 1
                 0x00, 0x02, 0x02, 0x01,  // delta: 2 right, 1 up
                 0x02, 0x03, 0x00, 0x00,  // 2 x 3 at x = 4, end of line
                 0x00, 0x02, 0x00, 0x01,  // delta: straight up one row, leaving a row out
                 0x01, 0x04,              // top row: 1 x 4
                 0x00, 0x02, 0x03, 0x00,  // delta within the row: 3 right
                 0x02, 0x05, 0x00, 0x01,  // 2 x 5, end of bitmap
             },
             {{4, 0, 0, 0, 5, 5}, {0, 0, 0, 0, 0, 0}, {0, 0, 0, 0, 3, 3}, {1, 1, 0, 0, 0, 0}});
       }},
      {"rle8_early_end_of_bitmap",
       [] {
         // End of bitmap after the second row leaves the two upper rows, and the rest of the
         // second row, at entry 0.
         return Rle(
             1, {0x06, 0x01, 0x00, 0x00, 0x02, 0x02, 0x00, 0x01},
             {{0, 0, 0, 0, 0, 0}, {0, 0, 0, 0, 0, 0}, {2, 2, 0, 0, 0, 0}, {1, 1, 1, 1, 1, 1}});
       }},
      {"rle8_data_ends_inside_absolute_run",
       [] {
         // The absolute run promises 5 indexes but the data holds only 2. Only 7 7 land, and the
         // rest stays entry 0.
         return Rle(
             1, {0x06, 0x01, 0x00, 0x00, 0x03, 0x02, 0x00, 0x05, 0x07, 0x07},
             {{0, 0, 0, 0, 0, 0}, {0, 0, 0, 0, 0, 0}, {2, 2, 2, 7, 7, 0}, {1, 1, 1, 1, 1, 1}});
       }},
      {"rle8_runs_past_row_end_are_cut",
       [] {
         // A run of 9 and an absolute run of 7 both keep only the 6 pixels that fit in the row.
         // The extra zero after 7 pads the odd-length absolute run to a word.
         return Rle(
             1,
             {
                 0x09,
                 0x01,
                 0x00,
                 0x00,  // 9 x 1 in a 6-wide row
                 0x00,
                 0x07,
                 1,
                 2,
                 3,
                 4,
                 5,
                 6,
                 7,
                 0x00,
                 0x00,
                 0x00,  // absolute 7, padded, end of line
                 0x00,
                 0x01,
             },
             {{0, 0, 0, 0, 0, 0}, {0, 0, 0, 0, 0, 0}, {1, 2, 3, 4, 5, 6}, {1, 1, 1, 1, 1, 1}});
       }},
      {"rle4_alternate_nibbles_odd_absolute_delta",
       [] {
         // In RLE4 a run alternates its two nibbles: 5 x 0x12 gives 1 2 1 2 1. Five absolute
         // nibbles take 3 bytes plus one pad byte. The delta then moves to x = 2 of the top row.
         return Rle(
             2,
             {
                 0x05, 0x12, 0x01, 0x30, 0x00, 0x00,  // bottom: 1 2 1 2 1, then 3; end of line
                 0x00, 0x05, 0x45, 0x67, 0x80, 0x00,  // absolute 4 5 6 7 8: 3 bytes, padded
                 0x01, 0x90, 0x00, 0x00,              // 1 x 9, end of line
                 0x00, 0x02, 0x02, 0x01,              // delta: 2 right, 1 up
                 0x04, 0xAB, 0x00, 0x01,              // A B A B, end of bitmap
             },
             {{0, 0, 10, 11, 10, 11}, {0, 0, 0, 0, 0, 0}, {4, 5, 6, 7, 8, 9}, {1, 2, 1, 2, 1, 3}});
       }},
      {"rle4_even_absolute_early_end_of_line",
       [] {
         // Three absolute nibbles fit in 2 bytes, an even count, so no pad follows. A bare
         // end-of-line leaves the third row from the top empty at entry 0.
         return Rle(
             2,
             {
                 0x02, 0x11, 0x00, 0x00,              // 1 1, early end of line
                 0x00, 0x03, 0xCD, 0xE0, 0x00, 0x00,  // absolute C D E in 2 bytes, end of line
                 0x00, 0x00,                          // an empty row
                 0x06, 0x33, 0x00, 0x01,              // 6 x 3, end of bitmap
             },
             {{3, 3, 3, 3, 3, 3}, {0, 0, 0, 0, 0, 0}, {12, 13, 14, 0, 0, 0}, {1, 1, 0, 0, 0, 0}});
       }},
  };
}

// Row-major, top row first, which is the layout the decoded output is compared in.
std::vector<Rgb> ExpectedPixels(const Fixture& f) {
  std::vector<Rgb> out;
  for (int y = 0; y < f.height; ++y)
    for (int x = 0; x < f.width; ++x) out.push_back(f.expected(x, y));
  return out;
}

// Groups bytes in threes as R, G, B. A trailing partial pixel is dropped and never compared.
std::vector<Rgb> Pixels(const std::vector<std::uint8_t>& rgb) {
  std::vector<Rgb> out;
  for (std::size_t i = 0; i + 2 < rgb.size(); i += 3)
    out.push_back({rgb[i], rgb[i + 1], rgb[i + 2]});
  return out;
}

// The first differing pixel, as "(x, y) got r,g,b want r,g,b", or empty.
std::string FirstDifference(const Fixture& f, const std::vector<Rgb>& got) {
  const auto want = ExpectedPixels(f);
  if (got.size() != want.size()) return "pixel count " + std::to_string(got.size());
  for (std::size_t i = 0; i < want.size(); ++i) {
    if (got[i] != want[i]) {
      auto s = [](const Rgb& c) {
        return std::to_string(c[0]) + "," + std::to_string(c[1]) + "," + std::to_string(c[2]);
      };
      // The flat index turns into coordinates. For example, i = 20 at width 13 is (7, 1).
      return "(" + std::to_string(i % f.width) + ", " + std::to_string(i / f.width) + ") got " +
             s(got[i]) + " want " + s(want[i]);
    }
  }
  return {};
}

class BmpKinds : public ::testing::TestWithParam<KindCase> {};

// Checks the size, the storage order the decoder reports, and that DecodeAll's output matches the
// expected picture pixel by pixel.
TEST_P(BmpKinds, DecodesEveryPixel) {
  const Fixture f = GetParam().make();
  Bitmap picture;
  picture.LoadFromBytes(f.bytes);
  ASSERT_EQ(picture.Width(), f.width);
  ASSERT_EQ(picture.Height(), f.height);
  EXPECT_EQ(picture.Decode()->BottomUp(), f.bottomUp);
  EXPECT_EQ(FirstDifference(f, Pixels(test::DecodeAll(picture))), "");
}

// Any skip, after any number of rows read, gives the later rows exactly as reading does.
TEST_P(BmpKinds, SkipsKeepTheLaterRows) {
  // Any skip, after any number of rows read, must give the later rows exactly as reading them
  // does.
  const Fixture f = GetParam().make();
  Bitmap picture;
  picture.LoadFromBytes(f.bytes);
  const std::size_t rowBytes = static_cast<std::size_t>(f.width) * 3;
  // Reference rows in the decoder's own read order, which follows storage order. They are compared
  // against rows from fresh decoders.
  std::vector<std::vector<std::uint8_t>> rows(f.height, std::vector<std::uint8_t>(rowBytes));
  {
    auto decoder = picture.Decode();
    for (auto& row : rows) decoder->ReadRow(row.data());
  }
  // Every pair of rows read and rows skipped, with skip allowed to reach the last row. A height of
  // 7 makes 8 + 7 + ... + 2 = 35 decoders.
  for (int readFirst = 0; readFirst < f.height; ++readFirst) {
    // Runs up to readFirst + skip == height, so a skip that consumes every remaining row is also
    // exercised.
    for (int skip = 0; readFirst + skip <= f.height; ++skip) {
      auto decoder = picture.Decode();
      std::vector<std::uint8_t> row(rowBytes);
      for (int i = 0; i < readFirst; ++i) decoder->ReadRow(row.data());
      decoder->SkipRows(skip);
      for (int i = readFirst + skip; i < f.height; ++i) {
        decoder->ReadRow(row.data());
        ASSERT_EQ(row, rows[i]) << "read " << readFirst << ", skipped " << skip << ", row " << i;
      }
    }
  }
}

// A decoder shares its picture's bytes: loading another file into the
// picture, or destroying it, leaves a running decoder's rows intact.
TEST_P(BmpKinds, DecoderOutlivesAReload) {
  // A decoder shares its picture's bytes: reloading the picture or destroying it must leave a
  // running decoder's rows intact.
  const Fixture f = GetParam().make();
  auto picture = std::make_unique<Bitmap>();
  picture->LoadFromBytes(f.bytes);
  const std::vector<std::uint8_t> whole = test::DecodeAll(*picture);
  auto decoder = picture->Decode();
  // Loads an empty file and then frees the Bitmap, so the decoder can only rely on data it holds
  // itself.
  picture->LoadFromBytes({});
  picture.reset();
  const std::size_t rowBytes = static_cast<std::size_t>(f.width) * 3;
  std::vector<std::uint8_t> decoded(whole.size());
  for (int i = 0; i < f.height; ++i) {
    // ReadRow returns rows in storage order. Bottom-up rows are placed from the last row upward to
    // match DecodeAll's top-first layout. With 7 rows, read i = 0 lands at y = 6.
    const std::size_t y = static_cast<std::size_t>(f.bottomUp ? f.height - 1 - i : i);
    decoder->ReadRow(&decoded[y * rowBytes]);
  }
  EXPECT_EQ(decoded, whole);
}

// A bitmap loaded from its file reads only the rows it is asked for, at
// their offsets: whatever rows are read or skipped, and however early the
// file ends, it gives what the same bytes give in memory, or the same error.
TEST_P(BmpKinds, FileReadsAsItsBytes) {
  // A file-backed bitmap must read only the rows it is asked for, at their offsets. Whatever is
  // read or skipped, and however early the file ends, it must give the same pixels as the bytes in
  // memory, or the same error.
  const Fixture f = GetParam().make();
  test::ScratchDir dir;
  const std::size_t rowBytes = static_cast<std::size_t>(f.width) * 3;
  // Cuts the file at fractions of its length and at fixed sizes inside the headers (60, 20 and 3
  // bytes).
  for (const std::size_t length :
       {f.bytes.size(), f.bytes.size() - 1, f.bytes.size() * 2 / 3, f.bytes.size() / 2,
        std::size_t{60}, std::size_t{20}, std::size_t{3}}) {
    // The fixed lengths can exceed a short file. Those are skipped rather than padded.
    if (length > f.bytes.size()) continue;
    const std::vector<std::uint8_t> bytes(f.bytes.begin(),
                                          f.bytes.begin() + static_cast<std::ptrdiff_t>(length));
    const std::string path = dir / ("cut" + std::to_string(length) + ".bmp");
    test::WriteBytes(path, bytes);
    Bitmap inMemory;
    Bitmap fromFile;
    std::string memoryError;
    std::string fileError;
    try {
      inMemory.LoadFromBytes(bytes);
    } catch (const Error& e) {
      // The dynamic type name is recorded, so both load paths must raise the same error class, not
      // merely some error.
      memoryError = typeid(e).name();
    }
    try {
      fromFile.LoadFromFile(path);
    } catch (const Error& e) {
      fileError = typeid(e).name();
    }
    ASSERT_EQ(fileError, memoryError) << length << " bytes";
    if (!memoryError.empty()) continue;
    ASSERT_EQ(fromFile.Width(), inMemory.Width());
    ASSERT_EQ(fromFile.Height(), inMemory.Height());
    EXPECT_EQ(test::DecodeAll(fromFile), test::DecodeAll(inMemory)) << length << " bytes";
    // A zero-width picture has no row bytes to compare.
    if (inMemory.Width() == 0) continue;
    // Every third row read, the two between skipped.
    const auto memoryRows = inMemory.Decode();
    const auto fileRows = fromFile.Decode();
    std::vector<std::uint8_t> a(rowBytes), b(rowBytes);
    // Reads every third row and skips up to two. With 7 rows: read 0, skip 2, read 3, skip 2, read
    // 6, skip 0. The min keeps a skip from running past the last row.
    for (int y = 0; y < inMemory.Height(); y += 3) {
      memoryRows->ReadRow(a.data());
      fileRows->ReadRow(b.data());
      ASSERT_EQ(b, a) << "row " << y << " of " << length << " bytes";
      const int skip = std::min(2, inMemory.Height() - y - 1);
      memoryRows->SkipRows(skip);
      fileRows->SkipRows(skip);
    }
  }
}

// Both case lists run through all four BmpKinds tests, under the prefixes Uncompressed and
// RunLength.
INSTANTIATE_TEST_SUITE_P(Uncompressed, BmpKinds, ::testing::ValuesIn(KindCases()),
                         [](const auto& info) { return std::string(info.param.name); });
INSTANTIATE_TEST_SUITE_P(RunLength, BmpKinds, ::testing::ValuesIn(RleCases()),
                         [](const auto& info) { return std::string(info.param.name); });

// One fixture written out in full: a 2 x 2 24-bit picture, bottom row first.
TEST(Bitmap, ReadsAHandWrittenFile) {
  // A 54-byte header (14-byte file header plus 40-byte info header) followed by two 8-byte rows.
  // Each row has 6 bytes of B, G, R pixels and 2 padding bytes.
  const std::uint8_t file[] = {
      'B',
      'M',  // magic
      70,
      0,
      0,
      0,  // file size
      0,
      0,
      0,
      0,  // reserved
      54,
      0,
      0,
      0,  // pixel data offset
      40,
      0,
      0,
      0,  // header size
      2,
      0,
      0,
      0,  // width
      2,
      0,
      0,
      0,  // height: positive, bottom-up
      1,
      0,  // planes
      24,
      0,  // bits per pixel
      0,
      0,
      0,
      0,  // compression: none
      16,
      0,
      0,
      0,  // image size: 2 rows of 8 bytes
      0,
      0,
      0,
      0,
      0,
      0,
      0,
      0,  // resolution
      0,
      0,
      0,
      0,  // colours used
      0,
      0,
      0,
      0,  // colours important
      // bottom row: blue, green (B, G, R each), 2 padding bytes
      0xFF,
      0x00,
      0x00,
      0x00,
      0xFF,
      0x00,
      0x00,
      0x00,
      // top row: red, white
      0x00,
      0x00,
      0xFF,
      0xFF,
      0xFF,
      0xFF,
      0x00,
      0x00,
  };
  static_assert(sizeof file == 54 + 16);
  Bitmap picture;
  picture.LoadFromBytes({std::begin(file), std::end(file)});
  ASSERT_EQ(picture.Width(), 2);
  ASSERT_EQ(picture.Height(), 2);
  // Top row first as R, G, B: red, white, then the stored bottom row's blue (FF 00 00 as B, G, R)
  // and green.
  const std::vector<std::uint8_t> topDown = {255, 0, 0, 255, 255, 255, 0, 0, 255, 0, 255, 0};
  EXPECT_EQ(test::DecodeAll(picture), topDown);
}

// ---- Refusals ---------------------------------------------------------------

enum class Refusal { kReadError, kInvalidGraphic };

// `refusal` selects the error class and message the load must raise.
struct RefusalCase {
  const char* name;
  std::function<std::vector<std::uint8_t>()> make;
  Refusal refusal;
};
void PrintTo(const RefusalCase& c, std::ostream* os) { *os << c.name; }

// A valid 8-bit file with a 4-entry table and 4 x 2 pixels, changed by `edit`.
std::vector<std::uint8_t> Small(const std::function<void(BmpFields&)>& edit) {
  BmpFields f = Fields(40, 4, 2, 8);
  f.colorsUsed = 4;
  f.palette = Palette(4);
  edit(f);
  auto bytes = BmpHeaders(f);
  // Appends 8 pixel bytes of index 1: two rows of 4 bytes. A width of 4 at 8 bits needs no
  // padding.
  bytes.resize(bytes.size() + 8, 1);
  return bytes;
}

// Takes the vector by value, so each cut leaves the source untouched.
std::vector<std::uint8_t> Cut(std::vector<std::uint8_t> bytes, std::size_t size) {
  bytes.resize(size);
  return bytes;
}

std::vector<RefusalCase> RefusalCases() {
  auto unchanged = [](BmpFields&) {};
  // A 16-bit bitfields file with a 40-byte header, so its three masks follow the header. A cut at
  // 14 + 40 + 11 ends inside them.
  auto bitfields40 = [](BmpFields& f) {
    f.bitsPerPixel = 16;
    f.compression = 3;
    f.colorsUsed = 0;
    f.palette.clear();
    f.masks = {0xF800, 0x07E0, 0x001F};
  };
  // Running out of bytes inside the file header, masks or colour table must be a read error. Bad
  // values, and ends inside the info header itself, must be invalid-graphic errors.
  return {
      {"shorter_than_file_header", [=] { return Cut(Small(unchanged), 13); }, Refusal::kReadError},
      {"one_byte", [] { return std::vector<std::uint8_t>{'B'}; }, Refusal::kReadError},
      {"ends_inside_masks", [=] { return Cut(Small(bitfields40), 14 + 40 + 11); },
       Refusal::kReadError},
      {"ends_inside_colour_table", [=] { return Cut(Small(unchanged), 14 + 40 + 15); },
       Refusal::kReadError},
      {"ends_inside_os2_colour_table",
       [] { return Cut(Small([](BmpFields& f) { f.headerSize = 12; }), 14 + 12 + 11); },
       Refusal::kReadError},
      {"not_bm",
       [=] {
         // Only the second magic byte changes, so the first still reads 'B'.
         auto b = Small(unchanged);
         b[1] = 'A';
         return b;
       },
       Refusal::kInvalidGraphic},
      {"planes_2", [] { return Small([](BmpFields& f) { f.planes = 2; }); },
       Refusal::kInvalidGraphic},
      {"planes_0_os2",
       [] {
         return Small([](BmpFields& f) {
           f.headerSize = 12;
           f.planes = 0;
         });
       },
       Refusal::kInvalidGraphic},
      {"width_0", [] { return Small([](BmpFields& f) { f.width = 0; }); },
       Refusal::kInvalidGraphic},
      {"height_0", [] { return Small([](BmpFields& f) { f.height = 0; }); },
       Refusal::kInvalidGraphic},
      {"negative_width", [] { return Small([](BmpFields& f) { f.width = -4; }); },
       Refusal::kInvalidGraphic},
      {"height_int_min", [] { return Small([](BmpFields& f) { f.height = INT_MIN; }); },
       Refusal::kInvalidGraphic},
      {"width_past_decode_limit",
       [] { return Small([](BmpFields& f) { f.width = kMaxDecodeWidth + 1; }); },
       Refusal::kInvalidGraphic},
      {"two_billion_square",
       [] { return Small([](BmpFields& f) { f.width = f.height = 2'000'000'000; }); },
       Refusal::kInvalidGraphic},
      {"one_row_past_the_pixel_limit",
       [] { return Small([](BmpFields& f) { f.height = kMaxDecodePixels / 4 + 1; }); },
       Refusal::kInvalidGraphic},
      {"top_down_one_row_past_the_pixel_limit",
       [] {
         return Small([](BmpFields& f) {
           f.bitsPerPixel = 24;
           f.colorsUsed = 0;
           f.palette.clear();
           // A 24-bit top-down picture 4 wide, one row past kMaxDecodePixels / 4. The limit must
           // apply to negative heights too.
           f.height = -static_cast<std::int32_t>(kMaxDecodePixels / 4 + 1);
         });
       },
       Refusal::kInvalidGraphic},
      {"rle8_wide_and_high_past_the_pixel_limit",
       [] {
         return Small([](BmpFields& f) {
           f.compression = 1;
           f.width = f.height = 100000;
         });
       },
       Refusal::kInvalidGraphic},
      {"bpp_2", [] { return Small([](BmpFields& f) { f.bitsPerPixel = 2; }); },
       Refusal::kInvalidGraphic},
      {"bpp_0", [] { return Small([](BmpFields& f) { f.bitsPerPixel = 0; }); },
       Refusal::kInvalidGraphic},
      {"rle8_at_4bpp",
       [] {
         return Small([](BmpFields& f) {
           f.bitsPerPixel = 4;
           f.compression = 1;
         });
       },
       Refusal::kInvalidGraphic},
      {"rle4_at_8bpp", [] { return Small([](BmpFields& f) { f.compression = 2; }); },
       Refusal::kInvalidGraphic},
      {"bitfields_at_24bpp",
       [] {
         return Small([](BmpFields& f) {
           f.bitsPerPixel = 24;
           f.compression = 3;
           f.masks = {1, 2, 4};
         });
       },
       Refusal::kInvalidGraphic},
      {"bitfields_with_header_cutting_masks",
       [] {
         return Small([](BmpFields& f) {
           // A 44-byte header is longer than 40 but too short to hold all three masks.
           f.headerSize = 44;
           f.bitsPerPixel = 16;
           f.compression = 3;
         });
       },
       Refusal::kInvalidGraphic},
      {"jpeg_compression", [] { return Small([](BmpFields& f) { f.compression = 4; }); },
       Refusal::kInvalidGraphic},
      {"rle8_top_down",
       [] {
         return Small([](BmpFields& f) {
           f.compression = 1;
           f.height = -2;
         });
       },
       Refusal::kInvalidGraphic},
      {"rle4_top_down",
       [] {
         return Small([](BmpFields& f) {
           f.bitsPerPixel = 4;
           f.compression = 2;
           f.height = -2;
         });
       },
       Refusal::kInvalidGraphic},
      {"header_size_39", [] { return Small([](BmpFields& f) { f.headerSize = 39; }); },
       Refusal::kInvalidGraphic},
      {"header_size_16_os2v2", [] { return Small([](BmpFields& f) { f.headerSize = 16; }); },
       Refusal::kInvalidGraphic},
      {"colours_used_257", [] { return Small([](BmpFields& f) { f.colorsUsed = 257; }); },
       Refusal::kInvalidGraphic},
      {"ends_inside_info_header", [=] { return Cut(Small(unchanged), 14 + 39); },
       Refusal::kInvalidGraphic},
      {"ends_inside_header_size", [=] { return Cut(Small(unchanged), 14 + 3); },
       Refusal::kInvalidGraphic},
      {"ends_inside_v5_header",
       [] { return Cut(Small([](BmpFields& f) { f.headerSize = 124; }), 14 + 100); },
       Refusal::kInvalidGraphic},
      {"ends_inside_os2_header",
       [] { return Cut(Small([](BmpFields& f) { f.headerSize = 12; }), 14 + 11); },
       Refusal::kInvalidGraphic},
      {"header_size_claims_4_gigabytes",
       [=] {
         // Only the top byte of the little-endian header size is changed.
         auto b = Small(unchanged);
         b[14 + 3] = 0xFF;  // header size 0xFF000028
         return b;
       },
       Refusal::kInvalidGraphic},
  };
}

class BmpRefusals : public ::testing::TestWithParam<RefusalCase> {};

// Needs both the error class (through dynamic_cast, which also accepts subclasses) and the exact
// message text.
TEST_P(BmpRefusals, RaiseTheirClassAndMessage) {
  const auto bytes = GetParam().make();
  Bitmap picture;
  try {
    picture.LoadFromBytes(bytes);
    // Reached only if the load did not throw. It reports the size that was accepted.
    FAIL() << "loaded as " << picture.Width() << " x " << picture.Height();
  } catch (const Error& e) {
    if (GetParam().refusal == Refusal::kReadError) {
      EXPECT_NE(dynamic_cast<const EReadError*>(&e), nullptr) << typeid(e).name();
      EXPECT_EQ(e.message(), "Stream read error");
    } else {
      EXPECT_NE(dynamic_cast<const EInvalidGraphic*>(&e), nullptr) << typeid(e).name();
      EXPECT_EQ(e.message(), "Bitmap image is not valid");
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Headers, BmpRefusals, ::testing::ValuesIn(RefusalCases()),
                         [](const auto& info) { return std::string(info.param.name); });

// The accepted side of each limit above.
TEST(Bitmap, AcceptsEachLimitItself) {
  // The accepted side of each limit above.
  Bitmap picture;
  picture.LoadFromBytes(Small([](BmpFields& f) {
    // 256 table entries load, where 257 is refused.
    f.colorsUsed = 256;
    f.palette = Palette(256);
  }));
  EXPECT_EQ(picture.Width(), 4);

  // Exactly kMaxDecodeWidth loads, where one more is refused.
  picture.LoadFromBytes(Small([](BmpFields& f) { f.width = kMaxDecodeWidth; }));
  EXPECT_EQ(picture.Width(), kMaxDecodeWidth);
  EXPECT_EQ(test::WalkRows(picture, 1), 2u * kMaxDecodeWidth);

  // The pixel limit, exactly: 4 x 150,000,000.
  picture.LoadFromBytes(Small([](BmpFields& f) {
    f.bitsPerPixel = 24;
    f.colorsUsed = 0;
    f.palette.clear();
    // A width of 4 times this height is exactly kMaxDecodePixels. One row more is refused above.
    f.height = -static_cast<std::int32_t>(kMaxDecodePixels / 4);
  }));
  EXPECT_EQ(picture.Height(), static_cast<int>(kMaxDecodePixels / 4));

  // OS/2 sizes are unsigned: each side past 32767 in turn, within the limit.
  for (const auto& [width, height] : {std::pair{65535, 9000}, std::pair{9000, 65535}}) {
    picture.LoadFromBytes(Small([&](BmpFields& f) {
      f.headerSize = 12;
      f.palette = Palette(256);  // an OS/2 8-bit file always has the full table
      f.width = width;
      f.height = height;
    }));
    EXPECT_EQ(picture.Width(), width);
    EXPECT_EQ(picture.Height(), height);
  }
}

TEST(Bitmap, FailedLoadKeepsThePreviousPicture) {
  // Three failing loads follow, each a different failure: bad planes, a header cut at 20 bytes
  // (invalid), and a cut at 5 bytes (read error). The first picture must still decode intact.
  const Fixture good = Rgb24(Fields(40, 13, 7, 24));
  Bitmap picture;
  picture.LoadFromBytes(good.bytes);
  EXPECT_THROW(picture.LoadFromBytes(Small([](BmpFields& f) { f.planes = 3; })), EInvalidGraphic);
  EXPECT_THROW(picture.LoadFromBytes(Cut(good.bytes, 20)), EInvalidGraphic);
  EXPECT_THROW(picture.LoadFromBytes(Cut(good.bytes, 5)), EReadError);
  ASSERT_EQ(picture.Width(), 13);
  ASSERT_EQ(picture.Height(), 7);
  EXPECT_EQ(FirstDifference(good, Pixels(test::DecodeAll(picture))), "");
}

TEST(Bitmap, EmptyFileIsTheEmptyPicture) {
  Bitmap picture;
  // A loaded picture followed by empty bytes. Empty input must give a 0 x 0 picture, not an error.
  picture.LoadFromBytes(Rgb24(Fields(40, 3, 3, 24)).bytes);
  picture.LoadFromBytes({});
  EXPECT_EQ(picture.Width(), 0);
  EXPECT_EQ(picture.Height(), 0);
}

TEST(Bitmap, LoadsFromAFileAndReportsAMissingOne) {
  test::ScratchDir dir;
  const Fixture f = Indexed(40, 4, 5, 16, 0, 16);
  test::WriteBytes(dir / "pal4.bmp", f.bytes);
  Bitmap picture;
  picture.LoadFromFile(dir / "pal4.bmp");
  EXPECT_EQ(FirstDifference(f, Pixels(test::DecodeAll(picture))), "");
  // A missing file raises EFOpenError, and the picture loaded before it keeps its width of 13.
  EXPECT_THROW(picture.LoadFromFile(dir / "missing.bmp"), EFOpenError);
  EXPECT_EQ(picture.Width(), 13);
}

// ---- Short data, offsets --------------------------------------------------

struct DataCase {
  const char* name;
  std::function<Fixture()> make;
};
void PrintTo(const DataCase& c, std::ostream* os) { *os << c.name; }

// `f` with its pixel data cut to `keep` bytes; pixels past them become `missing`.
Fixture Truncated(Fixture f, std::size_t headerBytes, std::size_t stride, std::size_t bytesPerPixel,
                  std::size_t keep, Rgb missing) {
  // headerBytes is everything before the pixels: headers plus table.
  f.bytes.resize(headerBytes + keep);
  const int h = f.height;
  const bool bottomUp = f.bottomUp;
  auto full = f.expected;
  f.expected = [=](int x, int y) {
    // Maps the displayed row to its position in storage. For bottom-up files, display row 0 is
    // stored last.
    const std::size_t storageRow = bottomUp ? h - 1 - y : y;
    // The byte offset just past pixel (x, y). The caller gives the stride, padding included.
    const std::size_t end = storageRow * stride + (x + 1) * bytesPerPixel;
    // For example, stride 40, 3 bytes per pixel and keep 95 at height 7: (4, 4) is storage row 2
    // and ends at 80 + 15 = 95, so it is kept, while (5, 4) ends at 98 and is missing.
    return end <= keep ? full(x, y) : missing;
  };
  return f;
}

std::vector<DataCase> DataCases() {
  return {
      {"rgb24_cut_mid_row_top_rows_black",
       [] {
         // 13 x 7 at 24 bits: stride 40; keep 2 rows and 5 pixels of the third.
         return Truncated(Rgb24(Fields(40, 13, 7, 24)), 54, 40, 3, 2 * 40 + 15, kBlack);
       }},
      {"rgb24_top_down_cut_bottom_rows_black",
       [] { return Truncated(Rgb24(Fields(40, 13, -7, 24)), 54, 40, 3, 3 * 40, kBlack); }},
      {"indexed_8bit_cut_missing_pixels_entry_0",
       [] {
         // An 8-bit indexed picture behind a 256-entry table (54 + 1024 header bytes). Rows are 16
         // bytes. Missing pixels must come out as entry 0, not black.
         return Truncated(Indexed(40, 8, 7, 256, 0, 256), 54 + 1024, 16, 1, 16 * 3 + 7,
                          PaletteColor(0));
       }},
      {"indexed_8bit_ends_after_table_all_entry_0",
       [] {
         return Truncated(Indexed(40, 8, 7, 256, 0, 256), 54 + 1024, 16, 1, 0, PaletteColor(0));
       }},
      {"rgb16_cut_missing_black",
       [] { return Truncated(Rgb555(Fields(40, 13, 7, 16)), 54, 28, 2, 28 * 4 + 6, kBlack); }},
      {"image_size_field_shorter_than_rows",
       [] {
         BmpFields fields = Fields(40, 13, 7, 24);
         // The image-size field covers only three 40-byte rows, though the file holds all seven.
         fields.imageSize = 40 * 3;
         Fixture f = Rgb24(fields);
         auto full = f.expected;
         // Only the bottom three rows (y = 4, 5, 6) are decoded. The field bounds the pixel data
         // even when more bytes follow.
         f.expected = [full](int x, int y) { return 6 - y < 3 ? full(x, y) : kBlack; };
         return f;
       }},
      {"image_size_field_past_the_file",
       [] {
         BmpFields fields = Fields(40, 13, 7, 24);
         // A size field far past the file's end must not stop the full picture from decoding.
         fields.imageSize = 0xFFFFFFFFu;
         return Rgb24(fields);
       }},
      {"offset_past_a_gap_is_followed",
       [] {
         BmpFields fields = Fields(40, 13, 7, 8);
         fields.palette = Palette(256);
         // A 7-byte gap after the table. The pixel offset points past it and must be followed.
         fields.gap = 7;
         return Uncompressed(
             fields, [](int x, int y) { return static_cast<std::uint32_t>(x + 13 * y); },
             [](int x, int y) { return PaletteColor(x + 13 * y); });
       }},
      {"offset_inside_the_table_is_not_followed",
       [] {
         BmpFields fields = Fields(40, 13, 7, 8);
         fields.palette = Palette(256);
         // The pixel offset points into the table. The expected picture is the data placed right
         // after the table, so the decoder must not start reading at that offset.
         fields.pixelOffset = 54 + 100;
         return Uncompressed(
             fields, [](int x, int y) { return static_cast<std::uint32_t>(x + 13 * y); },
             [](int x, int y) { return PaletteColor(x + 13 * y); });
       }},
      {"offset_past_the_file_is_not_followed",
       [] {
         BmpFields fields = Fields(40, 13, 7, 24);
         // An offset past the file's end is likewise ignored, and the rows after the headers
         // decode.
         fields.pixelOffset = 0xFFFFFF00u;
         return Rgb24(fields);
       }},
      {"rle8_offset_past_a_gap_is_followed",
       [] {
         BmpFields fields = Fields(40, 2, 1, 8, 1);
         fields.colorsUsed = 4;
         fields.palette = Palette(4);
         fields.gap = 3;
         Fixture f;
         f.bytes = BmpHeaders(fields);
         // RLE8 codes after a 3-byte gap: 1 x entry 2, 1 x entry 3, end of bitmap. Decoding them
         // gives the 2 x 1 picture.
         for (std::uint8_t b : {0x01, 0x02, 0x01, 0x03, 0x00, 0x01}) f.bytes.push_back(b);
         f.width = 2;
         f.height = 1;
         f.expected = [](int x, int) { return PaletteColor(2 + x); };
         return f;
       }},
  };
}

class BmpData : public ::testing::TestWithParam<DataCase> {};

TEST_P(BmpData, DecodesWhatTheFileHolds) {
  const Fixture f = GetParam().make();
  Bitmap picture;
  picture.LoadFromBytes(f.bytes);
  ASSERT_EQ(picture.Width(), f.width);
  ASSERT_EQ(picture.Height(), f.height);
  EXPECT_EQ(FirstDifference(f, Pixels(test::DecodeAll(picture))), "");
}

INSTANTIATE_TEST_SUITE_P(Short, BmpData, ::testing::ValuesIn(DataCases()),
                         [](const auto& info) { return std::string(info.param.name); });

// ---- Saying that the end is missing ------------------------------------------

struct EndCase {
  const char* name;
  std::function<Fixture()> make;
  // Whether Warning() must read "its end is missing" once the whole picture is decoded.
  bool warned;  // "its end is missing" once decoded
};
void PrintTo(const EndCase& c, std::ostream* os) { *os << c.name; }

std::vector<EndCase> EndCases() {
  // 13 x 7 at 24 bits: stride 40, the last row's pixels 39 bytes.
  const auto rgb24 = [](std::size_t keep) {
    // 13 x 7 at 24 bits: stride 40, and the last row's pixels take 39 bytes.
    return [keep] { return Truncated(Rgb24(Fields(40, 13, 7, 24)), 54, 40, 3, keep, kBlack); };
  };
  return {
      {"rgb24_whole", [] { return Rgb24(Fields(40, 13, 7, 24)); }, false},
      {"rgb24_without_the_last_rows_padding", rgb24(6 * 40 + 39), false},
      {"rgb24_one_byte_short_of_its_last_pixel", rgb24(6 * 40 + 38), true},
      {"rgb24_cut_mid_row", rgb24(2 * 40 + 15), true},
      {"indexed_8bit_ends_after_table",
       [] {
         return Truncated(Indexed(40, 8, 7, 256, 0, 256), 54 + 1024, 16, 1, 0, PaletteColor(0));
       },
       true},
      // The field says less than the file holds: the file itself is whole.
      {"image_size_field_shorter_than_rows",
       [] {
         // The data case above shows this file's upper rows black, yet no warning is expected
         // because no bytes are missing.
         BmpFields fields = Fields(40, 13, 7, 24);
         fields.imageSize = 40 * 3;
         return Rgb24(fields);
       },
       false},
      {"rle8_ending_with_end_of_bitmap",
       [] {
         // End of bitmap before the rows are full is a proper ending, so there is no warning.
         return Rle(1, {0x06, 0x01, 0x00, 0x00, 0x02, 0x02, 0x00, 0x01}, {});
       },
       false},
      {"rle8_codes_cut_before_the_last_row",
       [] {
         // The codes stop without an end-of-bitmap marker.
         return Rle(1, {0x06, 0x01, 0x00, 0x00, 0x02, 0x02}, {});
       },
       true},
      {"rle8_cut_inside_an_absolute_run",
       [] {
         return Rle(1, {0x06, 0x01, 0x00, 0x00, 0x03, 0x02, 0x00, 0x05, 0x07, 0x07}, {});
       },
       true},
      {"rle4_cut_inside_a_delta",
       [] {
         // A delta escape (00 02) whose second offset byte is missing.
         return Rle(2, {0x06, 0x11, 0x00, 0x00, 0x00, 0x02, 0x01}, {});
       },
       true},
  };
}

class BmpEnds : public ::testing::TestWithParam<EndCase> {};

// A file that ends inside its pixel data says so, as a damaged JPEG does,
// and that its missing part is black; one that holds every pixel says
// nothing. Read from the file or from its bytes alike.
TEST_P(BmpEnds, SaysWhenTheEndIsMissing) {
  // A file that ends inside its pixel data must say so and show its missing part black. One that
  // holds every pixel must say nothing. Loading from the file or from its bytes must behave alike.
  const EndCase& c = GetParam();
  const Fixture f = c.make();
  test::ScratchDir dir;
  const std::filesystem::path path = dir / "picture.bmp";
  test::WriteBytes(path, f.bytes);
  for (const bool fromFile : {false, true}) {
    SCOPED_TRACE(fromFile ? "from the file" : "from bytes");
    Bitmap picture;
    if (fromFile)
      picture.LoadFromFile(path);
    else
      picture.LoadFromBytes(f.bytes);
    (void)test::DecodeAll(picture);
    EXPECT_EQ(picture.Warning(), c.warned ? "its end is missing" : "");
    // kBlack is expected for every case, the indexed ones included.
    EXPECT_EQ(picture.MissingShows(), Picture::MissingPart::kBlack);
  }
}

INSTANTIATE_TEST_SUITE_P(Table, BmpEnds, ::testing::ValuesIn(EndCases()),
                         [](const auto& info) { return std::string(info.param.name); });

// ---- Headers that claim huge pictures ---------------------------------------

struct HugeCase {
  // height carries the storage order through its sign. bpp and compression choose the pixel
  // format.
  const char* name;
  std::int32_t height;
  std::uint16_t bpp;
  std::uint32_t compression;
};
void PrintTo(const HugeCase& c, std::ostream* os) { *os << c.name; }

// The most rows a picture 64 pixels wide may have: the pixel limit's.
constexpr std::int32_t kTallest = static_cast<std::int32_t>(kMaxDecodePixels / 64);

class BmpHugeHeights : public ::testing::TestWithParam<HugeCase> {};

// Two billion rows over a few bytes of data: loading, skipping almost all of
// them and reading the rest costs next to nothing, and the rows past the data
// are entry 0 (the table's first entry here is red).
TEST_P(BmpHugeHeights, DecodeCheaplyPastTheirData) {
  // A claimed height far past a few bytes of data must load, skip and read cheaply. Rows past the
  // data are entry 0 (red here) for indexed pictures and black otherwise.
  const HugeCase& c = GetParam();
  BmpFields fields = Fields(40, 64, c.height, c.bpp, c.compression);
  // Only formats of 8 bits or fewer get a table: entry 0 red and entry 1 blue.
  fields.colorsUsed = c.bpp <= 8 ? 2 : 0;
  if (c.bpp <= 8) fields.palette = {Rgb{255, 0, 0}, Rgb{0, 0, 255}};
  auto bytes = BmpHeaders(fields);
  // Three RLE codes for the first row (2 x entry 1, end of line), or the same bytes as raw data.
  for (std::uint8_t b : {0x02, 0x01, 0x00, 0x00}) bytes.push_back(b);
  Bitmap picture;
  picture.LoadFromBytes(bytes);
  const int h = std::abs(c.height);
  ASSERT_EQ(picture.Height(), h);
  // Past the data, indexed pictures show entry 0 (red) and direct-colour pictures show black.
  const Rgb rest = c.bpp <= 8 ? Rgb{255, 0, 0} : kBlack;
  auto decoder = picture.Decode();
  std::vector<std::uint8_t> row(64 * 3);
  // One row read, h - 3 skipped and two read: exactly h rows. The last two lie far past the data.
  decoder->ReadRow(row.data());
  decoder->SkipRows(h - 3);
  for (int i = 0; i < 2; ++i) {
    decoder->ReadRow(row.data());
    for (int x = 0; x < 64; ++x)
      ASSERT_EQ((Rgb{row[3 * x], row[3 * x + 1], row[3 * x + 2]}), rest) << x;
  }
  EXPECT_EQ(test::WalkRows(picture, 3), 6u * 64);
}

// Each format that the decode and skip path handles separately, in both storage orders where the
// format allows them. RLE cases stay bottom-up because top-down RLE is refused.
INSTANTIATE_TEST_SUITE_P(Claims, BmpHugeHeights,
                         ::testing::Values(HugeCase{"rgb24_bottom_up", kTallest, 24, 0},
                                           HugeCase{"rgb24_top_down", -kTallest, 24, 0},
                                           HugeCase{"indexed_8bit", kTallest, 8, 0},
                                           HugeCase{"rgb32_top_down", -kTallest, 32, 0},
                                           HugeCase{"rle8", kTallest, 8, 1},
                                           HugeCase{"rle4", kTallest, 4, 2}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace kvl
