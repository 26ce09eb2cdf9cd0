#pragma once
// What a picture's file says about the colours of its samples: an embedded
// ICC profile, or the few numbers some formats give instead (PNG's gAMA and
// cHRM, HEIF's colour primaries), or that they are sRGB. Nothing said means
// sRGB, as every display takes it.

#include <cstdint>
#include <vector>

namespace kvl {

// A CIE xy chromaticity.
struct Chromaticity {
  double x = 0;
  double y = 0;
  bool operator==(const Chromaticity&) const = default;
};

// How a described (not embedded) profile's samples become light.
enum class ToneCurve {
  kSrgb,    // IEC 61966-2-1's piecewise curve
  kBt709,   // ITU-R BT.709's (also BT.2020's) camera curve, inverted
  kGamma,   // a pure power `gamma` (2.2: samples are light to the 1/2.2)
  kLinear,  // samples are light
};

// Primaries, white point and tone curve of an RGB space.
struct DescribedSpace {
  Chromaticity white{0.3127, 0.3290};
  Chromaticity red{0.64, 0.33};
  Chromaticity green{0.30, 0.60};
  Chromaticity blue{0.15, 0.06};
  ToneCurve curve = ToneCurve::kSrgb;
  double gamma = 2.2;  // for kGamma
  bool operator==(const DescribedSpace&) const = default;
};

struct ColourProfile {
  enum class Kind {
    kNone,       // nothing said: sRGB, left as stored
    kSrgb,       // sRGB declared (PNG's sRGB chunk, HEIF's BT.709 primaries)
    kIcc,        // `icc` holds the embedded profile as stored
    kDescribed,  // `described` holds the space
  };
  Kind kind = Kind::kNone;
  std::vector<std::uint8_t> icc;
  DescribedSpace described;
  // Whether the rows the picture's decoder gives are the ink amounts of a
  // four-component file turned to R,G,B by formula: its profile, if any, is
  // then one the rows no longer match.
  bool cmykRows = false;
  // Whether a conversion that follows the picture's kind turns it into sRGB:
  // every kind but those whose slides have always shown the stored samples.
  bool convertedByDefault = true;
  bool operator==(const ColourProfile&) const = default;
};

}  // namespace kvl
