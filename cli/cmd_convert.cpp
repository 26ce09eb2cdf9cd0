// kvl convert: each picture's slide, written next to it under the derived name.

#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <iostream>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>
#include <thread>
#include <vector>

#include "base/named_colors.h"
#include "cli/commands.h"
#include "cli/convert_report.h"
#include "cli/options/convert_options.h"
#include "cli/options/options.h"
#include "cli/progress_line.h"
#include "cli/report.h"
#include "cli/worker_count.h"
#include "convert/convert_one.h"
#include "convert/picture_walk.h"
#include "convert/progress_text.h"
#include "convert/refusal.h"
#include "convert/slide_claims.h"
#include "convert/slide_place.h"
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

// The synopsis lists the options in the table's order, the option list in
// the help's (InHelpOrder).
void PrintUsage(const std::vector<Option>& table) {
  std::vector<HelpEntry> entries;
  for (const Option* option : InHelpOrder(table)) entries.push_back(HelpOf(*option));
  entries.push_back({"--", "ends the options; every later argument is a picture"});
  entries.push_back({"--help", "shows this text"});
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

// One batch, on as many workers as it is given: each worker takes the next
// picture to convert and converts it, load, compose and write, into its
// slot; this thread reports the slots in argument order as they fill, so
// the text is that of one picture at a time. -j 1 is one worker. Each
// slide has one writer (ClaimSlides), so the pictures are independent.
class Batch {
 public:
  Batch(const std::vector<WalkItem>& items, const CommandOptions& options)
      : items_(items),
        options_(options),
        slides_(items.size()),
        claims_(items.size()),
        left_(items.size(), false),
        slots_(items.size()) {
    // Files that are no picture write nothing and claim no slide.
    std::vector<std::size_t> claiming;
    std::vector<std::string> pictures, slides;
    for (std::size_t n = 0; n < items_.size(); ++n) {
      const WalkItem& item = items_[n];
      if (item.notPicture) continue;
      slides_[n] = SlidePathOf(item.path, options_.conversion, item.subfolder);
      claiming.push_back(n);
      pictures.push_back(item.path);
      slides.push_back(slides_[n]);
    }
    const std::vector<SlideClaim> claims = ClaimSlides(pictures, slides);
    for (std::size_t i = 0; i < claiming.size(); ++i) {
      claims_[claiming[i]] = claims[i];
      claims_[claiming[i]].first = claiming[claims[i].first];
    }
    const std::string* madeSubfolder = nullptr;  // the last made: a walk lists folder by folder
    for (std::size_t n = 0; n < items_.size(); ++n) {
      if (items_[n].folderFailure || items_[n].notPicture) continue;
      ++pictureCount_;
      if (claims_[n].kind != SlideClaim::Kind::kWrites) continue;
      // A left picture still holds its slide against the later ones.
      if (options_.update && HasNewerSlide(items_[n].path, slides_[n])) {
        left_[n] = true;
        continue;
      }
      toConvert_.push_back(n);
      const std::string& subfolder = items_[n].subfolder;
      const std::string& outputDir = options_.conversion.outputDir;
      if (!outputDir.empty() && !subfolder.empty() &&
          (!madeSubfolder || *madeSubfolder != subfolder)) {
        MakeSubfolders(outputDir, subfolder);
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
    BatchCounts counts;
    counts.pictures = pictureCount_;
    bool allConverted = true;
    std::size_t done = 0;
    for (std::size_t n = 0; n < items_.size(); ++n) {
      const WalkItem& item = items_[n];
      const bool picture = !item.folderFailure && !item.notPicture;
      // The line names the picture being waited for.
      if (progress && picture) progress->Draw(done, item.path);
      std::optional<ConvertResult> result;
      if (picture && claims_[n].kind == SlideClaim::Kind::kWrites && !left_[n]) {
        Slot& slot = slots_[n];
        slot.done.wait(false, std::memory_order_acquire);
        result = std::move(slot.result);
      }
      if (progress && Speaks(n, result)) progress->Clear();
      if (!Report(n, result)) allConverted = false;
      Count(n, result, counts);
      if (picture) ++done;
    }
    if (progress) progress->Finish(counts);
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
      slot.result = ConvertOne(items_[n].path, slides_[n], options_.conversion);
      slot.done.store(true, std::memory_order_release);
      slot.done.notify_one();
    }
  }

  // Adds what became of item `n` to `counts`.
  void Count(std::size_t n, const std::optional<ConvertResult>& result, BatchCounts& counts) const {
    const WalkItem& item = items_[n];
    if (item.folderFailure) {
      ++counts.foldersUnread;
    } else if (item.notPicture) {
      ++counts.notPictures;
    } else if (left_[n]) {
      ++counts.left;
    } else if (result) {
      if (result->failure) {
        ++counts.failed;
      } else {
        ++counts.written;
        if (result->replaced) ++counts.replaced;
      }
    } else if (claims_[n].kind == SlideClaim::Kind::kTaken) {
      ++counts.failed;
    }
  }

  bool NamesPassedOver() const { return options_.verbose && !options_.quiet; }

  // Whether item `n` prints a line, with `result` its conversion's.
  bool Speaks(std::size_t n, const std::optional<ConvertResult>& result) const {
    if (items_[n].folderFailure) return true;
    if (items_[n].notPicture) return NamesPassedOver();
    if (left_[n]) return false;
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
    if (item.notPicture) {
      if (NamesPassedOver())
        std::cerr << "kvl: " << ForTerminal(item.path) << ": not a picture, passed over\n";
      return true;
    }
    if (left_[n]) return true;
    if (result) return ReportConvertResult(item.path, *result, options_.quiet);
    if (claims_[n].kind == SlideClaim::Kind::kSameFile) return true;
    ReportTakenSlide(item.path, slides_[n], items_[claims_[n].first].path);
    return false;
  }

  const std::vector<WalkItem>& items_;
  const CommandOptions& options_;
  std::vector<std::string> slides_;  // by item
  std::vector<SlideClaim> claims_;   // by item
  std::vector<bool> left_;           // by item: -u found its slide newer
  std::vector<std::size_t> toConvert_;
  std::size_t pictureCount_ = 0;
  std::vector<Slot> slots_;  // by item
  std::atomic<std::size_t> nextToConvert_ = 0;
};

}  // namespace

int RunConvert(std::span<const std::string> args) {
  CommandOptions options;
  std::vector<Option> table = ConvertOptionTable(options);
  table.push_back(RecursiveOption(options));
  table.push_back(UpdateOption(options));
  table.push_back(VerboseOption(options));
  CommandLine line;
  try {
    ScanOptions(args, table, line);
  } catch (const Refusal& refusal) {
    return UsageError(kCommand, refusal.what());
  }
  if (line.help) {
    PrintUsage(table);
    return kExitOk;
  }
  if (line.operands.empty()) return UsageError(kCommand, "no picture given");

  const std::vector<WalkItem> items =
      PicturesOf(line.operands, options.recursive, WalkFinds::kPicturesAndNotPictures);
  Batch batch(items, options);
  const unsigned workers =
      WorkerCount(options.jobs, batch.ConversionCount(), OpenDescriptors(), options.quiet);
  const bool showProgress =
      batch.PictureCount() > 1 && !options.quiet && isatty(STDERR_FILENO) == 1;
  return batch.Run(workers, showProgress) ? kExitOk : kExitFailed;
}

}  // namespace kvl::cli
