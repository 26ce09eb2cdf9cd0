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

// The function `f` of `library`, of the type its header declares.
#define KVL_WEBP(library, f) library().Get<decltype(f)>(#f)

WebpFunctions Resolve() {
  return {
      .getFeaturesInternal = KVL_WEBP(WebpLibrary, WebPGetFeaturesInternal),
      .initDecoderConfigInternal = KVL_WEBP(WebpLibrary, WebPInitDecoderConfigInternal),
      .iNewRgb = KVL_WEBP(WebpLibrary, WebPINewRGB),
      .iDecode = KVL_WEBP(WebpLibrary, WebPIDecode),
      .iUpdate = KVL_WEBP(WebpLibrary, WebPIUpdate),
      .iDelete = KVL_WEBP(WebpLibrary, WebPIDelete),
      .freeDecBuffer = KVL_WEBP(WebpLibrary, WebPFreeDecBuffer),
      .demuxInternal = KVL_WEBP(DemuxLibrary, WebPDemuxInternal),
      .demuxDelete = KVL_WEBP(DemuxLibrary, WebPDemuxDelete),
      .demuxGetI = KVL_WEBP(DemuxLibrary, WebPDemuxGetI),
      .demuxGetFrame = KVL_WEBP(DemuxLibrary, WebPDemuxGetFrame),
      .demuxReleaseIterator = KVL_WEBP(DemuxLibrary, WebPDemuxReleaseIterator),
  };
}

}  // namespace

const WebpFunctions& Webp() {
  // A static whose initialiser throws is tried again on the next call.
  static const WebpFunctions functions = Resolve();
  return functions;
}

}  // namespace kvl
