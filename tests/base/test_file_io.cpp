// Opening and reading input files: only regular files are read, and opening
// never waits on a FIFO.
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "base/errors.h"
#include "base/file_io.h"
#include "tests/support/test_support.h"

namespace kvl {
namespace {

using test::ScratchDir;

struct RefusedCase {
  const char* name;
  // Makes the thing to open inside `dir` and returns its path.
  std::function<std::string(const ScratchDir& dir)> make;
  const char* reason;
};

const RefusedCase kRefusedCases[] = {
    {"fifo_nobody_writes",
     [](const ScratchDir& dir) {
       const std::string path = dir / "x.bmp";
       EXPECT_EQ(::mkfifo(path.c_str(), 0600), 0);
       return path;
     },
     "It is not a regular file"},
    {"endless_device", [](const ScratchDir&) { return std::string("/dev/zero"); },
     "It is not a regular file"},
    {"link_to_a_device",
     [](const ScratchDir& dir) {
       const std::string path = dir / "x.jpg";
       EXPECT_EQ(::symlink("/dev/urandom", path.c_str()), 0);
       return path;
     },
     "It is not a regular file"},
    {"folder",
     [](const ScratchDir& dir) {
       const std::string path = dir / "pictures.bmp";
       EXPECT_EQ(::mkdir(path.c_str(), 0700), 0);
       return path;
     },
     "Is a directory"},
    {"missing", [](const ScratchDir& dir) { return dir / "missing.jpg"; },
     "No such file or directory"},
};

class RefusedInput : public ::testing::TestWithParam<RefusedCase> {};

// A FIFO that nobody writes to would hang a blocking open; this test would
// then never end rather than fail, which ctest's time-out reports.
TEST_P(RefusedInput, IsRefusedAtOnceWithTheOpenFailureMessage) {
  ScratchDir dir;
  const std::string path = GetParam().make(dir);
  const auto error = test::RaisedError<EFOpenError>([&] { ReadWholeFile(path); }, "reading it");
  ASSERT_TRUE(error);
  EXPECT_EQ(error->message(),
            "Cannot open file \"" + path + "\". " + std::string(GetParam().reason));
}

INSTANTIATE_TEST_SUITE_P(Inputs, RefusedInput, ::testing::ValuesIn(kRefusedCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(InputFile, ReadsRegularFilesAndLinksToThemWhole) {
  ScratchDir dir;
  std::vector<std::uint8_t> bytes(200'001);
  for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<std::uint8_t>(i * 7);
  test::WriteBytes(dir / "a.bmp", bytes);
  ASSERT_EQ(::symlink((dir / "a.bmp").c_str(), (dir / "b.bmp").c_str()), 0);
  EXPECT_EQ(FileBytes(bytes.begin(), bytes.end()), ReadWholeFile(dir / "a.bmp"));
  EXPECT_EQ(FileBytes(bytes.begin(), bytes.end()), ReadWholeFile(dir / "b.bmp"));
  test::WriteBytes(dir / "empty.bmp", {});
  EXPECT_TRUE(ReadWholeFile(dir / "empty.bmp").empty());
}

// Large buffers come from their own mappings: a file of that size reads
// whole, and a buffer that grows from a small one into a large one and
// shrinks back keeps its bytes (each storage goes back the way it came).
TEST(InputFile, LargeFilesAndBuffersCrossingTheLargeSizeKeepTheirBytes) {
  ScratchDir dir;
  // Past two huge pages, whichever storage this build uses for them.
  std::vector<std::uint8_t> bytes((std::size_t{4} << 20) + 5);
  for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<std::uint8_t>(i * 13 + 1);
  test::WriteBytes(dir / "large.jpg", bytes);
  EXPECT_EQ(FileBytes(bytes.begin(), bytes.end()), ReadWholeFile(dir / "large.jpg"));

  FileBytes growing(bytes.begin(), bytes.begin() + 1000);
  growing.insert(growing.end(), bytes.begin() + 1000, bytes.end());
  EXPECT_TRUE(std::equal(growing.begin(), growing.end(), bytes.begin(), bytes.end()));
  growing.resize(10);
  growing.shrink_to_fit();
  EXPECT_EQ(growing, FileBytes(bytes.begin(), bytes.begin() + 10));
}

TEST(InputFile, ReadsAtOffsetsUpToTheEnd) {
  ScratchDir dir;
  test::WriteBytes(dir / "a.bmp", {10, 11, 12, 13, 14});
  const InputFile file(dir / "a.bmp");
  EXPECT_EQ(file.Size(), 5u);
  std::vector<std::uint8_t> into(4, 0xEE);
  EXPECT_EQ(file.ReadAt(1, into), 4u);
  EXPECT_EQ(into, (std::vector<std::uint8_t>{11, 12, 13, 14}));
  into.assign(4, 0xEE);
  EXPECT_EQ(file.ReadAt(3, into), 2u) << "cut at the end";
  EXPECT_EQ(into, (std::vector<std::uint8_t>{13, 14, 0xEE, 0xEE}));
  EXPECT_EQ(file.ReadAt(9, into), 0u) << "past the end";
}

}  // namespace
}  // namespace kvl
