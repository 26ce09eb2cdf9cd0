// What `kvl convert --position attention` says about faces: the count it
// kept under -v, and once a run, that it works without them when the face
// module cannot be opened; the slide is the same either way for a picture
// with no face.

#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/support/test_caption_support.h"
#include "tests/support/test_support.h"

namespace kvl {
namespace {

namespace fs = std::filesystem;

struct KvlRun {
  int status;
  std::string err;
};

// kvl with `args` in `dir`, the face module looked for at `module` when not
// empty.
KvlRun Kvl(const test::ScratchDir& dir, const std::string& module,
           const std::vector<std::string>& args) {
  std::string command;
  if (!module.empty()) command = "KVL_FACES_MODULE=" + test::Quoted(module) + " ";
  command += test::Quoted(test::KvlBinary());
  for (const std::string& arg : args) command += " " + test::Quoted(arg);
  const fs::path err = dir.path() / "err.txt";
  const int status = test::RunCommand(command + " >/dev/null 2>" + test::Quoted(err));
  KvlRun run{status, test::ReadText(err)};
  fs::remove(err);
  return run;
}

// Two pictures wider than the slide, so the cover crop has somewhere to go.
std::vector<std::string> TwoWidePictures(const test::ScratchDir& dir) {
  test::WriteBytes(dir / "a.jpg", test::MadeJpeg(120, 40));
  test::WriteBytes(dir / "b.jpg", test::MadeJpeg(90, 30));
  return {dir / "a.jpg", dir / "b.jpg"};
}

std::size_t Count(const std::string& text, const std::string& part) {
  std::size_t n = 0;
  for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
  return n;
}

TEST(KvlFaces, WithoutTheModuleAttentionSaysSoOnceAndStillConverts) {
  test::ScratchDir dir;
  const std::vector<std::string> pictures = TwoWidePictures(dir);
  std::vector<std::string> args = {"convert",   "--fit",    "cover",  "--position",
                                   "attention", "--filter", "lanczos"};
  args.insert(args.end(), pictures.begin(), pictures.end());
  const KvlRun without = Kvl(dir, dir / "no-such-module.so", args);
  ASSERT_EQ(without.status, 0) << without.err;
  EXPECT_EQ(Count(without.err, "kvl: attention works without faces: cannot load libkvl-faces.so"),
            1u)
      << without.err;
  EXPECT_NE(without.err.find("no-such-module.so"), std::string::npos) << without.err;
  const auto slideWithout = test::ReadBytes(dir / "a.kvl");

#ifdef KVL_FACES_MODULE_FILE
  // With the module, no such line, and for a picture with no face the very
  // same slide.
  const KvlRun with = Kvl(dir, "", args);
  ASSERT_EQ(with.status, 0) << with.err;
  EXPECT_EQ(with.err, "");
  EXPECT_EQ(test::ReadBytes(dir / "a.kvl"), slideWithout);
#endif

  // -q keeps it quiet.
  args.insert(args.begin() + 1, "-q");
  const KvlRun quiet = Kvl(dir, dir / "no-such-module.so", args);
  ASSERT_EQ(quiet.status, 0);
  EXPECT_EQ(quiet.err, "");
}

TEST(KvlFaces, VerboseNamesTheFacesKeptOnlyWhereAttentionLooked) {
#ifndef KVL_FACES_MODULE_FILE
  GTEST_SKIP() << "the face module is not built here (no dlib): nothing to count faces with";
#else
  test::ScratchDir dir;
  const std::vector<std::string> pictures = TwoWidePictures(dir);
  struct Case {
    const char* name;
    std::vector<std::string> options;
    std::string said;  // of each picture, after "kvl: PICTURE: "; empty: no line
  };
  const Case cases[] = {
      {"attention with -v", {"-v", "--fit", "cover", "--position", "attention"}, "0 faces kept"},
      {"attention without -v", {"--fit", "cover", "--position", "attention"}, ""},
      {"a fixed position with -v", {"-v", "--fit", "cover", "--position", "top"}, ""},
      // A picture the fit shows whole leaves the crop nowhere to go.
      {"attention under contain with -v",
       {"-v", "--fit", "contain", "--position", "attention"},
       ""},
  };
  for (const Case& c : cases) {
    std::vector<std::string> args = {"convert"};
    args.insert(args.end(), c.options.begin(), c.options.end());
    args.insert(args.end(), pictures.begin(), pictures.end());
    const KvlRun run = Kvl(dir, "", args);
    ASSERT_EQ(run.status, 0) << c.name << ": " << run.err;
    std::string expected;
    if (!c.said.empty())
      for (const std::string& picture : pictures)
        expected += "kvl: " + picture + ": " + c.said + "\n";
    EXPECT_EQ(run.err, expected) << c.name;
  }
#endif
}

}  // namespace
}  // namespace kvl
