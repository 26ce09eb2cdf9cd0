#include "picture/libs/webp_picture.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <span>
#include <stdexcept>
#include <utility>

#include "base/errors.h"
#include "picture/libs/webp_library.h"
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
  const VP8StatusCode status = Webp().GetFeatures(bytes->data(), bytes->size(), &features);
  if (status != VP8_STATUS_OK) throw EPictureError(kKind, StatusText(status));
  return features;
}

PictureBytes Allocate(std::size_t size) {
  return OutOfMemoryAs<EOutOfResources>([&] { return PictureBytes(size); });
}

// R,G,B,A rows composed over black into R,G,B rows, in place.
void ComposeInPlace(PictureBytes& pixels, int width, int height) {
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

// The bitstream is given to the library this much at a time, so that a
// decode given up stops between two pieces.
constexpr std::size_t kDecodeChunk = std::size_t{64} << 10;

using Decoder = std::unique_ptr<WebPIDecoder, void (*)(WebPIDecoder*)>;

// A decoder of the whole picture into `pixels`, `colorspace` rows of
// `stride` bytes; null when the library has no memory for one.
Decoder WholeDecoder(WEBP_CSP_MODE colorspace, PictureBytes& pixels, int stride) {
  return {Webp().iNewRgb(colorspace, pixels.data(), pixels.size(), stride), Webp().iDelete};
}

// A decoder of the picture scaled to `size` by the library (whose
// reduction averages the pixels each output one covers) into `pixels`, as
// WholeDecoder's.
Decoder ScaledDecoder(WEBP_CSP_MODE colorspace, PictureBytes& pixels, int stride, int width,
                      int height) {
  WebPDecoderConfig config{};
  if (!Webp().InitDecoderConfig(&config)) return {nullptr, Webp().iDelete};
  config.options.use_scaling = 1;
  config.options.scaled_width = width;
  config.options.scaled_height = height;
  config.output.colorspace = colorspace;
  config.output.is_external_memory = 1;
  config.output.u.RGBA.rgba = pixels.data();
  config.output.u.RGBA.stride = stride;
  config.output.u.RGBA.size = pixels.size();
  // The features are read again from the first piece appended.
  return {Webp().iDecode(nullptr, 0, &config), Webp().iDelete};
}

// Decodes the bitstream `data` (a whole file, or one frame of an animation)
// through `decoder`, which holds where the pixels go.
VP8StatusCode DecodeInto(std::span<const std::uint8_t> data, const Decoder& decoder) {
  if (!decoder) return VP8_STATUS_OUT_OF_MEMORY;
  VP8StatusCode status = VP8_STATUS_SUSPENDED;
  // The bytes are all in memory: the library is shown a longer prefix of
  // them each time rather than given copies, which it would gather into a
  // buffer of its own (for a large lossless picture, most of its time).
  for (std::size_t done = 0; done < data.size() && status == VP8_STATUS_SUSPENDED;) {
    StopIfAsked();
    done += std::min(kDecodeChunk, data.size() - done);
    status = Webp().iUpdate(decoder.get(), data.data(), done);
  }
  // Still waiting once everything was given: the data ends early.
  return status == VP8_STATUS_SUSPENDED ? VP8_STATUS_NOT_ENOUGH_DATA : status;
}

// An animation's first frame where the animation would draw it: the canvas
// is transparent (black over the slide) around it, and only the frame's own
// pixels are held.
class FirstFrameRows : public RowDecoder {
 public:
  FirstFrameRows(PictureBytes rgba, MemoryReservation reservation, int width, int height,
                 const WebPIterator& frame)
      : reservation_(std::move(reservation)),
        rgba_(std::move(rgba)),
        width_(width),
        height_(height),
        left_(frame.x_offset),
        top_(frame.y_offset),
        frameWidth_(frame.width),
        frameHeight_(frame.height) {}

  void ReadRow(std::uint8_t* rgb) override {
    if (next_ >= height_)
      throw std::logic_error("WebP rows asked for beyond the end of the picture");
    std::memset(rgb, 0, static_cast<std::size_t>(width_) * 3);
    const int row = next_ - top_;
    if (row >= 0 && row < frameHeight_)
      RgbaRowOverBlack(rgba_.data() + static_cast<std::size_t>(row) * frameWidth_ * 4, frameWidth_,
                       rgb + static_cast<std::size_t>(left_) * 3);
    ++next_;
  }

  void SkipRows(int count) override {
    if (count < 0 || count > height_ - next_)
      throw std::logic_error("WebP rows skipped beyond the end of the picture");
    next_ += count;
  }

 private:
  MemoryReservation reservation_;
  PictureBytes rgba_;
  int width_;
  int height_;
  int left_;
  int top_;
  int frameWidth_;
  int frameHeight_;
  int next_ = 0;
};

// An animation's first frame as the library composes it on its canvas: a
// first frame is drawn on a transparent canvas without blending, so its rows
// are made from the frame alone, and no canvas is made before the frame's
// data has been read and found inside it.
std::unique_ptr<RowDecoder> FirstFrame(const SharedBytes& bytes, int width, int height) {
  const WebPData data{bytes->data(), bytes->size()};
  const std::unique_ptr<WebPDemuxer, void (*)(WebPDemuxer*)> demux(Webp().Demux(&data),
                                                                   Webp().demuxDelete);
  if (!demux) throw EPictureError(kKind, "the animation cannot be read");
  if (Webp().demuxGetI(demux.get(), WEBP_FF_CANVAS_WIDTH) != static_cast<std::uint32_t>(width) ||
      Webp().demuxGetI(demux.get(), WEBP_FF_CANVAS_HEIGHT) != static_cast<std::uint32_t>(height))
    throw EPictureError(kKind, "the animation's canvas does not match its header");
  WebPIterator frame{};
  if (!Webp().demuxGetFrame(demux.get(), 1, &frame))
    throw EPictureError(kKind, "the first frame cannot be decoded");
  const std::unique_ptr<WebPIterator, void (*)(WebPIterator*)> release(&frame,
                                                                       Webp().demuxReleaseIterator);
  if (frame.width <= 0 || frame.height <= 0 || frame.x_offset < 0 || frame.y_offset < 0 ||
      frame.x_offset + frame.width > width || frame.y_offset + frame.height > height)
    throw EPictureError(kKind, "the first frame cannot be decoded");
  const std::size_t bytesOfFrame = static_cast<std::size_t>(frame.width) * frame.height * 4;
  MemoryReservation reservation = ReservePicture(kKind, bytesOfFrame, width, height);
  PictureBytes rgba = Allocate(bytesOfFrame);
  if (DecodeInto({frame.fragment.bytes, frame.fragment.size},
                 WholeDecoder(MODE_RGBA, rgba, frame.width * 4)) != VP8_STATUS_OK)
    throw EPictureError(kKind, "the first frame cannot be decoded");
  return std::make_unique<FirstFrameRows>(std::move(rgba), std::move(reservation), width, height,
                                          frame);
}

// The least size at least minWidth x minHeight in the proportions of
// width x height (a side rounded up), or width x height when that is not
// larger: the size a scaled decode is made at.
std::pair<int, int> LeastScaledSize(int width, int height, int minWidth, int minHeight) {
  if (width <= 0 || height <= 0 || minWidth >= width || minHeight >= height) return {width, height};
  const std::int64_t w = width, h = height;
  const std::int64_t needWidth = std::max(minWidth, 1), needHeight = std::max(minHeight, 1);
  // The width asked for and the height it brings, unless that height is
  // too low; then the height asked for and its width.
  std::int64_t scaledWidth = needWidth, scaledHeight = (needWidth * h + w - 1) / w;
  if (scaledHeight < needHeight) {
    scaledHeight = needHeight;
    scaledWidth = (needHeight * w + h - 1) / h;
  }
  return {static_cast<int>(std::min(scaledWidth, w)), static_cast<int>(std::min(scaledHeight, h))};
}

// A still picture of width x height, decoded at toWidth x toHeight (scaled
// when that is not its size).
std::unique_ptr<RowDecoder> DecodeStill(const SharedBytes& bytes,
                                        const WebPBitstreamFeatures& features, int width,
                                        int height, int toWidth, int toHeight) {
  const int channels = features.has_alpha ? 4 : 3;
  const std::size_t bytesOfPicture = static_cast<std::size_t>(toWidth) * toHeight * channels;
  MemoryReservation reservation = ReservePicture(kKind, bytesOfPicture, width, height);
  PictureBytes pixels = Allocate(bytesOfPicture);
  const WEBP_CSP_MODE colorspace = features.has_alpha ? MODE_RGBA : MODE_RGB;
  const int stride = toWidth * channels;
  const VP8StatusCode status =
      DecodeInto(*bytes, toWidth == width && toHeight == height
                             ? WholeDecoder(colorspace, pixels, stride)
                             : ScaledDecoder(colorspace, pixels, stride, toWidth, toHeight));
  if (status != VP8_STATUS_OK) throw EPictureError(kKind, StatusText(status));
  if (features.has_alpha) ComposeInPlace(pixels, toWidth, toHeight);
  return std::make_unique<WholeRows>(std::move(pixels), toWidth, toHeight, std::move(reservation));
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
  if (features.has_animation) return FirstFrame(bytes, size.width, size.height);
  return DecodeStill(bytes, features, size.width, size.height, size.width, size.height);
}

ColourProfile WebpImage::Profile() const {
  ColourProfile profile;
  const SharedBytes& bytes = Bytes();
  if (!bytes) return profile;
  const WebpFunctions& webp = Webp();
  const WebPData data{bytes->data(), bytes->size()};
  const std::unique_ptr<WebPDemuxer, void (*)(WebPDemuxer*)> demux(webp.Demux(&data),
                                                                   webp.demuxDelete);
  if (!demux || (webp.demuxGetI(demux.get(), WEBP_FF_FORMAT_FLAGS) & ICCP_FLAG) == 0)
    return profile;
  // Flagged but missing, the profile is unreadable rather than absent.
  profile.kind = ColourProfile::Kind::kIcc;
  WebPChunkIterator chunk{};
  if (webp.demuxGetChunk(demux.get(), "ICCP", 1, &chunk)) {
    profile.icc.assign(chunk.chunk.bytes, chunk.chunk.bytes + chunk.chunk.size);
    webp.demuxReleaseChunkIterator(&chunk);
  }
  return profile;
}

WebpImage::ScaledDecode WebpImage::DecodeScaled(int minWidth, int minHeight) const {
  const int width = Width(), height = Height();
  const auto [toWidth, toHeight] = LeastScaledSize(width, height, minWidth, minHeight);
  const SharedBytes& bytes = Bytes();
  if (!bytes || (toWidth == width && toHeight == height)) return {Decode(), width, height};
  const WebPBitstreamFeatures features = FeaturesOf(bytes);
  // An animation's frame is decoded whole, as Decode gives it.
  if (features.has_animation) return {Decode(), width, height};
  return {DecodeStill(bytes, features, width, height, toWidth, toHeight), toWidth, toHeight};
}

}  // namespace kvl
