/*
 * Resolves giflib's functions into one GifFunctions table the first time Gif() is called, from a
 * library opened only then.
 */
#include "picture/libs/gif_library.h"

#include "picture/libs/lazy_library.h"

namespace kvl {

namespace {

// Built once and shared by every lookup in Resolve(), including lookups made again after a failed
// first call.
const LazyLibrary& GifLibrary() {
  static const LazyLibrary library(KVL_LIBGIF_SONAME, "GIF");
  return library;
}

// Designated initialisers must follow GifFunctions' member order. Any lookup may raise, which
// leaves the table unbuilt.
GifFunctions Resolve() {
  return {
      .errorString = KVL_LAZY_FUNCTION(GifLibrary(), GifErrorString),
      .open = KVL_LAZY_FUNCTION(GifLibrary(), DGifOpen),
      .closeFile = KVL_LAZY_FUNCTION(GifLibrary(), DGifCloseFile),
      .getRecordType = KVL_LAZY_FUNCTION(GifLibrary(), DGifGetRecordType),
      .getImageDesc = KVL_LAZY_FUNCTION(GifLibrary(), DGifGetImageDesc),
      .getExtension = KVL_LAZY_FUNCTION(GifLibrary(), DGifGetExtension),
      .getExtensionNext = KVL_LAZY_FUNCTION(GifLibrary(), DGifGetExtensionNext),
      .extensionToGcb = KVL_LAZY_FUNCTION(GifLibrary(), DGifExtensionToGCB),
      .getLine = KVL_LAZY_FUNCTION(GifLibrary(), DGifGetLine),
  };
}

}  // namespace

const GifFunctions& Gif() {
  // A static whose initialiser throws is tried again on the next call.
  static const GifFunctions functions = Resolve();
  return functions;
}

}  // namespace kvl
