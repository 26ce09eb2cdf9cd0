// Hostile pictures through the real `kvl convert`: the bad files of the BMP
// suite and the AFL-mutated seeds. None may crash the command or stall it,
// and each must end one of two ways: a slide that reads back, or the line
// "kvl: NAME: MESSAGE" and no slide. A damaged JPEG that still decodes gets
// its slide and the one warning line that says so.

#include <algorithm>
#include <cstdio>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "base/errors.h"
#include "slide/slide.h"
#include "tests/support/test_support.h"

namespace kvl {
namespace {

using test::CorpusDir;
using test::ScratchDir;
namespace fs = std::filesystem;

// Pictures per `kvl` run: enough to spread the process start-up, few enough
// that one slow picture is found again quickly on its own.
constexpr std::size_t kBatchSize = 25;
// A generous bound: the pictures take milliseconds each; a batch that
// overruns this is run again one picture at a time under the same bound.
constexpr int kTimeoutSeconds = 5;
// Without sanitizers (whose shadow memory needs a huge address space) the
// command runs with its address space capped, so a reader whose memory
// follows a header's claims fails here rather than swapping.
constexpr int kAddressSpaceKiB = 1024 * 1024;

constexpr bool kSanitized = test::kSanitizedBuild;

struct Input {
  fs::path source;
  std::string name;  // the copy's name in the scratch folder; its extension picks the reader
};

// Files of `dir` (recursively) whose extension is `extension`, sorted.
std::vector<fs::path> FilesWithExtension(const fs::path& dir, const std::string& extension) {
  std::vector<fs::path> files;
  for (const auto& entry : fs::recursive_directory_iterator(dir))
    if (entry.is_regular_file() && entry.path().extension() == extension)
      files.push_back(entry.path());
  std::sort(files.begin(), files.end());
  return files;
}

std::string ReadText(const fs::path& path) {
  const std::vector<std::uint8_t> bytes = test::ReadBytes(path);
  return {bytes.begin(), bytes.end()};
}

// The "kvl: NAME: MESSAGE" lines of a run, by NAME. A message may hold a line
// break of its own (the system error texts do), so a line that does not start
// with "kvl: " continues the one before. The names of the warning that a
// picture is damaged go into `damaged` instead.
std::map<std::string, std::string> ErrorLines(const std::string& stderrText,
                                              std::vector<std::string>& stray,
                                              std::set<std::string>& damaged) {
  std::map<std::string, std::string> byName;
  std::string* last = nullptr;
  std::istringstream in(stderrText);
  for (std::string line; std::getline(in, line);) {
    const std::size_t nameEnd = line.find(": ", 5);
    if (line.starts_with("kvl: ") && nameEnd != std::string::npos &&
        line.compare(nameEnd + 2, 24, "the picture is damaged (") == 0 &&
        (line.ends_with("); parts of the slide may be grey") ||
         line.ends_with("); parts of the slide may be black"))) {
      damaged.insert(line.substr(5, nameEnd - 5));
      last = nullptr;
    } else if (line.starts_with("kvl: ") && nameEnd != std::string::npos) {
      last = &byName[line.substr(5, nameEnd - 5)];
      *last = line.substr(nameEnd + 2);
    } else if (last != nullptr) {
      *last += "\n" + line;
    } else {
      stray.push_back(line);
    }
  }
  return byName;
}

class CorpusRun {
 public:
  explicit CorpusRun(std::vector<Input> inputs) : inputs_(std::move(inputs)) {
    for (const Input& input : inputs_) fs::copy_file(input.source, dir_.path() / input.name);
  }

  void RunAll() {
    for (std::size_t first = 0; first < inputs_.size(); first += kBatchSize) {
      const std::size_t last = std::min(first + kBatchSize, inputs_.size());
      if (Run(first, last, false) == kTimedOut)
        for (std::size_t i = first; i < last; ++i) Run(i, i + 1, true);
    }
  }

  void Report(const std::string& what) const {
    std::printf("%s: %zu files, %d slides (%d of them damaged), %d refused, %d failed\n",
                what.c_str(), inputs_.size(), slides_, damaged_, refused_, failed_);
    for (const auto& [message, count] : messages_)
      std::printf("  %5d  %s\n", count, message.c_str());
  }

 private:
  static constexpr int kTimedOut = 124;  // timeout(1)'s status

  int Run(std::size_t first, std::size_t last, bool alone) {
    std::string command = "cd '" + dir_.path().string() + "' && ";
    if (!kSanitized) command += "ulimit -v " + std::to_string(kAddressSpaceKiB) + " && ";
    command +=
        "timeout " + std::to_string(kTimeoutSeconds) + " '" + test::KvlBinary() + "' convert";
    for (std::size_t i = first; i < last; ++i) command += " '" + inputs_[i].name + "'";
    command += " 2> stderr.txt";
    const int status = test::RunCommand(command);
    if (status == kTimedOut) {
      for (std::size_t i = first; i < last; ++i) fs::remove(SlideOf(i));
      if (alone) {
        ADD_FAILURE() << inputs_[first].source << " took more than " << kTimeoutSeconds << " s";
        ++failed_;
      }
      return status;
    }
    std::vector<std::string> stray;
    std::set<std::string> damaged;
    const std::map<std::string, std::string> errors =
        ErrorLines(ReadText(dir_.path() / "stderr.txt"), stray, damaged);
    EXPECT_TRUE(stray.empty()) << "unexpected output, first line: " << stray.front();

    bool anyRefused = false;
    for (std::size_t i = first; i < last; ++i) {
      const auto error = errors.find(inputs_[i].name);
      const bool hasSlide = fs::exists(SlideOf(i));
      const bool warned = damaged.count(inputs_[i].name) != 0;
      if (warned) ++damaged_;
      if (warned && (error != errors.end() || !hasSlide)) {
        ++failed_;
        ADD_FAILURE() << inputs_[i].source << ": said to be damaged, but "
                      << (hasSlide ? "failed" : "no slide");
      } else if (error != errors.end() && !hasSlide) {
        ++refused_;
        ++messages_[error->second];
        anyRefused = true;
      } else if (error == errors.end() && hasSlide && ReadsBack(SlideOf(i))) {
        ++slides_;
      } else {
        ++failed_;
        ADD_FAILURE() << inputs_[i].source << ": " << (hasSlide ? "a slide" : "no slide") << " and "
                      << (error == errors.end() ? "no error line" : "the error " + error->second)
                      << " (exit status " << status << ")";
      }
      fs::remove(SlideOf(i));
    }
    // 128 + n: ended by signal n, a crash; nothing but 0 and 1 is an answer of the command.
    EXPECT_EQ(status, anyRefused ? 1 : 0) << "for the run starting with " << inputs_[first].source;
    return status;
  }

  fs::path SlideOf(std::size_t i) const {
    const std::string& name = inputs_[i].name;
    return dir_.path() / (name.substr(0, name.find('.')) + ".kvl");
  }

  static bool ReadsBack(const fs::path& slide) {
    try {
      ReadSlideFile(slide.string());
      return true;
    } catch (const Error& e) {
      ADD_FAILURE() << slide << " does not read back: " << e.what();
      return false;
    }
  }

  ScratchDir dir_;
  std::vector<Input> inputs_;
  int slides_ = 0;
  int refused_ = 0;
  int failed_ = 0;
  int damaged_ = 0;
  std::map<std::string, int> messages_;
};

// Copies get plain numbered names: the AFL names hold ':' and ','.
void AddInputs(std::vector<Input>& inputs, const std::vector<fs::path>& files,
               const std::string& extension) {
  for (const fs::path& file : files) {
    char name[32];
    std::snprintf(name, sizeof name, "p%05zu%s", inputs.size(), extension.c_str());
    inputs.push_back({file, name});
  }
}

TEST(CorpusRobustness, BadBitmapsOfTheSuite) {
  KVL_REQUIRE_CORPUS("bmpsuite/b");
  std::vector<Input> inputs;
  AddInputs(inputs, FilesWithExtension(CorpusDir() / "bmpsuite/b", ".bmp"), ".bmp");
  ASSERT_FALSE(inputs.empty());
  CorpusRun run(std::move(inputs));
  run.RunAll();
  run.Report("bmpsuite/b");
}

TEST(CorpusRobustness, MutatedSeeds) {
  KVL_REQUIRE_CORPUS("fuzz");
  const fs::path fuzz = CorpusDir() / "fuzz";
  // Every file in the plain build; an even share of them under the sanitizers.
  const auto sample = [](std::vector<fs::path> files) {
    std::vector<fs::path> kept;
    for (std::size_t i = 0; i < files.size(); i += test::kStressShare) kept.push_back(files[i]);
    return kept;
  };
  std::vector<Input> bitmaps;
  AddInputs(bitmaps, sample(FilesWithExtension(fuzz, ".bmp")), ".bmp");
  std::vector<Input> jpegs;
  AddInputs(jpegs, sample(FilesWithExtension(fuzz, ".jpg")), ".jpg");
  ASSERT_FALSE(bitmaps.empty());
  ASSERT_FALSE(jpegs.empty());

  CorpusRun bitmapRun(std::move(bitmaps));
  bitmapRun.RunAll();
  bitmapRun.Report("fuzz, as bitmaps");
  CorpusRun jpegRun(std::move(jpegs));
  jpegRun.RunAll();
  jpegRun.Report("fuzz, as JPEG");
}

}  // namespace
}  // namespace kvl
