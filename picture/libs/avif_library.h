#pragma once
// libavif as a table of its functions, looked up when the first AVIF is read
// rather than when kvl starts: it brings every AV1 codec Debian builds it
// with, whose loading would otherwise cost every run.

#include <avif/avif.h>

namespace kvl {

// The functions the AVIF reader (picture/libs/avif_picture.cpp) calls, each
// of the type libavif's header declares.
struct AvifFunctions {
  decltype(&avifDecoderCreate) decoderCreate;
  decltype(&avifDecoderDestroy) decoderDestroy;
  decltype(&avifDecoderSetIOMemory) decoderSetIoMemory;
  decltype(&avifDecoderParse) decoderParse;
  decltype(&avifDecoderNextImage) decoderNextImage;
};

// The functions, all looked up on the first call. A library or function that
// cannot be loaded raises EPictureError ("AVIF error: ..."), on every call;
// the reader then reads the file through libheif instead.
const AvifFunctions& Avif();

}  // namespace kvl
