#pragma once
// Dithering towards the slide's RGB565 colours.

#include "base/surface.h"
#include "picture/compose/compose_options.h"

namespace kvl {

// Replaces every pixel of the rectangle (left, top, width, height) by the
// RGB565 colour `dither` chooses for it, widened back to 8 bits by bit
// repetition, so the slide's packing keeps exactly the chosen word:
//  - Floyd-Steinberg: serpentine, each channel rounded to its nearest level
//    and the error on the 8-bit values carried to the neighbours ahead;
//  - ordered: an 8 x 8 Bayer threshold per channel between the two levels
//    around the value.
// Dither::kNone leaves the surface as it is.
void DitherToRgb565(Surface& surface, Dither dither, int left, int top, int width, int height);

}  // namespace kvl
