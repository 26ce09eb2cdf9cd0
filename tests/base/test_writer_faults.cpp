// The slide writer, in good runs and under real faults: a file-size limit
// cutting the write at chosen bytes, a full file system, folders and slides
// it may not write, a folder in place of the slide, a folder removed before
// the write. Every failure must give the right EInOutError, leave an
// existing slide byte for byte as it was, and leave no temporary file
// behind. Then what a replace keeps of the old file (mode, owner, links),
// the in-place rewrite where a folder takes no new file, outputs that are
// not regular files, and a slide that would replace its own picture.

#include <fcntl.h>
#include <grp.h>
#include <sys/file.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <ctime>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "base/atomic_file.h"
#include "base/descriptor.h"
#include "base/errors.h"
#include "base/surface.h"
#include "picture/reader_choice.h"
#include "slide/slide.h"
#include "tests/support/mounted_tmpfs.h"
#include "tests/support/test_support.h"

namespace kvl {
namespace {

using test::MountedTmpfs;
using test::Names;
using test::OldBytes;
using test::ReadBytes;
using test::ScratchDir;
using test::WriteBytes;
namespace fs = std::filesystem;

constexpr const char* kDescription = "Zachod slonca nad morzem";
constexpr TColor kWhite = MakeColor(0xFF, 0xFF, 0xFF);
constexpr TColor kBlack = MakeColor(0, 0, 0);
constexpr uid_t kNobody = 65534;
constexpr gid_t kNogroup = 65534;
// A user other than nobody, for files of someone else.
constexpr uid_t kAnotherUser = 1001;

// A slide with a description, so every part of the format can be cut.
std::vector<std::uint8_t> SampleSlide() {
  Surface surface;
  for (int y = 0; y < Surface::kHeight; ++y)
    for (int x = 0; x < Surface::kWidth; ++x)
      surface.SetPixel(x, y,
                       MakeColor(static_cast<std::uint8_t>(x), static_cast<std::uint8_t>(y),
                                 static_cast<std::uint8_t>(x ^ y)));
  return EncodeSlide(surface, kDescription, kWhite, kBlack);
}

std::vector<std::uint8_t> SomeSlide(std::uint8_t shade, std::string_view description) {
  Surface surface;
  surface.Fill(MakeColor(shade, shade, shade));
  return EncodeSlide(surface, description, clWhite, clBlack);
}

// Everything in a folder, recursively: a path and its bytes, "<folder>", or
// "-> TARGET" for a symbolic link (never followed, so loops and dangling
// links show as what they are).
void AddToSnapshot(const fs::path& folder, const fs::path& prefix,
                   std::map<std::string, std::vector<std::uint8_t>>& entries) {
  for (const auto& entry : fs::directory_iterator(folder)) {
    const std::string name = (prefix / entry.path().filename()).string();
    const fs::file_status status = entry.symlink_status();
    if (fs::is_symlink(status)) {
      const std::string text = "-> " + fs::read_symlink(entry.path()).string();
      entries[name] = {text.begin(), text.end()};
    } else if (fs::is_directory(status)) {
      entries[name] = {'<', 'f', 'o', 'l', 'd', 'e', 'r', '>'};
      AddToSnapshot(entry.path(), prefix / entry.path().filename(), entries);
    } else {
      entries[name] = ReadBytes(entry.path());
    }
  }
}

std::map<std::string, std::vector<std::uint8_t>> Snapshot(const fs::path& folder) {
  std::map<std::string, std::vector<std::uint8_t>> entries;
  AddToSnapshot(folder, "", entries);
  return entries;
}

struct stat StatOf(const std::string& path) {
  struct stat info {};
  EXPECT_EQ(::stat(path.c_str(), &info), 0) << path << ": " << std::strerror(errno);
  return info;
}

// How a write ended, carried back from a child process.
struct Outcome {
  enum Kind { kWritten, kInOutError, kOtherError, kSkipped, kDied };
  Kind kind = kDied;
  int code = 0;
  std::string message;
};

Outcome RunWrite(const std::function<void()>& write) {
  try {
    write();
    return {Outcome::kWritten, 0, ""};
  } catch (const EInOutError& e) {
    return {Outcome::kInOutError, e.code(), e.message()};
  } catch (const Error& e) {
    return {Outcome::kOtherError, 0, e.message()};
  }
}

// Runs `write` in a forked child after `prepare` (limits, dropped
// privileges), so the fault stays in the child. `prepare` returns an empty
// string when ready, else why the test cannot run here.
Outcome InChild(const std::function<std::string()>& prepare, const std::function<void()>& write) {
  int pipeFds[2];
  if (pipe(pipeFds) != 0) return {Outcome::kDied, 0, std::strerror(errno)};
  const pid_t pid = fork();
  if (pid == 0) {
    close(pipeFds[0]);
    const std::string skip = prepare();
    const Outcome outcome = skip.empty() ? RunWrite(write) : Outcome{Outcome::kSkipped, 0, skip};
    const std::string line =
        std::to_string(outcome.kind) + " " + std::to_string(outcome.code) + " " + outcome.message;
    [[maybe_unused]] ssize_t n = ::write(pipeFds[1], line.data(), line.size());
    _exit(0);
  }
  close(pipeFds[1]);
  std::string text;
  char buffer[512];
  for (ssize_t n; (n = read(pipeFds[0], buffer, sizeof buffer)) > 0;) text.append(buffer, n);
  close(pipeFds[0]);
  int status = 0;
  waitpid(pid, &status, 0);
  if (!WIFEXITED(status) || text.empty())
    return {Outcome::kDied, 0, "child ended with status " + std::to_string(status)};
  std::istringstream in(text);
  int kind = 0;
  Outcome outcome;
  in >> kind >> outcome.code;
  in.get();
  std::getline(in, outcome.message);
  outcome.kind = static_cast<Outcome::Kind>(kind);
  return outcome;
}

std::string Ready() { return {}; }

// Root writes into read-only folders and files regardless, so a root test
// writes as nobody; any other user stays who it is.
std::string BecomeAUser() {
  if (geteuid() != 0) return {};
  if (setgroups(0, nullptr) != 0 || setgid(kNogroup) != 0 || setuid(kNobody) != 0)
    return std::string("cannot become nobody: ") + std::strerror(errno);
  return {};
}

void ExpectInOutError(const Outcome& outcome, int code, const std::string& message) {
  ASSERT_NE(outcome.kind, Outcome::kSkipped) << outcome.message;
  EXPECT_EQ(outcome.kind, Outcome::kInOutError)
      << "kind " << outcome.kind << ": " << outcome.message;
  EXPECT_EQ(outcome.code, code);
  EXPECT_EQ(outcome.message, message);
}

// A 2 x 2 24-bit bottom-up bitmap, the smallest picture that loads as a bitmap.
std::vector<std::uint8_t> TinyBitmap() {
  std::vector<std::uint8_t> b;
  test::PutU8(b, 'B');
  test::PutU8(b, 'M');
  test::PutU32(b, 14 + 40 + 16);  // file size (not used)
  test::PutU32(b, 0);             // reserved
  test::PutU32(b, 14 + 40);       // pixel data offset
  test::PutU32(b, 40);            // information header size
  test::PutU32(b, 2);             // width
  test::PutU32(b, 2);             // height, bottom-up
  test::PutU16(b, 1);             // planes
  test::PutU16(b, 24);            // bits per pixel
  test::PutU32(b, 0);             // no compression
  test::PutU32(b, 16);            // image size: two rows of 6 bytes padded to 8
  test::PutU32(b, 0);             // horizontal resolution
  test::PutU32(b, 0);             // vertical resolution
  test::PutU32(b, 0);             // colours used
  test::PutU32(b, 0);             // colours important
  for (int row = 0; row < 2; ++row) {
    for (int i = 0; i < 6; ++i) test::PutU8(b, 0x40 + row * 16 + i);
    test::PutU16(b, 0);  // row padding
  }
  return b;
}

// Lets nobody pass through and read a folder the test made.
void OpenToEveryone(const fs::path& dir) {
  fs::permissions(dir, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                           fs::perms::others_read | fs::perms::others_exec);
}

constexpr fs::perms kReadOnlyFolder = fs::perms::owner_read | fs::perms::owner_exec |
                                      fs::perms::group_read | fs::perms::group_exec |
                                      fs::perms::others_read | fs::perms::others_exec;

// ---------------------------------------------------------------------------
// Good runs.

TEST(SlideWriter, WritesExactlyTheBytesWithNormalPermissions) {
  ScratchDir dir;
  const mode_t previous = ::umask(022);
  const std::vector<std::uint8_t> slide = SomeSlide(0x40, "Plaza");
  WriteFileAtomically(dir / "beach.kvl", slide);
  ::umask(previous);

  EXPECT_EQ(Snapshot(dir.path()),
            (std::map<std::string, std::vector<std::uint8_t>>{{"beach.kvl", slide}}));
  struct stat info {};
  ASSERT_EQ(::stat((dir / "beach.kvl").c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 07777, 0644u);
}

TEST(SlideWriter, ReplacesALongerFileByExactlyTheNewSlide) {
  ScratchDir dir;
  WriteBytes(dir / "beach.kvl", std::vector<std::uint8_t>(200'000, 0x5A));
  const std::vector<std::uint8_t> slide = SomeSlide(0x10, "");
  WriteFileAtomically(dir / "beach.kvl", slide);
  EXPECT_EQ(Snapshot(dir.path()),
            (std::map<std::string, std::vector<std::uint8_t>>{{"beach.kvl", slide}}));
}

TEST(SlideWriter, WriteSlideStoresThePictureUnderItsSlideName) {
  ScratchDir dir;
  Surface surface;
  surface.SetPixel(5, 7, MakeColor(255, 0, 0));
  WriteSlide(dir / "beach.2004.jpg", surface, "x", clWhite, clBlack);
  EXPECT_EQ(Snapshot(dir.path()), (std::map<std::string, std::vector<std::uint8_t>>{
                                      {"beach.kvl", EncodeSlide(surface, "x", clWhite, clBlack)}}));
}

TEST(SlideWriter, TooLongADescriptionTouchesNoFile) {
  ScratchDir dir;
  EXPECT_THROW(WriteSlide(dir / "beach.jpg", Surface(), std::string(33, 'x'), clWhite, clBlack),
               EInvalidSlide);
  EXPECT_TRUE(fs::is_empty(dir.path()));
}

// ---------------------------------------------------------------------------
// The table of faults: each row arranges a scratch folder, names who writes
// and what, and the failure it must give. Whatever the fault, the scratch
// folder must afterwards be exactly as the row left it.

struct FaultCase {
  const char* name;
  // Arranges the fault in `scratch` and returns the write that meets it.
  std::function<std::function<void()>(const fs::path& scratch)> arrange;
  bool asAUser;  // written by a user that file permissions bind
  int code;
  const char* message;  // nullptr: "I/O error CODE"
};

std::function<void()> WriteSampleTo(const fs::path& target) {
  return [target] { WriteFileAtomically(target.string(), SampleSlide()); };
}

const FaultCase kFaultCases[] = {
    {"MissingFolderIsAnInvalidFilename",
     [](const fs::path& scratch) {
       WriteBytes(scratch / "keep.kvl", {1, 2, 3});
       return WriteSampleTo(scratch / "missing/pic.kvl");
     },
     false, io_code::kPathNotFound, "Invalid filename"},
    {"FolderInPlaceOfTheSlideIsAccessDenied",
     [](const fs::path& scratch) {
       fs::create_directory(scratch / "pic.kvl");
       WriteBytes(scratch / "pic.kvl/inside", OldBytes());
       return WriteSampleTo(scratch / "pic.kvl");
     },
     false, io_code::kAccessDenied, "File access denied"},
    {"ReadOnlySlideIsAccessDeniedAndKept",
     [](const fs::path& scratch) {
       WriteBytes(scratch / "pic.kvl", SomeSlide(0x33, "old"));
       fs::permissions(scratch / "pic.kvl", fs::perms::owner_read);
       return WriteSampleTo(scratch / "pic.kvl");
     },
     true, io_code::kAccessDenied, "File access denied"},
    {"ReadOnlyFolderIsAccessDeniedToANewSlide",
     [](const fs::path& scratch) {
       fs::create_directory(scratch / "locked");
       fs::permissions(scratch / "locked", kReadOnlyFolder);
       return WriteSampleTo(scratch / "locked/pic.kvl");
     },
     true, io_code::kAccessDenied, "File access denied"},
    // A slide in a read-only folder that the writer may not write either:
    // neither a replace nor the rewrite in place is open to it.
    {"ReadOnlyFolderAndSlideIsAccessDenied",
     [](const fs::path& scratch) {
       fs::create_directory(scratch / "locked");
       WriteBytes(scratch / "locked/pic.kvl", OldBytes());
       fs::permissions(scratch / "locked/pic.kvl",
                       fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
       fs::permissions(scratch / "locked", kReadOnlyFolder);
       return WriteSampleTo(scratch / "locked/pic.kvl");
     },
     true, io_code::kAccessDenied, "File access denied"},
    {"FolderRemovedAfterLoadIsInvalidFilename",
     [](const fs::path& scratch) -> std::function<void()> {
       const fs::path dir = scratch / "album";
       fs::create_directory(dir);
       const std::string picturePath = (dir / "pic.bmp").string();
       WriteBytes(picturePath, TinyBitmap());
       PictureObjects pictures;
       std::shared_ptr<Surface> surface = LoadAndCompose(picturePath, pictures);
       fs::remove_all(dir);
       return [picturePath, surface] { WriteSlide(picturePath, *surface, "", kWhite, kBlack); };
     },
     false, io_code::kPathNotFound, "Invalid filename"},
    // A name that leads round in links is no file to write.
    {"LinkLoopIsAnIOError",
     [](const fs::path& scratch) {
       fs::create_symlink("b.kvl", scratch / "a.kvl");
       fs::create_symlink("a.kvl", scratch / "b.kvl");
       return WriteSampleTo(scratch / "a.kvl");
     },
     false, 1000 + ELOOP, nullptr},
};

void PrintTo(const FaultCase& c, std::ostream* os) { *os << c.name; }

class WriterFault : public ::testing::TestWithParam<FaultCase> {};

// Each fault fails with its code and leaves every file as it was.
TEST_P(WriterFault, FailsWithItsCodeAndKeepsAll) {
  const FaultCase& c = GetParam();
  ScratchDir scratch;
  OpenToEveryone(scratch.path());
  const std::function<void()> write = c.arrange(scratch.path());
  const auto before = Snapshot(scratch.path());

  const Outcome outcome = InChild(c.asAUser ? BecomeAUser : Ready, write);
  if (outcome.kind == Outcome::kSkipped) GTEST_SKIP() << outcome.message;

  const std::string message =
      c.message != nullptr ? c.message : "I/O error " + std::to_string(c.code);
  ExpectInOutError(outcome, c.code, message);
  EXPECT_EQ(Snapshot(scratch.path()), before);
}

INSTANTIATE_TEST_SUITE_P(Faults, WriterFault, ::testing::ValuesIn(kFaultCases),
                         [](const auto& info) { return std::string(info.param.name); });

// ---------------------------------------------------------------------------
// File-size limit: the child may write `limit` bytes into any one file.

struct SizeLimitCase {
  const char* name;
  std::size_t limit;
};

constexpr std::size_t kDescriptionStart = kSlideSizeWithoutDescription;

const SizeLimitCase kSizeLimitCases[] = {
    {"NothingFits", 0},
    {"OneByte", 1},
    {"TwoBytes", 2},
    {"ThreeBytes", 3},
    {"HeaderOnly", kSlideHeaderSize},
    {"FirstPixelCutInHalf", kSlideHeaderSize + 1},
    {"OnePage", 4096},
    {"MiddleOfThePixels", kSlideHeaderSize + kSlidePixelBytes / 2 + 1},
    {"LastPixelByteMissing", kSlideSizeWithoutDescription - 1},
    {"AtTheLengthByte", kDescriptionStart},
    {"InsideTheColours", kDescriptionStart + 3},
    {"JustPastTheColours", 153'611},
    {"InsideTheCharacters", kDescriptionStart + kDescriptionBlockHeader + 5},
    {"LastCharacterMissing",
     kDescriptionStart + kDescriptionBlockHeader + std::strlen(kDescription) - 1},
};

void PrintTo(const SizeLimitCase& c, std::ostream* os) { *os << c.name; }

class WriterSizeLimit : public ::testing::TestWithParam<SizeLimitCase> {};

std::function<std::string()> LimitFileSize(std::size_t limit) {
  return [limit]() -> std::string {
    // The limit must fail the write, not kill the writer.
    std::signal(SIGXFSZ, SIG_IGN);
    const rlimit rl{static_cast<rlim_t>(limit), static_cast<rlim_t>(limit)};
    if (setrlimit(RLIMIT_FSIZE, &rl) != 0) return std::string("setrlimit: ") + std::strerror(errno);
    return {};
  };
}

// A real short write: the limit stops the write part way (or at once), and
// the next write fails with EFBIG.
TEST_P(WriterSizeLimit, CutWriteIsDiskFullAndLeavesTheOldSlide) {
  ScratchDir dir;
  const std::string slidePath = dir / "pic.kvl";
  WriteBytes(slidePath, OldBytes());
  const auto before = Snapshot(dir.path());
  const std::vector<std::uint8_t> bytes = SampleSlide();
  ASSERT_LT(GetParam().limit, bytes.size());

  const Outcome outcome =
      InChild(LimitFileSize(GetParam().limit), [&] { WriteFileAtomically(slidePath, bytes); });

  ExpectInOutError(outcome, io_code::kDiskFull, "Disk full");
  EXPECT_EQ(ReadBytes(slidePath), OldBytes());
  EXPECT_EQ(Names(dir.path()), std::set<std::string>{"pic.kvl"});
  EXPECT_EQ(Snapshot(dir.path()), before);
}

TEST_P(WriterSizeLimit, CutWriteOfANewSlideLeavesNothing) {
  ScratchDir dir;
  const std::string slidePath = dir / "pic.kvl";
  const std::vector<std::uint8_t> bytes = SampleSlide();

  const Outcome outcome =
      InChild(LimitFileSize(GetParam().limit), [&] { WriteFileAtomically(slidePath, bytes); });

  ExpectInOutError(outcome, io_code::kDiskFull, "Disk full");
  EXPECT_TRUE(Names(dir.path()).empty());
}

INSTANTIATE_TEST_SUITE_P(Cuts, WriterSizeLimit, ::testing::ValuesIn(kSizeLimitCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(WriterFaults, SizeLimitOfExactlyTheSlideIsEnough) {
  ScratchDir dir;
  const std::string slidePath = dir / "pic.kvl";
  WriteBytes(slidePath, OldBytes());
  const std::vector<std::uint8_t> bytes = SampleSlide();

  const Outcome outcome =
      InChild(LimitFileSize(bytes.size()), [&] { WriteFileAtomically(slidePath, bytes); });

  EXPECT_EQ(outcome.kind, Outcome::kWritten) << outcome.message;
  EXPECT_EQ(ReadBytes(slidePath), bytes);
  EXPECT_EQ(Names(dir.path()), std::set<std::string>{"pic.kvl"});
}

// ---------------------------------------------------------------------------
// A full file system: a small tmpfs mounted for the test.

struct FullDiskCase {
  const char* name;
  std::size_t fileSystemBytes;
  bool oldSlide;  // a full-size slide already there, so only one copy fits
};

// tmpfs counts whole 4 KiB pages: 160 KiB holds one slide of 38 pages and
// two more; 64 KiB holds less than half of one.
const FullDiskCase kFullDiskCases[] = {
    {"NoRoomForANewSlide", 64 * 1024, false},
    {"NoRoomForASecondCopy", 160 * 1024, true},
};

void PrintTo(const FullDiskCase& c, std::ostream* os) { *os << c.name; }

class WriterFullDisk : public ::testing::TestWithParam<FullDiskCase> {};

TEST_P(WriterFullDisk, IsDiskFullAndLeavesTheOldSlide) {
  ScratchDir scratch;
  MountedTmpfs disk(scratch.path() / "disk", GetParam().fileSystemBytes);
  if (!disk.mounted())
    GTEST_SKIP() << "cannot mount a tmpfs here (" << disk.error() << "); needs root";
  const fs::path dir = scratch.path() / "disk";
  const std::string slidePath = (dir / "pic.kvl").string();
  const std::vector<std::uint8_t> bytes = SampleSlide();
  std::vector<std::uint8_t> old;
  if (GetParam().oldSlide) {
    old = bytes;
    std::reverse(old.begin(), old.end());
    WriteBytes(slidePath, old);
    ASSERT_EQ(ReadBytes(slidePath), old) << "the old slide does not fit the file system";
  }

  const Outcome outcome = RunWrite([&] { WriteFileAtomically(slidePath, bytes); });

  ExpectInOutError(outcome, io_code::kDiskFull, "Disk full");
  if (GetParam().oldSlide) {
    EXPECT_EQ(ReadBytes(slidePath), old);
    EXPECT_EQ(Names(dir), std::set<std::string>{"pic.kvl"});
  } else {
    EXPECT_TRUE(Names(dir).empty());
  }
}

INSTANTIATE_TEST_SUITE_P(Sizes, WriterFullDisk, ::testing::ValuesIn(kFullDiskCases),
                         [](const auto& info) { return std::string(info.param.name); });

// ---------------------------------------------------------------------------
// In place: a slide the writer may write, in a folder that takes no new file.

TEST(WriterInPlace, WritableSlideInAReadOnlyFolderIsRewrittenWhole) {
  ScratchDir scratch;
  OpenToEveryone(scratch.path());
  const fs::path dir = scratch.path() / "locked";
  fs::create_directory(dir);
  const std::string slidePath = (dir / "pic.kvl").string();
  // Longer than the new slide, so a tail left over would show.
  WriteBytes(slidePath, std::vector<std::uint8_t>(200'000, 0xA5));
  fs::permissions(slidePath, fs::perms::all);
  fs::permissions(dir, kReadOnlyFolder);
  const ino_t inode = StatOf(slidePath).st_ino;

  const std::vector<std::uint8_t> bytes = SampleSlide();
  const Outcome outcome = InChild(BecomeAUser, [&] { WriteFileAtomically(slidePath, bytes); });
  if (outcome.kind == Outcome::kSkipped) GTEST_SKIP() << outcome.message;

  EXPECT_EQ(outcome.kind, Outcome::kWritten) << outcome.message;
  EXPECT_EQ(ReadBytes(slidePath), bytes);
  EXPECT_EQ(Names(dir), std::set<std::string>{"pic.kvl"});
  EXPECT_EQ(StatOf(slidePath).st_ino, inode) << "rewritten in place, not replaced";
}

// A rewrite in place that fails part way keeps the writer's codes (a full
// disk is "Disk full") and never leaves a mix of two files: the old bytes
// are put back, or, where the limit stops that too, the file is emptied.
struct InPlaceCutCase {
  const char* name;
  std::vector<std::uint8_t> (*old)();
  bool oldBack;  // otherwise emptied
};

constexpr std::size_t kInPlaceLimit = 102'400;

const InPlaceCutCase kInPlaceCutCases[] = {
    {"OldBytesPutBack", OldBytes, true},
    {"EmptiedWhereTheOldCannotBePutBack", [] { return SomeSlide(0x33, "stara"); }, false},
};

void PrintTo(const InPlaceCutCase& c, std::ostream* os) { *os << c.name; }

class WriterInPlaceCut : public ::testing::TestWithParam<InPlaceCutCase> {};

TEST_P(WriterInPlaceCut, IsDiskFullLeavingTheOldOrNone) {
  ScratchDir scratch;
  OpenToEveryone(scratch.path());
  const fs::path dir = scratch.path() / "locked";
  fs::create_directory(dir);
  const std::string slidePath = (dir / "pic.kvl").string();
  const std::vector<std::uint8_t> old = GetParam().old();
  ASSERT_EQ(old.size() < kInPlaceLimit, GetParam().oldBack);
  WriteBytes(slidePath, old);
  fs::permissions(slidePath, fs::perms::all);
  fs::permissions(dir, kReadOnlyFolder);
  const ino_t inode = StatOf(slidePath).st_ino;

  const Outcome outcome = InChild(
      [] {
        const std::string user = BecomeAUser();
        return user.empty() ? LimitFileSize(kInPlaceLimit)() : user;
      },
      [&] { WriteFileAtomically(slidePath, SampleSlide()); });
  if (outcome.kind == Outcome::kSkipped) GTEST_SKIP() << outcome.message;

  ExpectInOutError(outcome, io_code::kDiskFull, "Disk full");
  EXPECT_EQ(Names(dir), std::set<std::string>{"pic.kvl"});
  EXPECT_EQ(StatOf(slidePath).st_ino, inode);
  EXPECT_EQ(ReadBytes(slidePath), GetParam().oldBack ? old : std::vector<std::uint8_t>());
}

INSTANTIATE_TEST_SUITE_P(Cuts, WriterInPlaceCut, ::testing::ValuesIn(kInPlaceCutCases),
                         [](const auto& info) { return std::string(info.param.name); });

// ---------------------------------------------------------------------------
// What a replace keeps of the file it replaces.

class WriterKeepsMode : public ::testing::TestWithParam<mode_t> {};

TEST_P(WriterKeepsMode, ReplacedSlideHasTheOldPermissionBits) {
  ScratchDir dir;
  const std::string slidePath = dir / "pic.kvl";
  WriteBytes(slidePath, OldBytes());
  ASSERT_EQ(::chmod(slidePath.c_str(), GetParam()), 0);
  const mode_t previous = ::umask(022);
  WriteFileAtomically(slidePath, SampleSlide());
  ::umask(previous);

  EXPECT_EQ(StatOf(slidePath).st_mode & 07777, GetParam());
  EXPECT_EQ(ReadBytes(slidePath), SampleSlide());
  EXPECT_EQ(Names(dir.path()), std::set<std::string>{"pic.kvl"});
}

// 0600: private stays private; 0666: writable by all stays so despite the
// umask; 0640 and 0754 are mixed.
INSTANTIATE_TEST_SUITE_P(Modes, WriterKeepsMode, ::testing::Values(0600, 0640, 0666, 0754));

TEST(WriterKeeps, OwnerAndGroupOfASlideRootRewrites) {
  if (geteuid() != 0) GTEST_SKIP() << "only root may give a file to another user";
  ScratchDir dir;
  const std::string slidePath = dir / "pic.kvl";
  WriteBytes(slidePath, OldBytes());
  ASSERT_EQ(::chown(slidePath.c_str(), kNobody, kNogroup), 0);
  ASSERT_EQ(::chmod(slidePath.c_str(), 0640), 0);

  WriteFileAtomically(slidePath, SampleSlide());

  const struct stat info = StatOf(slidePath);
  EXPECT_EQ(info.st_uid, kNobody);
  EXPECT_EQ(info.st_gid, kNogroup);
  EXPECT_EQ(info.st_mode & 07777, 0640u);
  EXPECT_EQ(ReadBytes(slidePath), SampleSlide());
}

// A user replacing another user's slide (a shared, writable one in a shared
// folder) cannot give the new file away: it becomes the user's, with the
// old bits.
TEST(WriterKeeps, ModeOfAnotherUsersSlideAUserRewrites) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root to make a slide of another user";
  ScratchDir scratch;
  fs::permissions(scratch.path(), fs::perms::all);
  const std::string slidePath = scratch / "pic.kvl";
  WriteBytes(slidePath, OldBytes());
  ASSERT_EQ(::chmod(slidePath.c_str(), 0666), 0);

  const Outcome outcome = InChild(BecomeAUser, [&] {
    ::umask(077);
    WriteFileAtomically(slidePath, SampleSlide());
  });
  if (outcome.kind == Outcome::kSkipped) GTEST_SKIP() << outcome.message;

  EXPECT_EQ(outcome.kind, Outcome::kWritten) << outcome.message;
  const struct stat info = StatOf(slidePath);
  EXPECT_EQ(info.st_uid, kNobody);
  EXPECT_EQ(info.st_mode & 07777, 0666u);
  EXPECT_EQ(ReadBytes(slidePath), SampleSlide());
}

struct LinkCase {
  const char* name;
  // Makes the link (and what it points to) under `scratch`; returns the
  // name written and the file that must receive the slide.
  std::function<std::pair<fs::path, fs::path>(const fs::path& scratch)> arrange;
};

const LinkCase kLinkCases[] = {
    {"RelativeLinkInTheSameFolder",
     [](const fs::path& s) {
       WriteBytes(s / "real.kvl", OldBytes());
       fs::create_symlink("real.kvl", s / "pic.kvl");
       return std::pair{s / "pic.kvl", s / "real.kvl"};
     }},
    {"LinkIntoAnotherFolder",
     [](const fs::path& s) {
       fs::create_directory(s / "store");
       WriteBytes(s / "store/real.kvl", OldBytes());
       fs::create_symlink(s / "store/real.kvl", s / "pic.kvl");
       return std::pair{s / "pic.kvl", s / "store/real.kvl"};
     }},
    {"ChainOfTwoLinks",
     [](const fs::path& s) {
       fs::create_directory(s / "store");
       WriteBytes(s / "store/real.kvl", OldBytes());
       fs::create_symlink("real.kvl", s / "store/middle.kvl");
       fs::create_symlink("store/middle.kvl", s / "pic.kvl");
       return std::pair{s / "pic.kvl", s / "store/real.kvl"};
     }},
    {"DanglingLinkCreatesItsFile",
     [](const fs::path& s) {
       fs::create_directory(s / "store");
       fs::create_symlink("store/new.kvl", s / "pic.kvl");
       return std::pair{s / "pic.kvl", s / "store/new.kvl"};
     }},
};

void PrintTo(const LinkCase& c, std::ostream* os) { *os << c.name; }

class WriterKeepsLink : public ::testing::TestWithParam<LinkCase> {};

TEST_P(WriterKeepsLink, ReplacesTheFileItPointsTo) {
  ScratchDir scratch;
  const auto [name, real] = GetParam().arrange(scratch.path());
  auto expected = Snapshot(scratch.path());
  const std::vector<std::uint8_t> bytes = SampleSlide();
  expected[real.lexically_relative(scratch.path()).string()] = bytes;

  WriteFileAtomically(name.string(), bytes);

  EXPECT_TRUE(fs::is_symlink(name));
  EXPECT_EQ(Snapshot(scratch.path()), expected);
}

INSTANTIATE_TEST_SUITE_P(Links, WriterKeepsLink, ::testing::ValuesIn(kLinkCases),
                         [](const auto& info) { return std::string(info.param.name); });

// ---------------------------------------------------------------------------
// Outputs that are not regular files are written, never replaced.

TEST(WriterOutputs, LinkToADeviceIsWrittenThroughAndStays) {
  ScratchDir dir;
  fs::create_symlink("/dev/null", dir.path() / "out.kvl");
  WriteFileAtomically(dir / "out.kvl", SampleSlide());
  EXPECT_EQ(fs::read_symlink(dir.path() / "out.kvl"), "/dev/null");
  EXPECT_TRUE(fs::is_character_file("/dev/null"));
  EXPECT_EQ(Names(dir.path()), std::set<std::string>{"out.kvl"});
}

TEST(WriterOutputs, FullDeviceIsDiskFull) {
  ScratchDir dir;
  fs::create_symlink("/dev/full", dir.path() / "out.kvl");
  const Outcome outcome = RunWrite([&] { WriteFileAtomically(dir / "out.kvl", SampleSlide()); });
  ExpectInOutError(outcome, io_code::kDiskFull, "Disk full");
  EXPECT_EQ(Names(dir.path()), std::set<std::string>{"out.kvl"});
}

TEST(WriterOutputs, FifoReceivesTheBytesAndStaysAFifo) {
  ScratchDir dir;
  const std::string fifo = dir / "out.kvl";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  std::vector<std::uint8_t> received;
  std::thread reader([&] { received = ReadBytes(fifo); });
  const Outcome outcome = RunWrite([&] { WriteFileAtomically(fifo, SampleSlide()); });
  reader.join();
  EXPECT_EQ(outcome.kind, Outcome::kWritten) << outcome.message;
  EXPECT_EQ(received, SampleSlide());
  EXPECT_TRUE(fs::is_fifo(fifo));
  EXPECT_EQ(Names(dir.path()), std::set<std::string>{"out.kvl"});
}

// ---------------------------------------------------------------------------
// A slide that would be its own picture is refused before anything is written.

struct SelfOverwriteCase {
  const char* name;
  // Makes the picture and returns the path the conversion is given.
  std::function<fs::path(const fs::path& scratch)> arrange;
};

const SelfOverwriteCase kSelfOverwriteCases[] = {
    {"PictureNamedLikeItsSlide",
     [](const fs::path& s) {
       WriteBytes(s / "pic.kvl", TinyBitmap());
       return s / "pic.kvl";
     }},
    {"SlideNameHardLinkedToThePicture",
     [](const fs::path& s) {
       WriteBytes(s / "pic.bmp", TinyBitmap());
       fs::create_hard_link(s / "pic.bmp", s / "pic.kvl");
       return s / "pic.bmp";
     }},
    {"SlideNameLinkedToThePicture",
     [](const fs::path& s) {
       WriteBytes(s / "pic.bmp", TinyBitmap());
       fs::create_symlink("pic.bmp", s / "pic.kvl");
       return s / "pic.bmp";
     }},
};

void PrintTo(const SelfOverwriteCase& c, std::ostream* os) { *os << c.name; }

class WriterSelfOverwrite : public ::testing::TestWithParam<SelfOverwriteCase> {};

TEST_P(WriterSelfOverwrite, IsRefusedAndWritesNothing) {
  ScratchDir scratch;
  const fs::path picture = GetParam().arrange(scratch.path());
  const auto before = Snapshot(scratch.path());
  Surface surface;
  surface.Fill(MakeColor(1, 2, 3));

  const auto error = test::RaisedError<ESlideOverPicture>(
      [&] { WriteSlide(picture.string(), surface, "", kWhite, kBlack); });

  ASSERT_TRUE(error.has_value());
  EXPECT_EQ(error->message(), "Cannot write the slide \"" + (scratch / "pic.kvl") +
                                  "\": it is the picture file itself");
  EXPECT_EQ(Snapshot(scratch.path()), before);
}

INSTANTIATE_TEST_SUITE_P(Pictures, WriterSelfOverwrite, ::testing::ValuesIn(kSelfOverwriteCases),
                         [](const auto& info) { return std::string(info.param.name); });

// ---------------------------------------------------------------------------
// Temporary names left by a writer that was killed: the next write in the
// folder removes those whose process is gone, and touches nothing else.

pid_t DeadPid() {
  const pid_t pid = ::fork();
  if (pid == 0) ::_exit(0);
  ::waitpid(pid, nullptr, 0);
  return pid;
}

struct LeftNameCase {
  const char* name;
  const char* file;  // "{dead}" and "{live}" stand for a pid
  int ageSeconds;
  bool removed;
};

const LeftNameCase kLeftNameCases[] = {
    {"DeadWriter", ".kvl-{dead}-0123456789abcdef.tmp", 0, true},
    {"LiveWriter", ".kvl-{live}-0123456789abcdef.tmp", 0, false},
    // An hour is longer than any write: the pid has been reused.
    {"LiveWriterOverAnHourOld", ".kvl-{live}-0123456789abcdef.tmp", 3600 + 60, true},
    {"LiveWriterUnderAnHourOld", ".kvl-{live}-0123456789abcdef.tmp", 3600 - 60, false},
    {"NoPid", ".kvl-x-0123456789abcdef.tmp", 7200, false},
    {"AnotherEnding", ".kvl-{dead}-0123456789abcdef.part", 7200, false},
    {"NoLeadingDot", "kvl-{dead}-0123456789abcdef.tmp", 7200, false},
};

void PrintTo(const LeftNameCase& c, std::ostream* os) { *os << c.name; }

class WriterLeftName : public ::testing::TestWithParam<LeftNameCase> {};

TEST_P(WriterLeftName, IsRemovedOnlyWhenItsWriterIsGone) {
  const LeftNameCase& c = GetParam();
  std::string file = c.file;
  for (const auto& [mark, pid] : {std::pair{"{dead}", DeadPid()}, std::pair{"{live}", ::getpid()}})
    if (const std::size_t at = file.find(mark); at != std::string::npos)
      file.replace(at, std::strlen(mark), std::to_string(pid));
  ScratchDir dir;
  WriteBytes(dir / file, OldBytes());
  const timespec times[2] = {{0, UTIME_OMIT}, {::time(nullptr) - c.ageSeconds, 0}};
  ASSERT_EQ(::utimensat(AT_FDCWD, (dir / file).c_str(), times, 0), 0);

  WriteFileAtomically(dir / "pic.kvl", SampleSlide());

  std::set<std::string> expected{"pic.kvl"};
  if (!c.removed) expected.insert(file);
  EXPECT_EQ(Names(dir.path()), expected);
  EXPECT_EQ(ReadBytes(dir.path() / "pic.kvl"), SampleSlide());
}

INSTANTIATE_TEST_SUITE_P(Names, WriterLeftName, ::testing::ValuesIn(kLeftNameCases),
                         [](const auto& info) { return std::string(info.param.name); });

std::string DeadWritersName(int n) {
  return ".kvl-" + std::to_string(DeadPid()) + "-" + std::string(15, '0') + std::to_string(n) +
         ".tmp";
}

// A batch lists its folder once, not once per slide: a name left after the
// first write of a run stays until the next run writes there (a child made
// by fork is a run of its own).
TEST(WriterSweep, FolderIsSweptOncePerRunAndAgainByTheNextRun) {
  ScratchDir dir;
  WriteFileAtomically(dir / "a.kvl", SampleSlide());
  const std::string left = DeadWritersName(1);
  WriteBytes(dir / left, OldBytes());

  WriteFileAtomically(dir / "b.kvl", SampleSlide());
  EXPECT_EQ(Names(dir.path()), (std::set<std::string>{"a.kvl", "b.kvl", left}));

  const Outcome outcome =
      InChild(Ready, [&] { WriteFileAtomically(dir / "c.kvl", SampleSlide()); });
  EXPECT_EQ(outcome.kind, Outcome::kWritten) << outcome.message;
  EXPECT_EQ(Names(dir.path()), (std::set<std::string>{"a.kvl", "b.kvl", "c.kvl"}));
}

// A folder removed and made again under its old name is another folder,
// even where the file system gives it the old one's inode number.
TEST(WriterSweep, FolderMadeAgainUnderTheSameNameIsSweptAgain) {
  ScratchDir scratch;
  const fs::path album = scratch.path() / "album";
  fs::create_directory(album);
  WriteFileAtomically((album / "a.kvl").string(), SampleSlide());
  fs::remove_all(album);
  fs::create_directory(album);
  const std::string left = DeadWritersName(2);
  WriteBytes(album / left, OldBytes());

  WriteFileAtomically((album / "b.kvl").string(), SampleSlide());

  EXPECT_EQ(Names(album), std::set<std::string>{"b.kvl"});
}

// kvl convert -j: writers on several threads meet one folder at once. The
// names left before the run go, every slide is whole, nothing else remains.
TEST(WriterSweep, WritersOnManyThreadsSweepTheFolderAndWriteEverySlide) {
  constexpr int kThreads = 8;
  constexpr int kSlidesEach = 6;
  ScratchDir dir;
  for (int n = 0; n < 3; ++n) WriteBytes(dir / DeadWritersName(n), OldBytes());
  const std::vector<std::uint8_t> bytes = SampleSlide();

  std::vector<std::thread> writers;
  std::vector<std::string> failures(kThreads);
  for (int t = 0; t < kThreads; ++t)
    writers.emplace_back([&, t] {
      for (int i = 0; i < kSlidesEach; ++i) {
        const std::string name = dir / ("t" + std::to_string(t) + "-" + std::to_string(i) + ".kvl");
        if (const auto failure = FailureOf([&] { WriteFileAtomically(name, bytes); }))
          failures[t] += *failure + "\n";
      }
    });
  for (std::thread& writer : writers) writer.join();

  std::set<std::string> expected;
  for (int t = 0; t < kThreads; ++t)
    for (int i = 0; i < kSlidesEach; ++i)
      expected.insert("t" + std::to_string(t) + "-" + std::to_string(i) + ".kvl");
  EXPECT_EQ(failures, std::vector<std::string>(kThreads));
  EXPECT_EQ(Names(dir.path()), expected);
  for (const std::string& name : expected) EXPECT_EQ(ReadBytes(dir / name), bytes) << name;
}

// ---------------------------------------------------------------------------
// Links in a shared sticky folder (/tmp, say) are followed by the kernel's
// rules: with fs.protected_symlinks at 1, a link another user planted is
// not followed, so it cannot aim a slide at the victim's files or devices.

constexpr const char* kProtectedSymlinks = "/proc/sys/fs/protected_symlinks";
constexpr const char* kProtectedRegular = "/proc/sys/fs/protected_regular";

int ReadSetting(const char* setting) {
  std::ifstream in(setting);
  int value = -1;
  in >> value;
  return value;
}

// Sets each of `settings` (fs.protected_symlinks, fs.protected_regular) to
// its value for as long as this lives, and puts the old values back.
// The settings are the machine's: tests that change them run one at a time
// (ctest runs cases as parallel processes), each holding a lock on a file
// from before it reads the old values until after it has put them back.
class KernelSettings {
 public:
  explicit KernelSettings(std::initializer_list<std::pair<const char*, int>> settings)
      : lock_(LockSettings()) {
    for (const auto& [setting, value] : settings) {
      const int old = ReadSetting(setting);
      if (old < 0) {
        error_ = std::string("cannot read ") + setting;
        return;
      }
      if (old == value) continue;
      old_.push_back({setting, old});
      if (!Set(setting, value)) {
        error_ = std::string("cannot set ") + setting + " (needs root)";
        return;
      }
    }
  }
  ~KernelSettings() {
    for (auto it = old_.rbegin(); it != old_.rend(); ++it) Set(it->first, it->second);
    if (lock_ >= 0) ::close(lock_);  // releases the lock
  }
  KernelSettings(const KernelSettings&) = delete;
  KernelSettings& operator=(const KernelSettings&) = delete;
  const std::string& error() const { return error_; }

 private:
  static bool Set(const char* setting, int value) {
    std::ofstream(setting) << value << '\n';
    return ReadSetting(setting) == value;
  }
  static int LockSettings() {
    const int fd =
        ::open("/tmp/kvl-test-protected-symlinks.lock", O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (fd >= 0) ::flock(fd, LOCK_EX);
    return fd;
  }
  int lock_;
  std::vector<std::pair<const char*, int>> old_;  // what was changed, in order
  std::string error_;
};

// fs.protected_symlinks at 1, Debian's default.
class ProtectedSymlinks : public KernelSettings {
 public:
  ProtectedSymlinks() : KernelSettings({{kProtectedSymlinks, 1}}) {}
};

// scratch/home belongs to the victim (nobody), scratch/shared is a sticky
// folder open to all; `owner` makes a link there, as another user would.
struct SharedFolder {
  fs::path home, shared;
};

SharedFolder MakeSharedFolder(const fs::path& scratch) {
  OpenToEveryone(scratch);
  SharedFolder folder{scratch / "home", scratch / "shared"};
  fs::create_directory(folder.home);
  fs::create_directory(folder.shared);
  EXPECT_EQ(::chown(folder.home.c_str(), kNobody, kNogroup), 0);
  EXPECT_EQ(::chmod(folder.home.c_str(), 0700), 0);
  EXPECT_EQ(::chmod(folder.shared.c_str(), 01777), 0);
  return folder;
}

void MakeLink(const fs::path& to, const fs::path& at, uid_t owner) {
  fs::create_symlink(to, at);
  EXPECT_EQ(::lchown(at.c_str(), owner, owner), 0) << std::strerror(errno);
}

void MakeFileOf(const fs::path& at, uid_t owner, mode_t mode) {
  WriteBytes(at, OldBytes());
  EXPECT_EQ(::chown(at.c_str(), owner, owner), 0);
  EXPECT_EQ(::chmod(at.c_str(), mode), 0);
}

struct PlantedLinkCase {
  const char* name;
  bool writtenByRoot;  // otherwise by the victim
  // Makes what the planted link points to; returns that path.
  std::function<fs::path(const SharedFolder& folder, const fs::path& scratch)> arrange;
};

const PlantedLinkCase kPlantedLinkCases[] = {
    {"DanglingLinkIntoTheVictimsHome", false,
     [](const SharedFolder& f, const fs::path&) { return f.home / ".bash_profile"; }},
    {"LinkToTheVictimsFile", false,
     [](const SharedFolder& f, const fs::path&) {
       MakeFileOf(f.home / "notes.txt", kNobody, 0600);
       return f.home / "notes.txt";
     }},
    {"LinkToADevice", true,
     [](const SharedFolder&, const fs::path& scratch) {
       const fs::path node = scratch / "null";
       return ::mknod(node.c_str(), S_IFCHR | 0666, makedev(1, 3)) == 0 ? node
                                                                        : fs::path("/dev/null");
     }},
    {"LinkToARootOwnedFile", false,
     [](const SharedFolder&, const fs::path& scratch) {
       MakeFileOf(scratch / "root.txt", 0, 0666);
       return scratch / "root.txt";
     }},
};

void PrintTo(const PlantedLinkCase& c, std::ostream* os) { *os << c.name; }

class WriterPlantedLink : public ::testing::TestWithParam<PlantedLinkCase> {};

TEST_P(WriterPlantedLink, IsRefusedAndNothingChanges) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root to act as two users";
  const ProtectedSymlinks protection;
  if (!protection.error().empty()) GTEST_SKIP() << protection.error();
  ScratchDir scratch;
  const SharedFolder folder = MakeSharedFolder(scratch.path());
  const fs::path target = GetParam().arrange(folder, scratch.path());
  MakeLink(target, folder.shared / "x.kvl", kAnotherUser);
  const auto before = Snapshot(scratch.path());
  struct stat node {};
  const bool targetExists = ::stat(target.c_str(), &node) == 0;

  const Outcome outcome = InChild(GetParam().writtenByRoot ? Ready : BecomeAUser, [&] {
    WriteFileAtomically((folder.shared / "x.kvl").string(), SampleSlide());
  });
  if (outcome.kind == Outcome::kSkipped) GTEST_SKIP() << outcome.message;

  ExpectInOutError(outcome, io_code::kAccessDenied, "File access denied");
  EXPECT_EQ(Snapshot(scratch.path()), before);
  struct stat after {};
  EXPECT_EQ(::stat(target.c_str(), &after) == 0, targetExists);
  if (targetExists) {
    EXPECT_EQ(after.st_mode, node.st_mode) << target;
  }
}

INSTANTIATE_TEST_SUITE_P(Links, WriterPlantedLink, ::testing::ValuesIn(kPlantedLinkCases),
                         [](const auto& info) { return std::string(info.param.name); });

// The victim's own link in the same folder is followed as before: the file
// it points to is replaced (or made), the link stays.
class WriterOwnLinkInASharedFolder : public ::testing::TestWithParam<bool> {};

TEST_P(WriterOwnLinkInASharedFolder, ReplacesTheFileItPointsTo) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root to act as two users";
  const ProtectedSymlinks protection;
  if (!protection.error().empty()) GTEST_SKIP() << protection.error();
  ScratchDir scratch;
  const SharedFolder folder = MakeSharedFolder(scratch.path());
  const bool fileExists = GetParam();
  if (fileExists) MakeFileOf(folder.home / "real.kvl", kNobody, 0644);
  MakeLink(folder.home / "real.kvl", folder.shared / "mine.kvl", kNobody);

  const Outcome outcome = InChild(BecomeAUser, [&] {
    WriteFileAtomically((folder.shared / "mine.kvl").string(), SampleSlide());
  });
  if (outcome.kind == Outcome::kSkipped) GTEST_SKIP() << outcome.message;

  EXPECT_EQ(outcome.kind, Outcome::kWritten) << outcome.message;
  EXPECT_EQ(ReadBytes(folder.home / "real.kvl"), SampleSlide());
  EXPECT_EQ(fs::read_symlink(folder.shared / "mine.kvl"), folder.home / "real.kvl");
  EXPECT_EQ(Names(folder.home), std::set<std::string>{"real.kvl"});
  EXPECT_EQ(Names(folder.shared), std::set<std::string>{"mine.kvl"});
}

INSTANTIATE_TEST_SUITE_P(Files, WriterOwnLinkInASharedFolder, ::testing::Bool(),
                         [](const auto& info) { return info.param ? "ItsFile" : "DanglingLink"; });

// ---------------------------------------------------------------------------
// A rewrite in place in a shared folder, under fs.protected_regular at 2
// and fs.protected_symlinks at 1. The writer (nobody) may write the file,
// yet where the kernel would refuse a shell's `echo x > FILE` (a sticky
// folder, the file neither the user's nor the folder owner's) the writer
// refuses too; and a file with a second name is never rewritten in place,
// since what that name shows would change with it.

struct SharedInPlaceCase {
  enum Result { kRewritten, kAccessDenied, kLinked };
  const char* name;
  uid_t folderOwner;
  mode_t folderMode;
  uid_t fileOwner;  // of pic.kvl, mode 0666
  bool secondName;  // a hard link from a folder of the file's owner
  Result result;
};

const SharedInPlaceCase kSharedInPlaceCases[] = {
    {"AnotherUsersFileInAStickyFolder", 0, 01777, kAnotherUser, false,
     SharedInPlaceCase::kAccessDenied},
    {"AnotherUsersFileLinkedFromTheirs", 0, 01777, kAnotherUser, true,
     SharedInPlaceCase::kAccessDenied},
    {"FolderOwnersFileInTheirStickyFolder", kAnotherUser, 01777, kAnotherUser, false,
     SharedInPlaceCase::kRewritten},
    {"FolderOwnersFileWithASecondName", kAnotherUser, 01777, kAnotherUser, true,
     SharedInPlaceCase::kLinked},
    // Read-only for nobody, so no new file can be made: one's own slide is
    // rewritten in place as ever.
    {"OwnFileInAReadOnlyStickyFolder", 0, 01755, kNobody, false, SharedInPlaceCase::kRewritten},
    {"OwnTwiceNamedFileInAReadOnlyFolder", 0, 0755, kNobody, true, SharedInPlaceCase::kLinked},
};

void PrintTo(const SharedInPlaceCase& c, std::ostream* os) { *os << c.name; }

class WriterSharedInPlace : public ::testing::TestWithParam<SharedInPlaceCase> {};

TEST_P(WriterSharedInPlace, FollowsTheKernelsRule) {
  const SharedInPlaceCase& c = GetParam();
  if (geteuid() != 0) GTEST_SKIP() << "needs root to act as two users";
  const KernelSettings settings({{kProtectedRegular, 2}, {kProtectedSymlinks, 1}});
  if (!settings.error().empty()) GTEST_SKIP() << settings.error();
  ScratchDir scratch;
  OpenToEveryone(scratch.path());
  const fs::path shared = scratch.path() / "shared";
  fs::create_directory(shared);
  const std::string slidePath = (shared / "pic.kvl").string();
  MakeFileOf(slidePath, c.fileOwner, 0666);
  if (c.secondName) {
    const fs::path elsewhere = scratch.path() / "elsewhere";
    fs::create_directory(elsewhere);
    ASSERT_EQ(::chown(elsewhere.c_str(), c.fileOwner, c.fileOwner), 0);
    fs::create_hard_link(slidePath, elsewhere / "kept.kvl");
  }
  ASSERT_EQ(::chown(shared.c_str(), c.folderOwner, c.folderOwner), 0);
  ASSERT_EQ(::chmod(shared.c_str(), c.folderMode), 0);
  const ino_t inode = StatOf(slidePath).st_ino;
  const auto before = Snapshot(scratch.path());

  // The kernel's own verdict on opening the file by its name, as a shell
  // does (O_CREAT without O_TRUNC changes nothing).
  const Outcome shell = InChild(BecomeAUser, [&] {
    Descriptor file(::open(slidePath.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0666));
    if (file.get() < 0) ThrowErrno(errno);
  });
  if (shell.kind == Outcome::kSkipped) GTEST_SKIP() << shell.message;
  EXPECT_EQ(shell.kind == Outcome::kInOutError && shell.code == io_code::kAccessDenied,
            c.result == SharedInPlaceCase::kAccessDenied)
      << "the shell's open: " << shell.message;

  const Outcome outcome =
      InChild(BecomeAUser, [&] { WriteFileAtomically(slidePath, SampleSlide()); });

  switch (c.result) {
    case SharedInPlaceCase::kRewritten:
      EXPECT_EQ(outcome.kind, Outcome::kWritten) << outcome.message;
      EXPECT_EQ(ReadBytes(slidePath), SampleSlide());
      EXPECT_EQ(StatOf(slidePath).st_ino, inode) << "rewritten in place, not replaced";
      EXPECT_EQ(StatOf(slidePath).st_uid, c.fileOwner);
      EXPECT_EQ(Names(shared), std::set<std::string>{"pic.kvl"});
      break;
    case SharedInPlaceCase::kAccessDenied:
      ExpectInOutError(outcome, io_code::kAccessDenied, "File access denied");
      EXPECT_EQ(Snapshot(scratch.path()), before);
      break;
    case SharedInPlaceCase::kLinked:
      EXPECT_EQ(outcome.kind, Outcome::kOtherError) << outcome.message;
      EXPECT_EQ(outcome.message, ELinkedFile().message());
      EXPECT_EQ(Snapshot(scratch.path()), before);
      break;
  }
}

INSTANTIATE_TEST_SUITE_P(Folders, WriterSharedInPlace, ::testing::ValuesIn(kSharedInPlaceCases),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace kvl
