#include "picture/libs/avif_library.h"

#include "picture/libs/lazy_library.h"

namespace kvl {

namespace {

AvifFunctions Resolve() {
  static const LazyLibrary library(KVL_LIBAVIF_SONAME, "AVIF");
  return {
      .decoderCreate = KVL_LAZY_FUNCTION(library, avifDecoderCreate),
      .decoderDestroy = KVL_LAZY_FUNCTION(library, avifDecoderDestroy),
      .decoderSetIoMemory = KVL_LAZY_FUNCTION(library, avifDecoderSetIOMemory),
      .decoderParse = KVL_LAZY_FUNCTION(library, avifDecoderParse),
      .decoderNextImage = KVL_LAZY_FUNCTION(library, avifDecoderNextImage),
  };
}

}  // namespace

const AvifFunctions& Avif() {
  // A static whose initialiser throws is tried again on the next call.
  static const AvifFunctions functions = Resolve();
  return functions;
}

}  // namespace kvl
