#pragma once
// PngImage: PNG files through libpng, row by row; an interlaced file is
// decoded whole (within kMaxWholeDecodeBytes).

#include "picture/encoded_picture.h"

namespace kvl {

class PngImage : public EncodedPicture {
 protected:
  Size ReadSize(const SharedBytes& bytes) const override;
  std::unique_ptr<RowDecoder> DecodeBytes(const SharedBytes& bytes, Size size) const override;
};

}  // namespace kvl
