#pragma once
// JpegImage: JPEG files through libjpeg. Loading keeps the file open (or the
// bytes it was given) and reads the header; the picture is decoded when it is
// composed, the file read a buffer at a time and checked unchanged since the
// load at every read.

#include <memory>
#include <string>

#include "picture/encoded_picture.h"
#include "picture/picture.h"

namespace kvl {

class JpegWarningNote;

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

  // At the library's reduced scale: the fewest of 1, 2, 4 or 8 eighths of
  // the picture's size at which every component comes out at least
  // minWidth x minHeight (subsampled chroma a quarter more), or the full
  // size; with the accurate inverse DCT and the full decode's upsampling.
  ScaledDecode DecodeScaled(int minWidth, int minHeight) const override;

  // The orientation of the file's EXIF block; 1 without a usable one.
  int Orientation() const override;

  // The library's first warning in the decoding passes of this load, such
  // as "Premature end of JPEG file"; the rows are what the library made of
  // the file all the same.
  std::string Warning() const override;

  // The ICC profile of the file's APP2 segments, which a conversion that
  // follows the kind leaves unused.
  ColourProfile Profile() const override;

 private:
  // Keeps `source` as the picture's content and reads its header.
  void Adopt(PictureSource source);
  // What a decoding pass reads: the loaded source, or an empty one.
  PictureSource Source() const;
  // Where a decoding pass puts its first warning: the load's own note.
  std::shared_ptr<JpegWarningNote> Note() const;

  struct Loaded;
  std::unique_ptr<Loaded> loaded_;
};

}  // namespace kvl
