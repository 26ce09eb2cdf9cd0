#pragma once
// The opening every command of `kvl` shares: its options scanned, a refusal
// told as bad usage, --help answered.

#include <functional>
#include <optional>
#include <span>
#include <string>

#include "cli/options/options.h"

namespace kvl::cli {

// Scans `args` against `options` into `line`. Returns the exit status the
// command ends with at once: kExitUsage once a refusal is told (UsageError
// under `command`), kExitOk once `printHelp` has printed the help for -h or
// --help; nothing when the command goes on with `line`.
std::optional<int> OpenCommand(const char* command, std::span<const std::string> args,
                               std::span<const Option> options,
                               const std::function<void()>& printHelp, CommandLine& line);

}  // namespace kvl::cli
