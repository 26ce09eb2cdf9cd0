#pragma once
// TiffImage: TIFF files through libtiff: the first page, strip by strip or tile row by tile row.

#include "picture/encoded_picture.h"

namespace kvl {

class TiffImage : public EncodedPicture {
 protected:
  Size ReadSize(const SharedBytes& bytes) const override;
  std::unique_ptr<RowDecoder> DecodeBytes(const SharedBytes& bytes, Size size) const override;
};

}  // namespace kvl
