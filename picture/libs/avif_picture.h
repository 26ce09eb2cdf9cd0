#pragma once
// AvifImage: AVIF files through libavif and its dav1d decoder, several times
// quicker than libheif's AV1 path, composed from the decoded planes. A file
// libavif cannot read, or one whose primary image is to be turned, mirrored
// or cropped (which libavif leaves to its caller) or carries premultiplied
// alpha, is read through libheif as a HEIF, with its messages.

#include "picture/libs/heif_picture.h"

namespace kvl {

class AvifImage : public HeifImage {
 protected:
  Size ReadSize(const SharedBytes& bytes) const override;
  std::unique_ptr<RowDecoder> DecodeBytes(const SharedBytes& bytes, Size size) const override;
};

}  // namespace kvl
