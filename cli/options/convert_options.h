#pragma once
// The options of `kvl convert` and `kvl watch`: what each fills in, and
// the help line each brings.

#include <span>
#include <string>
#include <vector>

#include "cli/options/options.h"
#include "convert/convert_one.h"
#include "convert/show_choices.h"
#include "convert/worker_count.h"
#include "picture/compose/compose_choices.h"

namespace kvl::cli {

// What a command that converts is told: the conversion itself, and how
// the command runs it.
struct CommandOptions {
  ConvertOptions conversion;
  unsigned jobs = 0;       // 0: one for each online core
  bool quiet = false;      // --quiet: only failures are printed
  bool recursive = false;  // -r: a folder stands for the pictures below it
  bool update = false;     // -u: pictures whose slide is newer are left as they are
  bool verbose = false;    // -v: the files a walk passes over are named
  ShowChoices show;        // --pair, --order, --seed, --name
};

// Takes a --text value: plain text into `description` (Windows-1250 bytes),
// text with fields into `caption`, the other one emptied; Refusal with the
// usage line when it cannot be taken.
void TakeText(const std::string& value, std::string& description, CaptionTemplate& caption);

// The most pictures converted at a time, whatever -j asks for.
inline constexpr unsigned kMaxJobs = kMaxWorkers;

// The options of a conversion (--text, --fg, --bg, -j, -o, --quiet, then
// an option for each composition choice in the order of their table),
// each filling its part of `options`, with kvl convert's help lines.
std::vector<Option> ConvertOptionTable(CommandOptions& options);

// kvl convert's own -r, -u and -v.
Option RecursiveOption(CommandOptions& options);
Option UpdateOption(CommandOptions& options);
Option VerboseOption(CommandOptions& options);

// kvl convert's options of a show: --pair, --order, --seed and --name.
std::vector<Option> ShowOptions(CommandOptions& options);

// The options of `table` in the order of kvl convert's --help, which lists
// -r, -u and -v beside -o and each preset after every composition choice.
std::vector<const Option*> InHelpOrder(std::span<const Option> table);

// The options of `table` made for composition choices, in the order of
// kvl convert's --help; with `group`, those of the group that have a value
// of their own (no preset).
std::vector<const Option*> ChoiceOptions(std::span<const Option> table);
std::vector<const Option*> ChoiceOptions(std::span<const Option> table, ChoiceGroup group);

// The same options for kvl watch and its -r, with its help for -o, -q, -j
// and -r.
std::vector<Option> WatchOptionTable(CommandOptions& options);

}  // namespace kvl::cli
