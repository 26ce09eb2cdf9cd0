#pragma once
// Row decoders for BMP pixel data: one for the uncompressed kinds (indexed,
// 24-bit, bit fields) and one for RLE8 and RLE4. Both share the file they
// read from and hold at most one decoded row, never the whole picture.

#include <atomic>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "picture/bmp/bmp_header.h"
#include "picture/picture.h"

namespace kvl {

// A BMP file's bytes, wherever they are: in memory, or in an open file read
// at the offsets asked for, so that a decoder reads only the rows it keeps.
class BmpFileBytes {
 public:
  virtual ~BmpFileBytes() = default;
  // Copies up to `into.size()` bytes at `offset`; fewer only where the file
  // ends first. Returns how many were copied.
  virtual std::size_t ReadAt(std::uint64_t offset, std::span<std::uint8_t> into) const = 0;
  // The file's size (when it was opened).
  virtual std::uint64_t Size() const = 0;
  // All the bytes, when they are in memory (decoders then read them in
  // place); empty otherwise.
  virtual std::span<const std::uint8_t> InMemory() const { return {}; }
};

// Bytes already in memory.
std::shared_ptr<const BmpFileBytes> BmpBytesInMemory(std::vector<std::uint8_t> bytes);
// The bytes of the file at `path`, read when asked for; raises what
// InputFile raises.
std::shared_ptr<const BmpFileBytes> BmpBytesOfFile(const std::string& path);

// Decodes `layout`'s pixel data out of `file`, which the decoder shares.
// An RLE decoder whose codes end with the file, before the end-of-bitmap
// code and the last row, sets `codesCut` when given.
std::unique_ptr<RowDecoder> MakeBmpRowDecoder(std::shared_ptr<const BmpFileBytes> file,
                                              const BmpLayout& layout,
                                              std::shared_ptr<std::atomic<bool>> codesCut = {});

// Widens the `bits` low bits of `value` to 8 bits by repeating them from the
// top down (5 bits: v << 3 | v >> 2); more than 8 bits keep their top 8.
std::uint8_t WidenChannel(std::uint32_t value, int bits);

}  // namespace kvl
