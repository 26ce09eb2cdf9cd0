// The folder listing: every name once, "." and ".." left out, the
// errors of a folder that cannot be listed, and no descriptor left open.

#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <map>
#include <string>

#include <gtest/gtest.h>

#include "base/folder_listing.h"
#include "tests/support/test_support.h"

namespace kvl {
namespace {

using test::ScratchDir;
using test::WriteBytes;
namespace fs = std::filesystem;

// Names and types of the whole listing; a name met twice shows as "twice".
std::map<std::string, unsigned char> ListAll(FolderListing& listing) {
  // The map keeps one entry per name. When a name repeats, emplace fails and a "twice" entry is
  // added, which both changes the size and names the problem.
  std::map<std::string, unsigned char> names;
  // Loops until Next returns nothing, which covers both the end of the folder and an error.
  while (const std::optional<FolderEntry> entry = listing.Next())
    if (!names.emplace(entry->name, entry->type).second) names["twice"] = 0;
  return names;
}

int OpenDescriptors() {
  int count = 0;
  // The count includes the descriptor this iteration itself holds. That is the same on every call,
  // so only differences between calls mean anything.
  for ([[maybe_unused]] const auto& entry : fs::directory_iterator("/proc/self/fd")) ++count;
  return count;
}

TEST(FolderListing, GivesEveryNameOnceWithItsTypeAndNeitherDotNorDotDot) {
  ScratchDir dir;
  WriteBytes(dir / "a.jpg", {1});
  WriteBytes(dir / ".hidden", {2});
  fs::create_directory(dir.path() / "sub");
  fs::create_symlink("a.jpg", dir.path() / "link");

  FolderListing listing(dir.path().string());
  const auto names = ListAll(listing);

  EXPECT_EQ(listing.error(), 0);
  // Exactly four entries: the hidden file is listed, and "." and ".." are not.
  ASSERT_EQ(names.size(), 4u);
  // A file system may leave the type out of its listing.
  const std::map<std::string, unsigned char> types = {
      {".hidden", DT_REG}, {"a.jpg", DT_REG}, {"link", DT_LNK}, {"sub", DT_DIR}};
  for (const auto& [name, type] : types) {
    ASSERT_TRUE(names.contains(name)) << name;
    // Either the real type or DT_UNKNOWN is accepted for each name.
    EXPECT_TRUE(names.at(name) == type || names.at(name) == DT_UNKNOWN) << name;
  }
}

TEST(FolderListing, EmptyFolderHasNoNamesAndNoError) {
  ScratchDir dir;
  FolderListing listing(dir.path().string());
  // An empty folder ends at once, yet error() stays 0, which separates an empty folder from one
  // that cannot be listed.
  EXPECT_FALSE(listing.Next().has_value());
  EXPECT_EQ(listing.error(), 0);
  EXPECT_FALSE(listing.Next().has_value()) << "the end stays the end";
}

struct UnlistableCase {
  const char* name;
  const char* path;  // inside the scratch folder
  int error;
};

// "file/sub" fails with ENOTDIR because a component of the path is a regular file.
const UnlistableCase kUnlistableCases[] = {
    {"Missing", "missing", ENOENT},
    {"AFile", "file", ENOTDIR},
    {"BelowAFile", "file/sub", ENOTDIR},
};

class FolderListingRefuses : public ::testing::TestWithParam<UnlistableCase> {};

TEST_P(FolderListingRefuses, WithTheSystemsErrorAndNoNames) {
  ScratchDir dir;
  WriteBytes(dir / "file", {1});
  FolderListing listing(dir / GetParam().path);
  // The error is already known after construction, before any call to Next, and it is checked
  // again below to show that Next leaves it as it was.
  EXPECT_EQ(listing.error(), GetParam().error);
  EXPECT_FALSE(listing.Next().has_value());
  EXPECT_EQ(listing.error(), GetParam().error);
}

INSTANTIATE_TEST_SUITE_P(Paths, FolderListingRefuses, ::testing::ValuesIn(kUnlistableCases),
                         [](const auto& info) { return std::string(info.param.name); });

// The owner's descriptor is neither closed nor moved: a second listing
// through it sees the whole folder again.
TEST(FolderListing, OfADescriptorLeavesItToItsOwner) {
  ScratchDir dir;
  WriteBytes(dir / "a.kvl", {1});
  WriteBytes(dir / "b.kvl", {2});
  // O_CLOEXEC is set here, so that F_GETFD returning FD_CLOEXEC later shows the descriptor is
  // still this one and still open.
  const int folder = ::open(dir.path().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  ASSERT_GE(folder, 0);
  const int before = OpenDescriptors();

  for (int pass = 0; pass < 2; ++pass) {
    // Each pass's listing is destroyed at the end of the loop body, so the descriptor count
    // checked after the loop covers its teardown.
    FolderListing listing = FolderListing::Of(folder);
    const auto names = ListAll(listing);
    EXPECT_EQ(names.size(), 2u) << "pass " << pass;
    EXPECT_TRUE(names.contains("a.kvl") && names.contains("b.kvl")) << "pass " << pass;
  }
  EXPECT_EQ(OpenDescriptors(), before);
  // fcntl would return -1 if the listing had closed the owner's descriptor.
  EXPECT_EQ(::fcntl(folder, F_GETFD), FD_CLOEXEC) << "still open";
  ::close(folder);
}

TEST(FolderListing, OfAFileDescriptorIsNotAFolder) {
  ScratchDir dir;
  WriteBytes(dir / "file", {1});
  const int file = ::open((dir / "file").c_str(), O_RDONLY | O_CLOEXEC);
  ASSERT_GE(file, 0);
  const int before = OpenDescriptors();
  {
    FolderListing listing = FolderListing::Of(file);
    // A descriptor of a regular file gives ENOTDIR and no names.
    EXPECT_EQ(listing.error(), ENOTDIR);
    EXPECT_FALSE(listing.Next().has_value());
  }
  // The inner scope has ended, so a listing that failed must have released whatever it opened.
  EXPECT_EQ(OpenDescriptors(), before);
  ::close(file);
}

// Every way out closes the listing: one left early, one moved from.
TEST(FolderListing, ClosesItselfWhenLeftEarlyAndWhenMoved) {
  ScratchDir dir;
  for (const char* name : {"a", "b", "c"}) WriteBytes(dir / name, {1});
  const int before = OpenDescriptors();
  {
    FolderListing listing(dir.path().string());
    // Taking one name first means the moved listing must carry on from there and return only the
    // other two.
    ASSERT_TRUE(listing.Next().has_value());
    EXPECT_EQ(OpenDescriptors(), before + 1);
    FolderListing moved = std::move(listing);
    // A move hands over the one descriptor instead of opening a second.
    EXPECT_EQ(OpenDescriptors(), before + 1);
    EXPECT_EQ(ListAll(moved).size(), 2u) << "the move keeps its place";
    // Move-assigning a fresh listing must close the descriptor it replaces, so the count stays at
    // one above the baseline.
    moved = FolderListing(dir.path().string());
    EXPECT_EQ(OpenDescriptors(), before + 1);
  }
  // Leaving the scope closes the last listing and brings the count back to the baseline.
  EXPECT_EQ(OpenDescriptors(), before);
}

}  // namespace
}  // namespace kvl
