#pragma once
// The one option scanner of every `kvl` command: a table of options, each
// with its short and long name and its own parser for a value.

#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace kvl::cli {

// Why a value was refused (a whole usage line), or nothing when it was taken.
using OptionProblem = std::optional<std::string>;

struct Option {
  char shortName = 0;         // 'j' for -j; 0 when the option has none
  std::string_view longName;  // "jobs" for --jobs; empty when it has none
  bool takesValue = false;
  // Takes the option: `given` is its name as typed ("-j" or "--jobs") for
  // the messages, `value` its value (empty for a flag).
  std::function<OptionProblem(const std::string& given, const std::string& value)> take;

  static Option Flag(char shortName, std::string_view longName, std::function<void()> set);
  static Option Value(
      char shortName, std::string_view longName,
      std::function<OptionProblem(const std::string& given, const std::string& value)> take);
};

struct CommandLine {
  std::vector<std::string> operands;  // in argument order
  bool help = false;                  // -h or --help was given
};

// Reads `args` against `options`: "-x VALUE" and "-xVALUE", "--name VALUE"
// and "--name=VALUE", flags alone; -h and --help for every command; "--"
// ends the options, and "-" or any word not starting with "-" is an
// operand. Returns the usage line of the first problem, after which nothing
// more is read.
OptionProblem ScanOptions(std::span<const std::string> args, std::span<const Option> options,
                          CommandLine& line);

}  // namespace kvl::cli
