#include "picture/bmp/bmp_rows.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <limits>
#include <vector>

#include "base/errors.h"
#include "base/file_io.h"
#include "picture/scale/hot_loop.h"

namespace kvl {

std::uint8_t WidenChannel(std::uint32_t value, int bits) {
  if (bits <= 0) return 0;
  if (bits >= 8) return static_cast<std::uint8_t>(value >> (bits - 8));
  std::uint32_t widened = 0;
  int filled = 0;
  while (filled < 8) {
    widened = (widened << bits) | value;
    filled += bits;
  }
  return static_cast<std::uint8_t>(widened >> (filled - 8));
}

namespace {

class BytesInMemory : public BmpFileBytes {
 public:
  explicit BytesInMemory(std::vector<std::uint8_t> bytes) : bytes_(std::move(bytes)) {}
  std::size_t ReadAt(std::uint64_t offset, std::span<std::uint8_t> into) const override {
    if (offset >= bytes_.size()) return 0;
    const std::size_t count =
        static_cast<std::size_t>(std::min<std::uint64_t>(into.size(), bytes_.size() - offset));
    std::memcpy(into.data(), bytes_.data() + offset, count);
    return count;
  }
  std::uint64_t Size() const override { return bytes_.size(); }
  std::span<const std::uint8_t> InMemory() const override { return bytes_; }

 private:
  std::vector<std::uint8_t> bytes_;
};

class BytesOfFile : public BmpFileBytes {
 public:
  explicit BytesOfFile(const std::string& path) : file_(path) {}
  std::size_t ReadAt(std::uint64_t offset, std::span<std::uint8_t> into) const override {
    return file_.ReadAt(offset, into);
  }
  std::uint64_t Size() const override { return file_.Size(); }

 private:
  InputFile file_;
};

// One colour channel of a bit-field pixel. A mask with holes is read as one
// field from its lowest to its highest set bit, the holes reading as zeros;
// a zero mask gives 0.
class ChannelField {
 public:
  explicit ChannelField(std::uint32_t mask) : mask_(mask) {
    if (mask == 0) return;
    shift_ = std::countr_zero(mask);
    bits_ = 32 - std::countl_zero(mask) - shift_;
    if (bits_ <= 8) {
      for (std::uint32_t v = 0; v < (1u << bits_); ++v) widen_[v] = WidenChannel(v, bits_);
    }
  }

  std::uint8_t Extract(std::uint32_t pixel) const {
    if (bits_ == 0) return 0;
    const std::uint32_t value = (pixel & mask_) >> shift_;
    return bits_ > 8 ? static_cast<std::uint8_t>(value >> (bits_ - 8)) : widen_[value];
  }

 private:
  std::uint32_t mask_;
  int shift_ = 0;
  int bits_ = 0;
  std::array<std::uint8_t, 256> widen_{};
};

void PutColor(std::uint8_t* rgb, const BmpColor& color) {
  rgb[0] = color[0];
  rgb[1] = color[1];
  rgb[2] = color[2];
}

// B,G,R triples as R,G,B: every row of a 24-bit bitmap goes through it.
KVL_HOT_LOOP(SwapRedAndBlue, (const std::uint8_t* bgr, std::uint8_t* rgb, int width),
             (bgr, rgb, width)) {
  for (int x = 0; x < width; ++x) {
    rgb[3 * x] = bgr[3 * x + 2];
    rgb[3 * x + 1] = bgr[3 * x + 1];
    rgb[3 * x + 2] = bgr[3 * x];
  }
}

// Indexed, 24-bit and bit-field data: row i of storage order starts at
// i * stride, so skipping is arithmetic, and a file on disk is read only at
// the rows asked for.
class UncompressedRows : public RowDecoder {
 public:
  UncompressedRows(std::shared_ptr<const BmpFileBytes> file, const BmpLayout& layout)
      : file_(std::move(file)),
        data_(file_->InMemory().empty()
                  ? std::span<const std::uint8_t>()
                  : file_->InMemory().subspan(layout.dataOffset, layout.dataLength)),
        layout_(layout),
        red_(layout.masks[0]),
        green_(layout.masks[1]),
        blue_(layout.masks[2]) {}

  bool BottomUp() const override { return !layout_.topDown; }

  void ReadRow(std::uint8_t* rgb) override {
    const std::uint8_t* row = RowBytes(nextRow_++);
    switch (layout_.form) {
      case BmpPixelForm::kIndexed: DecodeIndexed(row, rgb); break;
      case BmpPixelForm::kRgb24: DecodeRgb24(row, rgb); break;
      default: DecodeBitFields(row, rgb); break;
    }
  }

  void SkipRows(int count) override { nextRow_ += static_cast<std::uint64_t>(count); }

 private:
  // The stored bytes of one row. This is the one place where a file that
  // ends early shows: the bytes it lacks read as zero, which is black for
  // the true-colour kinds and colour-table entry 0 for the indexed ones.
  const std::uint8_t* RowBytes(std::uint64_t index) {
    const std::uint64_t start = index * layout_.stride;
    const std::uint64_t length = layout_.dataLength;
    if (!data_.empty() && start <= length && length - start >= layout_.stride)
      return data_.data() + start;
    padded_.resize(static_cast<std::size_t>(layout_.stride));
    std::size_t got = 0;
    if (start < length) {
      const std::size_t wanted =
          static_cast<std::size_t>(std::min<std::uint64_t>(layout_.stride, length - start));
      got = file_->ReadAt(layout_.dataOffset + start, std::span(padded_).first(wanted));
    }
    // The file may also have shrunk since its headers were read.
    std::fill(padded_.begin() + static_cast<std::ptrdiff_t>(got), padded_.end(), 0);
    return padded_.data();
  }

  void DecodeIndexed(const std::uint8_t* row, std::uint8_t* rgb) const {
    const int width = layout_.width;
    for (int x = 0; x < width; ++x) {
      unsigned index = 0;
      switch (layout_.bitsPerPixel) {
        case 1: index = (row[x >> 3] >> (7 - (x & 7))) & 1u; break;
        case 4: index = (row[x >> 1] >> ((x & 1) ? 0 : 4)) & 0xFu; break;
        default: index = row[x]; break;
      }
      PutColor(rgb + 3 * x, layout_.palette[index]);
    }
  }

  void DecodeRgb24(const std::uint8_t* row, std::uint8_t* rgb) const {
    SwapRedAndBlue(row, rgb, layout_.width);
  }

  void DecodeBitFields(const std::uint8_t* row, std::uint8_t* rgb) const {
    const bool wide = layout_.bitsPerPixel == 32;
    for (int x = 0; x < layout_.width; ++x) {
      std::uint32_t pixel;
      if (wide) {
        const std::uint8_t* p = row + 4 * x;
        pixel = std::uint32_t{p[0]} | (std::uint32_t{p[1]} << 8) | (std::uint32_t{p[2]} << 16) |
                (std::uint32_t{p[3]} << 24);
      } else {
        pixel = std::uint32_t{row[2 * x]} | (std::uint32_t{row[2 * x + 1]} << 8);
      }
      rgb[3 * x] = red_.Extract(pixel);
      rgb[3 * x + 1] = green_.Extract(pixel);
      rgb[3 * x + 2] = blue_.Extract(pixel);
    }
  }

  std::shared_ptr<const BmpFileBytes> file_;  // keeps data_ alive
  std::span<const std::uint8_t> data_;        // the pixel data, when it is in memory
  BmpLayout layout_;
  ChannelField red_, green_, blue_;
  std::uint64_t nextRow_ = 0;
  std::vector<std::uint8_t> padded_;
};

// The compressed data of an RLE bitmap, read front to back: in place when
// the file is in memory, else through a window of kCodeWindow bytes refilled
// as the codes move on, so memory never follows the size of the data.
class RleCodes {
 public:
  // Ahead of the current position, a code looks at most at its two bytes and
  // an absolute run of 255 indices (padded to 256 bytes).
  static constexpr std::size_t kLookahead = 2 + 256;

  RleCodes(std::shared_ptr<const BmpFileBytes> file, std::uint64_t offset, std::uint64_t length)
      : file_(std::move(file)), offset_(offset), length_(length) {
    const std::span<const std::uint8_t> memory = file_->InMemory();
    if (!memory.empty()) {
      window_ = memory.subspan(static_cast<std::size_t>(offset), static_cast<std::size_t>(length));
      windowEnd_ = length;
    } else {
      buffer_.resize(static_cast<std::size_t>(std::min<std::uint64_t>(kCodeWindow, length)));
    }
  }

  std::uint64_t Remaining() const { return length_ - pos_; }

  // The next `count` bytes (count <= kLookahead), fewer where the data ends.
  std::span<const std::uint8_t> Peek(std::size_t count) {
    if (pos_ + count > windowEnd_ && !buffer_.empty()) Refill();
    const std::size_t at = static_cast<std::size_t>(pos_ - windowStart_);
    return window_.subspan(at, std::min(count, window_.size() - at));
  }

  void Advance(std::uint64_t count) { pos_ += std::min(count, Remaining()); }

 private:
  static constexpr std::size_t kCodeWindow = std::size_t{1} << 16;
  static_assert(kLookahead <= kCodeWindow);

  void Refill() {
    const std::size_t want =
        static_cast<std::size_t>(std::min<std::uint64_t>(buffer_.size(), Remaining()));
    const std::size_t got = file_->ReadAt(offset_ + pos_, std::span(buffer_.data(), want));
    // A file that shrank since it was opened ends its codes where it ends.
    if (got < want) length_ = pos_ + got;
    window_ = std::span<const std::uint8_t>(buffer_.data(), got);
    windowStart_ = pos_;
    windowEnd_ = pos_ + got;
  }

  std::shared_ptr<const BmpFileBytes> file_;
  std::uint64_t offset_;
  std::uint64_t length_;
  std::vector<std::uint8_t> buffer_;  // empty when the file is in memory
  std::span<const std::uint8_t> window_;
  std::uint64_t windowStart_ = 0;
  std::uint64_t windowEnd_ = 0;
  std::uint64_t pos_ = 0;
};

// RLE8 and RLE4: the codes are read once, front to back. The decoder keeps
// the row its codes have reached and the indices written into it so far;
// every pixel the codes leave out (a delta, an early end of line or of the
// bitmap, the end of the data) is colour-table entry 0. Rows that are
// skipped have their codes followed without writing any index.
class RleRows : public RowDecoder {
 public:
  RleRows(std::shared_ptr<const BmpFileBytes> file, const BmpLayout& layout,
          std::shared_ptr<std::atomic<bool>> codesCut)
      : codes_(std::move(file), layout.dataOffset, layout.dataLength),
        codesCut_(std::move(codesCut)),
        layout_(layout),
        fourBit_(layout.form == BmpPixelForm::kRle4),
        line_(static_cast<std::size_t>(layout.width), 0) {}

  // A negative height is refused for RLE data, so it is always bottom-up.
  bool BottomUp() const override { return true; }

  void ReadRow(std::uint8_t* rgb) override {
    const auto width = static_cast<std::size_t>(layout_.width);
    std::size_t written = 0;  // the indices before this were put; index 0 after it
    if (codeRow_ == nextRow_) {
      RunCodesToEndOfRow(true);
      written = written_;
      for (std::size_t x = 0; x < written; ++x) PutColor(rgb + 3 * x, layout_.palette[line_[x]]);
      std::fill(line_.begin(), line_.begin() + static_cast<std::ptrdiff_t>(written), 0);
      written_ = 0;
    }
    // The rest of the row, or all of it where the codes jumped past this
    // row or ended before it: entry 0, copied in doubling blocks.
    if (written < width) {
      std::uint8_t* rest = rgb + 3 * written;
      PutColor(rest, layout_.palette[0]);
      for (std::size_t done = 1; done < width - written;) {
        const std::size_t n = std::min(done, width - written - done);
        std::memcpy(rest + 3 * done, rest, 3 * n);
        done += n;
      }
    }
    ++nextRow_;
  }

  void SkipRows(int count) override {
    std::int64_t left = count;
    while (left > 0) {
      if (codeRow_ > nextRow_) {
        const std::int64_t jump = std::min(left, codeRow_ - nextRow_);
        nextRow_ += jump;
        left -= jump;
      } else {
        RunCodesToEndOfRow(false);
        ++nextRow_;
        --left;
      }
    }
  }

 private:
  // Past every row: the codes are over.
  static constexpr std::int64_t kEnded = std::numeric_limits<std::int64_t>::max();

  // `count` pixels from x_ on, as far as the row goes; `index(i)` gives the
  // i-th one's colour-table index.
  template <typename Index>
  void Put(unsigned count, bool produce, Index index) {
    const unsigned room = static_cast<unsigned>(layout_.width - x_);
    const unsigned n = std::min(count, room);
    if (produce) {
      std::uint8_t* out = line_.data() + x_;
      for (unsigned i = 0; i < n; ++i) out[i] = index(i);
      written_ = std::max(written_, static_cast<std::size_t>(x_) + n);
    }
    x_ += n;
  }

  void EncodedRun(unsigned count, std::uint8_t value, bool produce) {
    const std::uint8_t high = fourBit_ ? value >> 4 : value;
    const std::uint8_t low = fourBit_ ? value & 0xFu : value;
    Put(count, produce, [&](unsigned i) { return (i & 1) ? low : high; });
  }

  // Returns false when the data ends inside the run.
  bool AbsoluteRun(unsigned count, bool produce) {
    const std::size_t bytes = fourBit_ ? (count + 1) / 2 : count;
    const std::span<const std::uint8_t> run = codes_.Peek(bytes);
    const std::size_t present = run.size();
    // Indices past the data are not there to put.
    const unsigned available =
        fourBit_ ? static_cast<unsigned>(std::min<std::size_t>(count, present * 2))
                 : static_cast<unsigned>(present);
    if (fourBit_) {
      Put(available, produce, [&](unsigned i) {
        return static_cast<std::uint8_t>((i & 1) ? run[i / 2] & 0xFu : run[i / 2] >> 4);
      });
    } else {
      Put(available, produce, [&](unsigned i) { return run[i]; });
    }
    codes_.Advance(bytes + (bytes & 1));  // absolute runs keep 16-bit alignment
    return present == bytes;
  }

  // The codes ran out with rows still to come: the file's end is missing.
  void CodesCut() {
    if (codesCut_ && codeRow_ < layout_.height) codesCut_->store(true, std::memory_order_relaxed);
  }

  // Follows the codes of the current row until they leave it.
  void RunCodesToEndOfRow(bool produce) {
    for (;;) {
      const std::span<const std::uint8_t> code = codes_.Peek(2);
      if (code.size() < 2) {
        CodesCut();
        break;
      }
      const std::uint8_t count = code[0];
      const std::uint8_t value = code[1];
      codes_.Advance(2);
      if (count > 0) {
        EncodedRun(count, value, produce);
        continue;
      }
      if (value == 0) {  // end of line
        ++codeRow_;
        x_ = 0;
        return;
      }
      if (value == 1) break;  // end of bitmap
      if (value == 2) {       // delta: right and up by the next two bytes
        const std::span<const std::uint8_t> delta = codes_.Peek(2);
        if (delta.size() < 2) {
          CodesCut();
          break;
        }
        const std::uint8_t dx = delta[0];
        const std::uint8_t dy = delta[1];
        codes_.Advance(2);
        x_ = std::min<std::int64_t>(x_ + dx, layout_.width);
        if (dy > 0) {
          codeRow_ += dy;
          return;
        }
        continue;
      }
      if (!AbsoluteRun(value, produce)) {
        CodesCut();
        break;
      }
    }
    codeRow_ = kEnded;
  }

  RleCodes codes_;
  std::shared_ptr<std::atomic<bool>> codesCut_;
  BmpLayout layout_;
  bool fourBit_;
  std::vector<std::uint8_t> line_;  // indices of codeRow_ so far
  std::size_t written_ = 0;         // line_ holds 0 from here on
  std::int64_t codeRow_ = 0;        // the storage row the codes are in
  std::int64_t x_ = 0;
  std::int64_t nextRow_ = 0;  // the next row handed out or skipped
};

}  // namespace

std::shared_ptr<const BmpFileBytes> BmpBytesInMemory(std::vector<std::uint8_t> bytes) {
  return std::make_shared<const BytesInMemory>(std::move(bytes));
}

std::shared_ptr<const BmpFileBytes> BmpBytesOfFile(const std::string& path) {
  return std::make_shared<const BytesOfFile>(path);
}

std::unique_ptr<RowDecoder> MakeBmpRowDecoder(std::shared_ptr<const BmpFileBytes> file,
                                              const BmpLayout& layout,
                                              std::shared_ptr<std::atomic<bool>> codesCut) {
  if (layout.form != BmpPixelForm::kRle8 && layout.form != BmpPixelForm::kRle4)
    return std::make_unique<UncompressedRows>(std::move(file), layout);
  return std::make_unique<RleRows>(std::move(file), layout, std::move(codesCut));
}

}  // namespace kvl
