#pragma once
// A little-endian reader over a byte span that knows how much is left.
// Running out raises the error the caller names for that part of the file,
// so each header part says in one place what a short file means there.

#include <cstddef>
#include <cstdint>
#include <span>

namespace kvl {

template <typename ShortError>
class ByteCursor {
 public:
  ByteCursor(std::span<const std::uint8_t> bytes, std::size_t position)
      : bytes_(bytes), position_(position) {}

  std::size_t Position() const { return position_; }
  std::size_t Remaining() const {
    return position_ <= bytes_.size() ? bytes_.size() - position_ : 0;
  }

  // Raises ShortError unless `count` more bytes are there.
  void Require(std::size_t count) const {
    if (Remaining() < count) throw ShortError();
  }

  void Skip(std::size_t count) {
    Require(count);
    position_ += count;
  }

  std::uint8_t U8() {
    Require(1);
    return bytes_[position_++];
  }

  std::uint16_t U16() {
    Require(2);
    const auto v = static_cast<std::uint16_t>(bytes_[position_] | (bytes_[position_ + 1] << 8));
    position_ += 2;
    return v;
  }

  std::uint32_t U32() {
    Require(4);
    const std::uint32_t v =
        std::uint32_t{bytes_[position_]} | (std::uint32_t{bytes_[position_ + 1]} << 8) |
        (std::uint32_t{bytes_[position_ + 2]} << 16) | (std::uint32_t{bytes_[position_ + 3]} << 24);
    position_ += 4;
    return v;
  }

  std::int32_t I32() { return static_cast<std::int32_t>(U32()); }

 private:
  std::span<const std::uint8_t> bytes_;
  std::size_t position_;
};

}  // namespace kvl
