#include "picture/libs/heif_picture.h"

#include <libheif/heif.h>

#include <algorithm>
#include <cstring>
#include <new>
#include <stdexcept>
#include <utility>

#include "base/errors.h"
#include "picture/libs/heif_library.h"
#include "picture/libs/heif_ycbcr_rows.h"

namespace kvl {

namespace {

constexpr std::string_view kKind = "HEIF";

void Check(const heif_error& error) {
  if (error.code != heif_error_Ok)
    throw EPictureError(kKind, error.message && error.message[0] ? error.message : "unknown error");
}

using Context = std::unique_ptr<heif_context, void (*)(heif_context*)>;
using Handle = std::unique_ptr<const heif_image_handle, void (*)(const heif_image_handle*)>;

// The file's primary image, as the library sees it: its size is the size
// after the file's own rotation, mirror and crop.
struct Primary {
  Context context{nullptr, Heif().contextFree};
  Handle handle{nullptr, Heif().imageHandleRelease};
};

Primary OpenPrimary(const SharedBytes& bytes) {
  Primary primary;
  primary.context.reset(Heif().contextAlloc());
  if (!primary.context) throw EOutOfResources();
  Heif().contextSetMaximumImageSizeLimit(primary.context.get(), kMaxDecodeWidth);
  // The bytes outlive the context: the picture and its decoders share them.
  Check(Heif().contextReadFromMemoryWithoutCopy(primary.context.get(), bytes->data(), bytes->size(),
                                                nullptr));
  heif_image_handle* handle = nullptr;
  Check(Heif().contextGetPrimaryImageHandle(primary.context.get(), &handle));
  primary.handle.reset(handle);
  return primary;
}

// Where the first box of `type` in the file begins its contents; the end of
// the bytes where there is none.
std::size_t FindBox(const FileBytes& bytes, std::string_view type) {
  const auto at =
      std::search(bytes.begin(), bytes.end(), type.begin(), type.end(),
                  [](std::uint8_t b, char c) { return b == static_cast<std::uint8_t>(c); });
  return at == bytes.end() ? bytes.size() : static_cast<std::size_t>(at - bytes.begin()) + 4;
}

// Whether the first decoder configuration in the file (the primary image's,
// or a thumbnail's, which a camera codes alike) is of a grey picture, which
// is then decoded as its one plane.
bool IsMonochrome(const FileBytes& bytes) {
  // An HEVC configuration's chroma_format_idc is the low two bits of its 17th byte.
  if (const std::size_t hvcc = FindBox(bytes, "hvcC"); hvcc + 16 < bytes.size())
    return (bytes[hvcc + 16] & 3) == 0;
  // An AV1 configuration's third byte holds its mono_chrome flag.
  if (const std::size_t av1c = FindBox(bytes, "av1C"); av1c + 2 < bytes.size())
    return (bytes[av1c + 2] & 0x10) != 0;
  return false;
}

// The decoded image's nclx colour information, which the codec's stream may
// carry; null where it has none. libheif's own conversion reads this one,
// not the file's colour box, so neither is the box read here.
using Nclx = std::unique_ptr<heif_color_profile_nclx, void (*)(heif_color_profile_nclx*)>;
Nclx ReadNclx(const heif_image* image) {
  heif_color_profile_nclx* nclx = nullptr;
  if (Heif().imageGetNclxColorProfile(image, &nclx).code != heif_error_Ok) nclx = nullptr;
  return Nclx(nclx, Heif().nclxColorProfileFree);
}

// The bytes a pixel takes while the library decodes: its planes of the
// coded picture (three samples, two bytes each past 8 bits, and alpha), then
// the interleaved R,G,B or R,G,B,A image it converts them into.
unsigned BytesPerDecodedPixel(const heif_image_handle* handle) {
  const bool alpha = Heif().imageHandleHasAlphaChannel(handle) != 0;
  const unsigned sample = Heif().imageHandleGetLumaBitsPerPixel(handle) > 8 ? 2 : 1;
  return sample * (alpha ? 4 : 3) + (alpha ? 4 : 3);
}

}  // namespace

HeifImage::Size HeifImage::ReadSize(const SharedBytes& bytes) const {
  const Primary primary = OpenPrimary(bytes);
  const int width = Heif().imageHandleGetWidth(primary.handle.get());
  const int height = Heif().imageHandleGetHeight(primary.handle.get());
  CheckDecodeSize(kKind, static_cast<std::uint64_t>(std::max(width, 0)),
                  static_cast<std::uint64_t>(std::max(height, 0)),
                  BytesPerDecodedPixel(primary.handle.get()));
  return {width, height};
}

std::unique_ptr<RowDecoder> HeifImage::DecodeBytes(const SharedBytes& bytes, Size size) const {
  const Primary primary = OpenPrimary(bytes);
  MemoryReservation reservation = ReservePicture(
      kKind,
      std::uint64_t{BytesPerDecodedPixel(primary.handle.get())} *
          static_cast<std::uint64_t>(size.width) * static_cast<std::uint64_t>(size.height),
      static_cast<std::uint64_t>(size.width), static_cast<std::uint64_t>(size.height));
  // Subsampled chroma is asked for at 4:4:4: the 4:2:0 planes libheif gives
  // are not those its own conversion to R,G,B takes (they differ by several
  // levels where colours are near the gamut's edge), its 4:4:4 ones are, and
  // they are what it turns, mirrors and crops as its conversion would.
  heif_colorspace colorspace = heif_colorspace_YCbCr;
  heif_chroma chroma = heif_chroma_444;
  if (IsMonochrome(*bytes)) {
    colorspace = heif_colorspace_monochrome;
    chroma = heif_chroma_monochrome;
  }
  heif_image* decoded = nullptr;
  // Default options: the file's transformations are applied, to the planes.
  Check(Heif().decodeImage(primary.handle.get(), &decoded, colorspace, chroma, nullptr));
  const std::shared_ptr<const heif_image> image(decoded, Heif().imageRelease);
  const auto plane = [&](heif_channel channel) {
    SamplePlane p;
    int stride = 0;
    p.data = Heif().imageGetPlaneReadonly(image.get(), channel, &stride);
    p.stride = stride;
    p.width = Heif().imageGetWidth(image.get(), channel);
    p.height = Heif().imageGetHeight(image.get(), channel);
    return p;
  };
  YcbcrPlanes planes;
  planes.luma = plane(heif_channel_Y);
  planes.width = planes.luma.width;
  planes.height = planes.luma.height;
  if (planes.width != size.width || planes.height != size.height)
    throw EPictureError(kKind, "the decoded image's size differs from its header");
  planes.bits = Heif().imageGetBitsPerPixelRange(image.get(), heif_channel_Y);
  planes.monochrome = Heif().imageGetColorspace(image.get()) == heif_colorspace_monochrome;
  if (!planes.monochrome) {
    planes.cb = plane(heif_channel_Cb);
    planes.cr = plane(heif_channel_Cr);
    const heif_chroma stored = Heif().imageGetChromaFormat(image.get());
    planes.shiftX = stored == heif_chroma_420 || stored == heif_chroma_422 ? 1 : 0;
    planes.shiftY = stored == heif_chroma_420 ? 1 : 0;
  }
  if (Heif().imageHasChannel(image.get(), heif_channel_Alpha)) {
    planes.alpha = plane(heif_channel_Alpha);
    planes.alphaBits = Heif().imageGetBitsPerPixelRange(image.get(), heif_channel_Alpha);
  }
  if (const Nclx nclx = ReadNclx(image.get()))
    planes.matrix = YcbcrToRgb::For(nclx->matrix_coefficients, nclx->full_range_flag != 0);
  return MakeYcbcrRows(kKind, planes, image, std::move(reservation));
}

}  // namespace kvl
