#include "picture/libs/gif_library.h"

#include "picture/libs/lazy_library.h"

namespace kvl {

namespace {

const LazyLibrary& GifLibrary() {
  static const LazyLibrary library(KVL_LIBGIF_SONAME, "GIF");
  return library;
}

template <typename Function>
Function* Find(const char* name) {
  return GifLibrary().Get<Function>(name);
}

// The function `f` of the library, of the type its header declares.
#define KVL_GIF(f) Find<decltype(f)>(#f)

GifFunctions Resolve() {
  return {
      .errorString = KVL_GIF(GifErrorString),
      .open = KVL_GIF(DGifOpen),
      .closeFile = KVL_GIF(DGifCloseFile),
      .getRecordType = KVL_GIF(DGifGetRecordType),
      .getImageDesc = KVL_GIF(DGifGetImageDesc),
      .getExtension = KVL_GIF(DGifGetExtension),
      .getExtensionNext = KVL_GIF(DGifGetExtensionNext),
      .extensionToGcb = KVL_GIF(DGifExtensionToGCB),
      .getLine = KVL_GIF(DGifGetLine),
  };
}

}  // namespace

const GifFunctions& Gif() {
  // A static whose initialiser throws is tried again on the next call.
  static const GifFunctions functions = Resolve();
  return functions;
}

}  // namespace kvl
