// Stub: replaced by the subcommand.
#include "cli/commands.h"
namespace kvl::cli {
int RunInfo(std::span<const std::string>) { return UsageError("info", "not implemented yet"); }
}  // namespace kvl::cli
