#pragma once
// The file's bytes as libpng, giflib and libtiff read them through their
// callbacks: a cursor that knows how much is left, over bytes in memory
// (MemorySource) or over a picture's source, read as it is asked for
// (SourceCursor). Each library's callback only adapts its own argument types
// and its own way of saying "too short".

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <optional>
#include <span>
#include <utility>
#include <vector>

#include "base/file_io.h"
#include "picture/encoded_picture.h"

namespace kvl {

class MemorySource {
 public:
  // `bytes` outlive the source: the reader that holds it shares them.
  explicit MemorySource(const FileBytes& bytes) : data_(bytes.data()), size_(bytes.size()) {}

  const std::uint8_t* data() const { return data_; }
  std::size_t size() const { return size_; }
  // The bytes after the cursor; none once it has been moved past the end.
  std::size_t left() const {
    return size_ - static_cast<std::size_t>(std::min<std::uint64_t>(at_, size_));
  }

  // Copies up to `count` bytes into `out` and moves past them; fewer only
  // where the bytes end. Returns how many were copied.
  std::size_t Read(void* out, std::size_t count) {
    const std::size_t given = std::min(count, left());
    // Never data_ + at_ past the end (or on an empty file's null data).
    if (given > 0) std::memcpy(out, data_ + at_, given);
    at_ += given;
    return given;
  }

  enum class From { kStart, kCursor, kEnd };
  // Moves the cursor `offset` bytes on from `from`; a place past the end is
  // allowed, and reads there give nothing. Returns the new place, or nothing
  // (the cursor stays) when it would lie beyond 2^64 - 1.
  std::optional<std::uint64_t> Seek(std::uint64_t offset, From from) {
    const std::uint64_t base = from == From::kCursor ? at_ : from == From::kEnd ? size_ : 0;
    const std::uint64_t target = base + offset;
    if (target < base) return std::nullopt;
    at_ = target;
    return target;
  }

 private:
  const std::uint8_t* data_;
  std::size_t size_;
  std::uint64_t at_ = 0;
};

// Where a seek starts from, for both cursors.
using SeekFrom = MemorySource::From;

// A cursor over a PictureSource, with MemorySource's reads and seeks. Small
// reads (libpng asks for a chunk's 8-byte header, then its data) are served
// from a block read ahead, so a file costs one read call per kBlockBytes;
// reads of a block or more go straight to the caller's buffer.
class SourceCursor {
 public:
  // A read of the file a block at a time; what a decoder holds of it.
  static constexpr std::size_t kBlockBytes = std::size_t{64} << 10;

  explicit SourceCursor(PictureSource source) : source_(std::move(source)) {}

  std::uint64_t size() const { return source_.Size(); }

  // Copies up to `count` bytes into `out` and moves past them; fewer only
  // where the source ends (a file changed since its load ends at once).
  std::size_t Read(void* out, std::size_t count) {
    auto* to = static_cast<std::uint8_t*>(out);
    std::size_t done = 0;
    while (done < count) {
      if (at_ >= blockStart_ && at_ < blockStart_ + blockHeld_) {
        const auto inBlock = static_cast<std::size_t>(at_ - blockStart_);
        const std::size_t given = std::min(count - done, blockHeld_ - inBlock);
        std::memcpy(to + done, block_.data() + inBlock, given);
        done += given;
        at_ += given;
        continue;
      }
      if (count - done >= kBlockBytes) {
        const std::size_t got = source_.ReadAt(at_, std::span(to + done, count - done));
        done += got;
        at_ += got;
        break;  // short only at the end
      }
      block_.resize(kBlockBytes);
      blockStart_ = at_;
      blockHeld_ = source_.ReadAt(at_, block_);
      if (blockHeld_ == 0) break;
    }
    return done;
  }

  // As MemorySource::Seek.
  std::optional<std::uint64_t> Seek(std::uint64_t offset, SeekFrom from) {
    const std::uint64_t base = from == SeekFrom::kCursor ? at_
                               : from == SeekFrom::kEnd  ? source_.Size()
                                                         : 0;
    const std::uint64_t target = base + offset;
    if (target < base) return std::nullopt;
    at_ = target;
    return target;
  }

 private:
  PictureSource source_;
  std::vector<std::uint8_t> block_;
  std::uint64_t blockStart_ = 0;
  std::size_t blockHeld_ = 0;
  std::uint64_t at_ = 0;
};

}  // namespace kvl
