// Embedded colour profiles turned into sRGB before composition: profiles
// made here with lcms2 (one that swaps red and green, Adobe RGB from its
// primaries), embedded in pictures made here, against the slides of the
// sRGB pictures they stand for.

#include <lcms2.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <iostream>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>

#include "convert/convert_one.h"
#include "picture/colour/srgb_transform.h"
#include "picture/compose/compose.h"
#include "picture/jpeg/jpeg_picture.h"
#include "picture/libs/heif_picture.h"
#include "picture/libs/png_picture.h"
#include "picture/libs/tiff_picture.h"
#include "picture/libs/webp_picture.h"
#include "tests/support/jpeg_writer.h"
#include "tests/support/test_caption_support.h"
#include "tests/support/test_kinds_support.h"
#include "tests/support/test_support.h"

namespace kvl {
namespace {

using test::Bytes;

// --- Profiles, made with lcms2 ----------------------------------------------

Bytes Saved(cmsHPROFILE profile) {
  // Two calls: the first, with no buffer, only asks lcms2 for the size; the second writes the
  // profile into a buffer of that size.
  cmsUInt32Number size = 0;
  cmsSaveProfileToMem(profile, nullptr, &size);
  Bytes bytes(size);
  cmsSaveProfileToMem(profile, bytes.data(), &size);
  // The profile is closed here, so each caller hands over a profile made for this call and must
  // not use the handle afterwards.
  cmsCloseProfile(profile);
  return bytes;
}

cmsHPROFILE MatrixShaper(cmsCIExyYTRIPLE primaries, cmsToneCurve* curve) {
  cmsCIExyY white;
  // 6504 K gives lcms2's D65 white point, the white of both sRGB and Adobe RGB.
  cmsWhitePointFromTemp(&white, 6504);
  cmsToneCurve* curves[3] = {curve, curve, curve};
  cmsHPROFILE profile = cmsCreateRGBProfile(&white, &primaries, curves);
  // The curve is freed once the profile is made, so each caller passes a curve built just for this
  // call.
  cmsFreeToneCurve(curve);
  return profile;
}

cmsToneCurve* SrgbCurve() {
  // lcms2 parametric type 4, the sRGB curve: Y = (aX + b)^2.4 above X = 0.04045 and X / 12.92
  // below, with a = 1/1.055 and b = 0.055/1.055.
  const cmsFloat64Number srgb[] = {2.4, 1 / 1.055, 0.055 / 1.055, 1 / 12.92, 0.04045};
  return cmsBuildParametricToneCurve(nullptr, 4, srgb);
}

// sRGB's primaries and curve with the red and green primaries exchanged: a
// stored red is shown green.
cmsHPROFILE SwappedRedGreen() {
  // The red slot holds sRGB's green primary (0.30, 0.60) and the green slot sRGB's red (0.64,
  // 0.33); blue and the curve are sRGB's.
  return MatrixShaper({{0.30, 0.60, 1}, {0.64, 0.33, 1}, {0.15, 0.06, 1}}, SrgbCurve());
}

// Adobe RGB (1998): its primaries, D65, gamma 563/256.
cmsHPROFILE AdobeRgb() {
  // Red and blue match sRGB's; only green, at (0.21, 0.71), lies further out, so the same stored
  // numbers mean more saturated colours than in sRGB.
  return MatrixShaper({{0.64, 0.33, 1}, {0.21, 0.71, 1}, {0.15, 0.06, 1}},
                      cmsBuildGamma(nullptr, 563.0 / 256));
}

// --- Pictures ---------------------------------------------------------------

constexpr int kWidth = 400, kHeight = 300;

// A smooth picture with saturated and pale colours, larger than the slide.
Bytes Original() {
  // Red rises left to right, green top to bottom, and blue falls along the diagonal: at (0, 0) the
  // pixel is (0, 0, 255), and at (399, 299) it is (255, 255, 0), since (399 + 299) * 255 / 698 =
  // 255.
  Bytes rgb;
  for (int y = 0; y < kHeight; ++y)
    for (int x = 0; x < kWidth; ++x) {
      rgb.push_back(static_cast<std::uint8_t>(x * 255 / (kWidth - 1)));
      rgb.push_back(static_cast<std::uint8_t>(y * 255 / (kHeight - 1)));
      rgb.push_back(static_cast<std::uint8_t>(255 - (x + y) * 255 / (kWidth + kHeight - 2)));
    }
  return rgb;
}

// sRGB pixels as `profile`'s samples.
Bytes InProfile(const Bytes& rgb, const Bytes& profile) {
  // Converting from sRGB into the target gives the numbers a file tagged with that profile stores
  // for the same colours, so reading them back through the profile should recover `rgb`.
  cmsHPROFILE srgb = cmsCreate_sRGBProfile();
  cmsHPROFILE target =
      cmsOpenProfileFromMem(profile.data(), static_cast<cmsUInt32Number>(profile.size()));
  cmsHTRANSFORM transform =
      cmsCreateTransform(srgb, TYPE_RGB_8, target, TYPE_RGB_8, INTENT_RELATIVE_COLORIMETRIC, 0);
  Bytes out(rgb.size());
  // The count is in pixels, three bytes each.
  cmsDoTransform(transform, rgb.data(), out.data(), static_cast<cmsUInt32Number>(rgb.size() / 3));
  cmsDeleteTransform(transform);
  cmsCloseProfile(target);
  cmsCloseProfile(srgb);
  return out;
}

// The APP2 segments that carry `profile`, in `shares` parts, or more where
// a part would not fit in a segment.
std::vector<Bytes> IccSegments(const Bytes& profile, int shares = 1) {
  // The 16-bit length field counts its own 2 bytes, the 12-byte identifier and the 2 sequence
  // bytes, which leaves 65519 bytes of profile data per segment.
  constexpr std::size_t kMostPerSegment = 65535 - 2 - 14;
  // The share count is raised to at least ceil(size / 65519), so a large profile still fits.
  shares = std::max<int>(
      shares, static_cast<int>((profile.size() + kMostPerSegment - 1) / kMostPerSegment));
  std::vector<Bytes> segments;
  // Each part is ceil(size / shares): a 1000-byte profile in 3 shares gives parts of 334, 334 and
  // 332 bytes.
  const std::size_t part = (profile.size() + shares - 1) / shares;
  for (int i = 0; i < shares; ++i) {
    // Both ends are clamped to the profile's size, so when there are more shares than bytes the
    // last segments carry no data rather than reading past the end.
    const std::size_t begin = std::min(profile.size(), part * i);
    const std::size_t end = std::min(profile.size(), begin + part);
    const std::size_t length = 2 + 12 + 2 + (end - begin);
    // FF E2 is the APP2 marker, followed by the big-endian length.
    Bytes segment = {0xFF, 0xE2, static_cast<std::uint8_t>(length >> 8),
                     static_cast<std::uint8_t>(length & 0xFF)};
    for (const char c : std::string_view("ICC_PROFILE\0", 12))  // with its NUL
      segment.push_back(static_cast<std::uint8_t>(c));
    // Sequence numbers start at 1, and the next byte gives the total count, which is what a reader
    // uses to put the parts back together in order.
    segment.push_back(static_cast<std::uint8_t>(i + 1));
    segment.push_back(static_cast<std::uint8_t>(shares));
    segment.insert(segment.end(), profile.begin() + begin, profile.begin() + end);
    segments.push_back(segment);
  }
  return segments;
}

Bytes Jpeg(const Bytes& rgb, int width, int height) {
  // Quality 95 keeps compression loss small beside the 2-level bound the comparisons allow.
  return test::WriteJpeg(
      width, height, 3, JCS_RGB,
      [](jpeg_compress_struct& info) { jpeg_set_quality(&info, 95, TRUE); },
      [&](int y, std::uint8_t* row) {
        // Rows are packed at width * 3 bytes with no padding.
        std::memcpy(row, &rgb[static_cast<std::size_t>(y) * width * 3], std::size_t{3} * width);
      });
}

Bytes Png(const Bytes& rgb, int width, int height, const Bytes& profile) {
  test::PngLayout layout;
  layout.width = width;
  layout.height = height;
  layout.rows = rgb;
  layout.iccProfile = profile;
  return test::MakePng(layout);
}

Bytes WebpWithProfile(const Bytes& rgb, int width, int height, const Bytes& profile) {
  const Bytes plain = test::MakeWebpLossless(rgb, width, height, 3);
  // With no profile, the plain lossless file is returned unchanged; the sRGB references are made
  // this way.
  if (profile.empty()) return plain;
  const WebPData image{plain.data(), plain.size()};
  // A copy_data of 1 makes the mux keep its own copy of `plain`'s bytes.
  WebPMux* mux = WebPMuxCreate(&image, 1);
  const WebPData icc{profile.data(), profile.size()};
  WebPMuxSetChunk(mux, "ICCP", &icc, 1);
  WebPData assembled;
  WebPDataInit(&assembled);
  WebPMuxAssemble(mux, &assembled);
  WebPMuxDelete(mux);
  // The assembled bytes are copied out before WebPDataClear frees them.
  Bytes out(assembled.bytes, assembled.bytes + assembled.size);
  WebPDataClear(&assembled);
  return out;
}

Bytes TiffWithProfile(const Bytes& rgb, int width, int height, const Bytes& profile) {
  // The TIFF writer works on paths, so the page goes through a scratch file and is read back.
  test::ScratchDir dir;
  test::TiffPage page;
  page.width = width;
  page.height = height;
  // Sixteen rows per strip spread a 240- or 300-row page over many strips.
  page.rowsPerStrip = 16;
  page.data = rgb;
  page.iccProfile = profile;
  test::WriteTiff(dir / "p.tif", {page});
  return test::ReadBytes(dir / "p.tif");
}

template <typename Kind>
std::unique_ptr<Picture> Loaded(const Bytes& file) {
  auto picture = std::make_unique<Kind>();
  // The load's outcome is not checked here; a failed load shows up later, when the slides are
  // compared.
  picture->LoadFromBytes(file);
  return picture;
}

ComposeOptions Choosing(ColourProfileUse use) {
  // Every other option keeps its default, so only the profile choice differs between slides.
  ComposeOptions options;
  options.colourProfile = use;
  return options;
}

// This is the mean difference in levels over every byte of the fixed-size slide: if each byte is
// off by exactly 1, the result is 1.0.
double MeanAbsoluteError(const Surface& a, const Surface& b) {
  double sum = 0;
  for (int y = 0; y < Surface::kHeight; ++y)
    for (int i = 0; i < Surface::kWidth * 3; ++i) sum += std::abs(a.Row(y)[i] - b.Row(y)[i]);
  return sum / (double{Surface::kWidth} * Surface::kHeight * 3);
}

// Byte-for-byte equality, row by row.
bool SameSurface(const Surface& a, const Surface& b) {
  for (int y = 0; y < Surface::kHeight; ++y)
    if (std::memcmp(a.Row(y), b.Row(y), std::size_t{Surface::kWidth} * 3) != 0) return false;
  return true;
}

// --- Red and green exchanged ------------------------------------------------

struct SwapCase {
  const char* name;
  // Builds the picture from stored samples and the profile bytes to embed.
  std::function<std::unique_ptr<Picture>(const Bytes& rgb, const Bytes& profile)> make;
  // The choice under which this kind's profile is applied.
  ColourProfileUse use;
};
// Lets gtest print a case by its name rather than by its bytes.
void PrintTo(const SwapCase& c, std::ostream* out) { *out << c.name; }

// Each kind comes with the choice that makes it use its profile: PNG, WebP and TIFF under the
// by-kind default, JPEG only when conversion is chosen.
const SwapCase kSwapCases[] = {
    {"png_by_default",
     [](const Bytes& rgb, const Bytes& icc) { return Loaded<PngImage>(Png(rgb, 320, 240, icc)); },
     ColourProfileUse::kByKind},
    {"jpeg_when_chosen",
     [](const Bytes& rgb, const Bytes& icc) {
       return Loaded<JpegImage>(test::WithSegments(Jpeg(rgb, 320, 240), IccSegments(icc)));
     },
     ColourProfileUse::kConvert},
    {"jpeg_profile_in_three_segments",
     [](const Bytes& rgb, const Bytes& icc) {
       // The same profile split over three APP2 segments, which must be joined back in sequence
       // order.
       return Loaded<JpegImage>(test::WithSegments(Jpeg(rgb, 320, 240), IccSegments(icc, 3)));
     },
     ColourProfileUse::kConvert},
    {"webp_by_default",
     [](const Bytes& rgb, const Bytes& icc) {
       return Loaded<WebpImage>(WebpWithProfile(rgb, 320, 240, icc));
     },
     ColourProfileUse::kByKind},
    {"tiff_by_default",
     [](const Bytes& rgb, const Bytes& icc) {
       return Loaded<TiffImage>(TiffWithProfile(rgb, 320, 240, icc));
     },
     ColourProfileUse::kByKind},
};

class SwappedProfile : public ::testing::TestWithParam<SwapCase> {};

// Flat halves, a reddish left and a greenish right, come out with their red
// and green exchanged; blue stays.
TEST_P(SwappedProfile, ShowsStoredRedAsGreen) {
  // The left half is stored as (200, 40, 60) and the right half as (40, 180, 60).
  Bytes rgb;
  for (int y = 0; y < 240; ++y)
    for (int x = 0; x < 320; ++x) {
      const bool left = x < 160;
      rgb.insert(rgb.end(), {static_cast<std::uint8_t>(left ? 200 : 40),
                             static_cast<std::uint8_t>(left ? 40 : 180), 60});
    }
  // The swapped profile makes the stored red sample mean green and the stored green mean red.
  const auto picture = GetParam().make(rgb, Saved(SwappedRedGreen()));
  const auto surface = ComposeNew(*picture, Choosing(GetParam().use));
  const struct {
    int x;
    int r, g, b;
  } expected[] = {{40, 40, 200, 60}, {280, 180, 40, 60}};
  for (const auto& e : expected) {
    const std::uint8_t* pixel = surface->Row(120) + e.x * 3;
    EXPECT_NEAR(pixel[0], e.r, 3) << "x " << e.x;
    EXPECT_NEAR(pixel[1], e.g, 3) << "x " << e.x;
    EXPECT_NEAR(pixel[2], e.b, 3) << "x " << e.x;
  }
}

// Test instances are named after their case, such as
// Kinds/SwappedProfile.ShowsStoredRedAsGreen/png_by_default.
INSTANTIATE_TEST_SUITE_P(Kinds, SwappedProfile, ::testing::ValuesIn(kSwapCases),
                         [](const auto& info) { return std::string(info.param.name); });

// --- Adobe RGB against its sRGB original --------------------------------------

struct AdobeCase {
  const char* name;
  std::function<std::unique_ptr<Picture>(const Bytes& rgb, const Bytes& profile)> make;
  ColourProfileUse convert;  // the choice that converts it
};
void PrintTo(const AdobeCase& c, std::ostream* out) { *out << c.name; }

const AdobeCase kAdobeCases[] = {
    {"jpeg",
     [](const Bytes& rgb, const Bytes& icc) {
       const Bytes jpeg = Jpeg(rgb, kWidth, kHeight);
       // An empty profile gives the same JPEG with no APP2 segments, which serves as the
       // reference.
       return Loaded<JpegImage>(icc.empty() ? jpeg : test::WithSegments(jpeg, IccSegments(icc)));
     },
     ColourProfileUse::kConvert},
    {"png",
     [](const Bytes& rgb, const Bytes& icc) {
       return Loaded<PngImage>(Png(rgb, kWidth, kHeight, icc));
     },
     ColourProfileUse::kByKind},
    {"webp",
     [](const Bytes& rgb, const Bytes& icc) {
       return Loaded<WebpImage>(WebpWithProfile(rgb, kWidth, kHeight, icc));
     },
     ColourProfileUse::kByKind},
    {"tiff",
     [](const Bytes& rgb, const Bytes& icc) {
       return Loaded<TiffImage>(TiffWithProfile(rgb, kWidth, kHeight, icc));
     },
     ColourProfileUse::kByKind},
};

class AdobeRgbPhoto : public ::testing::TestWithParam<AdobeCase> {};

// Under the choice that converts it, the Adobe RGB picture's slide is
// within 2 levels of its sRGB original's, through the default chain and a
// smooth one; with its profile ignored it is visibly duller.
TEST_P(AdobeRgbPhoto, ComesOutAsItsSrgbOriginal) {
  const AdobeCase& c = GetParam();
  const Bytes original = Original();
  const Bytes adobe = Saved(AdobeRgb());
  // The reference is the original samples with no profile at all.
  const auto srgbPicture = c.make(original, {});
  // The original's colours are re-expressed in Adobe RGB and tagged as such, so correct conversion
  // should bring them back to the original.
  const auto adobePicture = c.make(InProfile(original, adobe), adobe);

  // The second set of options crops to cover and scales with Lanczos, so the bound also holds when
  // the converted samples are resampled.
  ComposeOptions smooth = Choosing(c.convert);
  smooth.fit = Fit::kCover;
  smooth.filter = Filter::kLanczos;
  for (const ComposeOptions& options : {Choosing(c.convert), smooth}) {
    // `plain` shares the layout of `options` and differs only in ignoring the profile, so the
    // reference and the ignored slide differ from the converted one by profile handling alone.
    ComposeOptions plain = options;
    plain.colourProfile = ColourProfileUse::kIgnore;
    const auto reference = ComposeNew(*srgbPicture, plain);
    const double converted = MeanAbsoluteError(*ComposeNew(*adobePicture, options), *reference);
    const double ignored = MeanAbsoluteError(*ComposeNew(*adobePicture, plain), *reference);
    // Converted, it is within 2 levels; ignored, it is more than 5 off, which shows the profile
    // really changes the result.
    EXPECT_LE(converted, 2.0) << "filter " << static_cast<int>(options.filter);
    EXPECT_GT(ignored, 5.0) << "filter " << static_cast<int>(options.filter);
    // The two errors are printed, so the margin to each bound can be seen in the test log.
    std::cout << "[ MAE      ] " << c.name << " filter " << static_cast<int>(options.filter)
              << ": profile ignored " << ignored << ", converted " << converted << "\n";
  }
}

INSTANTIATE_TEST_SUITE_P(Kinds, AdobeRgbPhoto, ::testing::ValuesIn(kAdobeCases),
                         [](const auto& info) { return std::string(info.param.name); });

// --- HEIC: an ICC profile ----------------------------------------------------

// A HEIC of the picture's size; `prepare` attaches its colour profile.
Bytes Heic(const Bytes& rgb, const std::function<void(heif_image*)>& prepare = {}) {
  heif_context* context = heif_context_alloc();
  heif_encoder* encoder = nullptr;
  // The HEVC encoder at quality 90, since the comparisons allow 2 levels.
  heif_context_get_encoder_for_format(context, heif_compression_HEVC, &encoder);
  heif_encoder_set_lossy_quality(encoder, 90);
  heif_image* image = nullptr;
  // One interleaved 8-bit RGB plane of the picture's size.
  heif_image_create(kWidth, kHeight, heif_colorspace_RGB, heif_chroma_interleaved_RGB, &image);
  heif_image_add_plane(image, heif_channel_interleaved, kWidth, kHeight, 8);
  int stride = 0;
  // The plane's stride can exceed width * 3, so rows are copied one at a time.
  std::uint8_t* plane = heif_image_get_plane(image, heif_channel_interleaved, &stride);
  for (int y = 0; y < kHeight; ++y)
    std::memcpy(plane + static_cast<std::ptrdiff_t>(stride) * y,
                rgb.data() + static_cast<std::size_t>(y) * kWidth * 3, std::size_t{kWidth} * 3);
  // `prepare` runs before encoding, so the profile it attaches is written into the file.
  if (prepare) prepare(image);
  heif_context_encode_image(context, image, encoder, nullptr, nullptr);
  heif_image_release(image);
  heif_encoder_release(encoder);
  Bytes out;
  heif_writer writer{};
  writer.writer_api_version = 1;
  // Each chunk libheif writes is appended to the Bytes passed as `user`.
  writer.write = [](heif_context*, const void* data, size_t size, void* user) {
    auto* o = static_cast<Bytes*>(user);
    o->insert(o->end(), static_cast<const std::uint8_t*>(data),
              static_cast<const std::uint8_t*>(data) + size);
    return heif_error{heif_error_Ok, heif_suberror_Unspecified, "ok"};
  };
  heif_context_write(context, &writer, &out);
  heif_context_free(context);
  // Encoding errors are not checked along the way, so an empty result is the one sign that the
  // writer failed.
  if (out.empty()) throw std::runtime_error("libheif could not write the test picture");
  return out;
}

// Under the default, a HEIC in Adobe RGB (its ICC profile) comes out within
// 2 levels of the HEIC made from the sRGB original; ignoring the profile,
// visibly duller.
TEST(ColourProfile, AHeicsProfileIsTurnedIntoSrgb) {
  const Bytes original = Original();
  const Bytes adobe = Saved(AdobeRgb());
  // The reference is a HEIC of the sRGB original with no profile, under default options.
  const auto reference = ComposeNew(*Loaded<HeifImage>(Heic(original)));
  const auto picture = Loaded<HeifImage>(Heic(InProfile(original, adobe), [&](heif_image* image) {
    // "prof" is libheif's type for an unrestricted ICC profile.
    heif_image_set_raw_color_profile(image, "prof", adobe.data(), adobe.size());
  }));
  // ComposeNew with no options uses the default, under which a HEIC's profile is converted.
  const double converted = MeanAbsoluteError(*ComposeNew(*picture), *reference);
  const double ignored =
      MeanAbsoluteError(*ComposeNew(*picture, Choosing(ColourProfileUse::kIgnore)), *reference);
  EXPECT_LE(converted, 2.0);
  EXPECT_GT(ignored, 5.0);
  std::cout << "[ MAE      ] heic: profile ignored " << ignored << ", converted " << converted
            << "\n";
}

// --- What stays exactly as stored -------------------------------------------

// A picture whose colours are sRGB already, or whose kind keeps its stored
// colours by default, composes byte for byte as with the profile ignored.
TEST(ColourProfile, SrgbAndUnprofiledPicturesAreLeftExactlyAsStored) {
  const Bytes original = Original();
  // lcms2's own sRGB profile, which should make conversion a no-op.
  const Bytes srgbProfile = Saved(cmsCreate_sRGBProfile());
  const Bytes adobe = Saved(AdobeRgb());
  test::PngLayout srgbChunk;
  srgbChunk.width = kWidth;
  srgbChunk.height = kHeight;
  srgbChunk.rows = original;
  // An sRGB chunk with no ICC profile.
  srgbChunk.srgbChunk = true;
  test::PngLayout nearSrgbGamma = srgbChunk;
  nearSrgbGamma.srgbChunk = false;
  // A file gamma of 1/2.2 with no sRGB chunk and no profile; the test expects this to be treated
  // as sRGB as well.
  nearSrgbGamma.fileGamma = 1 / 2.2;
  const struct {
    const char* name;
    std::unique_ptr<Picture> picture;
    ColourProfileUse use;
  } cases[] = {
      {"png without a profile", Loaded<PngImage>(Png(original, kWidth, kHeight, {})),
       ColourProfileUse::kConvert},
      {"png with an sRGB profile", Loaded<PngImage>(Png(original, kWidth, kHeight, srgbProfile)),
       ColourProfileUse::kConvert},
      {"png with an sRGB chunk", Loaded<PngImage>(test::MakePng(srgbChunk)),
       ColourProfileUse::kConvert},
      {"png with gamma 2.2 alone", Loaded<PngImage>(test::MakePng(nearSrgbGamma)),
       ColourProfileUse::kConvert},
      {"jpeg with an sRGB profile",
       Loaded<JpegImage>(
           test::WithSegments(Jpeg(original, kWidth, kHeight), IccSegments(srgbProfile))),
       ColourProfileUse::kConvert},
      {"jpeg with Adobe RGB by default",
       Loaded<JpegImage>(test::WithSegments(Jpeg(original, kWidth, kHeight), IccSegments(adobe))),
       ColourProfileUse::kByKind},
      {"png with Adobe RGB ignored", Loaded<PngImage>(Png(original, kWidth, kHeight, adobe)),
       ColourProfileUse::kIgnore},
  };
  for (const auto& c : cases) {
    // Ignoring the profile gives the samples exactly as stored.
    const auto asStored = ComposeNew(*c.picture, Choosing(ColourProfileUse::kIgnore));
    EXPECT_TRUE(SameSurface(*ComposeNew(*c.picture, Choosing(c.use)), *asStored)) << c.name;
    // No transform is made for any of these cases, which is why each slide matches byte for byte.
    EXPECT_EQ(InSrgb(*c.picture, c.use), nullptr) << c.name;
  }
}

// A JPEG's default slide is what it was before profiles were read: that of
// the same file without its profile, composed by the default rule.
TEST(ColourProfile, AJpegsDefaultSlideIgnoresItsProfile) {
  const Bytes jpeg = Jpeg(Original(), kWidth, kHeight);
  const auto plain = Loaded<JpegImage>(jpeg);
  // The swapped profile would visibly change every colour if it were used, so an exact match
  // proves that the default does not use it.
  const auto profiled =
      Loaded<JpegImage>(test::WithSegments(jpeg, IccSegments(Saved(SwappedRedGreen()))));
  EXPECT_TRUE(SameSurface(*ComposeNew(*profiled), *ComposeNew(*plain)));
  // Under conversion the same file differs, which shows that the profile was readable.
  EXPECT_FALSE(SameSurface(*ComposeNew(*profiled, Choosing(ColourProfileUse::kConvert)),
                           *ComposeNew(*plain)));
}

// The default for PNG converts: ComposeOptions{} and the default rule's
// own call both turn an Adobe RGB PNG into sRGB.
TEST(ColourProfile, APngsDefaultSlideUsesItsProfile) {
  const Bytes adobe = Saved(AdobeRgb());
  const auto png = Loaded<PngImage>(Png(InProfile(Original(), adobe), kWidth, kHeight, adobe));
  const auto ignored = ComposeNew(*png, Choosing(ColourProfileUse::kIgnore));
  // The default slide differs from the ignored one, so the default converts a PNG.
  EXPECT_FALSE(SameSurface(*ComposeNew(*png), *ignored));
  // Omitting the options and passing ComposeOptions{} must give the same slide.
  EXPECT_TRUE(SameSurface(*ComposeNew(*png), *ComposeNew(*png, ComposeOptions{})));
}

// --- Profiles that cannot be used ---------------------------------------------

Bytes Cut(Bytes bytes, std::size_t size) {
  // Keeps the first `size` bytes.
  bytes.resize(size);
  return bytes;
}

// Every tag's offset moved past the end.
Bytes TagsOutside(Bytes bytes) {
  // In the ICC format, the tag count is a big-endian 32-bit number right after the 128-byte
  // header.
  const std::size_t count = (std::size_t{bytes[128]} << 24) | (std::size_t{bytes[129]} << 16) |
                            (std::size_t{bytes[130]} << 8) | bytes[131];
  // Tag entries are 12 bytes each, starting at byte 132; the loop also stops at the buffer's end
  // in case the count is larger than the entries present.
  for (std::size_t i = 0; i < count && 132 + 12 * i + 12 <= bytes.size(); ++i) {
    // The offset is the second 4-byte field of each entry; a high byte of 0x7F puts every offset
    // at 0x7F000000 or beyond, far past the profile's end.
    bytes[132 + 12 * i + 4] = 0x7F;  // the offset's high byte
  }
  return bytes;
}

Bytes CmykProfileBytes() {
  // A CMYK output space lcms2 makes from an ink limit over Lab.
  return Saved(cmsCreateInkLimitingDeviceLink(cmsSigCmykData, 300));
}

// Each is passed over with the warning, the slide made from the colours as
// stored, and nothing fails.
TEST(ColourProfile, AnUnreadableProfileIsPassedOverWithAWarning) {
  const Bytes adobe = Saved(AdobeRgb());
  const Bytes rgb = test::Pattern(64, 48, 3);
  const Bytes jpeg = Jpeg(rgb, 64, 48);
  const struct {
    const char* name;
    std::vector<Bytes> segments;
  } cases[] = {
      {"not a profile", IccSegments(Bytes(300, 'x'))},
      {"cut after its header", IccSegments(Cut(adobe, 140))},
      {"cut in its tag table", IccSegments(Cut(adobe, 200))},
      {"tags outside it", IccSegments(TagsOutside(adobe))},
      {"a device link for CMYK", IccSegments(CmykProfileBytes())},
      {"second of three segments missing",
       [&] {
         // Dropping the middle of three segments leaves parts 1 and 3, with a gap in the sequence.
         std::vector<Bytes> segments = IccSegments(adobe, 3);
         segments.erase(segments.begin() + 1);
         return segments;
       }()},
      {"a segment numbered twice",
       [&] {
         std::vector<Bytes> segments = IccSegments(adobe, 2);
         // Copying the first segment over the second leaves part 1 twice and part 2 missing.
         segments[1] = segments[0];
         return segments;
       }()},
  };
  for (const auto& c : cases) {
    test::ScratchDir dir;
    const auto path = dir / "photo.jpg";
    test::WriteBytes(path, test::WithSegments(jpeg, c.segments));
    ConvertOptions options;
    // Conversion is chosen so that the profile is in use; under the JPEG default no warning is
    // given, as the next test shows.
    options.compose.colourProfile = ColourProfileUse::kConvert;
    const ConvertResult result = ConvertOne(path, dir / "photo.kvl", options);
    EXPECT_FALSE(result.failure) << c.name << ": "
                                 << (result.failure ? result.failure->message : "");
    // The one warning expected in each case; no other warning may appear.
    EXPECT_EQ(result.warnings, std::vector<std::string>{kUnreadableProfileWarning}) << c.name;
    const auto picture = Loaded<JpegImage>(test::WithSegments(jpeg, c.segments));
    // The slide must equal that of the same JPEG with no profile segments, since the stored
    // colours are used unchanged.
    EXPECT_TRUE(
        SameSurface(*ComposeNew(*picture, options.compose), *ComposeNew(*Loaded<JpegImage>(jpeg))))
        << c.name;
  }
}

// The warning is the choice's: a JPEG's damaged profile says nothing when
// the kind keeps its colours, and a readable one says nothing at all.
TEST(ColourProfile, OnlyAProfileInUseIsWarnedOf) {
  const Bytes jpeg = Jpeg(test::Pattern(64, 48, 3), 64, 48);
  const auto damaged = Loaded<JpegImage>(test::WithSegments(jpeg, IccSegments(Bytes(300, 'x'))));
  const auto adobe = Loaded<JpegImage>(test::WithSegments(jpeg, IccSegments(Saved(AdobeRgb()))));
  // Only a damaged profile that is in use is warned of.
  EXPECT_EQ(ColourProfileWarning(*damaged, ColourProfileUse::kConvert), kUnreadableProfileWarning);
  // Under the default a JPEG's profile is not used, so its damage goes unmentioned.
  EXPECT_EQ(ColourProfileWarning(*damaged, ColourProfileUse::kByKind), "");
  EXPECT_EQ(ColourProfileWarning(*damaged, ColourProfileUse::kIgnore), "");
  // A readable profile yields an empty warning even when it is converted.
  EXPECT_EQ(ColourProfileWarning(*adobe, ColourProfileUse::kConvert), "");
}

}  // namespace
}  // namespace kvl
