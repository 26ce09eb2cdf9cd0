#pragma once
// Two portraits side by side on one slide, each on its half.

#include <memory>

#include "base/surface.h"
#include "picture/compose/compose_options.h"
#include "picture/compose/fit.h"
#include "picture/picture.h"

namespace kvl {

// The halves, and the divider drawn over their inner columns: one column
// of each half, so that each half is composed exactly as a 160 x 240 slide
// would be and only the seam is covered.
inline constexpr SurfaceArea kLeftHalf{0, 0, Surface::kWidth / 2, Surface::kHeight};
inline constexpr SurfaceArea kRightHalf{Surface::kWidth / 2, 0, Surface::kWidth / 2,
                                        Surface::kHeight};
inline constexpr int kPairDividerWidth = 2;

// True when `picture` is taller than wide as `options` show it: after the
// EXIF turn when it is asked for, and the turn by hand.
bool IsShownPortrait(const Picture& picture, const ComposeOptions& options);

// The divider's colour: the fill's colour, black for a black fill or a blur.
TColor DividerColour(const Fill& fill);

// The divider drawn over a surface whose halves are composed, then all of
// it dithered: what ComposePair does after composing the halves.
void FinishPair(const ComposeOptions& options, Surface& surface);

// `left` composed on the left half and `right` on the right one, each by
// ComposeOnArea under `options`, the divider between them, then the whole
// slide dithered. Raises when decoding either fails.
std::unique_ptr<Surface> ComposePair(const Picture& left, const Picture& right,
                                     const ComposeOptions& options);

}  // namespace kvl
