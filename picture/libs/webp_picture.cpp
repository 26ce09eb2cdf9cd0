#include "picture/libs/webp_picture.h"

#include <webp/decode.h>
#include <webp/demux.h>

#include <cstring>

#include "base/errors.h"
#include "picture/out_of_memory.h"

namespace kvl {

namespace {

constexpr std::string_view kKind = "WebP";

// libwebp reports a status code only; these are its meanings in its own
// documentation's words.
const char* StatusText(VP8StatusCode status) {
  switch (status) {
    case VP8_STATUS_OK: return "ok";
    case VP8_STATUS_OUT_OF_MEMORY: return "out of memory";
    case VP8_STATUS_INVALID_PARAM: return "invalid parameter";
    case VP8_STATUS_BITSTREAM_ERROR: return "bitstream error";
    case VP8_STATUS_UNSUPPORTED_FEATURE: return "unsupported feature";
    case VP8_STATUS_SUSPENDED: return "suspended";
    case VP8_STATUS_USER_ABORT: return "user abort";
    case VP8_STATUS_NOT_ENOUGH_DATA: return "not enough data";
  }
  return "unknown error";
}

WebPBitstreamFeatures FeaturesOf(const SharedBytes& bytes) {
  WebPBitstreamFeatures features{};
  const VP8StatusCode status = WebPGetFeatures(bytes->data(), bytes->size(), &features);
  if (status != VP8_STATUS_OK) throw EPictureError(kKind, StatusText(status));
  return features;
}

std::vector<std::uint8_t> Allocate(std::size_t size) {
  return OutOfMemoryAs<EOutOfResources>([&] { return std::vector<std::uint8_t>(size); });
}

// R,G,B,A rows composed over black into R,G,B rows, in place.
void ComposeInPlace(std::vector<std::uint8_t>& pixels, int width, int height) {
  const std::size_t count = static_cast<std::size_t>(width) * height;
  for (std::size_t i = 0; i < count; ++i) {
    const std::uint8_t* in = pixels.data() + 4 * i;  // at or after the R,G,B it becomes
    const unsigned alpha = in[3];
    const std::uint8_t r = OverBlack(in[0], alpha);
    const std::uint8_t g = OverBlack(in[1], alpha);
    const std::uint8_t b = OverBlack(in[2], alpha);
    pixels[3 * i] = r;
    pixels[3 * i + 1] = g;
    pixels[3 * i + 2] = b;
  }
  pixels.resize(count * 3);
}

// An animation's first frame as the library composes it on its canvas.
std::vector<std::uint8_t> FirstFrame(const SharedBytes& bytes, int width, int height) {
  WebPAnimDecoderOptions options;
  if (!WebPAnimDecoderOptionsInit(&options)) throw EPictureError(kKind, "invalid parameter");
  options.color_mode = MODE_RGBA;
  options.use_threads = 0;
  const WebPData data{bytes->data(), bytes->size()};
  const std::unique_ptr<WebPAnimDecoder, void (*)(WebPAnimDecoder*)> decoder(
      WebPAnimDecoderNew(&data, &options), WebPAnimDecoderDelete);
  if (!decoder) throw EPictureError(kKind, "the animation cannot be read");
  WebPAnimInfo info{};
  if (!WebPAnimDecoderGetInfo(decoder.get(), &info) ||
      info.canvas_width != static_cast<std::uint32_t>(width) ||
      info.canvas_height != static_cast<std::uint32_t>(height))
    throw EPictureError(kKind, "the animation's canvas does not match its header");
  std::uint8_t* frame = nullptr;
  int timestamp = 0;
  if (!WebPAnimDecoderGetNext(decoder.get(), &frame, &timestamp) || !frame)
    throw EPictureError(kKind, "the first frame cannot be decoded");
  std::vector<std::uint8_t> pixels = Allocate(static_cast<std::size_t>(width) * height * 4);
  std::memcpy(pixels.data(), frame, pixels.size());
  return pixels;
}

}  // namespace

WebpImage::Size WebpImage::ReadSize(const SharedBytes& bytes) const {
  const WebPBitstreamFeatures features = FeaturesOf(bytes);
  CheckDecodeSize(kKind, static_cast<std::uint64_t>(features.width),
                  static_cast<std::uint64_t>(features.height), 4);
  return {features.width, features.height};
}

std::unique_ptr<RowDecoder> WebpImage::DecodeBytes(const SharedBytes& bytes, Size size) const {
  const WebPBitstreamFeatures features = FeaturesOf(bytes);
  if (features.has_animation) {
    std::vector<std::uint8_t> pixels = FirstFrame(bytes, size.width, size.height);
    ComposeInPlace(pixels, size.width, size.height);
    return std::make_unique<WholeRows>(std::move(pixels), size.width, size.height);
  }

  const int channels = features.has_alpha ? 4 : 3;
  std::vector<std::uint8_t> pixels =
      Allocate(static_cast<std::size_t>(size.width) * size.height * channels);
  WebPDecoderConfig config;
  if (!WebPInitDecoderConfig(&config)) throw EPictureError(kKind, "invalid parameter");
  config.output.colorspace = features.has_alpha ? MODE_RGBA : MODE_RGB;
  config.output.is_external_memory = 1;
  config.output.u.RGBA.rgba = pixels.data();
  config.output.u.RGBA.stride = size.width * channels;
  config.output.u.RGBA.size = pixels.size();
  const VP8StatusCode status = WebPDecode(bytes->data(), bytes->size(), &config);
  WebPFreeDecBuffer(&config.output);
  if (status != VP8_STATUS_OK) throw EPictureError(kKind, StatusText(status));
  if (features.has_alpha) ComposeInPlace(pixels, size.width, size.height);
  return std::make_unique<WholeRows>(std::move(pixels), size.width, size.height);
}

}  // namespace kvl
