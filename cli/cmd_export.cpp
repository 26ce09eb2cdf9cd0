// kvl export: renders a slide's picture as an 8-bit RGB PNG file.

#include <unistd.h>

#include <iostream>
#include <string>
#include <vector>

#include "base/atomic_file.h"
#include "base/errors.h"
#include "cli/commands.h"
#include "cli/png_file.h"
#include "slide/slide.h"

namespace kvl::cli {

namespace {

constexpr const char* kExportHelp =
    "Usage: kvl export SLIDE OUT.png\n"
    "\n"
    "Renders the slide's 320 x 240 picture as an 8-bit RGB PNG file, each\n"
    "RGB565 channel widened to 8 bits by repeating its top bits. An existing\n"
    "OUT.png is replaced only once the new one is complete; an OUT.png that\n"
    "is a device or a FIFO is written to directly. OUT.png \"-\" writes the\n"
    "PNG to standard output.\n"
    "\n"
    "Exit status: 0 written, 1 the slide or the PNG file failed, 2 bad usage.\n";

}  // namespace

int RunExport(std::span<const std::string> args) {
  std::vector<std::string> names;
  if (const auto status = CollectOperands(args, "export", kExportHelp, names)) return *status;
  if (names.size() != 2) return UsageError("export", "expected a slide and a PNG file name");
  const std::string& slideName = names[0];
  const std::string& pngName = names[1];

  Slide slide;
  try {
    slide = ReadSlideFile(slideName);
  } catch (const Error& error) {
    ReportFailure(slideName, error.message());
    return kExitFailed;
  }
  const bool toStandardOutput = pngName == "-";
  try {
    const std::vector<std::uint8_t> png =
        EncodeRgbPng(kSlideWidth, kSlideHeight, WidenedSlideRgb(slide));
    if (toStandardOutput) {
      std::cout.flush();
      WriteAllTo(STDOUT_FILENO, png);
    } else {
      // The slide writer's atomic replace: a failed export leaves neither a
      // partial PNG nor a damaged earlier one.
      WriteFileAtomically(pngName, png);
    }
  } catch (const Error& error) {
    ReportFailure(toStandardOutput ? "standard output" : pngName, error.message());
    return kExitFailed;
  }
  return kExitOk;
}

}  // namespace kvl::cli
