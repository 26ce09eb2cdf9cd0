// kvl watch: the slides of a folder's pictures, kept up to date as
// pictures arrive, until the command is stopped.

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <deque>
#include <iostream>
#include <string>
#include <unordered_set>
#include <vector>

#include "base/file_io.h"
#include "base/folder_listing.h"
#include "cli/commands.h"
#include "cli/convert_report.h"
#include "cli/options/convert_options.h"
#include "cli/watch/folder_watch.h"
#include "convert/convert_one.h"
#include "convert/picture_walk.h"
#include "convert/refusal.h"
#include "convert/slide_place.h"

namespace kvl::cli {

namespace {

constexpr const char* kCommand = "watch";

std::string Usage(const std::vector<Option>& table) {
  const std::vector<const Option*> shared =
      Pick(table, {"text", "fg", "bg", "fit", "filter", "dither", "auto-orient"});
  const std::vector<const Option*> own = Pick(table, {"output-dir", "quiet", "jobs"});
  const HelpEntry entries[] = {
      HelpOf(*own[0]),
      HelpOf(*own[1]),
      HelpOf(*own[2]),
      HelpOfAll(shared,
                "the slide's description, its colours and the making of\n"
                "its picture, as for kvl convert (see 'kvl convert --help')"),
      {"--", "ends the options; the next argument is the folder"},
      {"--help", "shows this text"},
  };
  return Synopsis("Usage: kvl watch",
                  Pick(table, {"output-dir", "quiet", "text", "fg", "bg", "fit", "filter", "dither",
                               "auto-orient"}),
                  "FOLDER") +
         "\n"
         "Converts every picture in FOLDER that has no slide newer than it, then\n"
         "every picture that arrives in FOLDER or changes there, as soon as its\n"
         "writer has closed it or it was moved in whole: a picture still being\n"
         "written is not read. Only the folder's top level is watched; hidden files\n"
         "(\".name\"), slides and files that are no picture are left alone, and\n"
         "nothing is ever removed. Slides are written as by kvl convert.\n"
         "\n"
         "Prints \"PICTURE -> SLIDE\" on standard output for each slide written, and\n"
         "each failure on standard error as kvl convert does. Runs until SIGINT\n"
         "(Ctrl+C) or SIGTERM, then finishes the slide in hand and ends.\n"
         "\n"
         "Options:\n" +
         HelpLines(entries, 16) +
         "\n"
         "Exit status: 0 stopped by SIGINT or SIGTERM (pictures that failed do not\n"
         "change it), 1 the folder could not be watched or went away, 2 bad usage.\n";
}

std::string SystemText(int error) { return std::strerror(error); }

// Keeps one folder's slides up to date: a queue of the names to convert,
// each in it at most once, filled by the folder's listing and by the
// watch's events, and emptied one picture at a time between two looks at
// the events.
class Watcher {
 public:
  Watcher(const std::string& folder, const CommandOptions& options, FolderWatch& watch)
      : folder_(folder), options_(options), watch_(watch) {}

  int Run() {
    if (const int error = QueueFolder(); error != 0) {
      ReportFailure(folder_, "cannot read the folder: " + SystemText(error));
      return kExitFailed;
    }
    for (;;) {
      // Waits only when there is nothing to convert: the stop signals and
      // new names are looked at before each picture.
      const FolderEvents events = watch_.Next(pending_.empty());
      for (const std::string& name : events.names) Queue(name);
      if (events.stop) return kExitOk;
      if (events.gone || (events.overflowed && QueueFolder() != 0)) {
        ReportFailure(folder_, "the watched folder is gone");
        return kExitFailed;
      }
      if (!pending_.empty()) {
        const std::string name = std::move(pending_.front());
        pending_.pop_front();
        queued_.erase(name);
        Convert(name);
      }
    }
  }

 private:
  std::string PathOf(const std::string& name) const { return InFolder(folder_, name); }

  void Queue(const std::string& name) {
    // Hidden files are skipped, our writer's temporary files among them.
    if (name.empty() || name.front() == '.') return;
    if (queued_.insert(name).second) pending_.push_back(name);
  }

  // True when the picture's slide exists and was written after it.
  bool HasNewerSlide(const std::string& picture) const {
    return kvl::HasNewerSlide(picture, SlidePathOf(picture, options_.conversion));
  }

  // Queues, in name order, the folder's files that have no slide newer
  // than them: at the start, and again when events were lost. Returns 0,
  // or the errno of a folder that cannot be listed.
  int QueueFolder() {
    FolderListing listing(folder_);
    std::vector<std::string> names;
    while (const std::optional<FolderEntry> entry = listing.Next())
      if (entry->name[0] != '.') names.emplace_back(entry->name);
    if (listing.error() != 0) return listing.error();
    std::sort(names.begin(), names.end());
    for (const std::string& name : names)
      if (!HasNewerSlide(PathOf(name))) Queue(name);
    return 0;
  }

  void Convert(const std::string& name) {
    const std::string picture = PathOf(name);
    const std::string slide = SlidePathOf(picture, options_.conversion);
    ConvertResult result;
    {
      // A picture someone is writing is left for the close that ends it to
      // queue again; one nobody writes stays so while it is read.
      const ReadHold hold(picture);
      if (!hold.Readable() || !LooksLikePicture(picture)) return;
      result = ConvertOne(picture, slide, options_.conversion);
    }
    if (ReportConvertResult(picture, result, options_.quiet) && !options_.quiet)
      std::cout << ForTerminal(picture) << " -> " << ForTerminal(slide) << std::endl;
  }

  const std::string folder_;
  const CommandOptions& options_;
  FolderWatch& watch_;
  std::deque<std::string> pending_;
  std::unordered_set<std::string> queued_;  // the names in pending_
};

}  // namespace

int RunWatch(std::span<const std::string> args) {
  CommandOptions options;
  const std::vector<Option> table = WatchOptionTable(options);
  CommandLine line;
  try {
    ScanOptions(args, table, line);
  } catch (const Refusal& refusal) {
    return UsageError(kCommand, refusal.what());
  }
  if (line.help) {
    std::cout << Usage(table);
    return kExitOk;
  }
  if (line.operands.empty()) return UsageError(kCommand, "no folder given");
  if (line.operands.size() > 1)
    return UsageError(kCommand,
                      "one folder at a time, not " + std::to_string(line.operands.size()));
  const std::string& folder = line.operands.front();

  struct stat status {};
  if (::stat(folder.c_str(), &status) != 0) {
    ReportFailure(folder, "cannot watch the folder: " + SystemText(errno));
    return kExitFailed;
  }
  if (!S_ISDIR(status.st_mode)) {
    ReportFailure(folder, "not a folder");
    return kExitFailed;
  }
  // Listing needs read permission, reaching its files search permission.
  if (::faccessat(AT_FDCWD, folder.c_str(), R_OK | X_OK, AT_EACCESS) != 0) {
    ReportFailure(folder, "cannot read the folder: " + SystemText(errno));
    return kExitFailed;
  }
  try {
    // Watched before it is listed, so no picture that arrives meanwhile is missed.
    FolderWatch watch(folder);
    return Watcher(folder, options, watch).Run();
  } catch (const Refusal& refusal) {
    ReportFailure(folder, refusal.what());
    return kExitFailed;
  }
}

}  // namespace kvl::cli
