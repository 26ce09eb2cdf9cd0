#pragma once
// JpegImage: JPEG files through libjpeg. Loading keeps the file's bytes and
// reads the header; the picture is decoded when it is composed.

#include "picture/picture.h"

namespace kvl {

class JpegImage : public Picture {
 public:
  JpegImage();
  ~JpegImage() override;
  JpegImage(JpegImage&&) noexcept;
  JpegImage& operator=(JpegImage&&) noexcept;

  void LoadFromFile(const std::string& path) override;
  void LoadFromBytes(std::vector<std::uint8_t> bytes) override;
  int Width() const override;
  int Height() const override;
  std::unique_ptr<RowDecoder> Decode() const override;

  // A decoding pass at the library's reduced scale, for previews: the
  // fewest eighths of the picture's size that still give at least
  // minWidth x minHeight (or the full size), with the library's fast
  // inverse DCT and plain upsampling. Not what Decode gives, pixel for pixel.
  struct ScaledDecode {
    std::unique_ptr<RowDecoder> rows;
    int width = 0;  // the size of the rows that come out
    int height = 0;
  };
  ScaledDecode DecodeScaled(int minWidth, int minHeight) const;

 private:
  struct Loaded;
  std::unique_ptr<Loaded> loaded_;
};

}  // namespace kvl
