#pragma once
// The choices that shape a composed surface beyond the default rule. A
// default-constructed value is the default rule itself: centred when the
// picture is smaller in both directions, else stretched by nearest neighbour,
// colours truncated by the slide's RGB565 packing, rows as stored.

#include "base/color.h"

namespace kvl {

// How the picture's proportions meet the surface's.
enum class Fit {
  kStretch,  // the default rule above
  kContain,  // the largest size with the picture's proportions that fits, centred on black
  kCover,    // the smallest such size that covers the surface, centred, overflow cut evenly
};

// How pixels are resampled to the composed size.
enum class Filter {
  kNearest,  // the one nearest-neighbour sampler
  kArea,     // exact box averaging (interpolating where it enlarges)
  kLanczos,  // Lanczos-3, separable
};

// How the composed colours are brought to the slide's RGB565 levels.
enum class Dither {
  kNone,            // left to the packing's truncation
  kFloydSteinberg,  // serpentine error diffusion
  kOrdered,         // 8 x 8 Bayer threshold
};

// Which part of a picture larger than the surface shows: the point of the
// turned picture (fractions of its width and height, 0.5 the middle) that
// stays as near the surface's centre as the crop allows, or the point the
// picture's own content suggests.
struct Position {
  enum class Kind { kPoint, kAttention };
  Kind kind = Kind::kPoint;
  double x = 0.5;
  double y = 0.5;
  bool operator==(const Position&) const = default;
};

// What covers the surface where the picture does not.
struct Fill {
  enum class Kind {
    kBlack,   // the default
    kBlur,    // the picture itself scaled to cover, blurred and darkened
    kColour,  // `colour`
  };
  Kind kind = Kind::kBlack;
  TColor colour = clBlack;
  bool operator==(const Fill&) const = default;
};

// Colour corrections for a panel, applied to the picture's pixels before
// dithering. Each of the first three runs from kMinCorrection to
// kMaxCorrection; gamma from kMinGamma to kMaxGamma, above 1 brightening the
// middle tones. Their options, help and sliders: compose_choices.h.
struct Corrections {
  int brightness = 0;
  int contrast = 0;
  int saturation = 0;
  double gamma = 1.0;
  bool operator==(const Corrections&) const = default;
};

// Whether a picture's embedded colour profile turns its colours into sRGB
// before anything else is done with them. A picture without a profile, or
// with an sRGB one, is never transformed.
enum class ColourProfileUse {
  kByKind,   // convert for every kind but BMP and JPEG, whose slides show the stored samples
  kConvert,  // for every kind
  kIgnore,   // colours as stored
};

inline constexpr double kMinZoom = 1.0;
inline constexpr double kMaxZoom = 8.0;
inline constexpr int kMinCorrection = -100;
inline constexpr int kMaxCorrection = 100;
inline constexpr double kMinGamma = 0.3;
inline constexpr double kMaxGamma = 3.0;
// A position's point is kept to this many steps across the picture (a
// hundredth of a percent), so that a point written as "X%,Y%" with two
// decimals, as kvl takes it, frames exactly as the point it was made from.
inline constexpr double kPositionSteps = 10000;

struct ComposeOptions {
  Fit fit = Fit::kStretch;
  Filter filter = Filter::kNearest;
  Dither dither = Dither::kNone;
  bool autoOrient = false;  // apply the picture's Orientation() first
  int rotate = 0;           // then turn clockwise by 0, 90, 180 or 270 degrees
  Position position;        // where the crop lies
  double zoom = kMinZoom;   // to kMaxZoom: the picture scaled this much beyond its fit
  Fill fill;
  Corrections corrections;
  ColourProfileUse colourProfile = ColourProfileUse::kByKind;
  bool operator==(const ComposeOptions&) const = default;
};

}  // namespace kvl
