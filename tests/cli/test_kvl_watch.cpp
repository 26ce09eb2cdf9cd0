// `kvl watch` end to end: the real binary watching a scratch folder while
// the test copies, moves and rewrites pictures into it, each slide compared
// with what `kvl convert` writes for the same picture. Every wait polls for
// what is expected with a generous deadline; no pause is a pass criterion.

#include <fcntl.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "tests/support/mounted_tmpfs.h"
#include "tests/support/test_bmp_support.h"
#include "tests/support/test_support.h"

namespace kvl {
namespace {

namespace fs = std::filesystem;
using test::Lines;
using test::ReadBytes;
using test::ReadText;

using Bytes = std::vector<std::uint8_t>;

// Long enough for a loaded machine running the sanitizer build; a pass
// takes a fraction of it.
constexpr auto kDeadline = std::chrono::seconds(60);

// A 24-bit bitmap whose pixels depend on `seed`, so two seeds give two
// different slides.
Bytes Bitmap(int width, int height, std::uint32_t seed) {
  test::BmpFields fields;
  fields.width = width;
  fields.height = height;
  Bytes bmp = test::BmpHeaders(fields);
  const Bytes rows = test::PackRows(width, height, 24, false, [seed](int x, int y) {
    return (static_cast<std::uint32_t>(x) * 0x0B0905u + static_cast<std::uint32_t>(y) * 0x030711u +
            seed * 0x2F1D07u) &
           0xFFFFFFu;
  });
  bmp.insert(bmp.end(), rows.begin(), rows.end());
  return bmp;
}

// A file that looks like a picture and fails to convert: a JPEG that ends
// inside its first segment.
Bytes BrokenPicture() { return {0xFF, 0xD8, 0xFF, 0xE0, 0x00, 0x10, 'J', 'F', 'I', 'F', 0x00}; }

// Writes `bytes` to `path` as one writer does: open (truncating), write,
// close. `between` runs after the first half is written, with the file open.
void WriteFile(const fs::path& path, const Bytes& bytes,
               const std::function<void()>& between = {}) {
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  ASSERT_GE(fd, 0) << path;
  const std::size_t half = bytes.size() / 2;
  ASSERT_EQ(::write(fd, bytes.data(), half), static_cast<ssize_t>(half));
  if (between) between();
  ASSERT_EQ(::write(fd, bytes.data() + half, bytes.size() - half),
            static_cast<ssize_t>(bytes.size() - half));
  ASSERT_EQ(::close(fd), 0);
}

// What `kvl convert` writes for `picture` with `options`: the slide the
// watch must write too.
Bytes ConvertedSlide(const Bytes& picture, const std::vector<std::string>& options = {}) {
  const test::ScratchDir dir;
  test::WriteBytes(dir.path() / "p.bmp", picture);
  std::vector<std::string> args = {"convert"};
  args.insert(args.end(), options.begin(), options.end());
  args.push_back(dir / "p.bmp");
  const test::Outcome outcome = test::RunKvl(dir, args);
  EXPECT_EQ(outcome.status, 0) << outcome.err;
  return ReadBytes(dir.path() / "p.kvl");
}

// Polls `ready` until it holds or the deadline passes.
bool Eventually(const std::function<bool()>& ready) {
  const auto deadline = std::chrono::steady_clock::now() + kDeadline;
  while (!ready()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return true;
}

// True once the pipe read by `fd` holds bytes nobody has read.
bool PipeHolds(int fd) {
  int bytes = 0;
  return ::ioctl(fd, FIONREAD, &bytes) == 0 && bytes > 0;
}

// One `kvl watch` run in a child process, its outputs in files outside the
// watched folder. Killed at the end if the test left it running.
class WatchRun {
 public:
  WatchRun(const std::string& folder, const std::vector<std::string>& options = {}) {
    std::vector<std::string> args = {"watch"};
    args.insert(args.end(), options.begin(), options.end());
    args.push_back(folder);
    // StartKvl puts the stop signals back to their default: one ignored by
    // whatever runs the tests would stay ignored across exec, and never
    // reach the watch.
    pid_ = test::StartKvl(args, fs::current_path(), outputs_ / "out", outputs_ / "err").pid;
  }
  ~WatchRun() {
    if (pid_ > 0 && !status_) {
      ::kill(pid_, SIGKILL);
      ::waitpid(pid_, nullptr, 0);
    }
  }
  WatchRun(const WatchRun&) = delete;
  WatchRun& operator=(const WatchRun&) = delete;

  pid_t pid() const { return pid_; }
  std::string Out() const { return ReadText(outputs_.path() / "out"); }
  std::string Err() const { return ReadText(outputs_.path() / "err"); }

  // True once standard output holds `line` `times` times.
  bool SaysTimes(const std::string& line, std::size_t times) const {
    std::size_t seen = 0;
    for (const std::string& said : Lines(Out())) seen += said == line;
    return seen >= times;
  }
  // Waits for `line` on standard output.
  bool Says(const std::string& line, std::size_t times = 1) const {
    return Eventually([&] { return SaysTimes(line, times); });
  }

  // The exit status once the run ended by itself, or nothing (after
  // killing it) when it ran past the deadline or died of a signal.
  std::optional<int> Exit() {
    if (!status_) {
      int status = 0;
      const bool ended = Eventually([&] { return ::waitpid(pid_, &status, WNOHANG) == pid_; });
      if (!ended) {
        ::kill(pid_, SIGKILL);
        ::waitpid(pid_, &status, 0);
      }
      status_ = status;
      ended_ = ended;
    }
    if (!ended_ || !WIFEXITED(*status_)) return std::nullopt;
    return WEXITSTATUS(*status_);
  }
  std::optional<int> Stop(int signal = SIGTERM) {
    ::kill(pid_, signal);
    return Exit();
  }

 private:
  test::ScratchDir outputs_;
  pid_t pid_ = -1;
  std::optional<int> status_;
  bool ended_ = false;
};

// True once the process `pid` is stopped (state T in /proc/PID/stat).
bool Stopped(pid_t pid) {
  const std::string stat = ReadText("/proc/" + std::to_string(pid) + "/stat");
  const std::size_t end = stat.rfind(')');
  return end != std::string::npos && stat.compare(end, 3, ") T") == 0;
}

class KvlWatch : public ::testing::Test {
 protected:
  std::string Path(const std::string& name) const { return folder / name; }
  // The line the watch prints for `name`'s slide, written beside it.
  std::string Line(const std::string& name, const std::string& slide) const {
    return Path(name) + " -> " + Path(slide);
  }
  // Starts the watch with a picture already there and waits until its
  // slide is written: from then on the watch sees every arrival.
  void StartAndWaitUntilReady(std::optional<WatchRun>& run,
                              const std::vector<std::string>& options = {}) {
    test::WriteBytes(folder.path() / "ready.bmp", Bitmap(8, 6, 99));
    run.emplace(folder.path().string(), options);
    const bool quiet = std::find(options.begin(), options.end(), "--quiet") != options.end();
    // With -o the slide is in its folder.
    const auto output = std::find(options.begin(), options.end(), "-o");
    const fs::path slide =
        (output != options.end() ? fs::path(output[1]) : folder.path()) / "ready.kvl";
    if (quiet)
      ASSERT_TRUE(Eventually([&] { return fs::exists(slide); })) << run->Err();
    else
      ASSERT_TRUE(run->Says(Path("ready.bmp") + " -> " + slide.string()))
          << run->Out() << run->Err();
  }

  test::ScratchDir folder;
  test::ScratchDir elsewhere;  // on the same file system, for moves into the folder
};

void SetModified(const fs::path& path, std::int64_t secondsFromNow) {
  const fs::file_time_type now = fs::file_time_type::clock::now();
  fs::last_write_time(path, now + std::chrono::seconds(secondsFromNow));
}

TEST_F(KvlWatch, StartConvertsThePicturesWithoutANewerSlideInNameOrder) {
  const Bytes a = Bitmap(40, 30, 1), b = Bitmap(40, 30, 2), c = Bitmap(40, 30, 3);
  test::WriteBytes(folder.path() / "a.bmp", a);
  // b has a slide written after it: left alone, however unlike the picture.
  test::WriteBytes(folder.path() / "b.bmp", b);
  test::WriteBytes(folder.path() / "b.kvl", test::OldBytes());
  SetModified(folder.path() / "b.bmp", -100);
  // c's slide is older than c: written again.
  test::WriteBytes(folder.path() / "c.bmp", c);
  test::WriteBytes(folder.path() / "c.kvl", test::OldBytes());
  SetModified(folder.path() / "c.kvl", -100);
  test::WriteBytes(folder.path() / ".hidden.bmp", a);
  test::WriteBytes(folder.path() / "notes.txt", {'h', 'i', '\n'});
  fs::create_directory(folder.path() / "sub.bmp");
  test::WriteBytes(folder.path() / "sub.bmp" / "inner.bmp", a);
  test::WriteBytes(folder.path() / "z.bmp", a);  // the last one listed

  WatchRun run(folder.path().string());
  ASSERT_TRUE(run.Says(Line("z.bmp", "z.kvl"))) << run.Out() << run.Err();
  ASSERT_EQ(run.Stop(), 0);
  EXPECT_EQ(run.Out(), Line("a.bmp", "a.kvl") + "\n" + Line("c.bmp", "c.kvl") + "\n" +
                           Line("z.bmp", "z.kvl") + "\n");
  EXPECT_EQ(run.Err(), "");
  EXPECT_EQ(ReadBytes(folder.path() / "a.kvl"), ConvertedSlide(a));
  EXPECT_EQ(ReadBytes(folder.path() / "b.kvl"), test::OldBytes());
  EXPECT_EQ(ReadBytes(folder.path() / "c.kvl"), ConvertedSlide(c));
  EXPECT_EQ(test::Names(folder.path()),
            (std::set<std::string>{".hidden.bmp", "a.bmp", "a.kvl", "b.bmp", "b.kvl", "c.bmp",
                                   "c.kvl", "notes.txt", "sub.bmp", "z.bmp", "z.kvl"}));
  EXPECT_EQ(test::Names(folder.path() / "sub.bmp"), std::set<std::string>{"inner.bmp"});
}

TEST_F(KvlWatch, WithAnOutputFolderSlidesGoThereAndAreComparedThere) {
  const test::ScratchDir out;
  const Bytes a = Bitmap(16, 12, 1), b = Bitmap(16, 12, 2), c = Bitmap(16, 12, 3);
  test::WriteBytes(folder.path() / "a.bmp", a);
  SetModified(folder.path() / "a.bmp", -100);
  test::WriteBytes(out.path() / "a.kvl", test::OldBytes());  // newer than a: left alone
  test::WriteBytes(folder.path() / "b.bmp", b);
  WatchRun run(folder.path().string(), {"-o", out.path().string()});
  ASSERT_TRUE(run.Says(Path("b.bmp") + " -> " + (out / "b.kvl"))) << run.Out() << run.Err();
  WriteFile(folder.path() / "c.bmp", c);
  ASSERT_TRUE(run.Says(Path("c.bmp") + " -> " + (out / "c.kvl"))) << run.Err();
  ASSERT_EQ(run.Stop(), 0);
  EXPECT_EQ(Lines(run.Out()).size(), 2u) << run.Out();
  EXPECT_EQ(run.Err(), "");
  EXPECT_EQ(ReadBytes(out.path() / "a.kvl"), test::OldBytes());
  EXPECT_EQ(ReadBytes(out.path() / "b.kvl"), ConvertedSlide(b));
  EXPECT_EQ(ReadBytes(out.path() / "c.kvl"), ConvertedSlide(c));
  EXPECT_EQ(test::Names(folder.path()), (std::set<std::string>{"a.bmp", "b.bmp", "c.bmp"}));
}

// The ways a finished picture arrives in the folder.
struct Arrival {
  const char* name;
  std::function<void(const fs::path& folder, const fs::path& elsewhere, const std::string& file,
                     const Bytes& bytes)>
      bring;
};

const Arrival kArrivals[] = {
    {"written in the folder", [](const fs::path& folder, const fs::path&, const std::string& file,
                                 const Bytes& bytes) { WriteFile(folder / file, bytes); }},
    {"copied in by cp",
     [](const fs::path& folder, const fs::path& elsewhere, const std::string& file,
        const Bytes& bytes) {
       test::WriteBytes(elsewhere / file, bytes);
       ASSERT_EQ(test::RunCommand("cp " + test::Quoted(elsewhere / file) + " " +
                                  test::Quoted(folder.string())),
                 0);
     }},
    {"moved in from another folder",
     [](const fs::path& folder, const fs::path& elsewhere, const std::string& file,
        const Bytes& bytes) {
       test::WriteBytes(elsewhere / file, bytes);
       fs::rename(elsewhere / file, folder / file);
     }},
    {"renamed from a hidden name in the folder",
     [](const fs::path& folder, const fs::path&, const std::string& file, const Bytes& bytes) {
       WriteFile(folder / ("." + file + ".part"), bytes);
       fs::rename(folder / ("." + file + ".part"), folder / file);
     }},
    {"moved over the picture it replaces",
     [](const fs::path& folder, const fs::path& elsewhere, const std::string& file,
        const Bytes& bytes) {
       test::WriteBytes(elsewhere / file, bytes);
       fs::rename(elsewhere / file, folder / file);
     }},
};

TEST_F(KvlWatch, EveryWayOfArrivingGivesTheSlideOfTheWholePicture) {
  std::optional<WatchRun> run;
  ASSERT_NO_FATAL_FAILURE(StartAndWaitUntilReady(run, {"--text", "Plaża", "--bg", "Red"}));
  std::uint32_t seed = 10;
  for (const Arrival& arrival : kArrivals) {
    SCOPED_TRACE(arrival.name);
    // The last way replaces the picture of the one before it.
    const std::string file = &arrival == &kArrivals[std::size(kArrivals) - 1]
                                 ? "p" + std::to_string(seed - 1) + ".bmp"
                                 : "p" + std::to_string(seed) + ".bmp";
    const std::string stem = file.substr(0, file.size() - 4);
    const std::size_t before = Lines(run->Out()).size();
    const Bytes bytes = Bitmap(50, 40, seed++);
    ASSERT_NO_FATAL_FAILURE(arrival.bring(folder.path(), elsewhere.path(), file, bytes));
    ASSERT_TRUE(Eventually([&] { return Lines(run->Out()).size() > before; })) << run->Err();
    EXPECT_EQ(Lines(run->Out()).back(), Line(file, stem + ".kvl"));
    EXPECT_EQ(ReadBytes(folder.path() / (stem + ".kvl")),
              ConvertedSlide(bytes, {"--text", "Plaża", "--bg", "Red"}));
  }
  ASSERT_EQ(run->Stop(), 0);
  EXPECT_EQ(run->Err(), "");
  EXPECT_EQ(Lines(run->Out()).size(), 1 + std::size(kArrivals));
}

TEST_F(KvlWatch, APictureRewrittenInPlaceIsConvertedAgain) {
  std::optional<WatchRun> run;
  ASSERT_NO_FATAL_FAILURE(StartAndWaitUntilReady(run));
  const Bytes first = Bitmap(30, 20, 5), second = Bitmap(30, 20, 6);
  WriteFile(folder.path() / "p.bmp", first);
  ASSERT_TRUE(run->Says(Line("p.bmp", "p.kvl"))) << run->Err();
  EXPECT_EQ(ReadBytes(folder.path() / "p.kvl"), ConvertedSlide(first));
  WriteFile(folder.path() / "p.bmp", second);
  ASSERT_TRUE(run->Says(Line("p.bmp", "p.kvl"), 2)) << run->Err();
  EXPECT_EQ(ReadBytes(folder.path() / "p.kvl"), ConvertedSlide(second));
  ASSERT_EQ(run->Stop(), 0);
  EXPECT_EQ(run->Err(), "");
}

// A picture whose writer still has it open is not read, neither when it is
// there at the start nor when it arrives; its writer's close brings it in.
struct HalfWritten {
  const char* name;
  bool beforeStart;
};

class KvlWatchHalfWritten : public KvlWatch, public ::testing::WithParamInterface<HalfWritten> {};

TEST_P(KvlWatchHalfWritten, IsReadOnlyOnceItsWriterClosesIt) {
  const Bytes bytes = Bitmap(64, 48, 7);
  const std::size_t half = bytes.size() / 2;
  std::optional<WatchRun> run;
  int fd = -1;
  const auto startWriting = [&] {
    fd = ::open((folder.path() / "half.bmp").c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC,
                0644);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(::write(fd, bytes.data(), half), static_cast<ssize_t>(half));
  };
  if (GetParam().beforeStart) {
    // "half.bmp" is listed before "ready.bmp": once ready's slide is
    // written, half was looked at and left.
    ASSERT_NO_FATAL_FAILURE(startWriting());
    ASSERT_NO_FATAL_FAILURE(StartAndWaitUntilReady(run));
  } else {
    ASSERT_NO_FATAL_FAILURE(StartAndWaitUntilReady(run));
    ASSERT_NO_FATAL_FAILURE(startWriting());
    // Another picture finished after half was opened: once its slide is
    // written, anything said about half would have been said.
    WriteFile(folder.path() / "other.bmp", Bitmap(8, 8, 8));
    ASSERT_TRUE(run->Says(Line("other.bmp", "other.kvl"))) << run->Err();
  }
  EXPECT_FALSE(fs::exists(folder.path() / "half.kvl"));
  EXPECT_EQ(run->Err(), "");
  EXPECT_FALSE(run->SaysTimes(Line("half.bmp", "half.kvl"), 1));

  ASSERT_EQ(::write(fd, bytes.data() + half, bytes.size() - half),
            static_cast<ssize_t>(bytes.size() - half));
  ASSERT_EQ(::close(fd), 0);
  ASSERT_TRUE(run->Says(Line("half.bmp", "half.kvl"))) << run->Err();
  EXPECT_EQ(ReadBytes(folder.path() / "half.kvl"), ConvertedSlide(bytes));
  ASSERT_EQ(run->Stop(), 0);
  EXPECT_EQ(run->Err(), "");
  EXPECT_TRUE(run->SaysTimes(Line("half.bmp", "half.kvl"), 1));
  EXPECT_FALSE(run->SaysTimes(Line("half.bmp", "half.kvl"), 2));
}

INSTANTIATE_TEST_SUITE_P(, KvlWatchHalfWritten,
                         ::testing::Values(HalfWritten{"ThereAtTheStart", true},
                                           HalfWritten{"ArrivingWhileWatched", false}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(KvlWatch, APictureRewrittenWhileConvertedGivesTheSlideOfOneWholePicture) {
  // Large enough that a conversion and a rewrite overlap often.
  const Bytes a = Bitmap(800, 600, 11), b = Bitmap(800, 600, 12);
  const Bytes slideA = ConvertedSlide(a), slideB = ConvertedSlide(b);
  ASSERT_NE(slideA, slideB);
  std::optional<WatchRun> run;
  ASSERT_NO_FATAL_FAILURE(StartAndWaitUntilReady(run));
  const fs::path picture = folder.path() / "flip.bmp", slide = folder.path() / "flip.kvl";
  constexpr int kRewrites = 40;
  for (int i = 0; i < kRewrites; ++i) {
    // Each slide seen is written whole (the writer replaces it at once), and
    // must be that of one picture, never one read while it was rewritten.
    WriteFile(picture, i % 2 ? b : a, [] { std::this_thread::yield(); });
    if (fs::exists(slide)) {
      const Bytes seen = ReadBytes(slide);
      EXPECT_TRUE(seen == slideA || seen == slideB) << "after rewrite " << i;
    }
  }
  const Bytes& last = (kRewrites - 1) % 2 ? slideB : slideA;
  EXPECT_TRUE(Eventually([&] { return fs::exists(slide) && ReadBytes(slide) == last; }));
  ASSERT_EQ(run->Stop(), 0);
  EXPECT_EQ(run->Err(), "");
}

TEST_F(KvlWatch, FiveHundredPicturesCopiedAtOnceAreEachConvertedOnce) {
  const int count = test::StressRuns(500);
  for (int i = 0; i < count; ++i)
    test::WriteBytes(elsewhere.path() / ("n" + std::to_string(i) + ".bmp"),
                     Bitmap(8, 8, static_cast<std::uint32_t>(i)));
  const auto slides = [&] {
    int n = 0;
    for (const auto& entry : fs::directory_iterator(folder.path()))
      n += entry.path().extension() == ".kvl";
    return n;
  };
  std::optional<WatchRun> run;
  ASSERT_NO_FATAL_FAILURE(StartAndWaitUntilReady(run));
  ASSERT_EQ(test::RunCommand("cp " + test::Quoted(elsewhere.path().string()) + "/n*.bmp " +
                             test::Quoted(folder.path().string())),
            0);
  // A picture copied after them: the queue is first come, first served, so
  // once its line is out, a second conversion of any of them would be too.
  ASSERT_TRUE(Eventually([&] { return slides() == count + 1; })) << slides();
  WriteFile(folder.path() / "zz-last.bmp", Bitmap(8, 8, 1));
  ASSERT_TRUE(run->Says(Line("zz-last.bmp", "zz-last.kvl"))) << run->Err();
  ASSERT_EQ(run->Stop(), 0);
  std::map<std::string, int> linesOf;
  for (const std::string& line : Lines(run->Out())) ++linesOf[line];
  EXPECT_EQ(linesOf.size(), static_cast<std::size_t>(count + 2));
  for (int i = 0; i < count; ++i) {
    const std::string name = "n" + std::to_string(i);
    EXPECT_EQ(linesOf[Line(name + ".bmp", name + ".kvl")], 1) << name;
  }
  EXPECT_EQ(run->Err(), "");
}

TEST_F(KvlWatch, OnFourWorkersEachPictureGetsOneLineInTheOrderItArrived) {
  const int count = test::StressRuns(200);
  std::optional<WatchRun> run;
  ASSERT_NO_FATAL_FAILURE(StartAndWaitUntilReady(run, {"-j", "4"}));
  // Written one after another, each closed before the next: the order in
  // which they became ready. Every tenth fails.
  std::string expectedOut = Line("ready.bmp", "ready.kvl") + "\n", expectedErrStart;
  std::vector<std::string> failed;
  for (int i = 0; i < count; ++i) {
    const std::string name = "q" + std::to_string(i);
    if (i % 10 == 5) {
      WriteFile(folder.path() / (name + ".jpg"), BrokenPicture());
      failed.push_back("kvl: " + Path(name + ".jpg") + ": ");
    } else {
      WriteFile(folder.path() / (name + ".bmp"), Bitmap(24, 18, static_cast<std::uint32_t>(i)));
      expectedOut += Line(name + ".bmp", name + ".kvl") + "\n";
    }
  }
  WriteFile(folder.path() / "zz-last.bmp", Bitmap(8, 8, 1));
  expectedOut += Line("zz-last.bmp", "zz-last.kvl") + "\n";
  ASSERT_TRUE(run->Says(Line("zz-last.bmp", "zz-last.kvl"))) << run->Err();
  ASSERT_EQ(run->Stop(), 0);
  EXPECT_EQ(run->Out(), expectedOut);
  const std::vector<std::string> errLines = Lines(run->Err());
  ASSERT_EQ(errLines.size(), failed.size()) << run->Err();
  for (std::size_t i = 0; i < failed.size(); ++i)
    EXPECT_TRUE(errLines[i].starts_with(failed[i])) << errLines[i];
  for (int i = 0; i < count; i += 7) {
    if (i % 10 == 5) continue;
    const std::string name = "q" + std::to_string(i);
    EXPECT_EQ(ReadBytes(folder.path() / (name + ".kvl")),
              ConvertedSlide(Bitmap(24, 18, static_cast<std::uint32_t>(i))))
        << name;
  }
}

TEST_F(KvlWatch, AHardLinkMadeInTheFolderIsConverted) {
  std::optional<WatchRun> run;
  ASSERT_NO_FATAL_FAILURE(StartAndWaitUntilReady(run));
  const Bytes linked = Bitmap(30, 20, 21), open = Bitmap(30, 20, 22);
  test::WriteBytes(elsewhere.path() / "linked.bmp", linked);
  ASSERT_EQ(
      ::link((elsewhere.path() / "linked.bmp").c_str(), (folder.path() / "linked.bmp").c_str()), 0);
  ASSERT_TRUE(run->Says(Line("linked.bmp", "linked.kvl"))) << run->Out() << run->Err();
  EXPECT_EQ(ReadBytes(folder.path() / "linked.kvl"), ConvertedSlide(linked));

  // A link to a file its writer still has open is not read half-way.
  const int fd = ::open((elsewhere.path() / "open.bmp").c_str(),
                        O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  ASSERT_GE(fd, 0);
  ASSERT_EQ(::write(fd, open.data(), open.size() / 2), static_cast<ssize_t>(open.size() / 2));
  ASSERT_EQ(::link((elsewhere.path() / "open.bmp").c_str(), (folder.path() / "open.bmp").c_str()),
            0);
  // Arrived after the link: once its line is out, the link was looked at.
  WriteFile(folder.path() / "after.bmp", Bitmap(8, 8, 3));
  ASSERT_TRUE(run->Says(Line("after.bmp", "after.kvl"))) << run->Err();
  ::close(fd);
  ASSERT_EQ(run->Stop(), 0);
  EXPECT_FALSE(fs::exists(folder.path() / "open.kvl"));
  EXPECT_EQ(run->Out(), Line("ready.bmp", "ready.kvl") + "\n" + Line("linked.bmp", "linked.kvl") +
                            "\n" + Line("after.bmp", "after.kvl") + "\n");
  EXPECT_EQ(run->Err(), "");
}

// A symbolic link made while the watch runs is converted as one found at
// the start is, wherever the picture it leads to lies.
TEST_F(KvlWatch, ASymbolicLinkToAPictureOutsideIsConverted) {
  std::optional<WatchRun> run;
  ASSERT_NO_FATAL_FAILURE(StartAndWaitUntilReady(run));
  const Bytes outside = Bitmap(30, 20, 23);
  test::WriteBytes(elsewhere.path() / "outside.bmp", outside);
  fs::create_symlink(elsewhere.path() / "outside.bmp", folder.path() / "link.bmp");
  ASSERT_TRUE(run->Says(Line("link.bmp", "link.kvl"))) << run->Out() << run->Err();
  EXPECT_EQ(ReadBytes(folder.path() / "link.kvl"), ConvertedSlide(outside));
  ASSERT_EQ(run->Stop(), 0);
  EXPECT_EQ(run->Err(), "");
}

TEST_F(KvlWatch, RecursiveWatchesTheFoldersBelowAndThoseThatArriveLater) {
  const test::ScratchDir out;
  const Bytes a = Bitmap(20, 15, 31), b = Bitmap(20, 15, 32), c = Bitmap(20, 15, 33),
              d = Bitmap(20, 15, 34);
  fs::create_directories(folder.path() / "old" / "deep");
  test::WriteBytes(folder.path() / "old" / "deep" / "a.bmp", a);
  fs::create_directory(folder.path() / ".hidden");
  test::WriteBytes(folder.path() / ".hidden" / "h.bmp", a);
  fs::create_directory(elsewhere.path() / "target");
  test::WriteBytes(elsewhere.path() / "target" / "t.bmp", a);
  fs::create_directory_symlink(elsewhere.path() / "target", folder.path() / "link");

  std::optional<WatchRun> run;
  ASSERT_NO_FATAL_FAILURE(StartAndWaitUntilReady(run, {"-r", "-o", out.path().string()}));
  const auto line = [&](const std::string& below, const std::string& stem) {
    return Path(below + stem + ".bmp") + " -> " + (out / (below + stem + ".kvl"));
  };
  ASSERT_TRUE(run->Says(line("old/deep/", "a"))) << run->Out() << run->Err();

  // A folder made in place after the start, a picture written in one below it.
  fs::create_directories(folder.path() / "new" / "deeper");
  WriteFile(folder.path() / "new" / "deeper" / "b.bmp", b);
  ASSERT_TRUE(run->Says(line("new/deeper/", "b"))) << run->Out() << run->Err();
  // A picture written into a folder that was there at the start.
  WriteFile(folder.path() / "old" / "c.bmp", c);
  ASSERT_TRUE(run->Says(line("old/", "c"))) << run->Out() << run->Err();
  // A link to a folder and a hidden folder made later are passed over; a
  // folder moved in with its pictures is converted whole.
  fs::create_directory_symlink(elsewhere.path() / "target", folder.path() / "link2");
  fs::create_directory(folder.path() / ".later");
  WriteFile(folder.path() / ".later" / "h.bmp", a);
  fs::create_directories(elsewhere.path() / "moved" / "in");
  test::WriteBytes(elsewhere.path() / "moved" / "in" / "d.bmp", d);
  fs::rename(elsewhere.path() / "moved", folder.path() / "moved");
  ASSERT_TRUE(run->Says(line("moved/in/", "d"))) << run->Out() << run->Err();
  // The moved-in folder is watched too.
  WriteFile(folder.path() / "moved" / "e.bmp", a);
  ASSERT_TRUE(run->Says(line("moved/", "e"))) << run->Out() << run->Err();
  ASSERT_EQ(run->Stop(), 0);

  // At the start in the order of the paths, as kvl convert -r takes them.
  EXPECT_EQ(run->Out(), line("old/deep/", "a") + "\n" + Path("ready.bmp") + " -> " +
                            (out / "ready.kvl") + "\n" + line("new/deeper/", "b") + "\n" +
                            line("old/", "c") + "\n" + line("moved/in/", "d") + "\n" +
                            line("moved/", "e") + "\n");
  EXPECT_EQ(run->Err(), "");
  EXPECT_EQ(ReadBytes(out.path() / "old" / "deep" / "a.kvl"), ConvertedSlide(a));
  EXPECT_EQ(ReadBytes(out.path() / "new" / "deeper" / "b.kvl"), ConvertedSlide(b));
  EXPECT_EQ(ReadBytes(out.path() / "old" / "c.kvl"), ConvertedSlide(c));
  EXPECT_EQ(ReadBytes(out.path() / "moved" / "in" / "d.kvl"), ConvertedSlide(d));
  EXPECT_EQ(test::Names(out.path()), (std::set<std::string>{"moved", "new", "old", "ready.kvl"}));
  EXPECT_EQ(test::Names(elsewhere.path() / "target"), std::set<std::string>{"t.bmp"});
}

TEST_F(KvlWatch, WithoutRecursiveAFolderMadeLaterIsLeftAlone) {
  std::optional<WatchRun> run;
  ASSERT_NO_FATAL_FAILURE(StartAndWaitUntilReady(run));
  fs::create_directory(folder.path() / "sub");
  WriteFile(folder.path() / "sub" / "inner.bmp", Bitmap(8, 8, 5));
  WriteFile(folder.path() / "after.bmp", Bitmap(8, 8, 6));
  ASSERT_TRUE(run->Says(Line("after.bmp", "after.kvl"))) << run->Err();
  ASSERT_EQ(run->Stop(), 0);
  EXPECT_EQ(test::Names(folder.path() / "sub"), std::set<std::string>{"inner.bmp"});
  EXPECT_EQ(Lines(run->Out()).size(), 2u) << run->Out();
}

TEST_F(KvlWatch, AnOutputFolderRemovedAndMadeAgainGetsTheSlidesThatFailedForIt) {
  const test::ScratchDir parent;
  const fs::path out = parent.path() / "slides";
  fs::create_directory(out);
  std::optional<WatchRun> run;
  ASSERT_NO_FATAL_FAILURE(StartAndWaitUntilReady(run, {"-o", out.string()}));
  const auto line = [&](const std::string& stem) {
    return Path(stem + ".bmp") + " -> " + (out / (stem + ".kvl")).string();
  };
  ASSERT_TRUE(run->Says(line("ready")));
  fs::remove_all(out);
  const Bytes a = Bitmap(16, 12, 41), b = Bitmap(16, 12, 42), c = Bitmap(16, 12, 43);
  WriteFile(folder.path() / "a.bmp", a);
  const std::string gone = "kvl: " + out.string() + ": the output folder is gone.\n";
  ASSERT_TRUE(Eventually([&] { return run->Err() == gone; })) << run->Err();
  // Said once, however many pictures wait for it.
  WriteFile(folder.path() / "b.bmp", b);
  fs::create_directory(out);
  ASSERT_TRUE(run->Says(line("a"))) << run->Out() << run->Err();
  ASSERT_TRUE(run->Says(line("b"))) << run->Out() << run->Err();
  WriteFile(folder.path() / "c.bmp", c);
  ASSERT_TRUE(run->Says(line("c"))) << run->Out() << run->Err();
  // Gone a second time, it is said again.
  fs::remove_all(out);
  WriteFile(folder.path() / "a.bmp", b);
  ASSERT_TRUE(Eventually([&] { return run->Err() == gone + gone; })) << run->Err();
  fs::create_directory(out);
  ASSERT_TRUE(run->Says(line("a"), 2)) << run->Out() << run->Err();
  ASSERT_EQ(run->Stop(), 0);
  EXPECT_EQ(run->Err(), gone + gone);
  EXPECT_EQ(Lines(run->Out()).size(), 5u) << run->Out();
  EXPECT_EQ(ReadBytes(out / "a.kvl"), ConvertedSlide(b));
  EXPECT_EQ(test::Names(out), std::set<std::string>{"a.kvl"});
}

// -o's folder and the folders above it removed and made again: the
// pictures that waited for it are converted with no other picture arriving.
TEST_F(KvlWatch, AnOutputFolderMadeAgainWithItsParentsGetsTheWaitingSlides) {
  const test::ScratchDir parent;
  const fs::path out = parent.path() / "card" / "photos" / "slides";
  fs::create_directories(out);
  std::optional<WatchRun> run;
  ASSERT_NO_FATAL_FAILURE(StartAndWaitUntilReady(run, {"-o", out.string()}));
  fs::remove_all(parent.path() / "card");
  const Bytes a = Bitmap(16, 12, 44);
  WriteFile(folder.path() / "a.bmp", a);
  const std::string gone = "kvl: " + out.string() + ": the output folder is gone.\n";
  ASSERT_TRUE(Eventually([&] { return run->Err() == gone; })) << run->Err();
  // One folder at a time, as a card's folders are made.
  fs::create_directory(parent.path() / "card");
  fs::create_directory(parent.path() / "card" / "photos");
  fs::create_directory(out);
  const std::string line = Path("a.bmp") + " -> " + (out / "a.kvl").string();
  ASSERT_TRUE(run->Says(line)) << run->Out() << run->Err();
  EXPECT_EQ(ReadBytes(out / "a.kvl"), ConvertedSlide(a));
  ASSERT_EQ(run->Stop(), 0);
  EXPECT_EQ(run->Err(), gone);
}

// A picture whose slide did not fit is tried again once there is room,
// with no other picture arriving; its failure is said once.
TEST_F(KvlWatch, APictureThatFailedForAFullDiskIsConvertedOnceThereIsRoom) {
  const test::ScratchDir parent;
  const fs::path out = parent.path() / "card";
  // 160 KiB: one slide fits, not with the filler beside it.
  test::MountedTmpfs disk(out, 160 * 1024);
  if (!disk.mounted())
    GTEST_SKIP() << "cannot mount a tmpfs here (" << disk.error() << "); needs root";
  std::optional<WatchRun> run;
  ASSERT_NO_FATAL_FAILURE(StartAndWaitUntilReady(run, {"-o", out.string()}));
  fs::remove(out / "ready.kvl");
  test::WriteBytes(out / "filler", Bytes(100 * 1024, 1));
  const Bytes a = Bitmap(16, 12, 45);
  WriteFile(folder.path() / "a.bmp", a);
  const std::string full =
      "kvl: " + Path("a.bmp") + ": " + (out / "a.kvl").string() + ": Disk full.\n";
  ASSERT_TRUE(Eventually([&] { return run->Err() == full; })) << run->Err();
  fs::remove(out / "filler");
  const std::string line = Path("a.bmp") + " -> " + (out / "a.kvl").string();
  ASSERT_TRUE(run->Says(line)) << run->Out() << run->Err();
  EXPECT_EQ(ReadBytes(out / "a.kvl"), ConvertedSlide(a));
  ASSERT_EQ(run->Stop(), 0);
  EXPECT_EQ(run->Err(), full);
}

// A FIFO under a slide's name: with no reader the slide fails at once and
// the watch goes on; with a reader that stops reading, the worker writing
// into it does not keep a stop from ending the watch.
TEST_F(KvlWatch, AFifoUnderASlidesNameNeitherHangsTheWatchNorItsStop) {
  std::optional<WatchRun> run;
  ASSERT_NO_FATAL_FAILURE(StartAndWaitUntilReady(run));
  ASSERT_EQ(::mkfifo((folder.path() / "nobody.kvl").c_str(), 0644), 0);
  WriteFile(folder.path() / "nobody.bmp", Bitmap(16, 12, 46));
  ASSERT_TRUE(Eventually([&] { return !run->Err().empty(); }));
  EXPECT_EQ(run->Err(), "kvl: " + Path("nobody.bmp") + ": " + Path("nobody.kvl") +
                            ": Not a regular file, and nothing reads from it.\n");
  WriteFile(folder.path() / "after.bmp", Bitmap(8, 8, 4));
  ASSERT_TRUE(run->Says(Line("after.bmp", "after.kvl"))) << run->Out() << run->Err();

  ASSERT_EQ(::mkfifo((folder.path() / "stalled.kvl").c_str(), 0644), 0);
  const int reader =
      ::open((folder.path() / "stalled.kvl").c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  ASSERT_GE(reader, 0);
  // Larger than a pipe holds, so the worker's write waits on the reader.
  WriteFile(folder.path() / "stalled.bmp", Bitmap(640, 480, 47));
  ASSERT_TRUE(Eventually([&] { return PipeHolds(reader); }));
  EXPECT_EQ(run->Stop(), 0) << "the stop waited on the worker";
  ::close(reader);
}

TEST_F(KvlWatch, LostEventsAreMadeUpForByListingTheFolderAgain) {
  std::ifstream limitFile("/proc/sys/fs/inotify/max_queued_events");
  long limit = 0;
  if (!(limitFile >> limit) || limit <= 0 || limit > 1'000'000)
    GTEST_SKIP() << "the inotify queue's length cannot be read";
  std::optional<WatchRun> run;
  ASSERT_NO_FATAL_FAILURE(StartAndWaitUntilReady(run));
  // Stopped, the watch reads no events: the queue fills with closes of two
  // hidden files (alternating, so none merges with the one before), and the
  // picture's close that comes after them is lost.
  ASSERT_EQ(::kill(run->pid(), SIGSTOP), 0);
  ASSERT_TRUE(Eventually([&] { return Stopped(run->pid()); }));
  for (long i = 0; i <= limit; ++i) {
    const int fd = ::open((folder.path() / (i % 2 ? ".flood-a" : ".flood-b")).c_str(),
                          O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
    ASSERT_GE(fd, 0);
    ::close(fd);
  }
  const Bytes late = Bitmap(20, 10, 3);
  WriteFile(folder.path() / "late.bmp", late);
  ASSERT_EQ(::kill(run->pid(), SIGCONT), 0);
  ASSERT_TRUE(run->Says(Line("late.bmp", "late.kvl"))) << run->Err();
  EXPECT_EQ(ReadBytes(folder.path() / "late.kvl"), ConvertedSlide(late));
  ASSERT_EQ(run->Stop(), 0);
  // ready's slide is newer than ready: the new listing leaves it.
  EXPECT_EQ(run->Out(),
            Line("ready.bmp", "ready.kvl") + "\n" + Line("late.bmp", "late.kvl") + "\n");
  EXPECT_EQ(run->Err(), "");
}

TEST_F(KvlWatch, NamesAreShownEscapedInLinesAndFailures) {
  std::optional<WatchRun> run;
  ASSERT_NO_FATAL_FAILURE(StartAndWaitUntilReady(run));
  WriteFile(folder.path() / "a\nb\x1b[31m.bmp", Bitmap(8, 8, 4));
  const std::string shown = Path("a\\x0Ab\\x1B[31m");
  ASSERT_TRUE(run->Says(shown + ".bmp -> " + shown + ".kvl")) << run->Out();
  EXPECT_TRUE(fs::exists(folder.path() / "a\nb\x1b[31m.kvl"));
  WriteFile(folder.path() / "bad\\\r.jpg", BrokenPicture());
  ASSERT_TRUE(Eventually([&] { return run->Err().find('\n') != std::string::npos; }));
  const std::string err = run->Err();
  EXPECT_TRUE(err.starts_with("kvl: " + Path("bad\\\\\\x0D.jpg") + ": ")) << err;
  EXPECT_EQ(Lines(err).size(), 1u) << err;
  ASSERT_EQ(run->Stop(), 0);
  EXPECT_FALSE(fs::exists(folder.path() / "bad\\\r.kvl"));
}

TEST_F(KvlWatch, QuietPrintsOnlyFailures) {
  std::optional<WatchRun> run;
  ASSERT_NO_FATAL_FAILURE(StartAndWaitUntilReady(run, {"--quiet"}));
  WriteFile(folder.path() / "good.bmp", Bitmap(8, 8, 2));
  WriteFile(folder.path() / "bad.jpg", BrokenPicture());
  // First come, first served: once bad's failure is out, good is written.
  ASSERT_TRUE(Eventually([&] { return run->Err().find('\n') != std::string::npos; }));
  ASSERT_EQ(run->Stop(), 0);
  EXPECT_TRUE(run->Err().starts_with("kvl: " + Path("bad.jpg") + ": ")) << run->Err();
  EXPECT_EQ(Lines(run->Err()).size(), 1u) << run->Err();
  EXPECT_EQ(run->Out(), "");
  EXPECT_EQ(ReadBytes(folder.path() / "good.kvl"), ConvertedSlide(Bitmap(8, 8, 2)));
}

TEST_F(KvlWatch, EndsWithStatusZeroOnEitherStopSignal) {
  for (const int signal : {SIGTERM, SIGINT}) {
    SCOPED_TRACE(strsignal(signal));
    fs::remove_all(folder.path());
    fs::create_directory(folder.path());
    std::optional<WatchRun> run;
    ASSERT_NO_FATAL_FAILURE(StartAndWaitUntilReady(run));
    EXPECT_EQ(run->Stop(signal), 0);
    EXPECT_EQ(run->Err(), "");
  }
}

// A stop while a batch is converted: continued, it may finish the slides
// it had in hand, and no other. One worker has one picture in hand; more
// have up to four each (being converted, waiting for a worker or for the
// line of an earlier picture).
struct StopDuringABatch {
  const char* name;
  unsigned jobs;
  unsigned inHand;
};

class KvlWatchStopped : public KvlWatch, public ::testing::WithParamInterface<StopDuringABatch> {};

TEST_P(KvlWatchStopped, FinishesTheSlidesInHand) {
  const unsigned jobs = GetParam().jobs;
  const Bytes big = Bitmap(640, 480, 9);
  std::optional<WatchRun> run;
  ASSERT_NO_FATAL_FAILURE(StartAndWaitUntilReady(run, {"-j", std::to_string(jobs)}));
  // Enough that the batch is still going when it is stopped, with many
  // more than the slides in hand to come.
  for (unsigned i = 0; i < 30 * jobs; ++i)
    test::WriteBytes(elsewhere.path() / ("b" + std::to_string(i) + ".bmp"), big);
  ASSERT_EQ(test::RunCommand("mv " + test::Quoted(elsewhere.path().string()) + "/b*.bmp " +
                             test::Quoted(folder.path().string())),
            0);
  ASSERT_TRUE(Eventually([&] { return Lines(run->Out()).size() >= 3; }));
  // Held still, it gets the stop; continued, it may finish the slides it
  // had in hand, and no other.
  ASSERT_EQ(::kill(run->pid(), SIGSTOP), 0);
  ASSERT_TRUE(Eventually([&] { return Stopped(run->pid()); }));
  const std::size_t linesWhenStopped = Lines(run->Out()).size();
  ASSERT_EQ(::kill(run->pid(), SIGTERM), 0);
  ASSERT_EQ(::kill(run->pid(), SIGCONT), 0);
  ASSERT_EQ(run->Exit(), 0);
  EXPECT_LE(Lines(run->Out()).size(), linesWhenStopped + GetParam().inHand);
  // Every slide there is whole and has its line; no temporary file is left.
  const Bytes slide = ConvertedSlide(big);
  std::set<std::string> said;
  for (const std::string& line : Lines(run->Out())) said.insert(line);
  std::size_t slides = 0;
  for (const std::string& name : test::Names(folder.path())) {
    EXPECT_FALSE(name.starts_with(".kvl-")) << name;
    if (!name.starts_with("b") || !name.ends_with(".kvl")) continue;
    ++slides;
    EXPECT_EQ(ReadBytes(folder.path() / name), slide) << name;
    EXPECT_TRUE(said.contains(Line(name.substr(0, name.size() - 4) + ".bmp", name))) << name;
  }
  EXPECT_EQ(slides + 1, said.size());
  EXPECT_EQ(run->Err(), "");
}

INSTANTIATE_TEST_SUITE_P(, KvlWatchStopped,
                         ::testing::Values(StopDuringABatch{"OneAtATime", 1, 1},
                                           StopDuringABatch{"FourAtATime", 4, 16}),
                         [](const auto& info) { return std::string(info.param.name); });

// The folder going away ends the watch with status 1 and says so.
struct Disappearance {
  const char* name;
  std::function<void(const fs::path& folder, const fs::path& elsewhere)> remove;
};

TEST_F(KvlWatch, AFolderThatGoesAwayEndsItWithStatusOne) {
  const Disappearance rows[] = {
      {"removed with its files", [](const fs::path& f, const fs::path&) { fs::remove_all(f); }},
      {"moved away", [](const fs::path& f, const fs::path& e) { fs::rename(f, e / "moved"); }},
  };
  for (const Disappearance& row : rows) {
    SCOPED_TRACE(row.name);
    fs::remove_all(folder.path());
    fs::create_directory(folder.path());
    std::optional<WatchRun> run;
    ASSERT_NO_FATAL_FAILURE(StartAndWaitUntilReady(run));
    row.remove(folder.path(), elsewhere.path());
    EXPECT_EQ(run->Exit(), 1);
    EXPECT_EQ(run->Err(), "kvl: " + folder.path().string() + ": the watched folder is gone.\n");
  }
}

// Folders that cannot be watched, and command lines without one folder.
struct BadStart {
  const char* name;
  std::function<std::vector<std::string>(const test::ScratchDir& dir)> args;
  int status;
  std::function<std::string(const test::ScratchDir& dir)> err;
};

TEST(KvlWatchStart, RefusesWhatCannotBeWatched) {
  const BadStart rows[] = {
      {"missing folder", [](const test::ScratchDir& d) { return std::vector{d / "none"}; }, 1,
       [](const test::ScratchDir& d) {
         return "kvl: " + (d / "none") + ": cannot watch the folder: No such file or directory.\n";
       }},
      {"a file, not a folder",
       [](const test::ScratchDir& d) {
         test::WriteBytes(d / "file.bmp", Bitmap(4, 4, 1));
         return std::vector{d / "file.bmp"};
       },
       1,
       [](const test::ScratchDir& d) { return "kvl: " + (d / "file.bmp") + ": not a folder.\n"; }},
      {"no folder", [](const test::ScratchDir&) { return std::vector<std::string>{}; }, 2,
       [](const test::ScratchDir&) {
         return std::string("kvl: no folder given (see 'kvl watch --help')\n");
       }},
      {"two folders",
       [](const test::ScratchDir& d) {
         return std::vector{d.path().string(), d.path().string()};
       },
       2,
       [](const test::ScratchDir&) {
         return std::string("kvl: one folder at a time, not 2 (see 'kvl watch --help')\n");
       }},
      {"an option of no command",
       [](const test::ScratchDir& d) {
         return std::vector<std::string>{"--follow", d / "x"};
       },
       2,
       [](const test::ScratchDir&) {
         return std::string("kvl: unknown option '--follow' (see 'kvl watch --help')\n");
       }},
  };
  for (const BadStart& row : rows) {
    SCOPED_TRACE(row.name);
    const test::ScratchDir dir;
    std::vector<std::string> args = {"watch"};
    for (const std::string& arg : row.args(dir)) args.push_back(arg);
    const test::Outcome outcome = test::RunKvl(dir, args);
    EXPECT_EQ(outcome.status, row.status);
    EXPECT_EQ(outcome.out, "");
    EXPECT_EQ(outcome.err, row.err(dir));
  }
}

TEST(KvlWatchStart, RefusesAFolderItCannotRead) {
  const test::ScratchDir dir;
  fs::create_directory(dir / "locked");
  fs::permissions(dir / "locked", fs::perms::none);
  // Root reads every folder: the run drops to the unprivileged user.
  std::string command = test::Quoted(test::KvlBinary()) + " watch " + test::Quoted(dir / "locked");
  if (::geteuid() == 0) {
    if (test::RunCommand("command -v setpriv >/dev/null") != 0)
      GTEST_SKIP() << "running as root without setpriv to drop privileges";
    command = "setpriv --reuid=65534 --regid=65534 --clear-groups " + command;
  }
  const std::string err = dir / "err";
  EXPECT_EQ(test::RunCommand(command + " >/dev/null 2>" + test::Quoted(err)), 1);
  EXPECT_EQ(ReadText(err),
            "kvl: " + (dir / "locked") + ": cannot read the folder: Permission denied.\n");
  fs::permissions(dir / "locked", fs::perms::owner_all);  // so that it can be removed
}

TEST(KvlWatchStart, HelpNamesTheCommandAndItsStatuses) {
  const test::ScratchDir dir;
  const test::Outcome outcome = test::RunKvl(dir, {"watch", "--help"});
  EXPECT_EQ(outcome.status, 0);
  EXPECT_TRUE(outcome.out.starts_with("Usage: kvl watch ")) << outcome.out;
  EXPECT_NE(outcome.out.find("Exit status: 0 stopped by SIGINT or SIGTERM"), std::string::npos);
  EXPECT_EQ(outcome.err, "");
  const test::Outcome main = test::RunKvl(dir, {"--help"});
  EXPECT_NE(main.out.find("\n  watch [-o DIR] [OPTIONS] FOLDER\n"), std::string::npos) << main.out;
}

}  // namespace
}  // namespace kvl
