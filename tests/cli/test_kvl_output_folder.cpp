// kvl convert -o DIR through the real binary: the slides go into the
// folder, one that is missing or no folder is refused.

#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/support/test_kvl_batch_support.h"

namespace kvl {
namespace {

using namespace test::batch;

// ---------------------------------------------------------------------------
// -o DIR

struct OutputCase {
  // Used as the test's display name by PrintTo and as the parameter name.
  const char* name;
  // Options and pictures, relative to the scratch folder; Convert is given these.
  std::vector<std::string> args;
  int status;
  // Compared as a whole, so any extra warning fails the case.
  std::string err;                  // all of standard error
  std::vector<std::string> slides;  // every slide in the scratch folder afterwards
  // The run is then made as the user nobody, against a picture folder with every write bit
  // removed.
  bool readOnlyPictures = false;    // the pictures' folder cannot be written (run as nobody)
};
void PrintTo(const OutputCase& c, std::ostream* os) { *os << c.name; }

class KvlBatchOutput : public KvlBatch, public ::testing::WithParamInterface<OutputCase> {};

// Two pictures are converted with -o. One name has two dots, to show that the slide name is cut at
// the first dot. A folder and a plain file are made as -o targets.
TEST_P(KvlBatchOutput, WritesIntoTheFolderOrRefuses) {
  const OutputCase& c = GetParam();
  Write("photos/beach.2004.bmp", SolidBmp(6, 4, 0x3060C0));
  Write("photos/cat.bmp", SolidBmp(5, 5, 0x102030));
  Writable("out");
  Write("plain-file", {'x'});
  // Write bits come off photos for owner, group and others. The run is made as nobody, which is
  // not the folder's owner, so nothing can be written beside the pictures.
  if (c.readOnlyPictures) {
    fs::permissions(dir.path() / "photos",
                    fs::perms::owner_write | fs::perms::group_write | fs::perms::others_write,
                    fs::perm_options::remove);
  }
  const KvlRun run = Convert(c.args, {.nobody = c.readOnlyPictures});
  // Status 97 is the helper's sign that it could not switch to nobody. The case is skipped rather
  // than failed.
  if (run.status == 97) GTEST_SKIP() << "cannot become nobody";
  EXPECT_EQ(run.status, c.status) << run.err;
  EXPECT_EQ(run.err, c.err);
  // SlidesBelow lists every slide under the scratch folder, so a slide written beside a picture as
  // well would fail the case.
  EXPECT_EQ(SlidesBelow(dir.path()), c.slides);
  // A refused run has nothing more to compare.
  if (c.status != 0) return;
  // The slides are those each picture makes beside it.
  fs::permissions(dir.path() / "photos", fs::perms::owner_all, fs::perm_options::add);
  for (const char* picture : {"beach.2004", "cat"}) {
    // The stem is cut at the first dot: "beach.2004" gives "beach", the name seen in
    // out/beach.kvl.
    const std::string stem = std::string(picture).substr(0, std::string(picture).find('.'));
    // Without -o the slide is written beside the picture. The slide in out must match it byte for
    // byte.
    ASSERT_EQ(Convert({"photos/" + std::string(picture) + ".bmp"}).status, 0);
    EXPECT_EQ(Bytes("out/" + stem + ".kvl"), Bytes("photos/" + stem + ".kvl")) << picture;
  }
}

// The long option also takes "=" and a trailing slash. A missing folder or a plain file is usage
// error 2 naming the option as typed, and no slide is written. A picture folder that cannot be
// written is no obstacle with -o.
INSTANTIATE_TEST_SUITE_P(
    Table, KvlBatchOutput,
    ::testing::Values(
        OutputCase{"into_the_folder",
                   {"-o", "out", "photos/beach.2004.bmp", "photos/cat.bmp"},
                   0,
                   "",
                   {"out/beach.kvl", "out/cat.kvl"}},
        OutputCase{"long_option_with_a_slash",
                   {"--output-dir=out/", "photos/beach.2004.bmp", "photos/cat.bmp"},
                   0,
                   "",
                   {"out/beach.kvl", "out/cat.kvl"}},
        OutputCase{"folder_missing",
                   {"-o", "nowhere", "photos/cat.bmp"},
                   2,
                   "kvl: output folder 'nowhere' of -o does not exist (see 'kvl convert --help')\n",
                   {}},
        OutputCase{"folder_a_file",
                   {"--output-dir", "plain-file", "photos/cat.bmp"},
                   2,
                   "kvl: output folder 'plain-file' of --output-dir is not a folder (see 'kvl "
                   "convert --help')\n",
                   {}},
        OutputCase{"read_only_picture_folder",
                   {"-o", "out", "photos/beach.2004.bmp", "photos/cat.bmp"},
                   0,
                   "",
                   {"out/beach.kvl", "out/cat.kvl"},
                   true}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace kvl
