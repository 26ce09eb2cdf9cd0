#include "picture/libs/avif_picture.h"

#include <avif/avif.h>

#include <algorithm>
#include <memory>
#include <optional>
#include <utility>

#include "base/errors.h"
#include "picture/libs/avif_library.h"
#include "picture/libs/heif_ycbcr_rows.h"

namespace kvl {

namespace {

// The kind the messages name: an AVIF was and is a HEIF to the user.
constexpr std::string_view kKind = "HEIF";

struct DecoderDeleter {
  void operator()(avifDecoder* decoder) const { Avif().decoderDestroy(decoder); }
};
using Decoder = std::unique_ptr<avifDecoder, DecoderDeleter>;

// A decoder that has parsed `bytes` and found a still image it can give as
// libheif would; none where libavif cannot be loaded, cannot read the file,
// or the image needs what only the libheif path does.
Decoder ParseStill(const SharedBytes& bytes) {
  try {
    Decoder decoder(Avif().decoderCreate());
    if (!decoder) return {};
    // One thread a picture: kvl's workers run pictures side by side.
    decoder->maxThreads = 1;
    decoder->codecChoice = AVIF_CODEC_CHOICE_DAV1D;
    decoder->requestedSource = AVIF_DECODER_SOURCE_PRIMARY_ITEM;
    decoder->ignoreExif = AVIF_TRUE;
    decoder->ignoreXMP = AVIF_TRUE;
    // The bytes outlive the decoder: the picture and its rows share them.
    if (Avif().decoderSetIoMemory(decoder.get(), bytes->data(), bytes->size()) != AVIF_RESULT_OK ||
        Avif().decoderParse(decoder.get()) != AVIF_RESULT_OK)
      return {};
    const avifImage& image = *decoder->image;
    constexpr avifTransformFlags kTurned =
        AVIF_TRANSFORM_CLAP | AVIF_TRANSFORM_IROT | AVIF_TRANSFORM_IMIR;
    if ((image.transformFlags & kTurned) != 0 || image.alphaPremultiplied || image.depth < 8 ||
        image.depth > 16 || image.width == 0 || image.height == 0)
      return {};
    return decoder;
  } catch (const Error&) {
    return {};  // libavif could not be loaded
  }
}

// The bytes a pixel takes while the picture decodes, as the libheif path
// counts them, so both paths refuse the same pictures.
unsigned BytesPerDecodedPixel(const avifDecoder& decoder) {
  const bool alpha = decoder.alphaPresent != 0;
  const unsigned sample = decoder.image->depth > 8 ? 2 : 1;
  return sample * (alpha ? 4 : 3) + (alpha ? 4 : 3);
}

}  // namespace

AvifImage::Size AvifImage::ReadSize(const SharedBytes& bytes) const {
  const Decoder decoder = ParseStill(bytes);
  if (!decoder) return HeifImage::ReadSize(bytes);
  const avifImage& image = *decoder->image;
  CheckDecodeSize(kKind, image.width, image.height, BytesPerDecodedPixel(*decoder));
  return {static_cast<int>(image.width), static_cast<int>(image.height)};
}

std::unique_ptr<RowDecoder> AvifImage::DecodeBytes(const SharedBytes& bytes, Size size) const {
  std::shared_ptr<avifDecoder> decoder = ParseStill(bytes);
  if (!decoder || static_cast<int>(decoder->image->width) != size.width ||
      static_cast<int>(decoder->image->height) != size.height)
    return HeifImage::DecodeBytes(bytes, size);
  MemoryReservation reservation = ReservePicture(
      kKind,
      std::uint64_t{BytesPerDecodedPixel(*decoder)} * static_cast<std::uint64_t>(size.width) *
          static_cast<std::uint64_t>(size.height),
      static_cast<std::uint64_t>(size.width), static_cast<std::uint64_t>(size.height));
  StopIfAsked();
  if (Avif().decoderNextImage(decoder.get()) != AVIF_RESULT_OK) {
    // libheif reads it or says what is wrong with it, as it always has.
    decoder.reset();
    reservation = MemoryReservation();
    return HeifImage::DecodeBytes(bytes, size);
  }
  const avifImage& image = *decoder->image;
  const auto plane = [&](const std::uint8_t* data, std::uint32_t rowBytes, int shiftX, int shiftY) {
    SamplePlane p;
    p.data = data;
    p.stride = static_cast<std::ptrdiff_t>(rowBytes);
    p.width = data ? (size.width + shiftX) >> shiftX : 0;
    p.height = data ? (size.height + shiftY) >> shiftY : 0;
    return p;
  };
  YcbcrPlanes planes;
  planes.width = size.width;
  planes.height = size.height;
  planes.bits = static_cast<int>(image.depth);
  planes.monochrome = image.yuvFormat == AVIF_PIXEL_FORMAT_YUV400;
  planes.shiftX =
      image.yuvFormat == AVIF_PIXEL_FORMAT_YUV420 || image.yuvFormat == AVIF_PIXEL_FORMAT_YUV422
          ? 1
          : 0;
  planes.shiftY = image.yuvFormat == AVIF_PIXEL_FORMAT_YUV420 ? 1 : 0;
  planes.luma = plane(image.yuvPlanes[AVIF_CHAN_Y], image.yuvRowBytes[AVIF_CHAN_Y], 0, 0);
  if (!planes.monochrome) {
    planes.cb = plane(image.yuvPlanes[AVIF_CHAN_U], image.yuvRowBytes[AVIF_CHAN_U], planes.shiftX,
                      planes.shiftY);
    planes.cr = plane(image.yuvPlanes[AVIF_CHAN_V], image.yuvRowBytes[AVIF_CHAN_V], planes.shiftX,
                      planes.shiftY);
  }
  if (image.alphaPlane) {
    planes.alpha = plane(image.alphaPlane, image.alphaRowBytes, 0, 0);
    planes.alphaBits = planes.bits;
  }
  // The matrix and range of the file's colour box, or else of the stream,
  // as libavif reads them and libheif converts with them.
  planes.matrix = YcbcrToRgb::For(image.matrixCoefficients, image.yuvRange == AVIF_RANGE_FULL);
  return MakeYcbcrRows(kKind, planes, std::move(decoder), std::move(reservation));
}

}  // namespace kvl
