/*
 * Builds, on the first call to Webp(), the table of libwebp and libwebpdemux entry points that the
 * WebP reader calls through. Each library is a function-local static opened on first use and kept
 * for the rest of the run. Resolve fills every field in one go, so a caller gets either a complete
 * table or an exception.
 */
#include "picture/libs/webp_library.h"

#include "picture/libs/lazy_library.h"

namespace kvl {

namespace {

const LazyLibrary& WebpLibrary() {
  static const LazyLibrary library(KVL_LIBWEBP_SONAME, "WebP");
  return library;
}

const LazyLibrary& DemuxLibrary() {
  static const LazyLibrary library(KVL_LIBWEBPDEMUX_SONAME, "WebP");
  return library;
}

// Each field's initialiser opens its library if needed. Any lookup that fails ends the whole
// table's construction.
WebpFunctions Resolve() {
  return {
      .getFeaturesInternal = KVL_LAZY_FUNCTION(WebpLibrary(), WebPGetFeaturesInternal),
      .initDecoderConfigInternal = KVL_LAZY_FUNCTION(WebpLibrary(), WebPInitDecoderConfigInternal),
      .iNewRgb = KVL_LAZY_FUNCTION(WebpLibrary(), WebPINewRGB),
      .iDecode = KVL_LAZY_FUNCTION(WebpLibrary(), WebPIDecode),
      .iUpdate = KVL_LAZY_FUNCTION(WebpLibrary(), WebPIUpdate),
      .iDelete = KVL_LAZY_FUNCTION(WebpLibrary(), WebPIDelete),
      .freeDecBuffer = KVL_LAZY_FUNCTION(WebpLibrary(), WebPFreeDecBuffer),
      .demuxInternal = KVL_LAZY_FUNCTION(DemuxLibrary(), WebPDemuxInternal),
      .demuxDelete = KVL_LAZY_FUNCTION(DemuxLibrary(), WebPDemuxDelete),
      .demuxGetI = KVL_LAZY_FUNCTION(DemuxLibrary(), WebPDemuxGetI),
      .demuxGetFrame = KVL_LAZY_FUNCTION(DemuxLibrary(), WebPDemuxGetFrame),
      .demuxReleaseIterator = KVL_LAZY_FUNCTION(DemuxLibrary(), WebPDemuxReleaseIterator),
      .demuxGetChunk = KVL_LAZY_FUNCTION(DemuxLibrary(), WebPDemuxGetChunk),
      .demuxReleaseChunkIterator = KVL_LAZY_FUNCTION(DemuxLibrary(), WebPDemuxReleaseChunkIterator),
  };
}

}  // namespace

// The language serialises the static's initialisation, so threads that call this first at the same
// time resolve the table only once.
const WebpFunctions& Webp() {
  // A static whose initialiser throws is tried again on the next call.
  static const WebpFunctions functions = Resolve();
  return functions;
}

}  // namespace kvl
