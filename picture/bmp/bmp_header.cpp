#include "picture/bmp/bmp_header.h"

#include <algorithm>
#include <cstdint>
#include <limits>

#include "base/errors.h"
#include "picture/bmp/bmp_cursor.h"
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
  header.pixelOffset = file.U32();
}

// The information header; a file that ends inside it is not a bitmap.
void ParseInfoHeader(std::span<const std::uint8_t> bytes, BmpHeader& header) {
  InfoCursor info(bytes, kBmpFileHeaderSize);
  header.headerSize = info.U32();
  if (header.headerSize == kBmpCoreHeaderSize) {
    header.width = info.U16();
    header.height = info.U16();
    header.planes = info.U16();
    header.bitsPerPixel = info.U16();
    return;
  }
  if (header.headerSize < kBmpInfoHeaderSize) throw EInvalidGraphic();
  info.Require(header.headerSize - 4);
  header.width = info.I32();
  header.height = info.I32();
  header.planes = info.U16();
  header.bitsPerPixel = info.U16();
  header.compression = info.U32();
  header.imageSize = info.U32();
  info.Skip(8);  // resolution
  header.colorsUsed = info.U32();
  info.Skip(4);  // colours important
  if (header.compression == bmp_compression::kBitFields &&
      header.headerSize >= kBmpHeaderWithMasksSize) {
    for (auto& mask : header.masks) mask = info.U32();
    header.hasMasks = true;
  }
}

bool HasTrailingMasks(const BmpHeader& header) {
  return header.headerSize == kBmpInfoHeaderSize &&
         header.compression == bmp_compression::kBitFields &&
         (header.bitsPerPixel == 16 || header.bitsPerPixel == 32);
}

std::uint32_t ColorTableEntries(const BmpHeader& header) {
  if (header.colorsUsed != 0) return header.colorsUsed;
  switch (header.bitsPerPixel) {
    case 1: return 2;
    case 4: return 16;
    case 8: return 256;
    default: return 0;
  }
}

// The bits per pixel and compression pairs that are decoded, and their form.
bool PixelFormOf(const BmpHeader& header, BmpPixelForm& form) {
  const int bpp = header.bitsPerPixel;
  switch (header.compression) {
    case bmp_compression::kNone:
      if (bpp == 1 || bpp == 4 || bpp == 8)
        form = BmpPixelForm::kIndexed;
      else if (bpp == 24)
        form = BmpPixelForm::kRgb24;
      else if (bpp == 16 || bpp == 32)
        form = BmpPixelForm::kBitFields;
      else
        return false;
      return true;
    case bmp_compression::kRle8: form = BmpPixelForm::kRle8; return bpp == 8;
    case bmp_compression::kRle4: form = BmpPixelForm::kRle4; return bpp == 4;
    case bmp_compression::kBitFields:
      // A header of 41 to 51 bytes cuts through the masks: nothing to read them from.
      form = BmpPixelForm::kBitFields;
      return (bpp == 16 || bpp == 32) && header.hasMasks;
    default: return false;
  }
}

// The checks that decide whether the picture's storage can be made.
void ValidateLayout(const BmpHeader& header, BmpLayout& layout) {
  if (!PixelFormOf(header, layout.form)) throw EInvalidGraphic();
  if (header.width <= 0 || header.height == 0) throw EInvalidGraphic();
  // One decoded row must stay small whatever the header claims.
  if (header.width > kMaxDecodeWidth) throw EInvalidGraphic();
  // |INT_MIN| has no int. Rows beyond the data cost nothing to produce or
  // skip, but a smooth reduction still weighs every row, so the picture keeps
  // to the pixel limit of every kind.
  if (header.height < -std::int64_t{std::numeric_limits<int>::max()}) throw EInvalidGraphic();
  const std::uint64_t rows =
      static_cast<std::uint64_t>(header.height < 0 ? -header.height : header.height);
  if (static_cast<std::uint64_t>(header.width) * rows > kMaxDecodePixels) throw EInvalidGraphic();
  const bool compressed = layout.form == BmpPixelForm::kRle8 || layout.form == BmpPixelForm::kRle4;
  if (header.height < 0 && compressed) throw EInvalidGraphic();

  layout.width = static_cast<int>(header.width);
  layout.height = static_cast<int>(header.height < 0 ? -header.height : header.height);
  layout.topDown = header.height < 0;
  layout.bitsPerPixel = header.bitsPerPixel;
  const std::uint64_t rowBits = static_cast<std::uint64_t>(header.width) * header.bitsPerPixel;
  layout.stride = (rowBits + 31) / 32 * 4;

  if (header.hasMasks)
    layout.masks = header.masks;
  else if (header.bitsPerPixel == 16)
    layout.masks = kMasks555;
  else if (header.bitsPerPixel == 32)
    layout.masks = kMasksBgrx;
}

void LocatePixelData(std::uint64_t fileSize, const BmpHeader& header, std::size_t tableEnd,
                     BmpLayout& layout) {
  // Some writers leave a gap after the colour table and say so in the offset.
  const bool offsetUsable = header.pixelOffset > tableEnd && header.pixelOffset < fileSize;
  layout.dataOffset = offsetUsable ? header.pixelOffset : tableEnd;
  const std::uint64_t available = fileSize - layout.dataOffset;
  const std::uint64_t claimed = header.imageSize != 0
                                    ? std::uint64_t{header.imageSize}
                                    : static_cast<std::uint64_t>(layout.height) * layout.stride;
  layout.dataLength = static_cast<std::size_t>(std::min(claimed, available));
  // The last row needs only its pixels, not its padding.
  const bool compressed = layout.form == BmpPixelForm::kRle8 || layout.form == BmpPixelForm::kRle4;
  const std::uint64_t lastRowBytes =
      (static_cast<std::uint64_t>(layout.width) * layout.bitsPerPixel + 7) / 8;
  layout.fileEndsInData =
      !compressed && layout.height > 0 &&
      available < (static_cast<std::uint64_t>(layout.height) - 1) * layout.stride + lastRowBytes;
}

}  // namespace

BmpLayout ParseBmpLayout(std::span<const std::uint8_t> bytes) {
  return ParseBmpLayout(bytes, bytes.size());
}

std::uint64_t BmpHeadLength(std::span<const std::uint8_t> start, std::uint64_t fileSize) {
  // The file header, the header size, a header of that size, the three masks
  // that may follow it, and the largest colour table (4 bytes an entry).
  constexpr std::uint64_t kMasksAndTable = 3 * 4 + std::uint64_t{kMaxBmpColors} * 4;
  std::uint64_t length = kBmpFileHeaderSize + 4 + kBmpInfoHeaderSize + kMasksAndTable;
  if (start.size() >= kBmpFileHeaderSize + 4) {
    ByteCursor<EReadError> size(start, kBmpFileHeaderSize);
    length = std::max(length, kBmpFileHeaderSize + std::uint64_t{size.U32()} + kMasksAndTable);
  }
  return std::min(length, fileSize);
}

BmpLayout ParseBmpLayout(std::span<const std::uint8_t> bytes, std::uint64_t fileSize) {
  BmpHeader header;
  ParseFileHeader(bytes, header);
  ParseInfoHeader(bytes, header);
  if (header.planes != 1) throw EInvalidGraphic();
  if (header.colorsUsed > kMaxBmpColors) throw EInvalidGraphic();

  const bool os2 = header.headerSize == kBmpCoreHeaderSize;
  ReadCursor rest(bytes, kBmpFileHeaderSize + header.headerSize);
  if (HasTrailingMasks(header)) {
    for (auto& mask : header.masks) mask = rest.U32();
    header.hasMasks = true;
  }

  BmpLayout layout;
  const std::uint32_t entries = ColorTableEntries(header);
  const std::size_t entrySize = os2 ? 3 : 4;
  rest.Require(std::size_t{entries} * entrySize);
  for (std::uint32_t i = 0; i < entries; ++i) {
    const std::uint8_t blue = rest.U8();
    const std::uint8_t green = rest.U8();
    const std::uint8_t red = rest.U8();
    if (!os2) rest.Skip(1);
    layout.palette[i] = {red, green, blue};
  }

  ValidateLayout(header, layout);
  LocatePixelData(fileSize, header, rest.Position(), layout);
  return layout;
}

}  // namespace kvl
