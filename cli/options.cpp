/*
 * Scans a command's arguments left to right against its table of options, collecting operands in
 * order and calling each matched option's take with its name as typed and its value. Flag wraps a
 * plain setter into a take that never refuses. The first problem, from the scan or from a take,
 * ends the scan and is returned.
 */
#include "cli/options.h"

#include <algorithm>

namespace kvl::cli {

Option Option::Flag(char shortName, std::string_view longName, std::function<void()> set) {
  return {shortName, longName, false,
          [set = std::move(set)](const std::string&, const std::string&) -> OptionProblem {
            set();
            return std::nullopt;
          }};
}

Option Option::Value(
    char shortName, std::string_view longName,
    std::function<OptionProblem(const std::string& given, const std::string& value)> take) {
  return {shortName, longName, true, std::move(take)};
}

OptionProblem ScanOptions(std::span<const std::string> args, std::span<const Option> options,
                          CommandLine& line) {
  bool optionsEnded = false;
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& arg = args[i];
    // A lone "-" is shorter than two characters, so it is an operand, as is every argument after
    // "--".
    if (optionsEnded || arg.size() < 2 || arg.front() != '-') {
      line.operands.push_back(arg);
      continue;
    }
    if (arg == "--") {
      optionsEnded = true;
      continue;
    }
    if (arg == "--help" || arg == "-h") {
      line.help = true;
      continue;
    }

    const bool isLong = arg.starts_with("--");
    const std::size_t equals = isLong ? arg.find('=') : std::string::npos;
    const auto option = std::find_if(options.begin(), options.end(), [&](const Option& o) {
      // Only long options are split at '='. For "--jobs=4" equals is 6 and substr(2, 4) gives
      // "jobs"; for "--jobs" equals is npos, so substr takes the rest of the argument.
      return isLong ? !o.longName.empty() && arg.substr(2, equals - 2) == o.longName
                    : o.shortName != 0 && arg[1] == o.shortName;
    });
    // A short flag with letters after it is no option of ours either.
    if (option == options.end() || (!isLong && !option->takesValue && arg.size() > 2))
      return "unknown option '" + arg.substr(0, arg.find('=')) + "'";

    const std::string given = isLong ? arg.substr(0, equals) : arg.substr(0, 2);
    std::string value;
    if (!option->takesValue) {
      if (equals != std::string::npos) return "option '" + given + "' takes no value";
    } else if (equals != std::string::npos) {
      value = arg.substr(equals + 1);
    } else if (!isLong && arg.size() > 2) {
      value = arg.substr(2);
    } else if (i + 1 < args.size()) {
      // The next argument is taken as the value whatever it holds, even one that starts with '-'.
      value = args[++i];
    } else {
      return "option '" + given + "' needs a value";
    }
    if (OptionProblem problem = option->take(given, value)) return problem;
  }
  return std::nullopt;
}

}  // namespace kvl::cli
