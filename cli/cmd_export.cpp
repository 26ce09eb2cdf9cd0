// Stub: replaced by the subcommand.
#include "cli/commands.h"
namespace kvl::cli {
int RunExport(std::span<const std::string>) { return UsageError("export", "not implemented yet"); }
}  // namespace kvl::cli
