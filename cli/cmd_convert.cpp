// kvl convert: each picture's slide, written next to it under the derived name.

#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <iostream>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>
#include <thread>
#include <vector>

#include "base/named_colors.h"
#include "cli/commands.h"
#include "cli/convert_job.h"
#include "cli/options.h"
#include "slide/slide.h"

namespace kvl::cli {

namespace {

constexpr const char* kCommand = "convert";

void PrintUsage() {
  std::cout
      << "Usage: kvl convert [--text TEXT] [--fg COLOUR] [--bg COLOUR] [-j N] [-o DIR] [-q]\n"
         "                   [--fit FIT] [--filter FILTER] [--dither DITHER] [--auto-orient]\n"
         "                   PICTURE...\n"
         "\n"
         "Writes each picture's slide next to it: the file name cut at its first\n"
         "\".\" plus \".kvl\". Pictures may be BMP, JPEG, PNG, GIF (its first frame),\n"
         "WebP, TIFF (its first page), HEIC/HEIF and AVIF. A file whose extension\n"
         "(after the last \".\") begins with \"bmp\" in any letter case is read as a\n"
         "bitmap, every other file as JPEG; a file that reader refuses is read as\n"
         "the kind its first bytes show.\n"
         "\n"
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
         "  -q, --quiet   prints only failures\n"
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

// Pictures whose slides are one file, in argument order: they are converted
// one after another, so the last of them writes the slide last, as in a run
// of one picture at a time. The chains come in the order of their first
// picture.
std::vector<std::vector<std::size_t>> ChainsBySlide(const std::vector<std::string>& slides) {
  std::map<std::string, std::size_t> chainOf;
  std::vector<std::vector<std::size_t>> chains;
  for (std::size_t n = 0; n < slides.size(); ++n) {
    const auto [at, added] = chainOf.try_emplace(CanonicalSlidePath(slides[n]), chains.size());
    if (added) chains.emplace_back();
    chains[at->second].push_back(n);
  }
  return chains;
}

// One batch, on as many workers as it is given: each worker takes the next
// chain of pictures and converts them, load, compose and write, into the
// pictures' slots; this thread reports the slots in argument order as they
// fill, so the text is that of one picture at a time. -j 1 is one worker.
class Batch {
 public:
  Batch(const std::vector<std::string>& pictures, const ConvertOptions& options)
      : pictures_(pictures),
        options_(options),
        slides_(SlidesOf(pictures, options)),
        chains_(ChainsBySlide(slides_)),
        slots_(pictures.size()) {}

  std::size_t ChainCount() const { return chains_.size(); }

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

    const std::size_t total = pictures_.size();
    bool allConverted = true;
    for (std::size_t n = 0; n < total; ++n) {
      // The line names the picture being waited for, as it starts to count.
      if (showProgress)
        std::cerr << '[' << (n + 1) << '/' << total << "] " << ForTerminal(pictures_[n])
                  << std::endl;
      Slot& slot = slots_[n];
      slot.done.wait(false, std::memory_order_acquire);
      if (!ReportConvertResult(pictures_[n], slot.result, options_)) allConverted = false;
    }
    return allConverted;  // every worker has finished its last slot and joins
  }

 private:
  struct Slot {
    ConvertResult result;
    std::atomic<bool> done = false;
  };

  void Work() {
    for (std::size_t chain;
         (chain = nextChain_.fetch_add(1, std::memory_order_relaxed)) < chains_.size();) {
      for (const std::size_t n : chains_[chain]) {
        Slot& slot = slots_[n];
        slot.result = ConvertOne(pictures_[n], slides_[n], options_);
        slot.done.store(true, std::memory_order_release);
        slot.done.notify_one();
      }
    }
  }

  static std::vector<std::string> SlidesOf(const std::vector<std::string>& pictures,
                                           const ConvertOptions& options) {
    std::vector<std::string> slides;
    slides.reserve(pictures.size());
    for (const std::string& picture : pictures) slides.push_back(SlidePathOf(picture, options));
    return slides;
  }

  const std::vector<std::string>& pictures_;
  const ConvertOptions& options_;
  const std::vector<std::string> slides_;  // by argument
  const std::vector<std::vector<std::size_t>> chains_;
  std::vector<Slot> slots_;  // by argument
  std::atomic<std::size_t> nextChain_ = 0;
};

}  // namespace

int RunConvert(std::span<const std::string> args) {
  ConvertOptions options;
  const std::vector<Option> table = ConvertOptionTable(options);
  CommandLine line;
  if (const auto problem = ScanOptions(args, table, line)) return UsageError(kCommand, *problem);
  if (line.help) {
    PrintUsage();
    return kExitOk;
  }
  if (line.operands.empty()) return UsageError(kCommand, "no picture given");

  const std::vector<std::string>& pictures = line.operands;
  Batch batch(pictures, options);
  const unsigned wanted = static_cast<unsigned>(
      std::min<std::size_t>(options.jobs != 0 ? options.jobs : OnlineCores(), batch.ChainCount()));
  const unsigned allowed = JobsTheDescriptorsAllow();
  if (allowed < wanted && options.jobs != 0)
    std::cerr << "kvl: -j " << options.jobs << " lowered to " << allowed
              << ": the limit of open files leaves room for no more\n";
  const bool showProgress = pictures.size() > 1 && !options.quiet && isatty(STDERR_FILENO) == 1;
  return batch.Run(std::min(wanted, allowed), showProgress) ? kExitOk : kExitFailed;
}

}  // namespace kvl::cli
