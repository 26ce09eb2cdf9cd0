#pragma once
// A picture made by a function of its coordinates, for composition tests:
// every expected pixel is computed, and the decoder enforces RowDecoder's
// contract, so a composition that reads past the end or skips backwards
// fails here.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "base/color.h"
#include "base/errors.h"
#include "picture/picture.h"

namespace kvl {

using PixelFunction = std::function<TColor(int x, int y)>;

struct DecodeRecord {
  int fullDecodes = 0;
  int scaledDecodes = 0;
  int scaledMinWidth = 0;
  int scaledMinHeight = 0;
  int rowsRead = 0;
  int rowsSkipped = 0;
};

// Rows of a picture made by a function, in storage order; the contract of
// RowDecoder is enforced, so a composition that reads past the end or skips
// backwards fails here.
class FunctionDecoder : public RowDecoder {
 public:
  FunctionDecoder(int width, int height, bool bottomUp, PixelFunction pixel, DecodeRecord& record)
      : width_(width),
        height_(height),
        bottomUp_(bottomUp),
        pixel_(std::move(pixel)),
        record_(record) {}
  bool BottomUp() const override { return bottomUp_; }
  void ReadRow(std::uint8_t* rgb) override {
    if (next_ >= height_) throw Error("read past the last row");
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
    record_.rowsSkipped += count;
  }

 private:
  int width_, height_;
  bool bottomUp_;
  PixelFunction pixel_;
  DecodeRecord& record_;
  int next_ = 0;
};

class FunctionPicture : public Picture {
 public:
  FunctionPicture(int width, int height, PixelFunction pixel, bool bottomUp = false,
                  int orientation = 1)
      : width_(width),
        height_(height),
        pixel_(std::move(pixel)),
        bottomUp_(bottomUp),
        orientation_(orientation) {}
  void LoadFromFile(const std::string&) override {}
  void LoadFromBytes(std::vector<std::uint8_t>) override {}
  int Width() const override { return width_; }
  int Height() const override { return height_; }
  int Orientation() const override { return orientation_; }
  std::unique_ptr<RowDecoder> Decode() const override {
    ++record.fullDecodes;
    return std::make_unique<FunctionDecoder>(width_, height_, bottomUp_, pixel_, record);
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
};

}  // namespace kvl
