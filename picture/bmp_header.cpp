#include "picture/bmp_header.h"

#include <algorithm>
#include <cstdint>
#include <limits>

#include "picture/bmp_cursor.h"
#include "base/errors.h"
#include "picture/picture.h"

namespace kvl {

namespace {

using ReadCursor = ByteCursor<EReadError>;
using InfoCursor = ByteCursor<EInvalidGraphic>;

// The masks a file without bit fields implies.
constexpr std::array<std::uint32_t, 3> kMasks555 = {0x7C00, 0x03E0, 0x001F};
constexpr std::array<std::uint32_t, 3> kMasksBgrx = {0x00FF0000, 0x0000FF00, 0x000000FF};

void ParseFileHeader(std::span<const std::uint8_t> bytes, BmpHeader& header) {
  ReadCursor file(bytes, 0);
  file.Require(kBmpFileHeaderSize);
  const std::uint8_t b = file.U8();
  const std::uint8_t m = file.U8();
  if (b != 'B' || m != 'M') throw EInvalidGraphic();
  file.Skip(8);  // file size and two reserved words: not trusted, not used
  header.pixel_offset = file.U32();
}

// The information header; a file that ends inside it is not a bitmap.
void ParseInfoHeader(std::span<const std::uint8_t> bytes, BmpHeader& header) {
  InfoCursor info(bytes, kBmpFileHeaderSize);
  header.header_size = info.U32();
  if (header.header_size == kBmpCoreHeaderSize) {
    header.width = info.U16();
    header.height = info.U16();
    header.planes = info.U16();
    header.bits_per_pixel = info.U16();
    return;
  }
  if (header.header_size < kBmpInfoHeaderSize) throw EInvalidGraphic();
  info.Require(header.header_size - 4);
  header.width = info.I32();
  header.height = info.I32();
  header.planes = info.U16();
  header.bits_per_pixel = info.U16();
  header.compression = info.U32();
  header.image_size = info.U32();
  info.Skip(8);  // resolution
  header.colors_used = info.U32();
  info.Skip(4);  // colours important
  if (header.compression == bmp_compression::kBitFields && header.header_size >= kBmpHeaderWithMasksSize) {
    for (auto& mask : header.masks) mask = info.U32();
    header.has_masks = true;
  }
}

bool HasTrailingMasks(const BmpHeader& header) {
  return header.header_size == kBmpInfoHeaderSize && header.compression == bmp_compression::kBitFields &&
         (header.bits_per_pixel == 16 || header.bits_per_pixel == 32);
}

std::uint32_t ColorTableEntries(const BmpHeader& header) {
  if (header.colors_used != 0) return header.colors_used;
  switch (header.bits_per_pixel) {
    case 1: return 2;
    case 4: return 16;
    case 8: return 256;
    default: return 0;
  }
}

// The bits per pixel and compression pairs that are decoded, and their form.
bool PixelFormOf(const BmpHeader& header, BmpPixelForm& form) {
  const int bpp = header.bits_per_pixel;
  switch (header.compression) {
    case bmp_compression::kNone:
      if (bpp == 1 || bpp == 4 || bpp == 8) form = BmpPixelForm::kIndexed;
      else if (bpp == 24) form = BmpPixelForm::kRgb24;
      else if (bpp == 16 || bpp == 32) form = BmpPixelForm::kBitFields;
      else return false;
      return true;
    case bmp_compression::kRle8:
      form = BmpPixelForm::kRle8;
      return bpp == 8;
    case bmp_compression::kRle4:
      form = BmpPixelForm::kRle4;
      return bpp == 4;
    case bmp_compression::kBitFields:
      // A header of 41 to 51 bytes cuts through the masks: nothing to read them from.
      form = BmpPixelForm::kBitFields;
      return (bpp == 16 || bpp == 32) && header.has_masks;
    default:
      return false;
  }
}

// The checks that decide whether the picture's storage can be made.
void ValidateLayout(const BmpHeader& header, BmpLayout& layout) {
  if (!PixelFormOf(header, layout.form)) throw EInvalidGraphic();
  if (header.width <= 0 || header.height == 0) throw EInvalidGraphic();
  // One decoded row must stay small whatever the header claims.
  if (header.width > kMaxDecodeWidth) throw EInvalidGraphic();
  // |INT_MIN| has no int; every other height is fine, since rows beyond the
  // data cost nothing to produce or skip.
  if (header.height < -std::int64_t{std::numeric_limits<int>::max()}) throw EInvalidGraphic();
  const bool compressed = layout.form == BmpPixelForm::kRle8 || layout.form == BmpPixelForm::kRle4;
  if (header.height < 0 && compressed) throw EInvalidGraphic();

  layout.width = static_cast<int>(header.width);
  layout.height = static_cast<int>(header.height < 0 ? -header.height : header.height);
  layout.top_down = header.height < 0;
  layout.bits_per_pixel = header.bits_per_pixel;
  const std::uint64_t row_bits = static_cast<std::uint64_t>(header.width) * header.bits_per_pixel;
  layout.stride = (row_bits + 31) / 32 * 4;

  if (header.has_masks) layout.masks = header.masks;
  else if (header.bits_per_pixel == 16) layout.masks = kMasks555;
  else if (header.bits_per_pixel == 32) layout.masks = kMasksBgrx;
}

void LocatePixelData(std::span<const std::uint8_t> bytes, const BmpHeader& header, std::size_t table_end,
                     BmpLayout& layout) {
  // Some writers leave a gap after the colour table and say so in the offset.
  const bool offset_usable = header.pixel_offset > table_end && header.pixel_offset < bytes.size();
  layout.data_offset = offset_usable ? header.pixel_offset : table_end;
  const std::uint64_t available = bytes.size() - layout.data_offset;
  const std::uint64_t claimed = header.image_size != 0
                                    ? std::uint64_t{header.image_size}
                                    : static_cast<std::uint64_t>(layout.height) * layout.stride;
  layout.data_length = static_cast<std::size_t>(std::min(claimed, available));
}

}  // namespace

BmpLayout ParseBmpLayout(std::span<const std::uint8_t> bytes) {
  BmpHeader header;
  ParseFileHeader(bytes, header);
  ParseInfoHeader(bytes, header);
  if (header.planes != 1) throw EInvalidGraphic();
  if (header.colors_used > kMaxBmpColors) throw EInvalidGraphic();

  const bool os2 = header.header_size == kBmpCoreHeaderSize;
  ReadCursor rest(bytes, kBmpFileHeaderSize + header.header_size);
  if (HasTrailingMasks(header)) {
    for (auto& mask : header.masks) mask = rest.U32();
    header.has_masks = true;
  }

  BmpLayout layout;
  const std::uint32_t entries = ColorTableEntries(header);
  const std::size_t entry_size = os2 ? 3 : 4;
  rest.Require(std::size_t{entries} * entry_size);
  for (std::uint32_t i = 0; i < entries; ++i) {
    const std::uint8_t blue = rest.U8();
    const std::uint8_t green = rest.U8();
    const std::uint8_t red = rest.U8();
    if (!os2) rest.Skip(1);
    layout.palette[i] = {red, green, blue};
  }

  ValidateLayout(header, layout);
  LocatePixelData(bytes, header, rest.Position(), layout);
  return layout;
}

}  // namespace kvl
