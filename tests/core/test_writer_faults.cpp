// The slide writer under real faults: a file-size limit cutting the write at
// chosen bytes, a full file system, a folder it may not write, a folder in
// place of the slide, and a folder removed before the write. Every failure
// must give the right EInOutError, leave an existing slide byte for byte as
// it was, and leave no temporary file behind.

#include <fcntl.h>
#include <grp.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <functional>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "base/atomic_file.h"
#include "base/errors.h"
#include "picture/reader_choice.h"
#include "slide/slide.h"
#include "test_support.h"

namespace kvl {
namespace {

using test::ReadBytes;
using test::ScratchDir;
using test::WriteBytes;
namespace fs = std::filesystem;

constexpr const char* kDescription = "Zachod slonca nad morzem";
constexpr TColor kWhite = MakeColor(0xFF, 0xFF, 0xFF);
constexpr TColor kBlack = MakeColor(0, 0, 0);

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

// What stood in the slide's place before the conversion: not a slide at all,
// so a partial overwrite of it cannot go unseen.
std::vector<std::uint8_t> OldSlide() {
  std::vector<std::uint8_t> bytes(5000);
  for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<std::uint8_t>(i * 7 + 3);
  return bytes;
}

std::set<std::string> Names(const fs::path& dir) {
  std::set<std::string> names;
  for (const auto& entry : fs::directory_iterator(dir))
    names.insert(entry.path().filename().string());
  return names;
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

void ExpectInOutError(const Outcome& outcome, int code, const std::string& message) {
  ASSERT_NE(outcome.kind, Outcome::kSkipped) << outcome.message;
  EXPECT_EQ(outcome.kind, Outcome::kInOutError)
      << "kind " << outcome.kind << ": " << outcome.message;
  EXPECT_EQ(outcome.code, code);
  EXPECT_EQ(outcome.message, message);
}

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
    {"MiddleOfThePixels", kSlideHeaderSize + kSlidePixelBytes / 2 + 1},
    {"LastPixelByteMissing", kSlideSizeWithoutDescription - 1},
    {"AtTheLengthByte", kDescriptionStart},
    {"InsideTheColours", kDescriptionStart + 3},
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

TEST_P(WriterSizeLimit, CutWriteIsDiskFullAndLeavesTheOldSlide) {
  ScratchDir dir;
  const std::string slidePath = dir / "pic.kvl";
  WriteBytes(slidePath, OldSlide());
  const std::vector<std::uint8_t> bytes = SampleSlide();
  ASSERT_LT(GetParam().limit, bytes.size());

  const Outcome outcome =
      InChild(LimitFileSize(GetParam().limit), [&] { WriteFileAtomically(slidePath, bytes); });

  ExpectInOutError(outcome, io_code::kDiskFull, "Disk full");
  EXPECT_EQ(ReadBytes(slidePath), OldSlide());
  EXPECT_EQ(Names(dir.path()), std::set<std::string>{"pic.kvl"});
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
  WriteBytes(slidePath, OldSlide());
  const std::vector<std::uint8_t> bytes = SampleSlide();

  const Outcome outcome =
      InChild(LimitFileSize(bytes.size()), [&] { WriteFileAtomically(slidePath, bytes); });

  EXPECT_EQ(outcome.kind, Outcome::kWritten) << outcome.message;
  EXPECT_EQ(ReadBytes(slidePath), bytes);
  EXPECT_EQ(Names(dir.path()), std::set<std::string>{"pic.kvl"});
}

// ---------------------------------------------------------------------------
// A full file system: a small tmpfs mounted for the test.

class MountedTmpfs {
 public:
  MountedTmpfs(const fs::path& where, std::size_t bytes) : where_(where) {
    fs::create_directory(where_);
    const std::string options = "size=" + std::to_string(bytes);
    if (mount("tmpfs", where_.c_str(), "tmpfs", 0, options.c_str()) == 0)
      mounted_ = true;
    else
      error_ = std::strerror(errno);
  }
  ~MountedTmpfs() {
    if (mounted_ && umount(where_.c_str()) != 0) umount2(where_.c_str(), MNT_DETACH);
  }
  MountedTmpfs(const MountedTmpfs&) = delete;
  MountedTmpfs& operator=(const MountedTmpfs&) = delete;

  bool mounted() const { return mounted_; }
  const std::string& error() const { return error_; }

 private:
  fs::path where_;
  bool mounted_ = false;
  std::string error_;
};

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
// Refused, misplaced and vanished folders.

constexpr uid_t kNobody = 65534;

TEST(WriterFaults, ReadOnlyFolderIsAccessDenied) {
  ScratchDir scratch;
  const fs::path dir = scratch.path() / "locked";
  fs::create_directory(dir);
  const std::string slidePath = (dir / "pic.kvl").string();
  WriteBytes(slidePath, OldSlide());
  // Everyone may pass through the scratch folder and read the locked one.
  fs::permissions(scratch.path(),
                  fs::perms::owner_all | fs::perms::others_exec | fs::perms::group_exec);
  fs::permissions(dir, fs::perms::owner_read | fs::perms::owner_exec | fs::perms::group_read |
                           fs::perms::group_exec | fs::perms::others_read | fs::perms::others_exec);

  // Root writes into read-only folders regardless, so a root test writes as nobody.
  const auto dropPrivileges = []() -> std::string {
    if (geteuid() != 0) return {};
    if (setgroups(0, nullptr) != 0 || setgid(kNobody) != 0 || setuid(kNobody) != 0)
      return std::string("cannot become nobody: ") + std::strerror(errno);
    return {};
  };
  const std::vector<std::uint8_t> bytes = SampleSlide();
  const Outcome outcome = InChild(dropPrivileges, [&] { WriteFileAtomically(slidePath, bytes); });
  if (outcome.kind == Outcome::kSkipped) GTEST_SKIP() << outcome.message;

  ExpectInOutError(outcome, io_code::kAccessDenied, "File access denied");
  EXPECT_EQ(ReadBytes(slidePath), OldSlide());
  EXPECT_EQ(Names(dir), std::set<std::string>{"pic.kvl"});
}

TEST(WriterFaults, FolderInPlaceOfTheSlideIsAccessDenied) {
  ScratchDir dir;
  const fs::path slidePath = dir.path() / "pic.kvl";
  fs::create_directory(slidePath);
  WriteBytes(slidePath / "inside", OldSlide());

  const Outcome outcome = RunWrite([&] { WriteFileAtomically(slidePath.string(), SampleSlide()); });

  ExpectInOutError(outcome, io_code::kAccessDenied, "File access denied");
  EXPECT_TRUE(fs::is_directory(slidePath));
  EXPECT_EQ(ReadBytes(slidePath / "inside"), OldSlide());
  EXPECT_EQ(Names(dir.path()), std::set<std::string>{"pic.kvl"});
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

TEST(WriterFaults, FolderRemovedAfterLoadingIsInvalidFilename) {
  ScratchDir scratch;
  const fs::path dir = scratch.path() / "album";
  fs::create_directory(dir);
  const std::string picturePath = (dir / "pic.bmp").string();
  WriteBytes(picturePath, TinyBitmap());
  PictureObjects pictures;
  const std::unique_ptr<Surface> surface = LoadAndCompose(picturePath, pictures);
  ASSERT_NE(surface, nullptr);

  fs::remove_all(dir);
  const Outcome outcome = RunWrite([&] { WriteSlide(picturePath, *surface, "", kWhite, kBlack); });

  ExpectInOutError(outcome, io_code::kPathNotFound, "Invalid filename");
  EXPECT_FALSE(fs::exists(dir));
  EXPECT_TRUE(Names(scratch.path()).empty());
}

}  // namespace
}  // namespace kvl
