// kvl convert: each picture's slide, written next to it under the derived name.

#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <iostream>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>
#include <thread>
#include <vector>

#include "base/file_io.h"
#include "base/named_colors.h"
#include "cli/commands.h"
#include "cli/convert_job.h"
#include "cli/options.h"
#include "cli/picture_walk.h"
#include "cli/progress_line.h"
#include "cli/report.h"
#include "cli/slide_claims.h"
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
    if (!line.empty() && line.size() + 1 + word.size() > kUsageWidth) {
      lines += line + '\n';
      line.clear();
    }
    if (!line.empty()) line += ' ';
    line += word;
    from = end + 1;
  }
  return lines + line + '\n';
}

void PrintUsage() {
  std::cout << "Usage: kvl convert [--text TEXT] [--fg COLOUR] [--bg COLOUR] [-j N] [-o DIR]\n"
               "                   [-q] [--fit FIT] [--filter FILTER] [--dither DITHER]\n"
               "                   [--auto-orient] [-r] PICTURE...\n"
               "\n"
               "Writes each picture's slide next to it (or into DIR with -o): the file name\n"
               "cut at its first \".\" plus \".kvl\". When two different pictures of one run\n"
               "would write the same slide, the first of them in argument order writes it\n"
               "and each later one fails; one file named twice is converted once.\n"
            << Wrapped("Pictures may be " + KindsInWords() +
                       ". A file whose extension (after the last \".\") begins with \"bmp\" in "
                       "any letter case is read as a bitmap, every other file as JPEG; a file "
                       "that reader refuses is read as the kind its first bytes show.")
            << "\n"
               "Options:\n"
               "  --text TEXT   description, at most "
            << kMaxDescriptionLength
            << " characters of the Windows-1250\n"
               "                code page (Polish letters included); none by default.\n"
               "                {name}, {folder} and {date} (taken, else changed, YYYY-MM-DD)\n"
               "                fill in each picture's own, {{ }} give braces; longer is cut\n"
               "  --fg COLOUR   text colour of the description (default White)\n"
               "  --bg COLOUR   background colour of the description (default Black)\n"
               "  -j, --jobs N  converts N pictures at a time (default: one for each\n"
               "                online core); messages still come in argument order\n"
               "  -o, --output-dir DIR\n"
               "                writes every slide into the folder DIR (it must exist)\n"
               "                under the same name\n"
               "  -r, --recursive\n"
               "                a PICTURE that is a folder stands for every picture below\n"
               "                it (hidden files and folders and links to folders passed\n"
               "                over), in the order of their paths; with -o the folders\n"
               "                below it are made again below DIR\n"
               "  -q, --quiet   prints only failures (no progress line, no warnings)\n"
               "  --fit FIT     stretch (default: centred when smaller in both directions,\n"
               "                else stretched), contain (whole, with its proportions, on\n"
               "                black) or cover (fills the slide, the overflow cut evenly)\n"
               "  --filter FILTER\n"
               "                nearest (default), area (box averaging) or lanczos\n"
               "                (Lanczos-3); area and lanczos interpolate when enlarging\n"
               "  --dither DITHER\n"
               "                none (default: colours truncated to RGB565), fs\n"
               "                (Floyd-Steinberg) or ordered (8 x 8 Bayer)\n"
               "  --auto-orient turns a JPEG upright by its EXIF orientation\n"
               "  --            ends the options; every later argument is a picture\n"
               "  --help        shows this text\n"
               "\n"
               "COLOUR is #RRGGBB or one of these names (letter case and spaces ignored):\n";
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

unsigned OnlineCores() {
  const long cores = sysconf(_SC_NPROCESSORS_ONLN);
  return cores > 0 ? static_cast<unsigned>(std::min<long>(cores, kMaxJobs)) : 1;
}

// The most descriptors one conversion holds at a time: the picture being
// read, and the writer's handful (the target's folder, the new file, the
// old one whose mode and owner it keeps), with room to spare.
constexpr unsigned kDescriptorsPerJob = 8;

// How many conversions at a time the limit of open files leaves room for,
// with what is open already (the standard streams, whatever was inherited).
unsigned JobsTheDescriptorsAllow() {
  struct rlimit limit {};
  if (getrlimit(RLIMIT_NOFILE, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY) return kMaxJobs;
  std::size_t open = 0;
  std::error_code error;
  for (std::filesystem::directory_iterator it("/proc/self/fd", error), end; !error && it != end;
       it.increment(error))
    ++open;  // the listing's own descriptor among them, which is gone once the loop ends
  if (error) open = 3;
  const rlim_t room = limit.rlim_cur > open ? limit.rlim_cur - open : 0;
  return static_cast<unsigned>(std::clamp<rlim_t>(room / kDescriptorsPerJob, 1, kMaxJobs));
}

// Makes the folders below the output folder that the slides of a walk go
// into, like mkdir -p. One that cannot be made is left to the writes into
// it, whose failures name each slide.
void MakeSubfolders(const std::string& outputDir, std::string_view subfolder) {
  std::string path = InFolder(outputDir, "");
  for (std::size_t from = 0, slash; (slash = subfolder.find('/', from)) != std::string_view::npos;
       from = slash + 1) {
    path.append(subfolder.substr(from, slash + 1 - from));
    ::mkdir(path.c_str(), 0777);  // EEXIST is the usual answer
  }
}

// One batch, on as many workers as it is given: each worker takes the next
// picture to convert and converts it, load, compose and write, into its
// slot; this thread reports the slots in argument order as they fill, so
// the text is that of one picture at a time. -j 1 is one worker. Each
// slide has one writer (ClaimSlides), so the pictures are independent.
class Batch {
 public:
  Batch(const std::vector<WalkItem>& items, const ConvertOptions& options)
      : items_(items), options_(options), slots_(items.size()) {
    std::vector<std::string> pictures;
    for (const WalkItem& item : items_) {
      pictures.push_back(item.path);
      slides_.push_back(SlidePathOf(item.path, options_, item.subfolder));
    }
    claims_ = ClaimSlides(pictures, slides_);
    const std::string* madeSubfolder = nullptr;  // the last made: a walk lists folder by folder
    for (std::size_t n = 0; n < items_.size(); ++n) {
      if (items_[n].folderFailure) continue;
      ++pictureCount_;
      if (claims_[n].kind != SlideClaim::Kind::kWrites) continue;
      toConvert_.push_back(n);
      const std::string& subfolder = items_[n].subfolder;
      if (!options_.outputDir.empty() && !subfolder.empty() &&
          (!madeSubfolder || *madeSubfolder != subfolder)) {
        MakeSubfolders(options_.outputDir, subfolder);
        madeSubfolder = &subfolder;
      }
    }
  }

  std::size_t ConversionCount() const { return toConvert_.size(); }
  std::size_t PictureCount() const { return pictureCount_; }

  // Converts every picture on at most `workers` threads besides this one;
  // true when every one was converted.
  bool Run(unsigned workers, bool showProgress) {
    std::vector<std::jthread> threads;
    threads.reserve(workers);
    try {
      while (threads.size() < workers) threads.emplace_back([this] { Work(); });
    } catch (const std::system_error&) {
      // Fewer threads to be had: those running take the rest between them.
    }
    if (threads.empty()) Work();  // none at all: this thread converts them first

    std::optional<ProgressLine> progress;
    if (showProgress) progress.emplace(pictureCount_);
    bool allConverted = true;
    std::size_t done = 0;
    for (std::size_t n = 0; n < items_.size(); ++n) {
      const WalkItem& item = items_[n];
      // The line names the picture being waited for.
      if (progress && !item.folderFailure) progress->Draw(done, item.path);
      std::optional<ConvertResult> result;
      if (!item.folderFailure && claims_[n].kind == SlideClaim::Kind::kWrites) {
        Slot& slot = slots_[n];
        slot.done.wait(false, std::memory_order_acquire);
        result = std::move(slot.result);
      }
      if (progress && Speaks(n, result)) progress->Clear();
      if (!Report(n, result)) allConverted = false;
      if (!item.folderFailure) ++done;
    }
    if (progress) progress->Clear();
    return allConverted;  // every worker has finished its last slot and joins
  }

 private:
  struct Slot {
    ConvertResult result;
    std::atomic<bool> done = false;
  };

  void Work() {
    for (std::size_t next;
         (next = nextToConvert_.fetch_add(1, std::memory_order_relaxed)) < toConvert_.size();) {
      const std::size_t n = toConvert_[next];
      Slot& slot = slots_[n];
      slot.result = ConvertOne(items_[n].path, slides_[n], options_);
      slot.done.store(true, std::memory_order_release);
      slot.done.notify_one();
    }
  }

  // Whether item `n` prints a line, with `result` its conversion's.
  bool Speaks(std::size_t n, const std::optional<ConvertResult>& result) const {
    if (items_[n].folderFailure) return true;
    if (!result) return claims_[n].kind == SlideClaim::Kind::kTaken;
    return result->failure || (!options_.quiet && !result->warnings.empty());
  }

  // Prints what item `n` has to say; true when it lost nothing.
  bool Report(std::size_t n, const std::optional<ConvertResult>& result) const {
    const WalkItem& item = items_[n];
    if (item.folderFailure) {
      ReportFailure(item.path, *item.folderFailure);
      return false;
    }
    if (result) return ReportConvertResult(item.path, *result, options_);
    if (claims_[n].kind == SlideClaim::Kind::kSameFile) return true;
    // Said as it is, with no full stop after the name that ends it.
    std::cerr << "kvl: " << ForTerminal(item.path) << ": "
              << TakenSlideMessage(slides_[n], items_[claims_[n].first].path) << '\n';
    return false;
  }

  const std::vector<WalkItem>& items_;
  const ConvertOptions& options_;
  std::vector<std::string> slides_;  // by item
  std::vector<SlideClaim> claims_;   // by item
  std::vector<std::size_t> toConvert_;
  std::size_t pictureCount_ = 0;
  std::vector<Slot> slots_;  // by item
  std::atomic<std::size_t> nextToConvert_ = 0;
};

}  // namespace

int RunConvert(std::span<const std::string> args) {
  ConvertOptions options;
  bool recursive = false;
  std::vector<Option> table = ConvertOptionTable(options);
  table.push_back(Option::Flag('r', "recursive", [&] { recursive = true; }));
  CommandLine line;
  if (const auto problem = ScanOptions(args, table, line)) return UsageError(kCommand, *problem);
  if (line.help) {
    PrintUsage();
    return kExitOk;
  }
  if (line.operands.empty()) return UsageError(kCommand, "no picture given");

  const std::vector<WalkItem> items = PicturesOf(line.operands, recursive);
  Batch batch(items, options);
  const unsigned wanted = static_cast<unsigned>(std::min<std::size_t>(
      options.jobs != 0 ? options.jobs : OnlineCores(), batch.ConversionCount()));
  const unsigned allowed = JobsTheDescriptorsAllow();
  if (allowed < wanted && options.jobs != 0 && !options.quiet)
    std::cerr << "kvl: -j " << options.jobs << " lowered to " << allowed
              << ": the limit of open files leaves room for no more\n";
  const bool showProgress =
      batch.PictureCount() > 1 && !options.quiet && isatty(STDERR_FILENO) == 1;
  return batch.Run(std::min(wanted, allowed), showProgress) ? kExitOk : kExitFailed;
}

}  // namespace kvl::cli
