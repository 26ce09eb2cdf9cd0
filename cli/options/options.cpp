/*
 * Builds Option entries, scans argument lists against them and formats help text from them.
 * ScanOptions walks the arguments once and calls each matched option's take at once. Takes
 * therefore run in argument order, and the first Refusal stops the scan with the earlier options
 * already taken. Synopsis and HelpOfAll lay out their items with Wrapped against an 80-column
 * limit, and HelpLines aligns each entry's text at one column.
 */
#include "cli/options/options.h"

#include <algorithm>
#include <stdexcept>

#include "convert/refusal.h"

namespace kvl::cli {

namespace {

// The widest a line of help may be.
constexpr std::size_t kHelpColumns = 80;

// Gives "-j, --jobs N" for an option with both names and a value, or "--quiet" for a long-only
// flag.
std::string LabelOf(const Option& option) {
  std::string label;
  if (option.shortName != 0) label = std::string("-") + option.shortName;
  if (!option.longName.empty()) {
    if (!label.empty()) label += ", ";
    label += "--" + std::string(option.longName);
  }
  if (option.TakesValue()) label += " " + std::string(option.valueName);
  return label;
}

// `items` one after another, a space between them, a line broken before an
// item that would pass kHelpColumns; each later line starts with `indent`.
std::string Wrapped(std::size_t firstColumn, const std::vector<std::string>& items,
                    std::string_view separator, const std::string& indent) {
  std::string text;
  std::size_t column = firstColumn;
  for (std::size_t i = 0; i < items.size(); ++i) {
    const std::string item = items[i] + (i + 1 < items.size() ? std::string(separator) : "");
    // The 1 counts the space before the item. At column 75, an item of 5 characters gives 75 + 1 +
    // 5 = 81, so it starts a new line at the indent. The first item is never moved, however long.
    if (i > 0 && column + 1 + item.size() > kHelpColumns) {
      text += "\n" + indent;
      column = indent.size();
    } else if (i > 0) {
      text += ' ';
      ++column;
    }
    text += item;
    column += item.size();
  }
  return text;
}

}  // namespace

Option Option::Flag(char shortName, std::string_view longName, std::string help,
                    std::function<void()> set) {
  // No value name is given, so TakesValue is false, and `set` is wrapped to ignore the name and
  // value the scanner passes.
  return {shortName,
          longName,
          {},
          std::move(help),
          [set = std::move(set)](const std::string&, const std::string&) { set(); }};
}

Option Option::Value(char shortName, std::string_view longName, std::string_view valueName,
                     std::string help,
                     std::function<void(const std::string& given, const std::string& value)> take) {
  return {shortName, longName, valueName, std::move(help), std::move(take)};
}

void ScanOptions(std::span<const std::string> args, std::span<const Option> options,
                 CommandLine& line) {
  bool optionsEnded = false;
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& arg = args[i];
    // "-" alone, an empty argument and anything after "--" are operands. "-5" is treated as an
    // option.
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
      // Without "=", equals is npos and npos - 2 still exceeds the length, so substr takes the
      // whole rest of the name. A short option compares only its letter.
      return isLong ? !o.longName.empty() && arg.substr(2, equals - 2) == o.longName
                    : o.shortName != 0 && arg[1] == o.shortName;
    });
    // A short flag with letters after it is no option of ours either.
    if (option == options.end() || (!isLong && !option->TakesValue() && arg.size() > 2))
      throw Refusal("unknown option '" + arg.substr(0, arg.find('=')) + "'");

    const std::string given = isLong ? arg.substr(0, equals) : arg.substr(0, 2);
    std::string value;
    // The value comes from after "=" for a long option, or from the letters after a short one
    // ("-j4"; "-j=4" gives "=4"). Otherwise it is the next argument, taken even when it starts
    // with "-".
    if (!option->TakesValue()) {
      if (equals != std::string::npos) throw Refusal("option '" + given + "' takes no value");
    } else if (equals != std::string::npos) {
      value = arg.substr(equals + 1);
    } else if (!isLong && arg.size() > 2) {
      value = arg.substr(2);
    } else if (i + 1 < args.size()) {
      value = args[++i];
    } else {
      throw Refusal("option '" + given + "' needs a value");
    }
    option->take(given, value);
  }
}

std::vector<const Option*> Pick(std::span<const Option> table,
                                std::initializer_list<std::string_view> longNames) {
  std::vector<const Option*> picked;
  for (const std::string_view name : longNames) {
    const auto option = std::find_if(table.begin(), table.end(),
                                     [&](const Option& o) { return o.longName == name; });
    // A help text that names an option its command lacks is the program's fault.
    if (option == table.end()) throw std::logic_error("no option --" + std::string(name));
    picked.push_back(&*option);
  }
  return picked;
}

std::string Synopsis(std::string_view head, std::span<const Option* const> options,
                     std::string_view operands) {
  std::vector<std::string> items;
  for (const Option* option : options) {
    // An option is shown by its short name when it has one. The operands go last as one more item,
    // and later lines are indented by the width of HEAD plus a space.
    std::string item = option->shortName != 0 ? std::string("-") + option->shortName
                                              : "--" + std::string(option->longName);
    if (option->TakesValue()) item += " " + std::string(option->valueName);
    items.push_back("[" + item + "]");
  }
  items.emplace_back(operands);
  const std::string start = std::string(head) + " ";
  return start + Wrapped(start.size(), items, "", std::string(start.size(), ' ')) + "\n";
}

HelpEntry HelpOf(const Option& option) { return {LabelOf(option), option.help}; }

HelpEntry HelpOfAll(std::span<const Option* const> options, std::string text) {
  std::vector<std::string> labels;
  for (const Option* option : options) labels.push_back(LabelOf(*option));
  // Starts at column 2 and indents later lines by two, matching the two spaces HelpLines puts
  // before the label's first line.
  return {Wrapped(2, labels, ",", "  "), std::move(text)};
}

std::string HelpLines(std::span<const HelpEntry> entries, std::size_t column) {
  const std::string indent(column, ' ');
  std::string lines;
  for (const HelpEntry& entry : entries) {
    lines += "  " + entry.label;
    // The text stays on the label's line only for a one-line label that leaves at least one space
    // before `column`. With column 24, a label of 21 characters gets 24 - 2 - 21 = 1 space, while
    // one of 22 moves the text to the next line.
    const bool fits =
        entry.label.find('\n') == std::string::npos && 2 + entry.label.size() + 1 <= column;
    lines += fits ? std::string(column - 2 - entry.label.size(), ' ') : "\n" + indent;
    for (const char c : entry.text) {
      lines += c;
      if (c == '\n') lines += indent;
    }
    lines += '\n';
  }
  return lines;
}

}  // namespace kvl::cli
