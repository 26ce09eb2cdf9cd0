#pragma once
// The values of kvl convert's composition options: --fit, --filter, --dither,
// --rotate, --position, --zoom, --fill and the colour corrections.

#include <string>
#include <string_view>

#include "picture/compose/compose_options.h"

namespace kvl::cli {

// Each takes the value given to its option (`option` is the name as typed,
// for the message) and returns the choice, or raises a Refusal that names
// the option and the values it takes:
//   --fit stretch|contain|cover, --filter nearest|area|lanczos,
//   --dither none|fs|ordered.
Fit ParseFit(std::string_view value, std::string_view option = "--fit");
Filter ParseFilter(std::string_view value, std::string_view option = "--filter");
Dither ParseDither(std::string_view value, std::string_view option = "--dither");

// --rotate 0|90|180|270 (clockwise degrees).
int ParseRotation(std::string_view value, std::string_view option = "--rotate");
// --position: centre (or center), top, bottom, left, right, top-left,
// top-right, bottom-left, bottom-right, X%,Y% (each 0 to 100) or attention.
Position ParsePosition(std::string_view value, std::string_view option = "--position");
// --zoom: a number from kMinZoom to kMaxZoom.
double ParseZoom(std::string_view value, std::string_view option = "--zoom");
// --fill: black, blur or a colour (a name of the colour list or #RRGGBB).
Fill ParseFill(std::string_view value, std::string_view option = "--fill");
// --brightness, --contrast, --saturation: a whole number from -100 to 100.
int ParseCorrection(std::string_view value, std::string_view option);
// --gamma: a number from kMinGamma to kMaxGamma.
double ParseGamma(std::string_view value, std::string_view option = "--gamma");

}  // namespace kvl::cli
