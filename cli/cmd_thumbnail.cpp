// kvl thumbnail: a small PNG of a slide's picture, for file managers.

#include <charconv>
#include <iostream>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/atomic_file.h"
#include "base/errors.h"
#include "cli/commands.h"
#include "cli/png_file.h"
#include "cli/thumbnail.h"
#include "slide/slide.h"

namespace kvl::cli {

namespace {

constexpr const char* kCommand = "thumbnail";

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

struct ThumbnailOptions {
  int size = kDefaultThumbnailSize;
  std::vector<std::string> names;
  bool help = false;
};

// Digits only: "+5", " 5" and "5px" are refused rather than half read.
std::optional<int> ParseSize(std::string_view text) {
  int value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (text.empty() || text.front() == '-' || error != std::errc() ||
      end != text.data() + text.size() || value < 1 || value > kMaxThumbnailSize)
    return std::nullopt;
  return value;
}

// Fills `options` from the arguments; returns an error line for bad usage.
std::optional<std::string> ParseArguments(std::span<const std::string> args,
                                          ThumbnailOptions& options) {
  bool optionsEnded = false;
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& arg = args[i];
    if (optionsEnded || arg.size() < 2 || arg[0] != '-') {
      options.names.push_back(arg);
      continue;
    }
    if (arg == "--") {
      optionsEnded = true;
      continue;
    }
    if (arg == "--help" || arg == "-h") {
      options.help = true;
      continue;
    }
    std::string value;
    if (arg.starts_with("--size=")) {
      value = arg.substr(7);
    } else if (arg == "-s" || arg == "--size") {
      if (i + 1 == args.size()) return "option '" + arg + "' needs a value";
      value = args[++i];
    } else {
      return "unknown option '" + arg + "'";
    }
    const auto size = ParseSize(value);
    if (!size)
      return "bad size '" + value + "': a whole number of pixels from 1 to " +
             std::to_string(kMaxThumbnailSize);
    options.size = *size;
  }
  if (!options.help && options.names.size() != 2) return "expected a slide and a PNG file name";
  return std::nullopt;
}

}  // namespace

int RunThumbnail(std::span<const std::string> args) {
  ThumbnailOptions options;
  if (const auto problem = ParseArguments(args, options)) return UsageError(kCommand, *problem);
  if (options.help) {
    PrintUsage();
    return kExitOk;
  }
  const std::string& slideName = options.names[0];
  const std::string& pngName = options.names[1];

  Slide slide;
  try {
    slide = ReadSlideFile(slideName);
  } catch (const Error& error) {
    ReportFailure(slideName, error.message());
    return kExitFailed;
  }
  try {
    const PictureSize size = ThumbnailSizeFor(options.size);
    const std::vector<std::uint8_t> rgb =
        ScaleByAreaAverage(WidenedSlideRgb(slide), {kSlideWidth, kSlideHeight}, size);
    WriteFileAtomically(pngName, EncodeRgbPng(size.width, size.height, rgb));
  } catch (const Error& error) {
    ReportFailure(pngName, error.message());
    return kExitFailed;
  }
  return kExitOk;
}

}  // namespace kvl::cli
