#include <iostream>

#include "cli/commands.h"
#include "picture/errors.h"

namespace kvl::cli {

void ReportFailure(const std::string& name, const std::string& message) {
  std::cerr << "kvl: " << name << ": " << WithFullStop(message) << '\n';
}

int UsageError(const std::string& command, const std::string& message) {
  std::cerr << "kvl: " << message << " (see 'kvl " << command << (command.empty() ? "" : " ")
            << "--help')\n";
  return kExitUsage;
}

}  // namespace kvl::cli
