#pragma once
// The choices that shape a composed surface beyond the default rule. A
// default-constructed value is the default rule itself: centred when the
// picture is smaller in both directions, else stretched by nearest neighbour,
// colours truncated by the slide's RGB565 packing, rows as stored.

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

struct ComposeOptions {
  Fit fit = Fit::kStretch;
  Filter filter = Filter::kNearest;
  Dither dither = Dither::kNone;
  bool autoOrient = false;  // apply the picture's Orientation() first
};

}  // namespace kvl
