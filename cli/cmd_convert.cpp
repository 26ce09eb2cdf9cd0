// kvl convert: each picture's slide, written next to it under the derived name.

#include <unistd.h>

#include <algorithm>
#include <charconv>
#include <condition_variable>
#include <deque>
#include <filesystem>
#include <iostream>
#include <map>
#include <mutex>
#include <new>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>
#include <thread>
#include <vector>

#include "base/errors.h"
#include "base/named_colors.h"
#include "cli/arguments.h"
#include "cli/commands.h"
#include "picture/reader_choice.h"
#include "slide/cp1250.h"
#include "slide/slide.h"

namespace kvl::cli {

namespace {

constexpr const char* kCommand = "convert";

void PrintUsage() {
  std::cout << "Usage: kvl convert [--text TEXT] [--fg COLOUR] [--bg COLOUR] [-j N] PICTURE...\n"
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
               "                code page (Polish letters included); none by default\n"
               "  --fg COLOUR   text colour of the description (default White)\n"
               "  --bg COLOUR   background colour of the description (default Black)\n"
               "  -j, --jobs N  converts N pictures at a time (default: one for each\n"
               "                online core); messages still come in argument order\n"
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

struct ConvertOptions {
  std::string description;  // Windows-1250 bytes
  TColor textColor = clWhite;
  TColor backgroundColor = clBlack;
  std::vector<std::string> pictures;
  unsigned jobs = 0;  // 0: one for each online core
  bool help = false;
};

// The most pictures converted at a time, whatever -j asks for.
constexpr unsigned kMaxJobs = 256;

std::optional<unsigned> ParseJobs(std::string_view text) {
  unsigned jobs = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), jobs);
  if (error != std::errc() || end != text.data() + text.size() || jobs == 0) return std::nullopt;
  return std::min(jobs, kMaxJobs);
}

// The one line that says why a --text value was refused.
std::string DescriptionProblem(std::string_view utf8) {
  if (const auto bytes = Utf8ToCp1250(utf8))
    return "description has " + std::to_string(bytes->size()) + " characters, at most " +
           std::to_string(kMaxDescriptionLength) + " fit";
  return "description is not valid UTF-8 or holds a character the Windows-1250 code page lacks";
}

// Fills `options` from the arguments; returns an error line for bad usage.
std::optional<std::string> ParseArguments(std::span<const std::string> args,
                                          ConvertOptions& options) {
  bool optionsEnded = false;
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& arg = args[i];
    if (optionsEnded || arg.size() < 2 || arg[0] != '-') {
      options.pictures.push_back(arg);
      continue;
    }
    if (arg == "--") {
      optionsEnded = true;
      continue;
    }
    if (arg == "--help" || arg == "-h") {
      options.help = true;
      continue;
    }
    // --name VALUE or --name=VALUE; -j N or -jN.
    const bool shortJobs = arg.rfind("-j", 0) == 0;
    const std::size_t equals = shortJobs ? std::string::npos : arg.find('=');
    const std::string name = shortJobs ? "-j" : arg.substr(0, equals);
    if (name != "--text" && name != "--fg" && name != "--bg" && name != "-j" && name != "--jobs")
      return "unknown option '" + name + "'";
    std::string value;
    if (shortJobs && arg.size() > 2) {
      value = arg.substr(2);
    } else if (equals != std::string::npos) {
      value = arg.substr(equals + 1);
    } else if (i + 1 < args.size()) {
      value = args[++i];
    } else {
      return "option '" + name + "' needs a value";
    }

    if (name == "-j" || name == "--jobs") {
      const auto jobs = ParseJobs(value);
      if (!jobs) return "option '" + name + "' needs a whole number of jobs, 1 or more";
      options.jobs = *jobs;
    } else if (name == "--text") {
      const auto description = ParseDescription(value);
      if (!description) return DescriptionProblem(value);
      options.description = *description;
    } else {
      const auto color = ParseColor(value);
      if (!color)
        return "unknown colour '" + value + "' for " + name + " (a colour name or #RRGGBB)";
      (name == "--fg" ? options.textColor : options.backgroundColor) = *color;
    }
  }
  if (!options.help && options.pictures.empty()) return "no picture given";
  return std::nullopt;
}

// Runs one step of a conversion; returns why it failed, or nothing.
template <typename Step>
std::optional<std::string> Failure(Step&& step) {
  try {
    step();
    return std::nullopt;
  } catch (const Error& e) {
    return e.message();
  } catch (const std::bad_alloc&) {
    return "Out of memory";
  }
}

// Loads and composes one picture. Fresh picture objects for each file, so
// a picture's file is let go before the next one is read.
std::unique_ptr<Surface> Compose(const std::string& picture) {
  PictureObjects pictures;
  return LoadAndCompose(picture, pictures);
}

void Write(const std::string& picture, const Surface& surface, const ConvertOptions& options) {
  WriteSlide(picture, surface, options.description, options.textColor, options.backgroundColor);
}

// Loads, composes and writes one picture's slide; returns why it failed, or
// nothing when the slide is written.
std::optional<std::string> ConvertOne(const std::string& picture, const ConvertOptions& options) {
  return Failure([&] { Write(picture, *Compose(picture), options); });
}

unsigned OnlineCores() {
  const long cores = sysconf(_SC_NPROCESSORS_ONLN);
  return cores > 0 ? static_cast<unsigned>(std::min<long>(cores, kMaxJobs)) : 1;
}

// Pictures whose slides land in the same file, in argument order: they are
// converted one after another, so the last of them writes the slide last,
// as in a run of one picture at a time.
std::vector<std::vector<std::size_t>> ChainsBySlide(const std::vector<std::string>& pictures) {
  std::map<std::string, std::size_t> chainOf;
  std::vector<std::vector<std::size_t>> chains;
  for (std::size_t n = 0; n < pictures.size(); ++n) {
    std::string slide = SlidePathFor(pictures[n]);
    std::error_code error;
    // Two spellings of one folder ("a.bmp", "./a.bmp") name one slide.
    const std::filesystem::path resolved = std::filesystem::weakly_canonical(slide, error);
    if (!error) slide = resolved.string();
    const auto [at, added] = chainOf.try_emplace(slide, chains.size());
    if (added) chains.emplace_back();
    chains[at->second].push_back(n);
  }
  return chains;
}

// Writing a slide mostly waits for the disk (its fsync), so each worker that
// decodes hands its slides to writers of their own, this many a worker:
// their waits overlap each other and the decoding, and each slide is still
// on the disk before it replaces the old one.
constexpr unsigned kWritersPerWorker = 4;
// Composed slides waiting for a writer, at most this many a writer.
constexpr std::size_t kQueuedWritesPerWriter = 2;

// Converts the pictures on `workers` threads and reports in argument order:
// each picture's progress line and failure as soon as every earlier one is
// out, so the text is that of one picture at a time.
class ParallelBatch {
 public:
  ParallelBatch(const ConvertOptions& options, unsigned workers)
      : options_(options),
        pictures_(options.pictures),
        chains_(ChainsBySlide(pictures_)),
        results_(pictures_.size()),
        composers_(workers),
        writers_(workers * kWritersPerWorker) {
    try {
      threads_.reserve(composers_ + writers_);
      for (unsigned i = 0; i < writers_; ++i) threads_.emplace_back([this] { WriteSlides(); });
      for (unsigned i = 0; i < composers_; ++i) threads_.emplace_back([this] { ComposeSlides(); });
    } catch (...) {
      // The threads that did start stop at their next step and are joined.
      {
        const std::lock_guard lock(mutex_);
        closing_ = true;
      }
      changed_.notify_all();
      throw;
    }
  }

  // Report() has seen every picture's result by then, so the threads are
  // ending and join with threads_.
  ~ParallelBatch() = default;

  // Reports picture after picture; true when every one was converted.
  bool Report(bool showProgress) {
    const std::size_t total = pictures_.size();
    bool anyFailed = false;
    for (std::size_t n = 0; n < total; ++n) {
      std::optional<std::string> failure;
      {
        std::unique_lock lock(mutex_);
        changed_.wait(lock, [&] { return results_[n].has_value(); });
        failure = std::move(*results_[n]);
      }
      if (showProgress)
        std::cerr << '[' << (n + 1) << '/' << total << "] " << ForTerminal(pictures_[n])
                  << std::endl;
      if (failure) {
        ReportFailure(pictures_[n], *failure);
        anyFailed = true;
      }
    }
    return !anyFailed;
  }

 private:
  struct PendingWrite {
    std::size_t picture;
    std::unique_ptr<Surface> surface;
  };

  void Finish(std::size_t n, std::optional<std::string> failure) {
    {
      const std::lock_guard lock(mutex_);
      results_[n] = std::move(failure);
    }
    changed_.notify_all();
  }

  void ComposeSlides() {
    for (;;) {
      std::size_t chain;
      {
        const std::lock_guard lock(mutex_);
        if (nextChain_ == chains_.size() || closing_) {
          if (++composersDone_ == composers_) changed_.notify_all();
          return;
        }
        chain = nextChain_++;
      }
      if (chains_[chain].size() > 1) {
        // Each of them writes its slide before the next one starts.
        for (const std::size_t n : chains_[chain]) Finish(n, ConvertOne(pictures_[n], options_));
        continue;
      }
      const std::size_t n = chains_[chain].front();
      std::unique_ptr<Surface> surface;
      if (auto failure = Failure([&] { surface = Compose(pictures_[n]); })) {
        Finish(n, std::move(failure));
        continue;
      }
      std::unique_lock lock(mutex_);
      changed_.wait(lock,
                    [&] { return writes_.size() < writers_ * kQueuedWritesPerWriter || closing_; });
      if (closing_) continue;
      writes_.push_back({n, std::move(surface)});
      changed_.notify_all();
    }
  }

  void WriteSlides() {
    for (;;) {
      PendingWrite write;
      {
        std::unique_lock lock(mutex_);
        changed_.wait(lock,
                      [&] { return !writes_.empty() || composersDone_ == composers_ || closing_; });
        if (writes_.empty()) return;
        write = std::move(writes_.front());
        writes_.pop_front();
      }
      changed_.notify_all();  // room in the queue
      Finish(write.picture,
             Failure([&] { Write(pictures_[write.picture], *write.surface, options_); }));
    }
  }

  const ConvertOptions& options_;
  const std::vector<std::string>& pictures_;
  const std::vector<std::vector<std::size_t>> chains_;

  std::mutex mutex_;
  std::condition_variable changed_;
  std::size_t nextChain_ = 0;
  std::size_t composersDone_ = 0;
  bool closing_ = false;
  std::deque<PendingWrite> writes_;
  std::vector<std::optional<std::optional<std::string>>> results_;  // by argument

  const unsigned composers_;
  const unsigned writers_;
  std::vector<std::jthread> threads_;  // last: they stop before the rest goes
};

}  // namespace

int RunConvert(std::span<const std::string> args) {
  ConvertOptions options;
  if (const auto problem = ParseArguments(args, options)) return UsageError(kCommand, *problem);
  if (options.help) {
    PrintUsage();
    return kExitOk;
  }

  const bool showProgress = options.pictures.size() > 1 && isatty(STDERR_FILENO) == 1;
  const std::size_t total = options.pictures.size();
  const unsigned workers = static_cast<unsigned>(
      std::min<std::size_t>(options.jobs != 0 ? options.jobs : OnlineCores(), total));
  if (workers > 1) {
    try {
      return ParallelBatch(options, workers).Report(showProgress) ? kExitOk : kExitFailed;
    } catch (const std::system_error&) {
      // No threads to be had: one picture at a time, every one of them again.
    }
  }

  bool anyFailed = false;
  for (std::size_t n = 0; n < total; ++n) {
    const std::string& picture = options.pictures[n];
    if (showProgress)
      std::cerr << '[' << (n + 1) << '/' << total << "] " << ForTerminal(picture) << std::endl;
    if (const auto failure = ConvertOne(picture, options)) {
      ReportFailure(picture, *failure);
      anyFailed = true;
    }
  }
  return anyFailed ? kExitFailed : kExitOk;
}

}  // namespace kvl::cli
