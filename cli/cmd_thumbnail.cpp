// kvl thumbnail: a small PNG of a slide's picture, for file managers.

#include <algorithm>
#include <string>
#include <vector>

#include "base/atomic_file.h"
#include "cli/commands.h"
#include "cli/options/thumbnail_options.h"
#include "cli/slide_to_png.h"
#include "picture/encode/png_encoder.h"
#include "picture/scale/area_scale.h"
#include "slide/slide.h"

namespace kvl::cli {

namespace {

constexpr const char* kCommand = "thumbnail";

std::string Usage(const std::vector<Option>& table) {
  const std::vector<const Option*> shown = Pick(table, {"size"});
  const HelpEntry entries[] = {
      HelpOf(*shown[0]), {"--", "ends the options"}, {"--help", "shows this text"}};
  return Synopsis("Usage: kvl thumbnail", shown, "SLIDE OUT.png") +
         "\n"
         "Writes a small 8-bit RGB PNG picture of the slide, as file managers show\n"
         "it: the picture `kvl export` renders, reduced so that its longer side is\n"
         "SIZE pixels, the 4:3 ratio kept; each pixel is the average of the area it\n"
         "covers. An existing OUT.png is replaced only once the new one is complete.\n"
         "\n"
         "Options:\n" +
         HelpLines(entries, 19) +
         "\n"
         "Exit status: 0 written, 1 the slide or the PNG file failed, 2 bad usage.\n";
}

// A slide's thumbnail for a longer side of `longerSide` (1 to
// kMaxThumbnailSize): the slide's 4:3 kept, the shorter side rounded to the
// nearest pixel, halves up, and never below one pixel.
PictureSize ThumbnailSizeFor(int longerSide) {
  return {longerSide, std::max(1, (longerSide * 3 + 2) / 4)};
}

}  // namespace

int RunThumbnail(std::span<const std::string> args) {
  int longerSide = kDefaultThumbnailSize;
  const std::vector<Option> table = ThumbnailOptionTable(longerSide);
  return RunSlideToPng(
      kCommand, args, table, [&] { return Usage(table); },
      [&](const Slide& slide, const std::string& pngName) {
        return RunOrReport(pngName, [&] {
          const PictureSize size = ThumbnailSizeFor(longerSide);
          const std::vector<std::uint8_t> rgb =
              ScaleByAreaAverage(WidenedSlideRgb(slide), {kSlideWidth, kSlideHeight}, size);
          WriteFileAtomically(pngName, EncodeRgbPng(size.width, size.height, rgb));
        });
      });
}

}  // namespace kvl::cli
