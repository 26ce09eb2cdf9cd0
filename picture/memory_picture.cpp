/*
 * Serves pixels that are already decoded as a Picture. The constructor checks the buffer's size
 * and moves it into a const shared block. Each Decode gives a MemoryRows cursor its own reference
 * to that block. Rows are copied out with no decoding, and a decoder keeps working after its
 * picture is gone.
 */
#include "picture/memory_picture.h"

#include <cstring>
#include <utility>

#include "base/errors.h"

namespace kvl {

namespace {

class MemoryRows : public RowDecoder {
 public:
  explicit MemoryRows(std::shared_ptr<const RgbPixels> pixels) : pixels_(std::move(pixels)) {}

  void ReadRow(std::uint8_t* rgb) override {
    if (next_ >= pixels_->height) throw Error("read past the last row");
    // Rows are packed back to back at 3 bytes a pixel, with no padding. For example, row 2 of a
    // picture 100 pixels wide starts at byte 600.
    const std::size_t rowBytes = std::size_t{3} * static_cast<std::size_t>(pixels_->width);
    std::memcpy(rgb, pixels_->rgb.data() + static_cast<std::size_t>(next_) * rowBytes, rowBytes);
    ++next_;
  }

  void SkipRows(int count) override {
    // A count equal to the rows left is allowed; the next ReadRow then throws.
    if (count < 0 || count > pixels_->height - next_) throw Error("skipped past the last row");
    next_ += count;
  }

 private:
  std::shared_ptr<const RgbPixels> pixels_;
  int next_ = 0;
};

}  // namespace

MemoryPicture::MemoryPicture(RgbPixels pixels, int orientation, ColourProfile profile)
    : orientation_(orientation), profile_(std::move(profile)) {
  // A buffer that does not hold width x height pixels is a caller's fault;
  // a decoder must never read past it.
  if (pixels.width < 0 || pixels.height < 0 ||
      pixels.rgb.size() != std::size_t{3} * static_cast<std::size_t>(pixels.width) *
                               static_cast<std::size_t>(pixels.height))
    throw Error("the pixels do not fill the picture's size");
  // The block is const, so any number of decoders can share it without copies.
  pixels_ = std::make_shared<const RgbPixels>(std::move(pixels));
}

void MemoryPicture::LoadFromFile(const std::string&) {
  throw Error("a picture in memory is not loaded from a file");
}

void MemoryPicture::LoadFromBytes(std::vector<std::uint8_t>) {
  throw Error("a picture in memory is not loaded from bytes");
}

std::unique_ptr<RowDecoder> MemoryPicture::Decode() const {
  return std::make_unique<MemoryRows>(pixels_);
}

}  // namespace kvl
