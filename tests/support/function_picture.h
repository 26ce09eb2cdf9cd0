#pragma once
// A picture made by a function of its coordinates, for composition tests:
// every expected pixel is computed, and the decoder enforces RowDecoder's
// contract, so a composition that reads past the end or skips backwards
// fails here.

#include <algorithm>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "base/color.h"
#include "base/errors.h"
#include "base/surface.h"
#include "picture/compose/compose_options.h"
#include "picture/picture.h"

namespace kvl {

using PixelFunction = std::function<TColor(int x, int y)>;

struct DecodeRecord {
  int fullDecodes = 0;
  int scaledDecodes = 0;
  int scaledMinWidth = 0;
  int scaledMinHeight = 0;
  int rowsRead = 0;
  int skipCalls = 0;
  std::int64_t rowsSkipped = 0;
  std::vector<int> storageRowsRead;  // in call order
};

// Rows of a picture made by a function, in storage order; the contract of
// RowDecoder is enforced, so a composition that reads past the end or skips
// backwards fails here.
class FunctionDecoder : public RowDecoder {
 public:
  // With failAfterReads at 0 or more, the read after that many rows of the
  // whole picture's decoding raises "JPEG error #42", as a file cut short.
  FunctionDecoder(int width, int height, bool bottomUp, PixelFunction pixel, DecodeRecord& record,
                  int failAfterReads = -1)
      : width_(width),
        height_(height),
        bottomUp_(bottomUp),
        pixel_(std::move(pixel)),
        record_(record),
        failAfterReads_(failAfterReads) {}
  bool BottomUp() const override { return bottomUp_; }
  void ReadRow(std::uint8_t* rgb) override {
    if (next_ >= height_) throw Error("read past the last row");
    if (failAfterReads_ >= 0 && record_.rowsRead == failAfterReads_) throw EJPEG(42);
    record_.storageRowsRead.push_back(next_);
    const int y = bottomUp_ ? height_ - 1 - next_ : next_;
    for (int x = 0; x < width_; ++x) {
      const TColor c = pixel_(x, y);
      rgb[3 * x] = RedOf(c);
      rgb[3 * x + 1] = GreenOf(c);
      rgb[3 * x + 2] = BlueOf(c);
    }
    ++next_;
    ++record_.rowsRead;
  }
  void SkipRows(int count) override {
    if (count < 0 || count > height_ - next_) throw Error("skip out of range");
    next_ += count;
    ++record_.skipCalls;
    record_.rowsSkipped += count;
  }

 private:
  int width_, height_;
  bool bottomUp_;
  PixelFunction pixel_;
  DecodeRecord& record_;
  int failAfterReads_;
  int next_ = 0;
};

class FunctionPicture : public Picture {
 public:
  // failAfterReads as for FunctionDecoder, or kFailAtDecode: Decode()
  // itself raises "JPEG error #1".
  FunctionPicture(int width, int height, PixelFunction pixel, bool bottomUp = false,
                  int orientation = 1, int failAfterReads = -1)
      : width_(width),
        height_(height),
        pixel_(std::move(pixel)),
        bottomUp_(bottomUp),
        orientation_(orientation),
        failAfterReads_(failAfterReads) {}
  static constexpr int kFailAtDecode = -2;
  void LoadFromFile(const std::string&) override {}
  void LoadFromBytes(std::vector<std::uint8_t>) override {}
  int Width() const override { return width_; }
  int Height() const override { return height_; }
  int Orientation() const override { return orientation_; }
  std::unique_ptr<RowDecoder> Decode() const override {
    ++record.fullDecodes;
    if (failAfterReads_ == kFailAtDecode) throw EJPEG(1);
    return std::make_unique<FunctionDecoder>(width_, height_, bottomUp_, pixel_, record,
                                             failAfterReads_);
  }
  // Full size, as kinds without a reduced scale give it, but noted.
  ScaledDecode DecodeScaled(int minWidth, int minHeight) const override {
    ++record.scaledDecodes;
    record.scaledMinWidth = minWidth;
    record.scaledMinHeight = minHeight;
    return {std::make_unique<FunctionDecoder>(width_, height_, bottomUp_, pixel_, record), width_,
            height_};
  }
  mutable DecodeRecord record;

 private:
  int width_, height_;
  PixelFunction pixel_;
  bool bottomUp_;
  int orientation_;
  int failAfterReads_;
};

// A busy picture: every channel a different mix of the coordinates, so a
// wrong tap shows in some pixel.
inline TColor Busy(int x, int y) {
  return MakeColor(static_cast<std::uint8_t>((x * 37 + y * 11) ^ (x >> 3)),
                   static_cast<std::uint8_t>((x * 5 + y * 53) ^ (y >> 2)),
                   static_cast<std::uint8_t>(x * y + 7 * x));
}

inline ComposeOptions With(Fit fit, Filter filter, Dither dither = Dither::kNone,
                           bool orient = false) {
  ComposeOptions options;
  options.fit = fit;
  options.filter = filter;
  options.dither = dither;
  options.autoOrient = orient;
  return options;
}

inline std::uint8_t Channel(TColor c, int channel) {
  return channel == 0 ? RedOf(c) : channel == 1 ? GreenOf(c) : BlueOf(c);
}

// The bounding box of the pixels whose green reaches `threshold`.
struct Box {
  int left = Surface::kWidth, top = Surface::kHeight, right = -1, bottom = -1;
  int Width() const { return right - left + 1; }
  int Height() const { return bottom - top + 1; }
};

inline Box BrightBox(const Surface& s, int threshold = 128) {
  Box box;
  for (int y = 0; y < Surface::kHeight; ++y)
    for (int x = 0; x < Surface::kWidth; ++x)
      if (GreenOf(s.Pixel(x, y)) >= threshold) {
        box.left = std::min(box.left, x);
        box.right = std::max(box.right, x);
        box.top = std::min(box.top, y);
        box.bottom = std::max(box.bottom, y);
      }
  return box;
}

}  // namespace kvl
