#pragma once
// One picture's conversion as `kvl convert` and `kvl watch` run it: the
// options both take, where a slide goes, and the conversion itself.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/color.h"
#include "cli/caption_template.h"
#include "cli/options.h"
#include "picture/compose/compose_options.h"

namespace kvl::cli {

struct ConvertOptions {
  std::string description;  // Windows-1250 bytes
  // --text with fields: each picture's description, made when it is converted
  // (`description` is then empty).
  CaptionTemplate caption;
  TColor textColor = clWhite;
  TColor backgroundColor = clBlack;
  unsigned jobs = 0;  // 0: one for each online core
  ComposeOptions compose;
  std::string outputDir;  // -o: the folder every slide goes into; empty: beside its picture
  bool quiet = false;     // --quiet: only failures are printed
};

// The most pictures converted at a time, whatever -j asks for.
inline constexpr unsigned kMaxJobs = 256;

// The options of a conversion (--text, --fg, --bg, -j, --fit, --filter,
// --dither, --auto-orient, -o, --quiet), each filling its part of `options`.
std::vector<Option> ConvertOptionTable(ConvertOptions& options);

// Where the slide of `picture` goes: beside it under the derived name, or
// with -o under that name in the output folder, below `subfolder` there
// (a path relative to it, empty or ending in "/").
std::string SlidePathOf(const std::string& picture, const ConvertOptions& options,
                        std::string_view subfolder = {});

// Why a picture was not converted. `slide` names the slide when writing it
// failed, and is empty when the picture itself could not be read.
struct ConvertFailure {
  std::string slide;
  std::string message;
};

// What one conversion has to say. Made on a worker, printed in argument
// order by the thread that reports.
struct ConvertResult {
  std::optional<ConvertFailure> failure;  // nothing: the slide is written
  std::vector<std::string> warnings;      // about a picture that may still convert
};

// Loads, composes and writes one picture's slide under `slidePath`. Fresh
// picture objects for each file, so a picture's file is let go before the
// next one is read.
ConvertResult ConvertOne(const std::string& picture, const std::string& slidePath,
                         const ConvertOptions& options);

// Prints the failure: "kvl: PICTURE: MESSAGE", or "kvl: PICTURE: SLIDE:
// MESSAGE" when the slide could not be written.
void ReportConvertFailure(const std::string& picture, const ConvertFailure& failure);

// Prints the result's warnings ("kvl: PICTURE: WARNING", not with --quiet)
// and then its failure; true when the slide was written.
bool ReportConvertResult(const std::string& picture, const ConvertResult& result,
                         const ConvertOptions& options);

// True when `path` is a regular file whose first bytes are those of a
// picture kind kvl reads (what a folder's walk converts); false for every
// other file and for one that cannot be read.
bool LooksLikePicture(const std::string& path);

}  // namespace kvl::cli
