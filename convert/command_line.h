#pragma once
// The kvl command line that makes a given slide: what the window copies for
// a script, a batch or kvl watch, so a framing tuned on one picture carries
// over to many.

#include <string>
#include <string_view>
#include <vector>

#include "base/color.h"
#include "convert/show_choices.h"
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

// The slides of a batch, as the batch window makes them.
struct BatchRecipe {
  ComposeOptions compose;
  std::string text;  // UTF-8 as --text takes it: plain, or with fields in braces
  TColor textColor = clWhite;
  TColor backgroundColor = clBlack;
  std::string outputDir;              // empty: each slide goes next to its picture
  bool skipNewer = false;             // -u: a slide newer than its picture is left
  ShowChoices show;                   // a shuffle's seed is written only when it is set
  bool walkFolders = false;           // -r: a folder among `pictures` stands for those below it
  std::vector<std::string> pictures;  // files and folders, as the user gave them
};

// "kvl", "convert", the options of the slides' look as ConvertArguments
// writes them, -u, the show's options, -r, then the pictures: run, it
// writes the slides `recipe` describes.
std::vector<std::string> BatchArguments(const BatchRecipe& recipe);

// `word` as one word for a POSIX shell: as it is when it holds only
// characters no shell treats specially, else in single quotes.
std::string ShellQuoted(std::string_view word);

// The arguments quoted and joined by spaces.
std::string ShellCommand(const std::vector<std::string>& arguments);

}  // namespace kvl
