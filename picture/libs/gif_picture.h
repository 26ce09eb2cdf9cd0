#pragma once
// GifImage: GIF files through giflib: the first frame on a black screen of the logical screen's
// size, decoded a line at a time as its rows are asked for, from the file as it is read.

#include "picture/encoded_picture.h"

namespace kvl {

class GifImage : public EncodedPicture {
 protected:
  bool ReadsAsItGoes() const override { return true; }
  Size ReadSourceSize(const PictureSource& source) const override;
  std::unique_ptr<RowDecoder> DecodeSource(const PictureSource& source, Size size) const override;
};

}  // namespace kvl
