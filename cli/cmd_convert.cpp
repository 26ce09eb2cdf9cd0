// kvl convert: each picture's slide, written next to it under the derived name.

#include <unistd.h>

#include <iostream>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/named_colors.h"
#include "cli/command_opening.h"
#include "cli/commands.h"
#include "cli/convert_report.h"
#include "cli/options/convert_options.h"
#include "cli/options/options.h"
#include "cli/progress_line.h"
#include "cli/report.h"
#include "convert/batch.h"
#include "convert/convert_one.h"
#include "convert/picture_walk.h"
#include "convert/progress_text.h"
#include "convert/worker_count.h"
#include "picture/kinds.h"
#include "slide/slide.h"

namespace kvl::cli {

namespace {

constexpr const char* kCommand = "convert";

// `text` broken between words into lines of at most kUsageWidth characters,
// each ending in a newline.
std::string Wrapped(std::string_view text) {
  constexpr std::size_t kUsageWidth = 72;
  std::string lines, line;
  std::size_t from = 0;
  while (from < text.size()) {
    std::size_t end = text.find(' ', from);
    if (end == std::string_view::npos) end = text.size();
    const std::string_view word = text.substr(from, end - from);
    // Words are the pieces between single spaces. A line of 70 characters followed by a
    // 3-character word would reach 74 > 72, so the line is ended first; a word longer than 72
    // still goes whole on a line of its own, since a line is ended only when it already holds
    // something.
    if (!line.empty() && line.size() + 1 + word.size() > kUsageWidth) {
      lines += line + '\n';
      line.clear();
    }
    if (!line.empty()) line += ' ';
    line += word;
    // Steps past the space; after the last word `end` is text.size(), so `from` goes one beyond it
    // and the loop ends.
    from = end + 1;
  }
  // The last line is always added, so empty text gives a single newline.
  return lines + line + '\n';
}

// The synopsis lists the options in the table's order, the option list in
// the help's (InHelpOrder).
void PrintUsage(const std::vector<Option>& table) {
  std::vector<HelpEntry> entries;
  for (const Option* option : InHelpOrder(table)) entries.push_back(HelpOf(*option));
  entries.push_back({"--", "ends the options; every later argument is a picture"});
  entries.push_back({"--help", "shows this text"});
  // Every option of the table, in the table's own order, for the synopsis; the option list above
  // follows InHelpOrder instead.
  std::vector<const Option*> inTableOrder;
  for (const Option& option : table) inTableOrder.push_back(&option);
  std::cout << Synopsis("Usage: kvl convert", inTableOrder, "PICTURE...")
            << "\n"
               "Writes each picture's slide next to it (or into DIR with -o): the file name\n"
               "cut at its first \".\" plus \".kvl\". When two different pictures of one run\n"
               "would write the same slide, the first of them in argument order writes it\n"
               "and each later one fails; one file named twice is converted once.\n"
               "On a terminal a progress line stays at the bottom and ends as a summary:\n"
               "the pictures, the slides written (and replaced), those that failed, were\n"
               "left by -u or were no picture below a folder of -r, and the time taken.\n"
            << Wrapped("Pictures may be " + KindsInWords() +
                       ". A file whose extension (after the last \".\") begins with \"bmp\" in "
                       "any letter case is read as a bitmap, every other file as JPEG; a file "
                       "that reader refuses is read as the kind its first bytes show.")
            << "\n"
               "Options:\n"
            << HelpLines(entries, 16)
            << "\n"
               "COLOUR is #RRGGBB or one of these names (letter case and spaces ignored):\n";
  // Each line starts with one space and each name with another, so names are indented by two; a
  // line is printed before an item would take it past 76 characters, and only the last name lacks
  // a comma.
  std::string line = " ";
  for (std::size_t i = 0; i < kNamedColors.size(); ++i) {
    const std::string item =
        " " + std::string(kNamedColors[i].name) + (i + 1 < kNamedColors.size() ? "," : "");
    if (line.size() + item.size() > 76) {
      std::cout << line << '\n';
      line = " ";
    }
    line += item;
  }
  std::cout << line
            << "\n"
               "\n"
               "Exit status: 0 all written, 1 a picture failed, 2 bad usage.\n";
}

// Tells a planned batch's outcomes as its workers make them: each entry in
// the plan's order, so the text is that of one picture at a time, with the
// progress line below naming the picture waited for.
class BatchReport {
 public:
  // Keeps references only: the plan and the options must outlive the report.
  BatchReport(const BatchPlan& plan, const CommandOptions& options)
      : plan_(plan), options_(options) {}

  // Takes every outcome of `run`; true when every picture was converted.
  bool Tell(BatchRunner& run, bool showProgress) const {
    // Entries are walked in plan order and only kConverts entries call run.Next(), so the runner
    // must give its outcomes in that same order. The progress line is drawn before the wait,
    // naming the picture waited for, and cleared only when the entry is about to print, so printed
    // text never mixes with it.
    const std::size_t pictureCount = plan_.Pictures();
    std::optional<ProgressLine> progress;
    if (showProgress) progress.emplace(pictureCount);
    BatchCounts counts;
    counts.pictures = pictureCount;
    bool allConverted = true;
    std::size_t done = 0;
    for (const PlannedSlide& entry : plan_.entries) {
      // Folder failures and non-pictures are no pictures: they neither draw the progress line nor
      // advance `done`.
      const bool picture =
          entry.state != State::kFolderFailure && entry.state != State::kNotPicture;
      if (progress && picture) progress->Draw(done, plan_.SourceOf(entry).path);
      std::optional<ConvertResult> result;
      // The other states were settled by the plan and take no outcome.
      if (entry.state == State::kConverts) result = run.Next().result;
      if (progress && Speaks(entry, result)) progress->Clear();
      if (!Report(entry, result)) allConverted = false;
      Count(entry, result, counts);
      // A pair's entry holds two sources, so `done` goes up by two for it.
      if (picture) done += entry.sources.size();
    }
    if (progress) progress->Finish(counts);
    return allConverted;
  }

 private:
  using State = PlannedSlide::State;

  // Adds what became of `entry` to `counts`.
  static void Count(const PlannedSlide& entry, const std::optional<ConvertResult>& result,
                    BatchCounts& counts) {
    // kTaken counts as a failure, kSameFile counts nothing, and a pair is counted only when its
    // slide was written.
    switch (entry.state) {
      case State::kFolderFailure: ++counts.foldersUnread; break;
      case State::kNotPicture: ++counts.notPictures; break;
      case State::kLeft: ++counts.left; break;
      case State::kTaken: ++counts.failed; break;
      case State::kSameFile: break;
      case State::kRepeat: ++counts.repeats; break;
      case State::kConverts:
        // `result` is set for every kConverts entry, since Tell fetches it before calling here.
        if (result->failure) {
          ++counts.failed;
        } else {
          ++counts.written;
          if (result->replaced) ++counts.replaced;
          if (entry.sources.size() == 2) ++counts.pairs;
        }
        break;
    }
  }

  // Pictures passed over as non-pictures are named only with --verbose and without --quiet.
  bool NamesPassedOver() const { return options_.verbose && !options_.quiet; }

  // Whether `entry` prints a line, with `result` its conversion's.
  bool Speaks(const PlannedSlide& entry, const std::optional<ConvertResult>& result) const {
    switch (entry.state) {
      case State::kFolderFailure: return true;
      case State::kNotPicture: return NamesPassedOver();
      case State::kLeft: return false;
      case State::kSameFile: return false;
      case State::kRepeat: return !options_.quiet;
      case State::kTaken: return true;
      case State::kConverts:
        // A failure speaks even with --quiet; warnings, or faces as SaysFaces judges them, only
        // without it.
        return result->failure || (!options_.quiet && (!result->warnings.empty() ||
                                                       SaysFaces(*result, options_.verbose)));
    }
    return false;
  }

  // Prints what `entry` has to say; true when it lost nothing.
  bool Report(const PlannedSlide& entry, const std::optional<ConvertResult>& result) const {
    const WalkItem& item = plan_.SourceOf(entry);
    switch (entry.state) {
      // Returning false here and for kTaken makes Tell's result false, and so the exit status
      // kExitFailed.
      case State::kFolderFailure: ReportFailure(item.path, *item.folderFailure); return false;
      case State::kNotPicture:
        if (NamesPassedOver())
          std::cerr << "kvl: " << ForTerminal(item.path) << ": not a picture, passed over\n";
        return true;
      case State::kLeft: return true;
      case State::kSameFile: return true;
      case State::kRepeat:
        if (!options_.quiet)
          std::cerr << "kvl: " << ForTerminal(item.path) << ": the same picture as "
                    << ForTerminal(plan_.SourceOf(plan_.entries[entry.repeatOf]).path)
                    << ", passed over\n";
        return true;
      case State::kTaken:
        // The third name is the picture of the entry at claim.first, the one that claimed this
        // slide first.
        ReportTakenSlide(item.path, entry.slide,
                         plan_.SourceOf(plan_.entries[entry.claim.first]).path);
        return false;
      case State::kConverts: {
        // A pair's second picture names its own failure.
        const std::string& failed = result->failure && !result->failure->picture.empty()
                                        ? result->failure->picture
                                        : item.path;
        return ReportConvertResult(failed, *result, options_.quiet, options_.verbose);
      }
    }
    return false;
  }

  const BatchPlan& plan_;
  const CommandOptions& options_;
};

}  // namespace

int RunConvert(std::span<const std::string> args) {
  CommandOptions options;
  std::vector<Option> table = ConvertOptionTable(options);
  // Added after the conversion options, so the synopsis, which follows table order, lists them
  // after those.
  table.push_back(RecursiveOption(options));
  table.push_back(UpdateOption(options));
  table.push_back(VerboseOption(options));
  for (Option& option : ShowOptions(options)) table.push_back(std::move(option));
  CommandLine line;
  if (const std::optional<int> status = OpenCommand(
          kCommand, args, table, [&] { PrintUsage(table); }, line))
    return *status;
  if (line.operands.empty()) return UsageError(kCommand, "no picture given");

  // --seed with any order but shuffle is refused before any planning.
  if (options.show.seed && options.show.order != ShowChoices::Order::kShuffle)
    return UsageError(kCommand, "--seed is for --order shuffle");
  // Non-pictures are walked too, so the plan can count them and, with --verbose, name them.
  const BatchPlan plan =
      PlanBatch(PicturesOf(line.operands, options.recursive, WalkFinds::kPicturesAndNotPictures),
                options.conversion,
                {.leaveNewer = options.update, .makeSubfolders = true, .show = options.show});
  // Said so that the same show can be made again.
  if (plan.shuffleSeed && !options.show.seed && options.verbose && !options.quiet)
    std::cerr << "kvl: shuffled with --seed " << *plan.shuffleSeed << "\n";
  // SaidWorkerCount weighs --jobs against the number of pictures to convert and the descriptors
  // already open.
  const unsigned workers =
      SaidWorkerCount(options.jobs, plan.Converting(), OpenDescriptors(), options.quiet);
  // The progress line needs more than one picture, no --quiet and a terminal on standard error.
  const bool showProgress = plan.Pictures() > 1 && !options.quiet && isatty(STDERR_FILENO) == 1;
  // One picture converts on this thread: a thread of its own (and the
  // memory arena it brings) would only add to each start of a per-file
  // driver.
  BatchRunner run(plan, ConvertEntries(options.conversion),
                  {.workers = plan.Converting() <= 1 ? 0u : workers});
  // The exit status is kExitOk only when no entry lost anything.
  return BatchReport(plan, options).Tell(run, showProgress) ? kExitOk : kExitFailed;
}

}  // namespace kvl::cli
