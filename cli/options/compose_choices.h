#pragma once
// The values of kvl convert's composition options, read against the table
// of composition choices (picture/compose/compose_choices.h): --fit,
// --filter, --dither, --rotate, --position, --zoom, --fill and the colour
// corrections.

#include <string_view>

#include "picture/compose/compose_choices.h"
#include "picture/compose/compose_options.h"

namespace kvl::cli {

// Takes the value given to a choice's option into `options`; `option` is
// the name as typed, for the message. Refusal naming the option and the
// values it takes when the value is none of them. A switch or a preset
// takes no value: it is simply set.
void TakeChoice(const ComposeChoice& choice, std::string_view value, std::string_view option,
                ComposeOptions& options);

// Each choice on its own, its words or range as the table has them: the
// value given to its option, or a Refusal as above; with no `option` the
// message names the choice's own.
Fit ParseFit(std::string_view value, std::string_view option = {});
Filter ParseFilter(std::string_view value, std::string_view option = {});
Dither ParseDither(std::string_view value, std::string_view option = {});
// Clockwise degrees.
int ParseRotation(std::string_view value, std::string_view option = {});
// A named position (NamedPositions) or a point X%,Y%, each 0% to 100%.
Position ParsePosition(std::string_view value, std::string_view option = {});
double ParseZoom(std::string_view value, std::string_view option = {});
// A word of the fill, or a colour (a name of the colour list or #RRGGBB).
Fill ParseFill(std::string_view value, std::string_view option = {});
// --brightness, --contrast or --saturation: the three share one range.
int ParseCorrection(std::string_view value, std::string_view option);
double ParseGamma(std::string_view value, std::string_view option = {});

}  // namespace kvl::cli
