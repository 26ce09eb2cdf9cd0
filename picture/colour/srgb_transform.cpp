#include "picture/colour/srgb_transform.h"

#include <algorithm>
#include <array>
#include <cstdlib>
#include <exception>
#include <stdexcept>
#include <utility>
#include <vector>

#include "picture/libs/lcms_library.h"

namespace kvl {

namespace {

// A grey picture's rows are R,G,B triples of one level: a grey profile
// reads the first of them and passes over the other two.
constexpr cmsUInt32Number kGreyInRgbRows =
    COLORSPACE_SH(PT_GRAY) | CHANNELS_SH(1) | BYTES_SH(1) | EXTRA_SH(2);

// Relative colorimetric keeps every colour sRGB can show exactly where it
// is, so a photo that was sRGB before its profile was attached comes back
// as it was; the matrix-shaper profiles cameras and phones write (Adobe
// RGB, Display P3) have no perceptual tables, so perceptual would give the
// same there, and elsewhere a vendor's own gamut mapping. Black point
// compensation only acts on profiles whose black is not zero (printers'),
// whose shadows would otherwise come out grey.
constexpr cmsUInt32Number kIntent = INTENT_RELATIVE_COLORIMETRIC;
constexpr cmsUInt32Number kFlags = cmsFLAGS_BLACKPOINTCOMPENSATION;

// A transform that moves no colour of this grid by more than this many
// levels is sRGB's own, as written by whichever tool: the picture is then
// left exactly as stored.
constexpr int kSrgbTolerance = 1;
constexpr int kGridStep = 17;  // 0, 17, ..., 255: 16 levels a channel

struct ProfileHandle {
  cmsHPROFILE profile = nullptr;
  ProfileHandle() = default;
  explicit ProfileHandle(cmsHPROFILE p) : profile(p) {}
  ProfileHandle(const ProfileHandle&) = delete;
  ProfileHandle& operator=(const ProfileHandle&) = delete;
  ~ProfileHandle() {
    if (profile) Lcms().closeProfile(profile);
  }
};

struct CurveHandle {
  cmsToneCurve* curve = nullptr;
  explicit CurveHandle(cmsToneCurve* c) : curve(c) {}
  CurveHandle(const CurveHandle&) = delete;
  CurveHandle& operator=(const CurveHandle&) = delete;
  ~CurveHandle() {
    if (curve) Lcms().freeToneCurve(curve);
  }
};

// The parametric curve that turns samples into light.
cmsToneCurve* BuildCurve(const DescribedSpace& space) {
  const LcmsFunctions& lcms = Lcms();
  switch (space.curve) {
    case ToneCurve::kSrgb: {
      const cmsFloat64Number srgb[] = {2.4, 1 / 1.055, 0.055 / 1.055, 1 / 12.92, 0.04045};
      return lcms.buildParametricToneCurve(nullptr, 4, srgb);
    }
    case ToneCurve::kBt709: {
      const cmsFloat64Number bt709[] = {1 / 0.45, 1 / 1.099, 0.099 / 1.099, 1 / 4.5, 0.081};
      return lcms.buildParametricToneCurve(nullptr, 4, bt709);
    }
    case ToneCurve::kGamma: {
      const cmsFloat64Number gamma[] = {space.gamma};
      return lcms.buildParametricToneCurve(nullptr, 1, gamma);
    }
    case ToneCurve::kLinear: break;
  }
  const cmsFloat64Number linear[] = {1.0};
  return lcms.buildParametricToneCurve(nullptr, 1, linear);
}

bool Plausible(Chromaticity c) { return c.x > 0 && c.y > 0 && c.x <= 1 && c.y <= 1; }

cmsHPROFILE BuildDescribed(const DescribedSpace& space) {
  for (const Chromaticity c : {space.white, space.red, space.green, space.blue})
    if (!Plausible(c)) return nullptr;
  if (space.curve == ToneCurve::kGamma && !(space.gamma >= 0.1 && space.gamma <= 10))
    return nullptr;
  const CurveHandle curve(BuildCurve(space));
  if (!curve.curve) return nullptr;
  const cmsCIExyY white{space.white.x, space.white.y, 1.0};
  const cmsCIExyYTRIPLE primaries{{space.red.x, space.red.y, 1.0},
                                  {space.green.x, space.green.y, 1.0},
                                  {space.blue.x, space.blue.y, 1.0}};
  cmsToneCurve* curves[3] = {curve.curve, curve.curve, curve.curve};
  return Lcms().createRgbProfile(&white, &primaries, curves);
}

cmsHPROFILE OpenProfile(const ColourProfile& profile) {
  if (profile.kind == ColourProfile::Kind::kDescribed) return BuildDescribed(profile.described);
  if (profile.icc.empty() || profile.icc.size() > kMaxProfileBytes) return nullptr;
  return Lcms().openProfileFromMem(profile.icc.data(),
                                   static_cast<cmsUInt32Number>(profile.icc.size()));
}

// Whether the transform leaves every colour of the grid within
// kSrgbTolerance of where it was.
bool KeepsColours(const SrgbTransform& transform) {
  std::vector<std::uint8_t> grid;
  for (int r = 0; r <= 255; r += kGridStep)
    for (int g = 0; g <= 255; g += kGridStep)
      for (int b = 0; b <= 255; b += kGridStep)
        grid.insert(grid.end(), {static_cast<std::uint8_t>(r), static_cast<std::uint8_t>(g),
                                 static_cast<std::uint8_t>(b)});
  std::vector<std::uint8_t> out(grid.size());
  transform.Apply(grid.data(), out.data(), static_cast<int>(grid.size() / 3));
  for (std::size_t i = 0; i < grid.size(); ++i)
    if (std::abs(int{grid[i]} - int{out[i]}) > kSrgbTolerance) return false;
  return true;
}

bool WantsConversion(const ColourProfile& profile, ColourProfileUse use) {
  if (profile.kind == ColourProfile::Kind::kNone || profile.kind == ColourProfile::Kind::kSrgb)
    return false;
  switch (use) {
    case ColourProfileUse::kIgnore: return false;
    case ColourProfileUse::kConvert: return true;
    case ColourProfileUse::kByKind: break;
  }
  return profile.convertedByDefault;
}

// Rows of another decoder, turned into sRGB.
class SrgbRows : public RowDecoder {
 public:
  SrgbRows(std::unique_ptr<RowDecoder> rows, std::shared_ptr<const SrgbTransform> transform,
           int width)
      : rows_(std::move(rows)),
        transform_(std::move(transform)),
        width_(width),
        stored_(static_cast<std::size_t>(width) * 3) {}

  bool BottomUp() const override { return rows_->BottomUp(); }
  void ReadRow(std::uint8_t* rgb) override {
    rows_->ReadRow(stored_.data());
    transform_->Apply(stored_.data(), rgb, width_);
  }
  void SkipRows(int count) override { rows_->SkipRows(count); }

 private:
  std::unique_ptr<RowDecoder> rows_;
  std::shared_ptr<const SrgbTransform> transform_;
  int width_;
  std::vector<std::uint8_t> stored_;
};

class SrgbPicture : public Picture {
 public:
  SrgbPicture(const Picture& picture, std::shared_ptr<const SrgbTransform> transform)
      : picture_(picture), transform_(std::move(transform)) {}

  void LoadFromFile(const std::string&) override {
    throw std::logic_error("a picture in sRGB loads nothing of its own");
  }
  void LoadFromBytes(std::vector<std::uint8_t>) override {
    throw std::logic_error("a picture in sRGB loads nothing of its own");
  }
  int Width() const override { return picture_.Width(); }
  int Height() const override { return picture_.Height(); }
  int Orientation() const override { return picture_.Orientation(); }
  std::string Warning() const override { return picture_.Warning(); }
  ColourProfile Profile() const override { return {}; }

  std::unique_ptr<RowDecoder> Decode() const override {
    return std::make_unique<SrgbRows>(picture_.Decode(), transform_, picture_.Width());
  }
  ScaledDecode DecodeScaled(int minWidth, int minHeight) const override {
    ScaledDecode scaled = picture_.DecodeScaled(minWidth, minHeight);
    scaled.rows = std::make_unique<SrgbRows>(std::move(scaled.rows), transform_, scaled.width);
    return scaled;
  }

 private:
  const Picture& picture_;
  std::shared_ptr<const SrgbTransform> transform_;
};

}  // namespace

// Makes transforms; the one friend of SrgbTransform's constructor.
class SrgbTransformMaker {
 public:
  // The transform for `profile`, or nullptr when lcms2 cannot read the
  // profile or it does not describe the rows. Raises when lcms2 cannot be
  // loaded.
  static std::shared_ptr<const SrgbTransform> Make(const ColourProfile& profile) {
    const LcmsFunctions& lcms = Lcms();
    const ProfileHandle source(OpenProfile(profile));
    if (!source.profile) return nullptr;
    cmsUInt32Number format = 0;
    switch (lcms.getColorSpace(source.profile)) {
      case cmsSigRgbData: format = TYPE_RGB_8; break;
      case cmsSigGrayData: format = kGreyInRgbRows; break;
      default: return nullptr;  // the rows are R,G,B: a CMYK or Lab profile is not theirs
    }
    const ProfileHandle srgb(lcms.createSrgbProfile());
    if (!srgb.profile) return nullptr;
    cmsHTRANSFORM transform =
        lcms.createTransform(source.profile, format, srgb.profile, TYPE_RGB_8, kIntent, kFlags);
    if (!transform) return nullptr;
    return std::shared_ptr<const SrgbTransform>(new SrgbTransform(transform));
  }
};

SrgbTransform::~SrgbTransform() { Lcms().deleteTransform(transform_); }

void SrgbTransform::Apply(const std::uint8_t* in, std::uint8_t* out, int width) const {
  Lcms().doTransform(transform_, in, out, static_cast<cmsUInt32Number>(width));
}

ProfileOutcome ProfileOutcomeFor(const ColourProfile& profile, ColourProfileUse use) {
  if (!WantsConversion(profile, use)) return {};
  // Rows already turned to R,G,B by formula match no profile of the file:
  // they stay what the formula made of them.
  if (profile.cmykRows) return {};
  try {
    auto transform = SrgbTransformMaker::Make(profile);
    if (!transform) return {nullptr, true};
    if (KeepsColours(*transform)) return {};
    return {std::move(transform), false};
  } catch (const std::exception&) {
    // lcms2 missing, or out of memory for a profile: the colours as stored.
    return {nullptr, true};
  }
}

ProfileOutcome ProfileOutcomeFor(const Picture& picture, ColourProfileUse use) {
  if (use == ColourProfileUse::kIgnore) return {};
  return ProfileOutcomeFor(picture.Profile(), use);
}

std::string ColourProfileWarning(const Picture& picture, ColourProfileUse use) {
  try {
    return ProfileOutcomeFor(picture, use).unreadable ? kUnreadableProfileWarning : std::string();
  } catch (const std::exception&) {
    return {};  // a file that fails now failed its decode, and says so there
  }
}

std::unique_ptr<Picture> InSrgb(const Picture& picture, ColourProfileUse use) {
  ProfileOutcome outcome = ProfileOutcomeFor(picture, use);
  if (!outcome.transform) return nullptr;
  return std::make_unique<SrgbPicture>(picture, std::move(outcome.transform));
}

}  // namespace kvl
