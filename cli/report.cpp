#include <iostream>

#include "base/errors.h"
#include "cli/commands.h"

namespace kvl::cli {

void ReportFailure(const std::string& name, const std::string& message) {
  std::cerr << "kvl: " << name << ": " << WithFullStop(message) << '\n';
}

std::optional<int> CollectOperands(std::span<const std::string> args, const std::string& command,
                                   const char* help, std::vector<std::string>& operands) {
  bool optionsEnded = false;
  for (const std::string& arg : args) {
    if (!optionsEnded && (arg == "--help" || arg == "-h")) {
      std::cout << help;
      return kExitOk;
    }
    if (!optionsEnded && arg == "--") {
      optionsEnded = true;
    } else if (!optionsEnded && arg.size() > 1 && arg.front() == '-') {
      return UsageError(command, "unknown option '" + arg + "'");
    } else {
      operands.push_back(arg);
    }
  }
  return std::nullopt;
}

int UsageError(const std::string& command, const std::string& message) {
  std::cerr << "kvl: " << message << " (see 'kvl " << command << (command.empty() ? "" : " ")
            << "--help')\n";
  return kExitUsage;
}

}  // namespace kvl::cli
