#include "picture/libs/heif_picture.h"

#include <libheif/heif.h>

#include <algorithm>
#include <cstring>
#include <new>
#include <stdexcept>
#include <utility>

#include "base/errors.h"
#include "picture/colour/srgb_transform.h"
#include "picture/libs/heif_library.h"

namespace kvl {

namespace {

constexpr std::string_view kKind = "HEIF";

void Check(const heif_error& error) {
  if (error.code != heif_error_Ok)
    throw EPictureError(kKind, error.message && error.message[0] ? error.message : "unknown error");
}

using Context = std::unique_ptr<heif_context, void (*)(heif_context*)>;
using Handle = std::unique_ptr<const heif_image_handle, void (*)(const heif_image_handle*)>;
using Image = std::unique_ptr<const heif_image, void (*)(const heif_image*)>;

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

// Rows straight from the library's decoded image, which is the one copy of
// the picture held.
class HeifRows : public RowDecoder {
 public:
  HeifRows(Image image, MemoryReservation reservation, int width, int height, bool alpha)
      : reservation_(std::move(reservation)),
        image_(std::move(image)),
        width_(width),
        height_(height),
        alpha_(alpha) {
    plane_ = Heif().imageGetPlaneReadonly(image_.get(), heif_channel_interleaved, &stride_);
    if (!plane_) throw EPictureError(kKind, "the decoded image has no pixels");
  }

  void ReadRow(std::uint8_t* rgb) override {
    if (next_ >= height_)
      throw std::logic_error("HEIF rows asked for beyond the end of the picture");
    const std::uint8_t* in = plane_ + static_cast<std::ptrdiff_t>(stride_) * next_;
    if (alpha_)
      RgbaRowOverBlack(in, width_, rgb);
    else
      std::memcpy(rgb, in, static_cast<std::size_t>(width_) * 3);
    ++next_;
  }

  void SkipRows(int count) override {
    if (count < 0 || count > height_ - next_)
      throw std::logic_error("HEIF rows skipped beyond the end of the picture");
    next_ += count;
  }

 private:
  MemoryReservation reservation_;  // released after the image
  Image image_;
  int width_;
  int height_;
  bool alpha_;
  const std::uint8_t* plane_ = nullptr;
  int stride_ = 0;
  int next_ = 0;
};

// The bytes a pixel takes while the library decodes: its planes of the
// coded picture (three samples, two bytes each past 8 bits, and alpha), then
// the interleaved R,G,B or R,G,B,A image it converts them into.
unsigned BytesPerDecodedPixel(const heif_image_handle* handle) {
  const bool alpha = Heif().imageHandleHasAlphaChannel(handle) != 0;
  const unsigned sample = Heif().imageHandleGetLumaBitsPerPixel(handle) > 8 ? 2 : 1;
  return sample * (alpha ? 4 : 3) + (alpha ? 4 : 3);
}

// The space of nclx colour primaries and transfer characteristics; none
// for BT.709's primaries with an SDR curve (sRGB's own, near enough), nor
// for the HDR curves (PQ, HLG), whose light no 8-bit sRGB slide holds.
ColourProfile NclxProfile(const heif_color_profile_nclx& nclx) {
  ColourProfile profile;
  DescribedSpace& space = profile.described;
  switch (nclx.transfer_characteristics) {
    case heif_transfer_characteristic_ITU_R_BT_2100_0_PQ:
    case heif_transfer_characteristic_ITU_R_BT_2100_0_HLG: return profile;
    case heif_transfer_characteristic_ITU_R_BT_709_5:
    case heif_transfer_characteristic_ITU_R_BT_601_6:
    case heif_transfer_characteristic_ITU_R_BT_2020_2_10bit:
    case heif_transfer_characteristic_ITU_R_BT_2020_2_12bit: space.curve = ToneCurve::kBt709; break;
    case heif_transfer_characteristic_linear: space.curve = ToneCurve::kLinear; break;
    case heif_transfer_characteristic_ITU_R_BT_470_6_System_M:
      space.curve = ToneCurve::kGamma;
      space.gamma = 2.2;
      break;
    case heif_transfer_characteristic_ITU_R_BT_470_6_System_B_G:
      space.curve = ToneCurve::kGamma;
      space.gamma = 2.8;
      break;
    default: space.curve = ToneCurve::kSrgb; break;
  }
  const bool bt709 = nclx.color_primaries == heif_color_primaries_ITU_R_BT_709_5 ||
                     nclx.color_primaries == heif_color_primaries_unspecified;
  if (bt709 && (space.curve == ToneCurve::kSrgb || space.curve == ToneCurve::kBt709))
    return profile;
  if (!bt709) {
    space.red = {nclx.color_primary_red_x, nclx.color_primary_red_y};
    space.green = {nclx.color_primary_green_x, nclx.color_primary_green_y};
    space.blue = {nclx.color_primary_blue_x, nclx.color_primary_blue_y};
    space.white = {nclx.color_primary_white_x, nclx.color_primary_white_y};
  }
  profile.kind = ColourProfile::Kind::kDescribed;
  return profile;
}

}  // namespace

ColourProfile HeifImage::Profile() const {
  const SharedBytes& bytes = Bytes();
  if (!bytes) return {};
  const Primary primary = OpenPrimary(bytes);
  const heif_image_handle* handle = primary.handle.get();
  const HeifFunctions& heif = Heif();
  ColourProfile profile;
  switch (heif.imageHandleGetColorProfileType(handle)) {
    case heif_color_profile_type_rICC:
    case heif_color_profile_type_prof: {
      profile.kind = ColourProfile::Kind::kIcc;
      const std::size_t size = heif.imageHandleGetRawColorProfileSize(handle);
      if (size == 0 || size > kMaxProfileBytes) return profile;  // unreadable
      profile.icc.resize(size);
      if (heif.imageHandleGetRawColorProfile(handle, profile.icc.data()).code != heif_error_Ok)
        profile.icc.clear();
      return profile;
    }
    case heif_color_profile_type_nclx: {
      heif_color_profile_nclx* nclx = nullptr;
      if (heif.imageHandleGetNclxColorProfile(handle, &nclx).code != heif_error_Ok || !nclx)
        return profile;
      profile = NclxProfile(*nclx);
      heif.nclxColorProfileFree(nclx);
      return profile;
    }
    default: return profile;
  }
}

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
  const bool alpha = Heif().imageHandleHasAlphaChannel(primary.handle.get()) != 0;
  MemoryReservation reservation = ReservePicture(
      kKind,
      std::uint64_t{BytesPerDecodedPixel(primary.handle.get())} *
          static_cast<std::uint64_t>(size.width) * static_cast<std::uint64_t>(size.height),
      static_cast<std::uint64_t>(size.width), static_cast<std::uint64_t>(size.height));
  heif_image* decoded = nullptr;
  // Default options: the file's transformations are applied.
  Check(Heif().decodeImage(primary.handle.get(), &decoded, heif_colorspace_RGB,
                           alpha ? heif_chroma_interleaved_RGBA : heif_chroma_interleaved_RGB,
                           nullptr));
  Image image(decoded, Heif().imageRelease);
  const int width = Heif().imageGetWidth(image.get(), heif_channel_interleaved);
  const int height = Heif().imageGetHeight(image.get(), heif_channel_interleaved);
  if (width != size.width || height != size.height)
    throw EPictureError(kKind, "the decoded image's size differs from its header");
  return std::make_unique<HeifRows>(std::move(image), std::move(reservation), width, height, alpha);
}

}  // namespace kvl
