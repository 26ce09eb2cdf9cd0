#pragma once
// MemoryPicture: a picture whose decoded pixels are already in memory, such
// as the window's working copy of the shown picture, composed by the same
// chain as a file's picture. It holds no file of its own.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "picture/picture.h"
#include "picture/preview.h"

namespace kvl {

class MemoryPicture : public Picture {
 public:
  MemoryPicture() = default;
  // `orientation` is the EXIF orientation the pixels are stored under, so a
  // composition that turns the picture upright turns these too.
  // `profile` is the colour profile of the file they were decoded from, so
  // a composition turns them into sRGB as it would the file's.
  explicit MemoryPicture(RgbPixels pixels, int orientation = 1, ColourProfile profile = {});

  // There is no file behind it: both raise kvl::Error and leave the pixels.
  void LoadFromFile(const std::string& path) override;
  void LoadFromBytes(std::vector<std::uint8_t> bytes) override;

  int Width() const override { return pixels_->width; }
  int Height() const override { return pixels_->height; }
  int Orientation() const override { return orientation_; }
  ColourProfile Profile() const override { return profile_; }
  // Each decoder shares the pixels, so it outlives the picture.
  std::unique_ptr<RowDecoder> Decode() const override;

 private:
  std::shared_ptr<const RgbPixels> pixels_ = std::make_shared<const RgbPixels>();
  int orientation_ = 1;
  ColourProfile profile_;
};

}  // namespace kvl
