// The one form in which slide paths are compared.

#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "slide/slide.h"
#include "tests/support/test_support.h"

namespace kvl {
namespace {

namespace fs = std::filesystem;

// Runs the checks from inside `dir`, so relative spellings mean something.
class CanonicalSlidePathTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Saved before moving, so TearDown can return the process to it and later tests do not run
    // from inside the scratch folder.
    old_ = fs::current_path();
    fs::create_directories(dir.path() / "real" / "sub");
    // "link" points at "real", so a spelling through it must resolve to the same folder as "real"
    // itself.
    fs::create_directory_symlink(dir.path() / "real", dir.path() / "link");
    fs::current_path(dir.path() / "real");
  }
  void TearDown() override { fs::current_path(old_); }

  test::ScratchDir dir;
  fs::path old_;
};

TEST_F(CanonicalSlidePathTest, SpellingsOfOneFolderMeet) {
  // The expected form resolves the folder with fs::canonical, which follows the link and any links
  // in the scratch path, then appends the file name unchanged.
  const std::string real = fs::canonical(dir.path() / "real").string() + "/a.kvl";
  for (const std::string& spelling :
       {std::string("a.kvl"), std::string("./a.kvl"), std::string("sub/../a.kvl"),
        std::string(".//sub/./../a.kvl"), dir / "real/a.kvl", dir / "link/a.kvl",
        std::string("../link/sub/../a.kvl")})
    EXPECT_EQ(CanonicalSlidePath(spelling), real) << spelling;
}

TEST_F(CanonicalSlidePathTest, TheFileNameItselfIsNotFollowed) {
  // a.kvl becomes a link to b.kvl, yet the two must still give different forms, because only the
  // folders are resolved.
  fs::create_symlink("b.kvl", "a.kvl");
  EXPECT_NE(CanonicalSlidePath("a.kvl"), CanonicalSlidePath("b.kvl"));
}

TEST_F(CanonicalSlidePathTest, MissingFoldersMeetByTheirSpelling) {
  // "none" does not exist, so only the current folder is resolved; the rest stays as spelled, with
  // "." parts dropped.
  const std::string expected = fs::canonical(".").string() + "/none/a.kvl";
  EXPECT_EQ(CanonicalSlidePath("none/a.kvl"), expected);
  EXPECT_EQ(CanonicalSlidePath("./none/./a.kvl"), expected);
  EXPECT_NE(CanonicalSlidePath("none/a.kvl"), CanonicalSlidePath("none/b.kvl"));
}

}  // namespace
}  // namespace kvl
