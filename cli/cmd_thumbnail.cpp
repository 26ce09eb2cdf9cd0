// kvl thumbnail: a small PNG of a slide's picture, for file managers.

#include <algorithm>
#include <charconv>
#include <iostream>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/atomic_file.h"
#include "cli/commands.h"
#include "cli/options.h"
#include "picture/encode/png_encoder.h"
#include "picture/scale/area_scale.h"
#include "slide/slide.h"

namespace kvl::cli {

namespace {

constexpr const char* kCommand = "thumbnail";

// The freedesktop thumbnail sizes end at 1024 ("xx-large"); nothing asks
// for more, and the limit keeps a mistyped size from costing much memory.
constexpr int kMaxThumbnailSize = 1024;
constexpr int kDefaultThumbnailSize = 128;

void PrintUsage() {
  std::cout << "Usage: kvl thumbnail [-s SIZE] SLIDE OUT.png\n"
               "\n"
               "Writes a small 8-bit RGB PNG picture of the slide, as file managers show\n"
               "it: the picture `kvl export` renders, reduced so that its longer side is\n"
               "SIZE pixels, the 4:3 ratio kept; each pixel is the average of the area it\n"
               "covers. An existing OUT.png is replaced only once the new one is complete.\n"
               "\n"
               "Options:\n"
               "  -s, --size SIZE  the longer side in pixels, 1 to "
            << kMaxThumbnailSize << " (default " << kDefaultThumbnailSize
            << ")\n"
               "  --               ends the options\n"
               "  --help           shows this text\n"
               "\n"
               "Exit status: 0 written, 1 the slide or the PNG file failed, 2 bad usage.\n";
}

// Digits only: "+5", " 5" and "5px" are refused rather than half read.
std::optional<int> ParseSize(std::string_view text) {
  int value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (text.empty() || text.front() == '-' || error != std::errc() ||
      end != text.data() + text.size() || value < 1 || value > kMaxThumbnailSize)
    return std::nullopt;
  return value;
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
  const Option options[] = {Option::Value(
      's', "size", [&](const std::string&, const std::string& value) -> OptionProblem {
        const auto size = ParseSize(value);
        if (!size)
          return "bad size '" + value + "': a whole number of pixels from 1 to " +
                 std::to_string(kMaxThumbnailSize);
        longerSide = *size;
        return std::nullopt;
      })};
  CommandLine line;
  if (const auto problem = ScanOptions(args, options, line)) return UsageError(kCommand, *problem);
  if (line.help) {
    PrintUsage();
    return kExitOk;
  }
  if (line.operands.size() != 2)
    return UsageError(kCommand, "expected a slide and a PNG file name");
  const std::string& slideName = line.operands[0];
  const std::string& pngName = line.operands[1];

  const std::optional<Slide> slide = ReadSlideOrReport(slideName);
  if (!slide) return kExitFailed;
  const bool written = RunOrReport(pngName, [&] {
    const PictureSize size = ThumbnailSizeFor(longerSide);
    const std::vector<std::uint8_t> rgb =
        ScaleByAreaAverage(WidenedSlideRgb(*slide), {kSlideWidth, kSlideHeight}, size);
    WriteFileAtomically(pngName, EncodeRgbPng(size.width, size.height, rgb));
  });
  return written ? kExitOk : kExitFailed;
}

}  // namespace kvl::cli
