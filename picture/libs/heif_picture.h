#pragma once
// HeifImage: HEIF, HEIC and AVIF files through libheif: the primary image with its own rotation,
// mirror and crop applied, decoded to its Y, Cb, Cr planes, whose rows are made R,G,B as they
// are asked for (picture/libs/heif_ycbcr_rows.h).

#include "picture/encoded_picture.h"

namespace kvl {

class HeifImage : public EncodedPicture {
 protected:
  Size ReadSize(const SharedBytes& bytes) const override;
  std::unique_ptr<RowDecoder> DecodeBytes(const SharedBytes& bytes, Size size) const override;
};

}  // namespace kvl
