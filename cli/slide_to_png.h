#pragma once
// What `kvl export` and `kvl thumbnail` share: SLIDE OUT.png read from the
// command line, the slide read, a PNG file made of it.

#include <functional>
#include <span>
#include <string>

#include "cli/options/options.h"
#include "slide/slide.h"

namespace kvl::cli {

// Runs `kvl COMMAND [OPTIONS] SLIDE OUT.png`: scans `args` against
// `options`, prints `usage` for --help, reads the slide and hands it with
// the PNG file's name to `write`, which is true when the PNG was written.
// Returns the exit status.
int RunSlideToPng(const char* command, std::span<const std::string> args,
                  std::span<const Option> options, const std::function<std::string()>& usage,
                  const std::function<bool(const Slide& slide, const std::string& png)>& write);

}  // namespace kvl::cli
