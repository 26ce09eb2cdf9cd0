#pragma once
// The values of kvl convert's --fit, --filter and --dither.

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

}  // namespace kvl::cli
