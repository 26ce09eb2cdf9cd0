#pragma once
// The file's bytes as libpng, giflib and libtiff read them through their
// callbacks: a cursor that knows how much is left. Each library's callback
// only adapts its own argument types and its own way of saying "too short".

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <optional>

#include "base/file_io.h"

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

}  // namespace kvl
