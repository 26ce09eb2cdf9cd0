#pragma once
// The subcommands of `kvl`. Each takes the arguments after its own name and
// returns the exit status: 0 success, 1 a file failed, 2 bad usage.

#include <span>
#include <string>

#include "cli/report.h"

namespace kvl::cli {

int RunConvert(std::span<const std::string> args);
int RunInfo(std::span<const std::string> args);
int RunExport(std::span<const std::string> args);
int RunThumbnail(std::span<const std::string> args);
int RunWatch(std::span<const std::string> args);
int RunCaption(std::span<const std::string> args);

}  // namespace kvl::cli
