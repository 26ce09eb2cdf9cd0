/*
 * Reads the slide named on the command line and gives it, with the PNG name, to the caller's
 * `write`. This is the shared path of the PNG commands, and its exit status tells how far it got.
 */
#include "cli/slide_to_png.h"

#include <iostream>
#include <optional>

#include "cli/command_opening.h"
#include "cli/report.h"

namespace kvl::cli {

int RunSlideToPng(const char* command, std::span<const std::string> args,
                  std::span<const Option> options, const std::function<std::string()>& usage,
                  const std::function<bool(const Slide& slide, const std::string& png)>& write) {
  CommandLine line;
  // A status from OpenCommand ends the command at once with that status; printing usage is one
  // such case.
  if (const std::optional<int> status = OpenCommand(
          command, args, options, [&] { std::cout << usage(); }, line))
    return *status;
  if (line.operands.size() != 2) return UsageError(command, "expected a slide and a PNG file name");
  const std::string& slideName = line.operands[0];
  const std::string& pngName = line.operands[1];

  const std::optional<Slide> slide = ReadSlideOrReport(slideName);
  // ReadSlideOrReport has already printed why the slide could not be read.
  if (!slide) return kExitFailed;
  return write(*slide, pngName) ? kExitOk : kExitFailed;
}

}  // namespace kvl::cli
