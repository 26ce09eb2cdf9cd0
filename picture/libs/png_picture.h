#pragma once
// PngImage: PNG files through libpng, read from the file as libpng asks and
// decoded row by row; an interlaced file holds its even rows (within
// kMaxWholeDecodeBytes for the whole picture).

#include "picture/encoded_picture.h"

namespace kvl {

class PngImage : public EncodedPicture {
 public:
  // From the chunks before the pixels: iCCP, sRGB, gAMA and cHRM.
  ColourProfile Profile() const override;

 protected:
  bool ReadsAsItGoes() const override { return true; }
  Size ReadSourceSize(const PictureSource& source) const override;
  std::unique_ptr<RowDecoder> DecodeSource(const PictureSource& source, Size size) const override;
};

}  // namespace kvl
