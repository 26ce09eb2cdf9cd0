/*
 * Checks WriteFileAtomically and WriteSlide on a real file system: a slide written or replaced
 * holds exactly the encoded bytes, with mode 0644 under umask 022; WriteSlide names the slide
 * after the picture; and each failure raises an EInOutError code (3 for a missing folder, 5 for
 * denied access, 101 when a file-size limit cuts the write). Snapshot captures the whole scratch
 * tree, and each fault test compares it before and after, so a touched slide or a leftover file
 * shows up. The size-limit test forks, sets the limit in the child only and reads the result from
 * the child's exit status.
 */
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "base/atomic_file.h"
#include "base/errors.h"
#include "base/surface.h"
#include "slide/slide.h"
#include "test_support.h"

namespace kvl {
namespace {

namespace fs = std::filesystem;
using test::ReadBytes;
using test::ScratchDir;
using test::WriteBytes;

// Everything in a folder, recursively: a path and its bytes, or "<folder>".
std::map<std::string, std::vector<std::uint8_t>> Snapshot(const fs::path& folder) {
  // Keyed by the path relative to the folder, so two snapshots are equal only when the same
  // entries hold the same bytes; folders get a marker so that an empty one still counts.
  std::map<std::string, std::vector<std::uint8_t>> entries;
  for (const auto& entry : fs::recursive_directory_iterator(folder)) {
    const std::string name = fs::relative(entry.path(), folder).string();
    if (entry.is_directory())
      entries[name] = {'<', 'f', 'o', 'l', 'd', 'e', 'r', '>'};
    else
      entries[name] = ReadBytes(entry.path());
  }
  return entries;
}

// The shade tells an old slide's bytes from a new one's.
std::vector<std::uint8_t> SomeSlide(std::uint8_t shade, std::string_view description) {
  Surface surface;
  surface.Fill(MakeColor(shade, shade, shade));
  return EncodeSlide(surface, description, clWhite, clBlack);
}

// Runs WriteFileAtomically and gives the code it failed with, or 0 when it did not.
int FailureCode(const std::string& path, const std::vector<std::uint8_t>& bytes,
                std::string* message = nullptr) {
  // Only EInOutError is caught; any other exception leaves this helper and fails the calling test.
  try {
    WriteFileAtomically(path, bytes);
  } catch (const EInOutError& error) {
    if (message) *message = error.message();
    return error.code();
  }
  return 0;
}

TEST(SlideWriter, WritesExactlyTheBytesWithNormalPermissions) {
  ScratchDir dir;
  // A fixed umask makes the 0644 check independent of the runner's own; the previous mask is
  // restored after the write.
  const mode_t previous = ::umask(022);
  const std::vector<std::uint8_t> slide = SomeSlide(0x40, "Plaza");
  WriteFileAtomically(dir / "beach.kvl", slide);
  ::umask(previous);

  EXPECT_EQ(Snapshot(dir.path()),
            (std::map<std::string, std::vector<std::uint8_t>>{{"beach.kvl", slide}}));
  struct stat info {};
  ASSERT_EQ(::stat((dir / "beach.kvl").c_str(), &info), 0);
  // 07777 keeps the permission, setuid, setgid and sticky bits and drops the file-type bits.
  EXPECT_EQ(info.st_mode & 07777, 0644u);
}

TEST(SlideWriter, ReplacesALongerFileByExactlyTheNewSlide) {
  ScratchDir dir;
  // The old file is far longer than a slide, so any of its bytes left past the new end would break
  // the exact comparison.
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
  // The picture path need not exist; the slide is named from it, and beach.2004.jpg gives
  // beach.kvl beside it.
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

TEST(SlideWriterFaults, MissingFolderIsAnInvalidFilename) {
  ScratchDir dir;
  WriteBytes(dir / "keep.kvl", {1, 2, 3});
  const auto before = Snapshot(dir.path());
  std::string message;
  // keep.kvl is in the snapshot, so the comparison also shows that no other file was touched.
  EXPECT_EQ(FailureCode(dir / "missing/beach.kvl", SomeSlide(0, ""), &message), 3);
  EXPECT_EQ(message, "Invalid filename");
  EXPECT_EQ(Snapshot(dir.path()), before);
}

TEST(SlideWriterFaults, SlideNameTakenByAFolderIsAccessDenied) {
  ScratchDir dir;
  fs::create_directory(dir.path() / "beach.kvl");
  WriteBytes(dir / "beach.kvl/inside.txt", {'h', 'i'});
  const auto before = Snapshot(dir.path());
  std::string message;
  EXPECT_EQ(FailureCode(dir / "beach.kvl", SomeSlide(0, "x"), &message), 5);
  EXPECT_EQ(message, "File access denied");
  EXPECT_EQ(Snapshot(dir.path()), before);
}

TEST(SlideWriterFaults, ReadOnlySlideIsAccessDeniedAndKept) {
  // The superuser is not held back by mode bits, so the refusal would not happen.
  if (::geteuid() == 0) GTEST_SKIP() << "file permissions do not bind the superuser";
  ScratchDir dir;
  const std::vector<std::uint8_t> old = SomeSlide(0x33, "old");
  WriteBytes(dir / "beach.kvl", old);
  fs::permissions(dir.path() / "beach.kvl", fs::perms::owner_read);
  const auto before = Snapshot(dir.path());
  EXPECT_EQ(FailureCode(dir / "beach.kvl", SomeSlide(0, "")), 5);
  EXPECT_EQ(Snapshot(dir.path()), before);
}

TEST(SlideWriterFaults, ReadOnlyFolderIsAccessDenied) {
  if (::geteuid() == 0) GTEST_SKIP() << "file permissions do not bind the superuser";
  ScratchDir dir;
  fs::create_directory(dir.path() / "locked");
  fs::permissions(dir.path() / "locked", fs::perms::owner_read | fs::perms::owner_exec);
  EXPECT_EQ(FailureCode(dir / "locked/beach.kvl", SomeSlide(0, "")), 5);
  EXPECT_TRUE(fs::is_empty(dir.path() / "locked"));
}

struct SizeLimitCase {
  const char* name;
  rlim_t limit;  // bytes a file may grow to
};

class SlideWriterSizeLimit : public ::testing::TestWithParam<SizeLimitCase> {};

// A real short write: the file-size limit stops the write part way (or at
// once), and the next write fails with EFBIG.
TEST_P(SlideWriterSizeLimit, IsDiskFullAndKeepsTheOldSlide) {
  ScratchDir dir;
  const std::vector<std::uint8_t> old = SomeSlide(0x77, "old");
  WriteBytes(dir / "beach.kvl", old);
  const auto before = Snapshot(dir.path());
  const std::vector<std::uint8_t> slide = SomeSlide(0x11, "new one");
  const std::string target = dir / "beach.kvl";

  // Exit statuses of the child beyond the I/O code itself.
  constexpr int kNoFailure = 200, kWrongMessage = 201, kOtherError = 202, kSetupFailed = 203;
  // The limit is set in a child process, so the parent and the rest of the suite go on writing
  // normally.
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  // _exit ends the child without unwinding, so the child's copy of the scratch folder object is
  // not destroyed and gtest's exit handlers do not run.
  if (child == 0) {
    // Ignoring SIGXFSZ turns a write over the limit into an error instead of a signal that ends
    // the child.
    std::signal(SIGXFSZ, SIG_IGN);
    const rlimit limit{GetParam().limit, GetParam().limit};
    if (::setrlimit(RLIMIT_FSIZE, &limit) != 0) ::_exit(kSetupFailed);
    int status = kNoFailure;
    try {
      WriteFileAtomically(target, slide);
    } catch (const EInOutError& error) {
      // The exit status carries the I/O code only when the message is Disk full; otherwise it is
      // one of the statuses from 200 up, none of which the parent expects.
      status = error.message() == "Disk full" ? error.code() : kWrongMessage;
    } catch (...) {
      status = kOtherError;
    }
    ::_exit(status);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  // A child ended by a signal, such as SIGXFSZ if it were not ignored, fails here rather than at
  // the status check.
  ASSERT_TRUE(WIFEXITED(status)) << "the child died, status " << status;
  EXPECT_EQ(WEXITSTATUS(status), 101);
  EXPECT_EQ(Snapshot(dir.path()), before);
}

INSTANTIATE_TEST_SUITE_P(Limits, SlideWriterSizeLimit,
                         ::testing::Values(SizeLimitCase{"nothing_fits", 0},
                                           SizeLimitCase{"part_fits", 4096},
                                           SizeLimitCase{"all_but_one_byte", 153'611}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace kvl
