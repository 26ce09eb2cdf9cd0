// Stub: replaced by the subcommand.
#include "cli/commands.h"
namespace kvl::cli {
int RunConvert(std::span<const std::string>) { return UsageError("convert", "not implemented yet"); }
}  // namespace kvl::cli
