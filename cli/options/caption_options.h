#pragma once
// The options of `kvl caption`: the new description and its colours.

#include <vector>

#include "cli/options/options.h"
#include "convert/recaption_one.h"

namespace kvl::cli {

// What kvl caption is told, beyond the recaption itself: whether --text or
// --no-text was given, so that both together can be refused.
struct CaptionCommandOptions {
  RecaptionOptions recaption;
  bool textGiven = false;
  bool noTextGiven = false;
};

// --text, --fg, --bg and --no-text, each filling its part of `options`.
std::vector<Option> CaptionOptionTable(CaptionCommandOptions& options);

}  // namespace kvl::cli
