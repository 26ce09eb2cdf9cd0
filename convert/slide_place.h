#pragma once
// Where a picture's slide goes: beside it, or with -o into the output
// folder, below the folders a walk found it in.

#include <string>
#include <string_view>

#include "convert/convert_one.h"

namespace kvl {

// Where the slide of `picture` goes: beside it under the derived name, or
// with -o under that name in the output folder, below `subfolder` there
// (a path relative to it, empty or ending in "/").
std::string SlidePathOf(const std::string& picture, const ConvertOptions& options,
                        std::string_view subfolder = {});

// True when the slide `slide` of `picture` exists and was last written
// after the picture, to the nanosecond: a slide that needs no making again.
// `kvl watch` leaves such pictures at its start, `kvl convert -u` always.
bool HasNewerSlide(const std::string& picture, const std::string& slide);

// Makes the folders below the output folder that the slides of a walk go
// into, like mkdir -p. One that cannot be made is left to the writes into
// it, whose failures name each slide.
void MakeSubfolders(const std::string& outputDir, std::string_view subfolder);

// Refusal when `folder` cannot take the slides (missing, or no folder);
// `given` is the option as typed, for the message. A folder that passes
// can still fail each write, which names its slide.
void CheckOutputFolder(const std::string& given, const std::string& folder);

}  // namespace kvl
