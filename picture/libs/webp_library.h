#pragma once
// libwebp and libwebpdemux as a table of their functions, looked up when the
// first WebP is read rather than when kvl starts, which would otherwise
// load both on every run, `kvl --version` and every other kind of picture
// included.
//
// Several of the headers' functions are inline wrappers that pass the
// header's ABI version to an entry point of the library (WebPGetFeatures to
// WebPGetFeaturesInternal, WebPDemux to WebPDemuxInternal): the table holds
// those entry points, and the wrappers below pass the same versions.

#include <webp/decode.h>
#include <webp/demux.h>

#include <cstddef>
#include <cstdint>

namespace kvl {

// The functions the WebP reader (picture/libs/webp_picture.cpp) calls, each
// of the type libwebp's headers declare.
struct WebpFunctions {
  // libwebp.
  decltype(&WebPGetFeaturesInternal) getFeaturesInternal;
  decltype(&WebPInitDecoderConfigInternal) initDecoderConfigInternal;
  decltype(&WebPINewRGB) iNewRgb;
  decltype(&WebPIDecode) iDecode;
  decltype(&WebPIUpdate) iUpdate;
  decltype(&WebPIDelete) iDelete;
  decltype(&WebPFreeDecBuffer) freeDecBuffer;
  // libwebpdemux.
  decltype(&WebPDemuxInternal) demuxInternal;
  decltype(&WebPDemuxDelete) demuxDelete;
  decltype(&WebPDemuxGetI) demuxGetI;
  decltype(&WebPDemuxGetFrame) demuxGetFrame;
  decltype(&WebPDemuxReleaseIterator) demuxReleaseIterator;
  decltype(&WebPDemuxGetChunk) demuxGetChunk;
  decltype(&WebPDemuxReleaseChunkIterator) demuxReleaseChunkIterator;

  // WebPGetFeatures.
  VP8StatusCode GetFeatures(const std::uint8_t* data, std::size_t size,
                            WebPBitstreamFeatures* features) const {
    return getFeaturesInternal(data, size, features, WEBP_DECODER_ABI_VERSION);
  }
  // WebPInitDecoderConfig.
  bool InitDecoderConfig(WebPDecoderConfig* config) const {
    return initDecoderConfigInternal(config, WEBP_DECODER_ABI_VERSION) != 0;
  }
  // WebPDemux: a whole file's demuxer, or null.
  WebPDemuxer* Demux(const WebPData* data) const {
    return demuxInternal(data, 0, nullptr, WEBP_DEMUX_ABI_VERSION);
  }
};

// The functions of both libraries, all looked up on the first call, so that
// a library that lacks one fails there and not halfway through a picture. A
// library or function that cannot be loaded raises EPictureError ("WebP
// error: ..."), on every call.
const WebpFunctions& Webp();

}  // namespace kvl
