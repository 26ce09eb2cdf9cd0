#pragma once
// WebpImage: WebP files through libwebp (still or animated: the first frame), decoded whole,
// or for the smooth filters a still picture scaled down by the library as it decodes.

#include "picture/encoded_picture.h"

namespace kvl {

class WebpImage : public EncodedPicture {
 public:
  // A still picture decoded by the library at the least size of at least
  // minWidth x minHeight in the picture's proportions; an animation's first
  // frame, or a picture no larger than that, decoded whole.
  ScaledDecode DecodeScaled(int minWidth, int minHeight) const override;
  // The ICC profile of the file's ICCP chunk.
  ColourProfile Profile() const override;

 protected:
  Size ReadSize(const SharedBytes& bytes) const override;
  std::unique_ptr<RowDecoder> DecodeBytes(const SharedBytes& bytes, Size size) const override;
};

}  // namespace kvl
