#pragma once
// GifImage: GIF files through giflib: the first frame, decoded whole, on a black canvas of the
// logical screen's size.

#include "picture/encoded_picture.h"

namespace kvl {

class GifImage : public EncodedPicture {
 protected:
  Size ReadSize(const SharedBytes& bytes) const override;
  std::unique_ptr<RowDecoder> DecodeBytes(const SharedBytes& bytes, Size size) const override;
};

}  // namespace kvl
