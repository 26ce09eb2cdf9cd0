// kvl watch: the slides of a folder's pictures, kept up to date as
// pictures arrive, until the command is stopped.

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <limits>
#include <list>
#include <optional>
#include <string>
#include <tuple>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include "base/errors.h"
#include "base/file_io.h"
#include "base/folder_listing.h"
#include "base/temporary_names.h"
#include "cli/command_opening.h"
#include "cli/commands.h"
#include "cli/convert_report.h"
#include "cli/options/convert_options.h"
#include "cli/watch/folder_watch.h"
#include "cli/watch/watch_job.h"
#include "convert/convert_one.h"
#include "convert/picture_walk.h"
#include "convert/refusal.h"
#include "convert/slide_place.h"
#include "convert/worker_count.h"

namespace kvl::cli {

namespace {

constexpr const char* kCommand = "watch";

std::string Usage(const std::vector<Option>& table) {
  std::vector<const Option*> shared = Pick(table, {"text", "fg", "bg"});
  for (const Option* option : ChoiceOptions(table)) shared.push_back(option);
  const std::vector<const Option*> own = Pick(table, {"output-dir", "recursive", "quiet", "jobs"});
  const HelpEntry entries[] = {
      HelpOf(*own[0]),
      HelpOf(*own[1]),
      HelpOf(*own[2]),
      HelpOf(*own[3]),
      HelpOfAll(shared,
                "the slide's description, its colours and the making of\n"
                "its picture, as for kvl convert (see 'kvl convert --help')"),
      {"--", "ends the options; the next argument is the folder"},
      {"--help", "shows this text"},
  };
  // The synopsis names the whole picture's choices alone.
  std::vector<const Option*> synopsis =
      Pick(table, {"output-dir", "recursive", "quiet", "jobs", "text", "fg", "bg"});
  for (const Option* option : ChoiceOptions(table, ChoiceGroup::kPicture))
    synopsis.push_back(option);
  return Synopsis("Usage: kvl watch", synopsis, "FOLDER") +
         "\n"
         "Converts every picture in FOLDER that has no slide newer than it, then\n"
         "every picture that arrives in FOLDER or changes there, as soon as its\n"
         "writer has closed it, it was moved in whole or linked in (ln): a picture\n"
         "still being written is not read. Without -r only the folder's top level\n"
         "is watched; hidden files (\".name\"), slides and files that are no\n"
         "picture are left alone, and nothing is ever removed. Slides are written\n"
         "as by kvl convert, N at a time.\n"
         "\n"
         "Prints \"PICTURE -> SLIDE\" on standard output for each slide written, and\n"
         "each failure on standard error as kvl convert does. When the folder of -o\n"
         "goes away, says so once and converts the pictures that failed for it when\n"
         "it is back; a picture that failed for a full disk is tried again, at\n"
         "longer and longer intervals, until its slide fits. Runs until SIGINT\n"
         "(Ctrl+C) or SIGTERM, then finishes the slides in hand and ends, within a\n"
         "second: slides not written by then are left as they were.\n"
         "\n"
         "Options:\n" +
         HelpLines(entries, 16) +
         "\n"
         "Exit status: 0 stopped by SIGINT or SIGTERM (pictures that failed do not\n"
         "change it), 1 the folder could not be watched or went away, 2 bad usage.\n";
}

std::string SystemText(int error) { return std::strerror(error); }

bool IsFolder(const std::string& path) {
  struct stat status {};
  return ::stat(path.c_str(), &status) == 0 && S_ISDIR(status.st_mode);
}

// The folder a path names, and the name it has there, its trailing "/"s
// aside: where the output folder comes back.
std::pair<std::string, std::string> ParentAndName(std::string path) {
  while (path.size() > 1 && path.back() == '/') path.pop_back();
  const std::size_t slash = path.rfind('/');
  if (slash == std::string::npos) return {".", path};
  return {slash == 0 ? "/" : path.substr(0, slash), path.substr(slash + 1)};
}

// What the watch holds besides its workers: the standard streams, the
// signals, the folder events, the workers' wakeups and a folder being listed.
constexpr unsigned kDescriptorsOfTheWatch = 8;

// How many pictures are handed to each worker at most, those being
// converted, those waiting for a worker and those converted whose line
// waits for an earlier picture's: a worker that finishes finds the next one
// waiting, and one slow picture does not hold the others up. These are the
// slides a stop may still see written. One worker converts in order, and is
// handed one picture at a time.
constexpr unsigned kHandedOutPerWorker = 4;

// How long a stop waits for the slides in hand: a picture that takes
// longer (a huge one, or a slide named by a FIFO whose reader has stalled)
// is left unwritten, its temporary removed.
constexpr auto kStopWait = std::chrono::milliseconds(900);

// Pictures that failed for a full disk are tried again after these waits,
// each twice the one before: room comes back when someone deletes files,
// which the watch does not see.
constexpr auto kFirstRoomWait = std::chrono::seconds(1);
constexpr auto kLastRoomWait = std::chrono::seconds(64);

bool IsDiskFull(const ConvertResult& result) {
  static const std::string diskFull = EInOutError(io_code::kDiskFull).what();
  return result.failure && !result.failure->slide.empty() && result.failure->message == diskFull;
}

// A picture found in a listing, waiting to be queued.
struct Found {
  std::string path;
  std::string subfolder;
};

// Keeps one folder's slides up to date (with -r those of the folders below
// it too): a queue of the pictures to convert, each in it at most once,
// filled by the folders' listings and by the watch's events, and handed
// to the workers a few at a time, so that the events are looked at again
// before each picture begins. The workers' outcomes are reported in the
// order the pictures were handed to them.
class Watcher {
 public:
  Watcher(const std::string& folder, const CommandOptions& options, FolderWatch& watch)
      : folder_(folder),
        options_(options),
        outputDir_(options.conversion.outputDir),
        watch_(watch),
        pool_(
            SaidWorkerCount(options.jobs, std::numeric_limits<std::size_t>::max(),
                            kDescriptorsOfTheWatch, options.quiet),
            [this](WatchJob& job) { return ConvertJob(job); }, [this] { watch_.Wake(); }) {
    if (!outputDir_.empty()) std::tie(outputParent_, outputName_) = ParentAndName(outputDir_);
  }

  int Run() {
    const int top = watch_.Add(folder_, true);
    if (top < 0) {
      ReportFailure(folder_, -top == ENOTDIR ? std::string("not a folder")
                                             : "cannot watch the folder: " + SystemText(-top));
      return kExitFailed;
    }
    top_ = top;
    if (const int error = QueueTree(folder_, "", false); error != 0) {
      ReportFailure(folder_, "cannot read the folder: " + SystemText(error));
      return kExitFailed;
    }
    // After a listing the events are read once more before any picture
    // begins: a picture listed and reported closed is then converted once.
    bool justListed = true;
    for (;;) {
      if (!justListed) Dispatch();
      // Dispatch leaves nothing to do but wait: the queue is empty, every
      // worker is busy, or what is left waits for a slide in hand.
      const FolderEvents events = watch_.Next(!justListed, MillisecondsToRoomRetry());
      if (events.stop) return Finish(kExitOk);
      justListed = Take(events);
      RetryForRoomWhenDue();
      if (events.failed || topGone_) {
        Finish(kExitFailed);
        ReportFailure(folder_, "the watched folder is gone");
        return kExitFailed;
      }
      TakeOutcomes();
      if (!awaitingOutput_.empty() && IsFolder(outputDir_)) OutputFolderIsBack();
    }
  }

 private:
  // A folder watched: where it is, and which folder it is, to tell a folder
  // moved within the tree from one moved away.
  struct Folder {
    std::string path;
    std::string subfolder;  // below the watched folder: "" or "a/b/"
    dev_t device = 0;
    ino_t inode = 0;
  };

  // True when the picture's slide exists and was written after it.
  bool HasNewerSlide(const std::string& picture, const std::string& subfolder) const {
    return kvl::HasNewerSlide(picture, SlidePathOf(picture, options_.conversion, subfolder));
  }

  // True when `picture` was converted by this watch and has not changed
  // since: its status change time, which every write moves on, is the same.
  bool ConvertedAsItIs(const std::string& picture) const {
    const auto at = converted_.find(picture);
    struct stat status {};
    return at != converted_.end() && ::stat(picture.c_str(), &status) == 0 &&
           status.st_ctim.tv_sec == at->second.tv_sec &&
           status.st_ctim.tv_nsec == at->second.tv_nsec;
  }

  // `closed`: its writer's close was just reported.
  void Queue(const std::string& path, const std::string& subfolder, bool closed) {
    const auto [at, added] = queued_.try_emplace(path, closed);
    if (added)
      pending_.push_back({path, subfolder});
    else
      at->second = at->second || closed;
  }

  // Watches `top` (unless it is the watched folder, watched from the start)
  // and, with -r, every folder below it, each before it is listed, so that no picture arriving
  // meanwhile is missed; then queues, in the bytewise order of their paths, the files found that
  // have no slide newer than them. Returns 0, or the errno of a `top` that cannot be listed. A
  // folder below it that cannot be watched or listed is reported and left.
  int QueueTree(const std::string& top, const std::string& topSubfolder, bool watchTop) {
    std::vector<Found> files;
    std::vector<Found> folders = {{top, topSubfolder}};
    int topError = 0;
    while (!folders.empty()) {
      const Found folder = std::move(folders.back());
      folders.pop_back();
      const bool isTop = folder.path == top;
      if ((watchTop || !isTop) && !WatchFolder(folder)) continue;
      FolderListing listing(folder.path);
      while (const std::optional<FolderEntry> entry = listing.Next()) {
        if (entry->name[0] == '.') continue;  // hidden, our writer's temporary files among them
        std::string path = InFolder(folder.path, entry->name);
        if (options_.recursive && IsRealFolder(path, entry->type))
          folders.push_back({std::move(path), folder.subfolder + entry->name + "/"});
        else
          files.push_back({std::move(path), folder.subfolder});
      }
      if (listing.error() != 0) {
        if (isTop)
          topError = listing.error();
        else
          ReportFailure(folder.path, "cannot read the folder: " + SystemText(listing.error()));
      }
    }
    std::sort(files.begin(), files.end(),
              [](const Found& a, const Found& b) { return a.path < b.path; });
    for (const Found& file : files)
      if (!HasNewerSlide(file.path, file.subfolder)) Queue(file.path, file.subfolder, false);
    return topError;
  }

  // A folder of a listing, not a link to one.
  static bool IsRealFolder(const std::string& path, unsigned char listedType) {
    if (listedType != DT_UNKNOWN) return listedType == DT_DIR;
    // Some file systems leave the type out of the listing.
    struct stat status {};
    return ::lstat(path.c_str(), &status) == 0 && S_ISDIR(status.st_mode);
  }

  // Watches a folder below the top one; false, having said why, when it
  // cannot be watched.
  bool WatchFolder(const Found& folder) {
    struct stat status {};
    if (::lstat(folder.path.c_str(), &status) != 0 || !S_ISDIR(status.st_mode))
      return false;  // gone again, or replaced by a link: nothing to watch
    const int watch = watch_.Add(folder.path, false);
    if (watch == -ENOENT || watch == -ENOTDIR) return false;  // gone or replaced since
    if (watch < 0) {
      ReportFailure(folder.path, "cannot watch the folder: " + SystemText(-watch));
      return false;
    }
    folders_[watch] = {folder.path, folder.subfolder, status.st_dev, status.st_ino};
    return true;
  }

  // Takes in what the watch reported; true when a folder was listed.
  bool Take(const FolderEvents& events) {
    bool listed = false;
    for (const NameEvent& event : events.names) {
      if (event.folder == outputParentWatch_ && event.kind == NameEvent::Kind::kFolderArrived &&
          outputGoneSaid_)
        WatchForOutputFolder();
      const std::optional<Folder> at = WatchedFolder(event.folder);
      if (!at || event.name.front() == '.') continue;
      const std::string path = InFolder(at->path, event.name);
      switch (event.kind) {
        case NameEvent::Kind::kFinished: Queue(path, at->subfolder, true); break;
        case NameEvent::Kind::kCreated: {
          // A file is ready when it is created only when it was made by
          // linking one that exists: its link count is above one (whether
          // someone still writes it, the read lease tells).
          // A symbolic link is ready as it is made: it leads to a file that
          // is there (or to nothing, which the conversion says), as one
          // found at the start does.
          struct stat status {};
          if (::lstat(path.c_str(), &status) != 0) break;
          if ((S_ISREG(status.st_mode) && status.st_nlink > 1) ||
              (S_ISLNK(status.st_mode) && ::stat(path.c_str(), &status) == 0 &&
               S_ISREG(status.st_mode)))
            Queue(path, at->subfolder, false);
          break;
        }
        case NameEvent::Kind::kFolderArrived:
          if (options_.recursive) {
            QueueTree(path, at->subfolder + event.name + "/", true);
            listed = true;
          }
          break;
      }
    }
    for (const int left : events.foldersLeft) {
      if (left == top_) topGone_ = true;
      // A folder moved within the tree is watched again under its new name
      // by the folder event that comes before this one.
      const auto folder = folders_.find(left);
      if (folder != folders_.end() && !StillThere(folder->second)) Forget(left);
    }
    for (const int ended : events.foldersEnded) {
      if (ended == top_) topGone_ = true;
      folders_.erase(ended);
      if (ended == outputParentWatch_) {
        // The folder above -o's went too: the nearest one left is watched.
        outputParentWatch_ = -1;
        if (outputGoneSaid_) WatchForOutputFolder();
      }
    }
    if (events.overflowed && !topGone_) {
      if (QueueTree(folder_, "", false) != 0) topGone_ = true;
      listed = true;
    }
    return listed;
  }

  std::optional<Folder> WatchedFolder(int watch) const {
    if (watch == top_) return Folder{folder_, "", 0, 0};
    const auto folder = folders_.find(watch);
    if (folder == folders_.end()) return std::nullopt;
    return folder->second;
  }

  // Is the folder watched as `folder` still where it was seen?
  static bool StillThere(const Folder& folder) {
    struct stat status {};
    return ::lstat(folder.path.c_str(), &status) == 0 && status.st_dev == folder.device &&
           status.st_ino == folder.inode;
  }

  // Stops watching the folder of the watch `left` and the folders below it
  // that are gone with it: it was moved out of the tree. Another folder
  // that has taken its place since stays watched.
  void Forget(int left) {
    const std::string below = InFolder(folders_.at(left).path, "");
    for (auto folder = folders_.begin(); folder != folders_.end();) {
      if (folder->first == left ||
          (folder->second.path.starts_with(below) && !StillThere(folder->second))) {
        watch_.Remove(folder->first);
        if (folder->first == outputParentWatch_) outputParentWatch_ = -1;
        folder = folders_.erase(folder);
      } else {
        ++folder;
      }
    }
  }

  // Hands pictures to the workers while they have room for them, each
  // picture's slide written by one of them at a time: a picture whose slide
  // is in hand (it changed again, or another picture makes the same slide)
  // waits in its place until it is written.
  void Dispatch() {
    // With no worker at all the pictures are converted as they are handed
    // out, on this thread.
    const std::size_t handedOut =
        pool_.Workers() <= 1 ? 1 : std::size_t{kHandedOutPerWorker} * pool_.Workers();
    for (auto at = pending_.begin(); at != pending_.end() && pool_.Outstanding() < handedOut;) {
      WatchJob job{at->path, at->subfolder,
                   SlidePathOf(at->path, options_.conversion, at->subfolder), false, std::nullopt};
      if (slidesInHand_.contains(job.slide)) {
        ++at;
        continue;
      }
      const auto queued = queued_.find(job.picture);
      job.closed = queued->second;
      queued_.erase(queued);
      at = pending_.erase(at);
      // A close reported for a file already converted as it is now (a
      // listing found it just before its writer's close came): once is enough.
      if (ConvertedAsItIs(job.picture)) continue;
      if (outputGoneSaid_ && !IsFolder(outputDir_)) {
        awaitingOutput_.push_back(std::move(job));
        continue;
      }
      slidesInHand_.insert(job.slide);
      pool_.Add(std::move(job));
    }
  }

  // On a worker.
  std::optional<ConvertResult> ConvertJob(WatchJob& job) const {
    // A picture someone is writing is left for the close that ends it to
    // queue again; one nobody writes stays so while it is read.
    const ReadHold hold(job.picture,
                        job.closed ? ReadHold::Wait::kForClosingWriter : ReadHold::Wait::kNone);
    if (!hold.Readable() || !LooksLikePicture(job.picture)) return std::nullopt;
    struct stat status {};
    if (::stat(job.picture.c_str(), &status) == 0) job.readAt = status.st_ctim;
    if (!outputDir_.empty() && !job.subfolder.empty()) MakeSubfolders(outputDir_, job.subfolder);
    return ConvertOne(job.picture, job.slide, options_.conversion);
  }

  // Reports the outcomes that are there, in the order their pictures were
  // handed out.
  void TakeOutcomes() {
    while (std::optional<WatchOutcome> outcome = pool_.Done()) {
      slidesInHand_.erase(outcome->job.slide);
      if (!outcome->result) continue;
      const ConvertResult& result = *outcome->result;
      const std::string& picture = outcome->job.picture;
      if (result.failure && !result.failure->slide.empty() && !outputDir_.empty() &&
          !IsFolder(outputDir_)) {
        OutputFolderIsGone(std::move(outcome->job));
        continue;
      }
      if (!result.failure && outcome->job.readAt) converted_[picture] = *outcome->job.readAt;
      if (IsDiskFull(result)) {
        // Said the first time only; tried again when there may be room.
        const bool said = awaitingRoom_.contains(picture);
        awaitingRoom_.insert_or_assign(picture, outcome->job.subfolder);
        if (!roomRetryAt_) {
          roomWait_ = kFirstRoomWait;
          roomRetryAt_ = std::chrono::steady_clock::now() + roomWait_;
        }
        if (said) continue;
      } else if (awaitingRoom_.erase(picture) > 0 || !result.failure) {
        // A slide that fits: there is room again, for the others too.
        if (!result.failure && !awaitingRoom_.empty()) RetryForRoomNow();
      }
      if (ReportConvertResult(picture, result, options_.quiet) && !options_.quiet)
        std::cout << ForTerminal(picture) << " -> " << ForTerminal(outcome->job.slide) << std::endl;
    }
  }

  // The wait for Next: until the next try of the pictures that failed for
  // a full disk, or for ever when there are none.
  int MillisecondsToRoomRetry() const {
    if (!roomRetryAt_) return -1;
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        *roomRetryAt_ - std::chrono::steady_clock::now());
    return static_cast<int>(std::max<std::int64_t>(0, left.count()) + 1);
  }

  void RetryForRoomWhenDue() {
    if (!roomRetryAt_ || std::chrono::steady_clock::now() < *roomRetryAt_) return;
    roomWait_ = std::min(roomWait_ * 2,
                         std::chrono::duration_cast<std::chrono::milliseconds>(kLastRoomWait));
    RetryForRoom();
  }

  void RetryForRoomNow() {
    roomWait_ = kFirstRoomWait;
    RetryForRoom();
  }

  // Queues again the pictures that failed for a full disk; the next try,
  // should they fail again, comes after roomWait_.
  void RetryForRoom() {
    for (const auto& [picture, subfolder] : awaitingRoom_) Queue(picture, subfolder, false);
    roomRetryAt_.reset();
    if (!awaitingRoom_.empty()) roomRetryAt_ = std::chrono::steady_clock::now() + roomWait_;
  }

  // The slide of `job` could not be written because -o's folder is gone:
  // said once, and the picture kept until the folder is back.
  void OutputFolderIsGone(WatchJob job) {
    awaitingOutput_.push_back(std::move(job));
    if (!outputGoneSaid_) {
      ReportFailure(outputDir_, "the output folder is gone");
      outputGoneSaid_ = true;
      WatchForOutputFolder();
    }
  }

  // Watches the nearest folder above -o's that is there, for the next
  // folder on the way to -o's to arrive, down to -o's own folder: once it
  // is back, its pictures are converted. Each folder made is looked at once
  // it is watched, so one made just before that is not missed.
  void WatchForOutputFolder() {
    for (;;) {
      if (IsFolder(outputDir_)) {
        OutputFolderIsBack();
        return;
      }
      std::string ancestor = outputParent_;
      while (!IsFolder(ancestor)) {
        const std::string above = ParentAndName(ancestor).first;
        if (above == ancestor) break;  // "/" or "." itself is gone: nothing above to watch
        ancestor = above;
      }
      const int watch = watch_.AddArrivals(ancestor);
      if (watch != outputParentWatch_) StopWatchingOutputParent();
      outputParentWatch_ = watch >= 0 ? watch : -1;
      // Nothing made meanwhile below it: its events tell the rest.
      if (watch < 0 || (!IsFolder(outputDir_) && NearestBelow(ancestor).empty())) return;
    }
  }

  // The folder on the way from `ancestor` to -o's that is there now; empty
  // when there is none.
  std::string NearestBelow(const std::string& ancestor) const {
    for (std::string at = outputDir_; at != ancestor;) {
      const std::string above = ParentAndName(at).first;
      if (above == ancestor) return IsFolder(at) ? at : std::string();
      if (above == at) break;
      at = above;
    }
    return {};
  }

  // The folder above -o's may see many files come and go, each a wakeup:
  // watched no longer than needed, unless it is one of the watched ones.
  void StopWatchingOutputParent() {
    if (outputParentWatch_ >= 0 && outputParentWatch_ != top_ &&
        !folders_.contains(outputParentWatch_))
      watch_.Remove(outputParentWatch_);
    outputParentWatch_ = -1;
  }

  void OutputFolderIsBack() {
    outputGoneSaid_ = false;
    StopWatchingOutputParent();
    for (const WatchJob& job : awaitingOutput_) Queue(job.picture, job.subfolder, false);
    awaitingOutput_.clear();
  }

  // Ends the run with the slides in hand written and reported; the pictures
  // not begun are left.
  int Finish(int status) {
    pool_.Stop();
    const auto deadline = std::chrono::steady_clock::now() + kStopWait;
    while (pool_.Outstanding() > 0) {
      TakeOutcomes();
      if (pool_.Outstanding() == 0) break;
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
          deadline - std::chrono::steady_clock::now());
      if (left.count() <= 0) {
        // A worker that does not finish in time is left to the end of the
        // process: what it holds of a slide is a temporary, removed here,
        // or a rewrite in place, which its journal finishes later.
        RemoveHeldNamesNow();
        std::cout.flush();
        std::cerr.flush();
        std::_Exit(status);
      }
      watch_.Next(true, static_cast<int>(left.count()) + 1);  // until a worker finishes
    }
    return status;
  }

  struct Pending {
    std::string path;
    std::string subfolder;
  };

  const std::string folder_;
  const CommandOptions& options_;
  const std::string outputDir_;
  std::string outputParent_, outputName_;  // -o's folder: the folder it is in, its name there
  FolderWatch& watch_;
  int top_ = -1;
  bool topGone_ = false;
  std::unordered_map<int, Folder> folders_;  // below the top one, by their watches
  std::list<Pending> pending_;
  std::unordered_map<std::string, bool> queued_;  // the pictures in pending_: just closed?
  // The status change time of each picture as it was last converted.
  std::unordered_map<std::string, timespec> converted_;
  std::unordered_set<std::string> slidesInHand_;  // of the pictures handed out
  bool outputGoneSaid_ = false;
  int outputParentWatch_ = -1;
  std::vector<WatchJob> awaitingOutput_;  // failed for -o's folder being gone
  // Failed for a full disk: picture -> its subfolder, and when to try again.
  std::unordered_map<std::string, std::string> awaitingRoom_;
  std::optional<std::chrono::steady_clock::time_point> roomRetryAt_;
  std::chrono::milliseconds roomWait_ = kFirstRoomWait;
  WatchPool pool_;  // last: its workers end before the rest goes
};

}  // namespace

int RunWatch(std::span<const std::string> args) {
  CommandOptions options;
  std::vector<Option> table = WatchOptionTable(options);
  // Taken only to be refused with a reason, not as unknown options.
  for (Option& option : ShowOptions(options)) table.push_back(std::move(option));
  CommandLine line;
  if (const std::optional<int> status = OpenCommand(
          kCommand, args, table, [&] { std::cout << Usage(table); }, line))
    return *status;
  if (options.show == ShowChoices{.skipDuplicates = true})
    return UsageError(kCommand,
                      "--skip-duplicates is for kvl convert: a watch converts each picture "
                      "alone as soon as it is ready");
  if (!(options.show == ShowChoices{}))
    return UsageError(kCommand,
                      "--pair, --order, --seed and --name are for kvl convert: a watch "
                      "converts each picture alone as soon as it is ready");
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
    FolderWatch watch;
    return Watcher(folder, options, watch).Run();
  } catch (const Refusal& refusal) {
    ReportFailure(folder, refusal.what());
    return kExitFailed;
  }
}

}  // namespace kvl::cli
