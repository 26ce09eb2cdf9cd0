// Batches of `kvl convert` through the real binary: slides that two
// pictures would write, folders walked with -r (and what
// they hold that is no picture), -u, failed writes, --quiet, and the
// progress line on a terminal with the summary it ends as.

#include <fcntl.h>
#include <grp.h>
#include <poll.h>
#include <pty.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <termios.h>
#include <time.h>
#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <regex>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "slide/slide.h"
#include "tests/support/test_bmp_support.h"
#include "tests/support/test_kvl_batch_support.h"
#include "tests/support/test_support.h"

namespace kvl {
namespace {

using namespace test::batch;

// ---------------------------------------------------------------------------
// Two pictures, one slide

struct CollisionCase {
  const char* name;
  std::vector<std::string> args;
  int status;
  std::vector<std::string> errLines;
  std::string slide;                     // the slide written
  std::string writer;                    // the picture it is the slide of; empty: no slide at all
  std::vector<std::string> others = {};  // the slides of the other pictures
};
void PrintTo(const CollisionCase& c, std::ostream* os) { *os << c.name; }

class KvlBatchCollision : public KvlBatch, public ::testing::WithParamInterface<CollisionCase> {};

// The first picture in argument order writes the slide and each later one
// fails, whatever the jobs; a file named twice is converted once.
TEST_P(KvlBatchCollision, FirstPictureWritesTheSlide) {
  const CollisionCase& c = GetParam();
  Write("a.bmp", SolidBmp(4, 4, 0x0000F8));
  Write("a.jpg", SolidBmp(4, 4, 0x00F800));  // a bitmap by its first bytes
  Write("a.2004.bmp", SolidBmp(4, 4, 0xF80000));
  Write("a.2005.bmp", SolidBmp(4, 4, 0xF8F800));
  Write("x/p.bmp", SolidBmp(4, 4, 0x00F8F8));
  Write("y/p.bmp", SolidBmp(4, 4, 0xF800F8));
  Write("broken.jpg", kCutJpeg);
  Write("broken.2.bmp", SolidBmp(4, 4, 0x808080));
  Write("e\x1B[1m.bmp", SolidBmp(4, 4, 0x404040));
  Write("e\x1B[1m.2.bmp", SolidBmp(4, 4, 0xC0C0C0));
  Folder("out");
  // Each writer's slide on its own, for comparison.
  std::vector<std::uint8_t> expected;
  if (!c.writer.empty()) {
    ASSERT_EQ(Convert({"-o", "out", c.writer}).status, 0);
    expected = Bytes("out/" + fs::path(c.slide).filename().string());
    fs::remove_all(dir.path() / "out");
    Folder("out");
  }
  for (const char* jobs : {"1", "4"}) {
    for (const std::string& slide : SlidesBelow(dir.path())) fs::remove(dir.path() / slide);
    std::vector<std::string> args = {"-j", jobs};
    args.insert(args.end(), c.args.begin(), c.args.end());
    const KvlRun run = Convert(args);
    EXPECT_EQ(run.status, c.status) << "-j " << jobs << "\n" << run.err;
    EXPECT_EQ(Lines(run.err), c.errLines) << "-j " << jobs;
    if (c.writer.empty()) {
      EXPECT_EQ(SlidesBelow(dir.path()), std::vector<std::string>{}) << "-j " << jobs;
    } else {
      std::vector<std::string> slides = c.others;
      slides.push_back(c.slide);
      std::sort(slides.begin(), slides.end());
      EXPECT_EQ(SlidesBelow(dir.path()), slides) << "-j " << jobs;
      EXPECT_EQ(Bytes(c.slide), expected) << "-j " << jobs;
    }
  }
}

INSTANTIATE_TEST_SUITE_P(
    Table, KvlBatchCollision,
    ::testing::Values(
        CollisionCase{"two_kinds",
                      {"a.bmp", "a.jpg"},
                      1,
                      {"kvl: a.jpg: its slide a.kvl is already written by this run from a.bmp"},
                      "a.kvl",
                      "a.bmp"},
        CollisionCase{"two_years_the_later_first",
                      {"a.2005.bmp", "a.2004.bmp"},
                      1,
                      {"kvl: a.2004.bmp: its slide a.kvl is already written by this run from "
                       "a.2005.bmp"},
                      "a.kvl",
                      "a.2005.bmp"},
        CollisionCase{"three_pictures_each_later_one_fails",
                      {"a.2004.bmp", "x/p.bmp", "./a.jpg", "a.2005.bmp"},
                      1,
                      {"kvl: ./a.jpg: its slide ./a.kvl is already written by this run from "
                       "a.2004.bmp",
                       "kvl: a.2005.bmp: its slide a.kvl is already written by this run from "
                       "a.2004.bmp"},
                      "a.kvl",
                      "a.2004.bmp",
                      {"x/p.kvl"}},
        CollisionCase{
            "one_file_named_twice", {"a.bmp", "./a.bmp", "x/../a.bmp"}, 0, {}, "a.kvl", "a.bmp"},
        CollisionCase{"one_missing_file_named_twice",
                      {"missing.bmp", "./missing.bmp"},
                      1,
                      {"kvl: missing.bmp: Cannot open file \"missing.bmp\". No such file or "
                       "directory."},
                      "",
                      ""},
        CollisionCase{"a_file_named_twice_after_the_writer",
                      {"a.bmp", "a.jpg", "./a.jpg"},
                      1,
                      {"kvl: a.jpg: its slide a.kvl is already written by this run from a.bmp"},
                      "a.kvl",
                      "a.bmp"},
        CollisionCase{"two_folders_into_one",
                      {"-o", "out", "x/p.bmp", "y/p.bmp"},
                      1,
                      {"kvl: y/p.bmp: its slide out/p.kvl is already written by this run from "
                       "x/p.bmp"},
                      "out/p.kvl",
                      "x/p.bmp"},
        CollisionCase{"the_first_fails_and_still_holds_it",
                      {"broken.jpg", "broken.2.bmp"},
                      1,
                      {"kvl: broken.jpg: JPEG error #51.",
                       "kvl: broken.2.bmp: its slide broken.kvl is already written by this run "
                       "from broken.jpg"},
                      "",
                      ""},
        CollisionCase{"names_made_safe",
                      {"e\x1B[1m.bmp", "e\x1B[1m.2.bmp"},
                      1,
                      {"kvl: e\\x1B[1m.2.bmp: its slide e\\x1B[1m.kvl is already written by this "
                       "run from e\\x1B[1m.bmp"},
                      "e\x1B[1m.kvl",
                      "e\x1B[1m.bmp"}),
    [](const auto& info) { return std::string(info.param.name); });

// ---------------------------------------------------------------------------
// A failed write names the slide

TEST_F(KvlBatch, FailedWriteNamesTheSlide) {
  Write("photos/cat.bmp", SolidBmp(4, 4, 0x102030));
  Write("locked/dog.bmp", SolidBmp(4, 4, 0x302010));
  Writable("photos");
  Folder("read-only");
  Writable("out");
  const fs::perms noWrite =
      fs::perms::owner_write | fs::perms::group_write | fs::perms::others_write;
  fs::permissions(dir.path() / "read-only", noWrite, fs::perm_options::remove);
  fs::permissions(dir.path() / "locked", noWrite, fs::perm_options::remove);
  if (!Root() && ::access(dir.path().c_str(), W_OK) == 0 &&
      ::access((dir.path() / "read-only").c_str(), W_OK) == 0)
    GTEST_SKIP() << "this user writes into read-only folders";

  const KvlRun run =
      Convert({"-o", "read-only", "photos/cat.bmp", "locked/dog.bmp"}, {.nobody = true});
  if (run.status == 97) GTEST_SKIP() << "cannot become nobody";
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(Lines(run.err), (std::vector<std::string>{
                                "kvl: photos/cat.bmp: read-only/cat.kvl: File access denied.",
                                "kvl: locked/dog.bmp: read-only/dog.kvl: File access denied."}));
  // Beside a picture in a folder that cannot be written, and then into one that can.
  const KvlRun beside = Convert({"locked/dog.bmp", "photos/cat.bmp"}, {.nobody = true});
  EXPECT_EQ(beside.status, 1);
  EXPECT_EQ(Lines(beside.err),
            std::vector<std::string>{"kvl: locked/dog.bmp: locked/dog.kvl: File access denied."});
  EXPECT_EQ(SlidesBelow(dir.path()), std::vector<std::string>{"photos/cat.kvl"});
}

// ---------------------------------------------------------------------------
// -r FOLDER

class KvlBatchWalk : public KvlBatch {
 protected:
  // A tree of pictures with the things a walk passes over: hidden ones, a
  // file that is no picture, a slide, links to a folder and to nowhere.
  void SetUp() override {
    KvlBatch::SetUp();
    Write("top/b.bmp", SolidBmp(4, 4, 0x0000F8));
    Write("top/a.bmp", SolidBmp(4, 4, 0x00F800));
    Write("top/sub/c.bmp", SolidBmp(4, 4, 0xF80000));
    Write("top/sub/deeper/d.jpg", SolidBmp(4, 4, 0x0F0F0F));  // a bitmap under a JPEG's name
    Write("top/sub-x/f.bmp", SolidBmp(4, 4, 0xF8F800));
    Write("top/.hidden.bmp", SolidBmp(4, 4, 0x00F8F8));
    Write("top/.hid/e.bmp", SolidBmp(4, 4, 0xF800F8));
    Write("top/notes.txt", {'h', 'e', 'l', 'l', 'o', '\n'});
    Write("top/empty.bmp", {});
    Write("top/old.kvl", std::vector<std::uint8_t>(kSlideSizeWithoutDescription, 0));
    Write("elsewhere/g.bmp", SolidBmp(4, 4, 0x808080));
    fs::create_directory_symlink("../elsewhere", dir.path() / "top/linked-folder");
    fs::create_symlink("../elsewhere/g.bmp", dir.path() / "top/linked.bmp");
    fs::create_symlink("nowhere.bmp", dir.path() / "top/dangling.bmp");
  }
};

TEST_F(KvlBatchWalk, ConvertsEveryPictureBelowTheFolder) {
  for (const char* option : {"-r", "--recursive"}) {
    const KvlRun run = Convert({option, "top"});
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.err, "");
    EXPECT_EQ(
        SlidesBelow(dir.path()),
        (std::vector<std::string>{"top/a.kvl", "top/b.kvl", "top/linked.kvl", "top/old.kvl",
                                  "top/sub-x/f.kvl", "top/sub/c.kvl", "top/sub/deeper/d.kvl"}))
        << option;
    // Each is the slide of its picture named alone.
    const auto walked = Bytes("top/sub/deeper/d.kvl");
    ASSERT_EQ(Convert({"top/sub/deeper/d.jpg"}).status, 0);
    EXPECT_EQ(Bytes("top/sub/deeper/d.kvl"), walked);
    const auto linked = Bytes("top/linked.kvl");
    ASSERT_EQ(Convert({"elsewhere/g.bmp"}).status, 0);
    EXPECT_EQ(Bytes("elsewhere/g.kvl"), linked);
    for (const std::string& slide : SlidesBelow(dir.path()))
      if (slide != "top/old.kvl") fs::remove(dir.path() / slide);
  }
}

TEST_F(KvlBatchWalk, KeepsTheFoldersBelowTheOutputFolder) {
  Folder("out");
  const KvlRun run = Convert({"-r", "-o", "out", "top/"});
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.err, "");
  EXPECT_EQ(FilesBelow(dir.path() / "out"),
            (std::vector<std::string>{"a.kvl", "b.kvl", "linked.kvl", "sub-x/f.kvl", "sub/c.kvl",
                                      "sub/deeper/d.kvl"}));
  EXPECT_EQ(SlidesBelow(dir.path() / "top"), std::vector<std::string>{"old.kvl"});
  ASSERT_EQ(Convert({"top/sub/c.bmp"}).status, 0);
  EXPECT_EQ(Bytes("out/sub/c.kvl"), Bytes("top/sub/c.kvl"));
}

// Failures come in the bytewise order of the paths: "A" before "a", "sub-x/"
// before "sub/" ('-' is below '/'), a UTF-8 name after every ASCII one.
TEST_F(KvlBatchWalk, GoesInTheBytewiseOrderOfThePaths) {
  for (const char* name : {"top/sub/n.jpg", "top/\xC3\xA9.jpg", "top/m.jpg", "top/A.jpg",
                           "top/sub-x/o.jpg", "top/sub/deeper/z.jpg"})
    Write(name, kCutJpeg);
  for (const char* jobs : {"1", "3"}) {
    const KvlRun run = Convert({"-j", jobs, "-r", "top"});
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(
        Lines(run.err),
        (std::vector<std::string>{
            "kvl: top/A.jpg: JPEG error #51.", "kvl: top/m.jpg: JPEG error #51.",
            "kvl: top/sub-x/o.jpg: JPEG error #51.", "kvl: top/sub/deeper/z.jpg: JPEG error #51.",
            "kvl: top/sub/n.jpg: JPEG error #51.", "kvl: top/\xC3\xA9.jpg: JPEG error #51."}))
        << "-j " << jobs;
  }
}

TEST_F(KvlBatchWalk, FileOperandsStayFiles) {
  // -r on a file converts the file, a walked picture named again is converted once.
  KvlRun run = Convert({"-r", "top/sub/c.bmp", "top/sub", "./top/sub/c.bmp"});
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.err, "");
  EXPECT_EQ(SlidesBelow(dir.path() / "top/sub"),
            (std::vector<std::string>{"c.kvl", "deeper/d.kvl"}));
  // Without -r a folder is no picture, as always: its failure, and nothing walked.
  fs::remove(dir.path() / "top/sub/c.kvl");
  run = Convert({"top/sub"});
  EXPECT_EQ(run.status, 1);
  const auto lines = Lines(run.err);
  ASSERT_EQ(lines.size(), 1u) << run.err;
  EXPECT_EQ(lines[0].rfind("kvl: top/sub: ", 0), 0u) << lines[0];
  EXPECT_EQ(SlidesBelow(dir.path() / "top/sub"), std::vector<std::string>{"deeper/d.kvl"});
}

// Walked pictures whose slides meet fail as named ones do; a link to a
// file is a picture under the link's name, so it and its target make two.
TEST_F(KvlBatchWalk, WalkedPicturesCollideLikeNamedOnes) {
  Write("top/a.2.bmp", SolidBmp(4, 4, 0x112233));
  Folder("out");
  const KvlRun run = Convert({"-r", "-o", "out", "top", "elsewhere"});
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(Lines(run.err),
            std::vector<std::string>{"kvl: top/a.bmp: its slide out/a.kvl is already written by "
                                     "this run from top/a.2.bmp"});
  EXPECT_EQ(FilesBelow(dir.path() / "out"),
            (std::vector<std::string>{"a.kvl", "b.kvl", "g.kvl", "linked.kvl", "sub-x/f.kvl",
                                      "sub/c.kvl", "sub/deeper/d.kvl"}));
  ASSERT_EQ(Convert({"top/a.2.bmp"}).status, 0);
  EXPECT_EQ(Bytes("out/a.kvl"), Bytes("top/a.kvl"));
}

TEST_F(KvlBatchWalk, FolderThatCannotBeReadIsAFailureAndTheOthersGoOn) {
  Write("top/locked/h.bmp", SolidBmp(4, 4, 0x445566));
  fs::permissions(dir.path() / "top/locked",
                  fs::perms::owner_exec | fs::perms::group_exec | fs::perms::others_exec);
  if (!Root() && ::access((dir.path() / "top/locked").c_str(), R_OK) == 0)
    GTEST_SKIP() << "this user reads unreadable folders";
  for (const char* folder : {"top", "top/sub", "top/sub-x", "top/sub/deeper"}) Writable(folder);

  const KvlRun run = Convert({"-r", "top"}, {.nobody = true});
  if (run.status == 97) GTEST_SKIP() << "cannot become nobody";
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(Lines(run.err), std::vector<std::string>{"kvl: top/locked: Permission denied."});
  EXPECT_EQ(SlidesBelow(dir.path()),
            (std::vector<std::string>{"top/a.kvl", "top/b.kvl", "top/linked.kvl", "top/old.kvl",
                                      "top/sub-x/f.kvl", "top/sub/c.kvl", "top/sub/deeper/d.kvl"}));
}

// ---------------------------------------------------------------------------
// --quiet and the progress line

// What a terminal shows after `sent`: carriage return, line feed, erase to
// the end of the line (ESC [ K) and text written over text. Every other
// escape sequence fails the test.
std::vector<std::string> Screen(const std::string& sent) {
  std::vector<std::string> lines(1);
  std::size_t column = 0;
  for (std::size_t i = 0; i < sent.size(); ++i) {
    std::string& line = lines.back();
    if (sent[i] == '\r') {
      column = 0;
    } else if (sent[i] == '\n') {
      lines.emplace_back();
      column = 0;
    } else if (sent.compare(i, 3, "\x1B[K") == 0) {
      line.resize(std::min(line.size(), column));
      i += 2;
    } else if (sent[i] == '\x1B') {
      ADD_FAILURE() << "unexpected escape sequence at " << i;
      return lines;
    } else {
      if (line.size() <= column) line.resize(column + 1, ' ');
      line[column++] = sent[i];
    }
  }
  return lines;
}

// Each state of the progress line: the text after each carriage return up
// to the next control character.
std::vector<std::string> ProgressStates(const std::string& sent) {
  std::vector<std::string> states;
  for (std::size_t at = sent.find('\r'); at != std::string::npos; at = sent.find('\r', at + 1)) {
    const std::size_t end = sent.find_first_of("\r\n\x1B", at + 1);
    std::string state = sent.substr(at + 1, end - at - 1);
    if (!state.empty()) states.push_back(std::move(state));
  }
  return states;
}

// Columns of a line of UTF-8 text where every character is one column wide.
std::size_t CodePoints(const std::string& text) {
  return static_cast<std::size_t>(std::count_if(text.begin(), text.end(), [](char c) {
    return (static_cast<unsigned char>(c) & 0xC0) != 0x80;
  }));
}

TEST_F(KvlBatch, OneProgressLineWhenStandardErrorIsATerminal) {
  Write("a.bmp", SolidBmp(4, 4, 0x0000F8));
  Write("b.bmp", SolidBmp(4, 4, 0x00F800));
  const KvlRun run = Convert({"a.bmp", "missing.bmp", "b.bmp"}, {.terminalColumns = 80});
  EXPECT_EQ(run.status, 1) << run.err;
  // At the end: the failure's line, and the progress line become the summary.
  const std::vector<std::string> screen = Screen(run.err);
  ASSERT_EQ(screen.size(), 3u) << run.err;
  EXPECT_EQ(screen[0].rfind("kvl: missing.bmp: Cannot open file \"missing.bmp\". ", 0), 0u)
      << screen[0];
  EXPECT_TRUE(std::regex_match(screen[1],
                               std::regex(R"(3 pictures: 2 slides written, 1 failed, 0:0[0-9])")))
      << screen[1];
  EXPECT_EQ(screen[2], "");
  // On the way: each picture named as it is waited for, with the count done,
  // then the rate and the time left.
  const std::vector<std::string> states = ProgressStates(run.err);
  ASSERT_GE(states.size(), 3u) << run.err;
  EXPECT_EQ(states[0], "[0/3] a.bmp");
  const std::regex missing(R"(\[1/3\] [0-9]+\.[0-9] slides/s, [0-9]+:[0-9]{2} left: missing\.bmp)");
  const std::regex last(R"(\[2/3\] [0-9]+\.[0-9] slides/s, [0-9]+:[0-9]{2} left: b\.bmp)");
  EXPECT_TRUE(std::regex_match(states[1], missing)) << states[1];
  ASSERT_TRUE(states.back().starts_with("3 pictures: ")) << states.back();
  EXPECT_TRUE(std::regex_match(states[states.size() - 2], last)) << states[states.size() - 2];
  // The failure was printed on a cleared line, and the line drawn again after it.
  const std::size_t failure = run.err.find("kvl: missing.bmp");
  ASSERT_NE(failure, std::string::npos);
  EXPECT_EQ(run.err.substr(failure - 4, 4), "\r\x1B[K");
  EXPECT_NE(run.err.find("b.bmp", failure), std::string::npos);
}

TEST_F(KvlBatch, ProgressLineKeepsWithinTheTerminalsWidth) {
  const std::vector<std::string> pictures = {
      "a-long-name-for-the-first-picture-of-the-batch.bmp",
      "a-long-name-for-the-second-picture-of-the-batch.bmp",
      "\xC5\xBC\xC3\xB3\xC5\x82w-\xC5\xBC\xC3\xB3\xC5\x82w-\xC5\xBC\xC3\xB3\xC5\x82w-"
      "\xC5\xBC\xC3\xB3\xC5\x82w-\xC5\xBC\xC3\xB3\xC5\x82w-\xC5\xBC\xC3\xB3\xC5\x82w.bmp"};
  for (const std::string& picture : pictures) Write(picture, SolidBmp(4, 4, 0x0000F8));
  for (const unsigned short columns : {40, 20}) {
    const KvlRun run = Convert(pictures, {.terminalColumns = columns});
    EXPECT_EQ(run.status, 0) << run.err;
    std::vector<std::string> states = ProgressStates(run.err);
    // The last is the summary, a line of its own that may wrap.
    ASSERT_EQ(states.size(), pictures.size() + 1) << run.err;
    const std::string summary = states.back();
    states.pop_back();
    for (const std::string& state : states) {
      EXPECT_LT(CodePoints(state), columns) << state;
      EXPECT_TRUE(state.ends_with(".bmp")) << state;  // the name loses its beginning
    }
    EXPECT_NE(states[0].find("..."), std::string::npos) << states[0];
    EXPECT_EQ(Screen(run.err), (std::vector<std::string>{summary, ""})) << columns;
    EXPECT_TRUE(summary.starts_with("3 pictures: 3 slides written, ")) << summary;
  }
}

TEST_F(KvlBatch, QuietPrintsOnlyFailures) {
  Write("a.bmp", SolidBmp(4, 4, 0x0000F8));
  Write("b.bmp", SolidBmp(4, 4, 0x00F800));
  const std::vector<std::string> pictures = {"a.bmp", "missing.bmp", "b.bmp"};
  const KvlRun plain = Convert(pictures);
  ASSERT_EQ(plain.status, 1);
  ASSERT_EQ(Lines(plain.err).size(), 1u) << plain.err;
  for (const char* quiet : {"-q", "--quiet"}) {
    std::vector<std::string> args = {quiet};
    args.insert(args.end(), pictures.begin(), pictures.end());
    // Not on a terminal: the failures as they are without it.
    const KvlRun piped = Convert(args);
    EXPECT_EQ(piped.status, 1);
    EXPECT_EQ(piped.err, plain.err);
    // On a terminal: no progress line at all.
    const KvlRun shown = Convert(args, {.terminalColumns = 80});
    EXPECT_EQ(shown.status, 1);
    EXPECT_EQ(shown.err.find('\x1B'), std::string::npos) << shown.err;
    EXPECT_EQ(Screen(shown.err), (std::vector<std::string>{Lines(plain.err)[0], ""})) << quiet;
  }
}

// ---------------------------------------------------------------------------
// The summary, -u and what a walk finds that is no picture

// Sets the file's modification time to `seconds` after the epoch, and
// `nanoseconds` more (which may be more than a second, or less than none).
void SetModified(const fs::path& path, time_t seconds, long long nanoseconds = 0) {
  constexpr long long kSecond = 1'000'000'000;
  seconds += static_cast<time_t>(nanoseconds / kSecond);
  nanoseconds %= kSecond;
  if (nanoseconds < 0) {
    --seconds;
    nanoseconds += kSecond;
  }
  const struct timespec at = {seconds, static_cast<long>(nanoseconds)};
  const struct timespec times[2] = {at, at};
  ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), times, 0), 0) << path;
}

constexpr time_t kPictureTime = 1'600'000'000;

// A slide that no conversion of these pictures writes: left alone, it stays.
std::vector<std::uint8_t> MarkedSlide() {
  return std::vector<std::uint8_t>(kSlideSizeWithoutDescription, 0x5A);
}

struct UpdateCase {
  const char* name;
  bool slideThere;
  long long slideOffsetNs;  // the slide's modification time after the picture's
  bool converted;
};
void PrintTo(const UpdateCase& c, std::ostream* os) { *os << c.name; }

class KvlBatchUpdate : public KvlBatch, public ::testing::WithParamInterface<UpdateCase> {};

TEST_P(KvlBatchUpdate, ConvertsWhereNoSlideIsNewer) {
  const UpdateCase& c = GetParam();
  const std::vector<std::uint8_t> picture = SolidBmp(4, 4, 0x0000F8);
  Write("a.bmp", picture);
  SetModified(dir / "a.bmp", kPictureTime, 500'000'000);
  for (const char* option : {"-u", "--update"}) {
    if (c.slideThere) {
      Write("a.kvl", MarkedSlide());
      SetModified(dir / "a.kvl", kPictureTime, 500'000'000 + c.slideOffsetNs);
    } else {
      fs::remove(dir / "a.kvl");
    }
    const KvlRun run = Convert({option, "a.bmp"});
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.err, "");
    ASSERT_TRUE(fs::exists(dir / "a.kvl"));
    EXPECT_EQ(Bytes("a.kvl") != MarkedSlide(), c.converted) << option;
  }
}

INSTANTIATE_TEST_SUITE_P(
    Table, KvlBatchUpdate,
    ::testing::Values(UpdateCase{"no_slide", false, 0, true},
                      UpdateCase{"slide_a_second_older", true, -1'000'000'000, true},
                      UpdateCase{"slide_of_the_same_nanosecond", true, 0, true},
                      UpdateCase{"slide_a_nanosecond_newer", true, 1, false},
                      UpdateCase{"slide_an_hour_newer", true, 3'600'000'000'000, false}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(KvlBatch, UpdateLeavesAPictureThatStillHoldsItsSlide) {
  // a.2004.bmp's slide is newer, so it is left; a.2005.bmp would write the
  // same slide and fails as it does without -u.
  Write("a.2004.bmp", SolidBmp(4, 4, 0x0000F8));
  Write("a.2005.bmp", SolidBmp(4, 4, 0x00F800));
  Write("a.kvl", MarkedSlide());
  SetModified(dir / "a.2004.bmp", kPictureTime);
  SetModified(dir / "a.kvl", kPictureTime + 60);
  const KvlRun run = Convert({"-u", "a.2004.bmp", "a.2005.bmp"});
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.err,
            "kvl: a.2005.bmp: its slide a.kvl is already written by this run from a.2004.bmp\n");
  EXPECT_EQ(Bytes("a.kvl"), MarkedSlide());
}

TEST_F(KvlBatchWalk, VerboseNamesEachFileThatIsNoPicture) {
  // Slides, hidden files, links to folders and to nowhere are no files to name.
  const std::string named =
      "kvl: top/empty.bmp: not a picture, passed over\n"
      "kvl: top/notes.txt: not a picture, passed over\n";
  for (const char* option : {"-v", "--verbose"}) {
    const KvlRun run = Convert({"-r", option, "top"});
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.err, named) << option;
  }
  const KvlRun plain = Convert({"-r", "top"});
  EXPECT_EQ(plain.status, 0);
  EXPECT_EQ(plain.err, "");
  const KvlRun quiet = Convert({"-r", "-v", "-q", "top"});
  EXPECT_EQ(quiet.status, 0);
  EXPECT_EQ(quiet.err, "");
}

TEST_F(KvlBatchWalk, SummaryCountsEveryOutcome) {
  // Beside the tree's six pictures: one that fails, one whose slide is newer
  // (left by -u) and one whose slide is older (replaced).
  Write("top/z-cut.jpg", kCutJpeg);
  Write("top/sub/n.bmp", SolidBmp(4, 4, 0x101010));
  Write("top/sub/n.kvl", MarkedSlide());
  SetModified(dir / "top/sub/n.bmp", kPictureTime);
  SetModified(dir / "top/sub/n.kvl", kPictureTime + 60);
  Write("top/sub/o.bmp", SolidBmp(4, 4, 0x202020));
  Write("top/sub/o.kvl", MarkedSlide());
  SetModified(dir / "top/sub/o.kvl", kPictureTime);
  const KvlRun shown = Convert({"-r", "-u", "top"}, {.terminalColumns = 200});
  EXPECT_EQ(shown.status, 1) << shown.err;
  const std::vector<std::string> screen = Screen(shown.err);
  ASSERT_EQ(screen.size(), 3u) << shown.err;
  EXPECT_TRUE(screen[0].starts_with("kvl: top/z-cut.jpg: ")) << screen[0];
  EXPECT_TRUE(std::regex_match(
      screen[1], std::regex(R"(9 pictures: 7 slides written, 1 of them replaced, 1 failed, 1 left )"
                            R"(\(newer slide\), 2 not pictures, 0:0[0-9])")))
      << screen[1];
  EXPECT_EQ(Bytes("top/sub/n.kvl"), MarkedSlide());
  EXPECT_NE(Bytes("top/sub/o.kvl"), MarkedSlide());
  // Off a terminal: the failure alone, as ever.
  Write("top/sub/o.kvl", MarkedSlide());
  SetModified(dir / "top/sub/o.kvl", kPictureTime);
  const KvlRun piped = Convert({"-r", "-u", "top"});
  EXPECT_EQ(piped.status, 1);
  EXPECT_EQ(Lines(piped.err), (std::vector<std::string>{screen[0]}));
}

}  // namespace
}  // namespace kvl
