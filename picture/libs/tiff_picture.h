#pragma once
// TiffImage: TIFF files through libtiff: the first page, strip by strip or
// tile row by tile row, each read from the file when it is decoded. A scaled
// decode reads the smallest of the file's reduced-resolution pages that is
// still large enough, where the file has one.

#include "picture/encoded_picture.h"

namespace kvl {

class TiffImage : public EncodedPicture {
 public:
  ScaledDecode DecodeScaled(int minWidth, int minHeight) const override;
  // The first page's ICC profile.
  ColourProfile Profile() const override;

 protected:
  bool ReadsAsItGoes() const override { return true; }
  Size ReadSourceSize(const PictureSource& source) const override;
  std::unique_ptr<RowDecoder> DecodeSource(const PictureSource& source, Size size) const override;
};

}  // namespace kvl
