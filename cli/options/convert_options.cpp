/*
 * Builds the option tables of kvl convert and kvl watch. Each Option's take closure holds a
 * reference into a CommandOptions, so scanning the command line fills that struct directly, and
 * the struct must outlive the table. The fixed options come first, then one option for each entry
 * of ComposeChoices(), each handing its value to TakeChoice. Every option carries a helpRank:
 * InHelpOrder stable-sorts by it to get the --help order, and ChoiceOptions picks the composition
 * options back out by long name. WatchOptionTable reuses the convert table, rewrites four help
 * texts and adds -r.
 */
#include "cli/options/convert_options.h"

#include <algorithm>
#include <charconv>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>

#include "cli/options/arguments.h"
#include "cli/options/compose_choices.h"
#include "convert/caption_template.h"
#include "convert/refusal.h"
#include "convert/slide_name_template.h"
#include "convert/slide_place.h"
#include "picture/compose/compose_choices.h"
#include "slide/cp1250.h"
#include "slide/slide.h"

namespace kvl::cli {

namespace {

// from_chars reads digits only, so an empty value, a sign, the trailing "x" of "4x" or a zero all
// give nullopt. A count above kMaxJobs is lowered to it rather than refused.
std::optional<unsigned> ParseJobs(std::string_view text) {
  unsigned jobs = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), jobs);
  if (error != std::errc() || end != text.data() + text.size() || jobs == 0) return std::nullopt;
  return std::min(jobs, kMaxJobs);
}

// The one line that says why a --text value was refused.
std::string DescriptionProblem(std::string_view utf8) {
  // When the text converts to Windows-1250, the problem left is its length, reported as its byte
  // count (one byte a character) against the limit. Otherwise the text holds a character outside
  // the code page.
  if (const auto bytes = Utf8ToCp1250(utf8))
    return "description has " + std::to_string(bytes->size()) + " characters, at most " +
           std::to_string(kMaxDescriptionLength) + " fit";
  return std::string(kDescriptionNotCp1250);
}

// Where kvl convert's --help lists an option (its helpRank; the synopsis
// keeps the table's order): the description and the run first, then the
// walk's options beside -o, whose folders they walk, then -q, the
// composition choices, and each preset last, once every choice it sets has
// been read.
enum HelpRank : int { kRunRank, kWalkRank, kQuietRank, kChoiceRank, kPresetRank };

// Returns a copy with the rank set, so it can wrap an Option::Flag or Option::Value inside the
// table's initializer.
Option Ranked(Option option, HelpRank rank) {
  option.helpRank = rank;
  return option;
}

// A composition choice's option, taking its value into `compose`.
Option ChoiceOption(const ComposeChoice& choice, ComposeOptions& compose) {
  // Captures the choice and `compose` by reference, and passes TakeChoice the option name as typed
  // so that its refusal can name it.
  const auto take = [&choice, &compose](const std::string& given, const std::string& value) {
    TakeChoice(choice, value, given, compose);
  };
  // Switches and presets become flags whose setter passes empty strings for both the value and the
  // name, since they take no value.
  const bool flag = choice.kind == ChoiceKind::kSwitch || choice.kind == ChoiceKind::kPreset;
  Option option = flag ? Option::Flag(0, choice.option, HelpText(choice),
                                      [take] { take(std::string(), std::string()); })
                       : Option::Value(0, choice.option, choice.valueName, HelpText(choice), take);
  // Presets rank last, so --help lists each one after every choice it sets.
  option.helpRank = choice.kind == ChoiceKind::kPreset ? kPresetRank : kChoiceRank;
  return option;
}

// Every option with that long name gets the text, and a name the table lacks changes nothing.
void SetHelp(std::vector<Option>& table, std::string_view longName, std::string help) {
  for (Option& option : table)
    if (option.longName == longName) option.help = std::move(help);
}

}  // namespace

// Control characters are refused before either branch, so templates refuse them too. Each branch
// resets the field the other one fills, so a later --text replaces an earlier one whole.
void TakeText(const std::string& value, std::string& description, CaptionTemplate& caption) {
  // The window's description takes none either, and a terminal that shows
  // the slide's description would act on one.
  RefuseControlCharacters(value);
  // Text without braces is the description itself, as it always was.
  if (value.find_first_of("{}") == std::string::npos) {
    // ParseDescription gives nothing for text that is too long or outside the code page, and
    // DescriptionProblem says which.
    const auto bytes = ParseDescription(value);
    if (!bytes) throw Refusal(DescriptionProblem(value));
    description = *bytes;
    caption = {};
    return;
  }
  // Any brace, even an unbalanced one, sends the text to the template parser.
  caption = CaptionTemplate::Parse(value);
  description.clear();
}

// All closures capture references into `options`, so the returned table is usable only while
// `options` lives. Options that are not ranked keep helpRank 0, which is kRunRank.
std::vector<Option> ConvertOptionTable(CommandOptions& options) {
  ConvertOptions& conversion = options.conversion;
  // Builds the take for --fg or --bg: it writes into the given colour and refuses a value that
  // ParseColor does not know, naming the option as typed.
  const auto color = [](TColor& into) {
    return [&into](const std::string& given, const std::string& value) {
      const auto parsed = ParseColor(value);
      if (!parsed)
        throw Refusal("unknown colour '" + value + "' for " + given +
                      " (a colour name or #RRGGBB)");
      into = *parsed;
    };
  };
  std::vector<Option> table = {
      Option::Value(0, "text", "TEXT",
                    "description, at most " + std::to_string(kMaxDescriptionLength) +
                        " characters of the Windows-1250\n"
                        "code page (Polish letters included); none by default.\n"
                        "{name}, {folder}, {date} (taken, else changed, YYYY-MM-DD),\n"
                        "{title} and {description} (the photo's own, from XMP,\n"
                        "IPTC or EXIF) fill in each picture's own, {A|B} the first\n"
                        "of A and B not empty, {{ }} give braces; longer is cut",
                    [&conversion](const std::string&, const std::string& value) {
                      TakeText(value, conversion.description, conversion.caption);
                    }),
      Option::Value(0, "fg", "COLOUR", "text colour of the description (default White)",
                    color(conversion.textColor)),
      Option::Value(0, "bg", "COLOUR", "background colour of the description (default Black)",
                    color(conversion.backgroundColor)),
      Option::Value('j', "jobs", "N",
                    "converts N pictures at a time (default: one for each\n"
                    "online core); messages still come in argument order",
                    [&options](const std::string& given, const std::string& value) {
                      const auto jobs = ParseJobs(value);
                      if (!jobs)
                        throw Refusal("option '" + given +
                                      "' needs a whole number of jobs, 1 or more");
                      options.jobs = *jobs;
                    }),
      Option::Value('o', "output-dir", "DIR",
                    "writes every slide into the folder DIR (it must exist)\n"
                    "under the same name",
                    [&conversion](const std::string& given, const std::string& value) {
                      // The folder is checked before it is stored, so a refused --output-dir
                      // leaves outputDir as it was.
                      CheckOutputFolder(given, value);
                      conversion.outputDir = value;
                    }),
      Ranked(Option::Flag('q', "quiet", "prints only failures (no progress line, no warnings)",
                          [&options] { options.quiet = true; }),
             kQuietRank),
  };
  // Adds one option for each table entry, in ComposeChoices() order, all filling
  // conversion.compose.
  for (const ComposeChoice& choice : ComposeChoices())
    table.push_back(ChoiceOption(choice, conversion.compose));
  return table;
}

Option RecursiveOption(CommandOptions& options) {
  return Ranked(Option::Flag('r', "recursive",
                             "a PICTURE that is a folder stands for every picture below\n"
                             "it (hidden files and folders and links to folders passed\n"
                             "over), in the order of their paths; with -o the folders\n"
                             "below it are made again below DIR",
                             [&options] { options.recursive = true; }),
                kWalkRank);
}

Option UpdateOption(CommandOptions& options) {
  return Ranked(Option::Flag('u', "update",
                             "converts only the pictures whose slide is missing or\n"
                             "older than the picture; the others are left as they are",
                             [&options] { options.update = true; }),
                kWalkRank);
}

Option VerboseOption(CommandOptions& options) {
  return Ranked(Option::Flag('v', "verbose",
                             "names each file below a folder of -r that is no picture\n"
                             "(\"kvl: PATH: not a picture, passed over\"); not with -q",
                             [&options] { options.verbose = true; }),
                kWalkRank);
}

std::vector<Option> ShowOptions(CommandOptions& options) {
  ShowChoices& show = options.show;
  return {
      Ranked(Option::Flag(0, "pair",
                          "puts each picture taller than wide beside the next one of\n"
                          "the order on one slide, each on its half, named after both\n"
                          "(\"IMG_1+IMG_2.kvl\"); the others get their own slide",
                          [&show] { show.pair = true; }),
             kWalkRank),
      Ranked(Option::Value(0, "order", "ORDER",
                           "the order of the slides, their numbers and pairs: name (as a\n"
                           "file manager lists them, IMG_2 before IMG_10), date (taken,\n"
                           "else the file's time) or shuffle; default: as given",
                           [&show](const std::string& given, const std::string& value) {
                             // The words are matched exactly, so "Name" or "dates" is refused.
                             if (value == "name")
                               show.order = ShowChoices::Order::kName;
                             else if (value == "date")
                               show.order = ShowChoices::Order::kDate;
                             else if (value == "shuffle")
                               show.order = ShowChoices::Order::kShuffle;
                             else
                               throw Refusal("unknown order '" + value + "' for " + given +
                                             " (name, date or shuffle)");
                           }),
             kWalkRank),
      Ranked(Option::Value(
                 0, "seed", "N",
                 "the shuffle of --order shuffle drawn from N (0 or more),\n"
                 "the same on every machine; default: a fresh one, said by -v",
                 [&show](const std::string& given, const std::string& value) {
                   // Read as an unsigned 64-bit number, so "-1" and values past
                   // 18446744073709551615 are refused rather than wrapped.
                   std::uint64_t seed = 0;
                   const auto [end, error] =
                       std::from_chars(value.data(), value.data() + value.size(), seed);
                   if (value.empty() || error != std::errc() || end != value.data() + value.size())
                     throw Refusal("option '" + given + "' needs a whole number, 0 or more");
                   show.seed = seed;
                 }),
             kWalkRank),
      Ranked(Option::Value(0, "name", "TEMPLATE",
                           "names each slide by TEMPLATE plus \".kvl\": {n} its place\n"
                           "(0042 of 1200), {name}, {folder}, {date} (taken, else\n"
                           "changed, YYYYMMDD-HHMM), {A|B} the first not empty;\n"
                           "\"/\" and control characters become \"_\"",
                           [&show](const std::string&, const std::string& value) {
                             // The template is parsed only so that a bad one is refused while the
                             // options are scanned. The parse result is dropped and the raw text
                             // is kept.
                             SlideNameTemplate::Parse(value);  // refused here, not mid-run
                             show.nameTemplate = value;
                           }),
             kWalkRank),
      Ranked(Option::Flag(0, "skip-duplicates",
                          "converts a picture whose file has the bytes of an earlier\n"
                          "one of the order only once; the later ones are passed over\n"
                          "(\"kvl: b.jpg: the same picture as a.jpg, passed over\")",
                          [&show] { show.skipDuplicates = true; }),
             kWalkRank),
  };
}

// Holds pointers into `table`, valid while it lives. The stable sort keeps table order inside a
// rank. For example, text and jobs (0), quiet (2), a choice (3), a preset (4) and recursive (1)
// come out as text, jobs, recursive, quiet, choice, preset.
std::vector<const Option*> InHelpOrder(std::span<const Option> table) {
  std::vector<const Option*> ordered;
  for (const Option& option : table) ordered.push_back(&option);
  std::stable_sort(ordered.begin(), ordered.end(),
                   [](const Option* a, const Option* b) { return a->helpRank < b->helpRank; });
  return ordered;
}

// Matches options to choices by long name only, walking the help order so the result keeps it.
std::vector<const Option*> ChoiceOptions(std::span<const Option> table) {
  std::vector<const Option*> choices;
  for (const Option* option : InHelpOrder(table))
    for (const ComposeChoice& choice : ComposeChoices())
      if (option->longName == choice.option) choices.push_back(option);
  return choices;
}

// Filters the help-ordered list, so the group's options keep that order and presets are left out.
std::vector<const Option*> ChoiceOptions(std::span<const Option> table, ChoiceGroup group) {
  std::vector<const Option*> choices;
  for (const Option* option : ChoiceOptions(table))
    for (const ComposeChoice& choice : ComposeChoices())
      if (option->longName == choice.option && choice.group == group &&
          choice.kind != ChoiceKind::kPreset)
        choices.push_back(option);
  return choices;
}

std::vector<Option> WatchOptionTable(CommandOptions& options) {
  // Starts from kvl convert's table, so watch gets every composition choice, plus --text, --fg and
  // --bg with their convert help unchanged.
  std::vector<Option> table = ConvertOptionTable(options);
  SetHelp(table, "output-dir",
          "writes every slide into the folder DIR (it must exist)\n"
          "instead of beside its picture");
  SetHelp(table, "quiet", "prints only failures");
  SetHelp(table, "jobs",
          "converts N pictures at a time (default: one for each\n"
          "online core); lines still come in the order the pictures\n"
          "became ready");
  // -r is appended before its help is replaced, because SetHelp only rewrites options already in
  // the table. It keeps kWalkRank.
  table.push_back(RecursiveOption(options));
  SetHelp(table, "recursive",
          "watches the folders below FOLDER too, those made or moved\n"
          "in later among them (hidden folders and links to folders\n"
          "passed over); with -o the folders below it are made again\n"
          "below DIR");
  return table;
}

}  // namespace kvl::cli
