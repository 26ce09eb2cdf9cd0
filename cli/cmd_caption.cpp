// kvl caption: slides given another description or other colours, their
// pixels kept word for word.

#include <iostream>
#include <optional>
#include <string>
#include <vector>

#include "base/named_colors.h"
#include "cli/command_opening.h"
#include "cli/commands.h"
#include "cli/options/caption_options.h"
#include "cli/options/options.h"
#include "convert/recaption_one.h"

namespace kvl::cli {

namespace {

// The caption command's name, as its usage errors give it.
constexpr const char* kCommand = "caption";

// The four options text, fg, bg and no-text, in that order, make both the synopsis and the option
// list; the two fixed entries follow them, and 16 is the column argument HelpLines lays the list
// out with.
std::string Usage(const std::vector<Option>& table) {
  std::vector<HelpEntry> entries;
  for (const Option* option : Pick(table, {"text", "fg", "bg", "no-text"}))
    entries.push_back(HelpOf(*option));
  entries.push_back({"--", "ends the options; every later argument is a slide"});
  entries.push_back({"--help", "shows this text"});
  return Synopsis("Usage: kvl caption", Pick(table, {"text", "fg", "bg", "no-text"}), "SLIDE...") +
         "\n"
         "Rewrites each slide with a new description block and the same pixels,\n"
         "word for word; the new file takes the old one's place only once it is\n"
         "complete. Without --text or --no-text the description stays as it is and\n"
         "only the colours given change; a colour not given stays the slide's own.\n"
         "\n"
         "Options:\n" +
         HelpLines(entries, 16) +
         "\n"
         "COLOUR is #RRGGBB or a colour name, as for kvl convert (see 'kvl convert\n"
         "--help').\n"
         "\n"
         "Exit status: 0 all rewritten, 1 a slide failed, 2 bad usage.\n";
}

}  // namespace

int RunCaption(std::span<const std::string> args) {
  CaptionCommandOptions options;
  const std::vector<Option> table = CaptionOptionTable(options);
  CommandLine line;
  // A status from OpenCommand means the command has already ended (its help shown or a usage error
  // said) and is returned as it is; otherwise `line` holds the operands.
  if (const std::optional<int> status = OpenCommand(
          kCommand, args, table, [&] { std::cout << Usage(table); }, line))
    return *status;
  const RecaptionOptions& recaption = options.recaption;
  // Either colour set counts as a change, so --fg alone is enough.
  const bool colourGiven = recaption.textColor || recaption.backgroundColor;
  // The three checks, in this order, refuse --text with --no-text, --no-text with any colour, and
  // a call that changes nothing; only after them is a missing slide reported.
  if (options.textGiven && options.noTextGiven)
    return UsageError(kCommand, "--text and --no-text together");
  if (options.noTextGiven && colourGiven)
    return UsageError(kCommand, "--no-text leaves no description to colour");
  if (!options.textGiven && !options.noTextGiven && !colourGiven)
    return UsageError(kCommand, "nothing to change: give --text, --no-text, --fg or --bg");
  if (line.operands.empty()) return UsageError(kCommand, "no slide given");

  bool allDone = true;
  // Every slide is tried even after one fails; its warnings are printed before its failure, and a
  // single failure turns the status into kExitFailed.
  for (const std::string& slide : line.operands) {
    const RecaptionResult result = RecaptionOne(slide, recaption);
    for (const std::string& warning : result.warnings)
      std::cerr << "kvl: " << ForTerminal(slide) << ": " << ForTerminal(warning) << '\n';
    if (result.failure) {
      ReportFailure(slide, *result.failure);
      allDone = false;
    }
  }
  return allDone ? kExitOk : kExitFailed;
}

}  // namespace kvl::cli
