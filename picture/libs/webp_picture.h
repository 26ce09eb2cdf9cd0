#pragma once
// WebpImage: WebP files through libwebp (still or animated: the first frame), decoded whole.

#include "picture/encoded_picture.h"

namespace kvl {

class WebpImage : public EncodedPicture {
 protected:
  Size ReadSize(const SharedBytes& bytes) const override;
  std::unique_ptr<RowDecoder> DecodeBytes(const SharedBytes& bytes, Size size) const override;
};

}  // namespace kvl
