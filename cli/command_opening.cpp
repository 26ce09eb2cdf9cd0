/*
 * Runs the shared opening of a command: options are scanned first, so a refusal from scanning wins
 * over --help, which is only checked once scanning succeeded.
 */
#include "cli/command_opening.h"

#include "cli/report.h"
#include "convert/refusal.h"

namespace kvl::cli {

std::optional<int> OpenCommand(const char* command, std::span<const std::string> args,
                               std::span<const Option> options,
                               const std::function<void()>& printHelp, CommandLine& line) {
  try {
    ScanOptions(args, options, line);
  } catch (const Refusal& refusal) {
    return UsageError(command, refusal.what());
  }
  if (line.help) {
    printHelp();
    return kExitOk;
  }
  return std::nullopt;
}

}  // namespace kvl::cli
