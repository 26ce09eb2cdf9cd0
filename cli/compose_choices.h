#pragma once
// The values of kvl convert's --fit, --filter and --dither.

#include <stdexcept>
#include <string>
#include <string_view>

#include "picture/compose/compose_options.h"

namespace kvl::cli {

// Bad usage found in an option's value; the message names the option and
// the values it takes, ready for UsageError.
class UsageProblem : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Each takes the value given to its option (`option` is the name as typed,
// for the message) and returns the choice, or raises UsageProblem:
//   --fit stretch|contain|cover, --filter nearest|area|lanczos,
//   --dither none|fs|ordered.
Fit ParseFit(std::string_view value, std::string_view option = "--fit");
Filter ParseFilter(std::string_view value, std::string_view option = "--filter");
Dither ParseDither(std::string_view value, std::string_view option = "--dither");

}  // namespace kvl::cli
