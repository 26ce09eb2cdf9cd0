#pragma once
// The kvl command line that makes a given slide: what the window copies for
// a script, a batch or kvl watch, so a framing tuned on one picture carries
// over to many.

#include <string>
#include <string_view>
#include <vector>

#include "base/color.h"
#include "picture/compose/compose_options.h"

namespace kvl {

struct SlideRecipe {
  ComposeOptions compose;
  std::string description;  // Windows-1250 bytes, as the slide keeps them
  TColor textColor = clWhite;
  TColor backgroundColor = clBlack;
  std::string picturePath;
  std::string outputDir;  // empty: the slide goes next to its picture
};

// "kvl", "convert", then an option for each choice that is not the default
// and the picture's path: run, it writes the slide `recipe` describes.
std::vector<std::string> ConvertArguments(const SlideRecipe& recipe);

// `word` as one word for a POSIX shell: as it is when it holds only
// characters no shell treats specially, else in single quotes.
std::string ShellQuoted(std::string_view word);

// The arguments quoted and joined by spaces.
std::string ShellCommand(const std::vector<std::string>& arguments);

}  // namespace kvl
