#pragma once
// The one option scanner of every `kvl` command: a table of options, each
// with its short and long name, its help, and its own parser for a value;
// and the --help text's lines, made from that table.

#include <functional>
#include <initializer_list>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace kvl::cli {

struct Option {
  char shortName = 0;          // 'j' for -j; 0 when the option has none
  std::string_view longName;   // "jobs" for --jobs; empty when it has none
  std::string_view valueName;  // "N" for "-j N" in the help; empty: a flag
  std::string help;            // its lines in --help, "\n" between them
  // Takes the option: `given` is its name as typed ("-j" or "--jobs") for
  // the messages, `value` its value (empty for a flag). Refusal (the whole
  // usage line) when the value cannot be taken.
  std::function<void(const std::string& given, const std::string& value)> take;
  // Where a help text that does not keep the table's order lists it:
  // lower ranks first, one rank in the table's order.
  int helpRank = 0;

  bool TakesValue() const { return !valueName.empty(); }

  static Option Flag(char shortName, std::string_view longName, std::string help,
                     std::function<void()> set);
  static Option Value(char shortName, std::string_view longName, std::string_view valueName,
                      std::string help,
                      std::function<void(const std::string& given, const std::string& value)> take);
};

struct CommandLine {
  std::vector<std::string> operands;  // in argument order
  bool help = false;                  // -h or --help was given
};

// Reads `args` against `options` into `line`: "-x VALUE" and "-xVALUE",
// "--name VALUE" and "--name=VALUE", flags alone; -h and --help for every
// command; "--" ends the options, and "-" or any word not starting with "-"
// is an operand. Refusal with the usage line of the first problem, after
// which nothing more is read.
void ScanOptions(std::span<const std::string> args, std::span<const Option> options,
                 CommandLine& line);

// The options of `table` with the long names `longNames`, in that order;
// std::logic_error for a name the table lacks.
std::vector<const Option*> Pick(std::span<const Option> table,
                                std::initializer_list<std::string_view> longNames);

// "HEAD [-j N] [--fit FIT] ... OPERANDS", the options by their short name
// where they have one, each line at most 80 columns, later lines indented
// to the first option.
std::string Synopsis(std::string_view head, std::span<const Option* const> options,
                     std::string_view operands);

// One entry of a help text's option list: what is typed, and what it does.
struct HelpEntry {
  std::string label;  // "-j, --jobs N"; lines after the first begin "  "
  std::string text;   // "\n" between its lines
};

HelpEntry HelpOf(const Option& option);

// Several options that share one text, their labels in a list that wraps
// at 80 columns.
HelpEntry HelpOfAll(std::span<const Option* const> options, std::string text);

// The entries as the lines of an option list: each label indented by two,
// its text from `column` on (below the label when that is too long for it).
std::string HelpLines(std::span<const HelpEntry> entries, std::size_t column);

}  // namespace kvl::cli
