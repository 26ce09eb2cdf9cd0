#pragma once
// giflib as a table of its functions, looked up when the first GIF is read
// rather than when kvl starts, which would otherwise load it on every run,
// `kvl --version` and every other kind of picture included.

#include <gif_lib.h>

namespace kvl {

// The functions the GIF reader (picture/libs/gif_picture.cpp) calls, each
// of the type giflib's header declares.
struct GifFunctions {
  decltype(&GifErrorString) errorString;
  decltype(&DGifOpen) open;
  decltype(&DGifCloseFile) closeFile;
  decltype(&DGifGetRecordType) getRecordType;
  decltype(&DGifGetImageDesc) getImageDesc;
  decltype(&DGifGetExtension) getExtension;
  decltype(&DGifGetExtensionNext) getExtensionNext;
  decltype(&DGifExtensionToGCB) extensionToGcb;
  decltype(&DGifGetLine) getLine;
};

// The functions, all looked up on the first call, so that a library that
// lacks one fails there and not halfway through a picture. A library or
// function that cannot be loaded raises EPictureError ("GIF error: ..."), on
// every call.
const GifFunctions& Gif();

}  // namespace kvl
