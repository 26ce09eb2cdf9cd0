// kvl export: renders a slide's picture as an 8-bit RGB PNG file.

#include <unistd.h>

#include <iostream>
#include <string>
#include <vector>

#include "base/atomic_file.h"
#include "base/descriptor.h"
#include "cli/commands.h"
#include "cli/slide_to_png.h"
#include "picture/encode/png_encoder.h"
#include "slide/slide.h"

namespace kvl::cli {

namespace {

constexpr const char* kCommand = "export";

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
  return RunSlideToPng(
      kCommand, args, {}, [] { return std::string(kExportHelp); },
      [](const Slide& slide, const std::string& pngName) {
        const bool toStandardOutput = pngName == "-";
        return RunOrReport(toStandardOutput ? "standard output" : pngName, [&] {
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
        });
      });
}

}  // namespace kvl::cli
