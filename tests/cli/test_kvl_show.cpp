// kvl convert making a show: portraits paired, slides named in date order,
// a seeded shuffle said and repeated, and the options refused where they
// make no sense (a bad value, --seed without a shuffle, kvl watch).

#include <algorithm>
#include <filesystem>
#include <regex>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "base/color.h"
#include "tests/support/test_caption_support.h"
#include "tests/support/test_kvl_batch_support.h"
#include "tests/support/test_support.h"

namespace kvl {
namespace {

using namespace test::batch;

// The show tests use the batch fixture as it is, with its scratch folder `dir` and its helpers for
// writing pictures and running kvl convert.
class KvlShow : public KvlBatch {};

// Portraits pair in the order given, and the landscape between p1 and p2 does not break the pair.
// That order yields p1+p2 and p3+p4, while land.bmp keeps a slide of its own. Heights 40, 41 and
// 80 show that any taller-than-wide picture counts, whatever its exact shape.
TEST_F(KvlShow, PairsFourPortraitsAndLeavesTheLandscapeAlone) {
  Write("p1.bmp", SolidBmp(30, 40, 0x0000F8));
  Write("land.bmp", SolidBmp(40, 30, 0x00F800));
  Write("p2.bmp", SolidBmp(30, 40, 0xF80000));
  Write("p3.bmp", SolidBmp(30, 41, 0x0000F8));
  Write("p4.bmp", SolidBmp(20, 80, 0x00F800));
  const std::vector<std::string> pictures = {"p1.bmp", "land.bmp", "p2.bmp", "p3.bmp", "p4.bmp"};
  std::vector<std::string> args = {"--pair"};
  args.insert(args.end(), pictures.begin(), pictures.end());
  // The summary line is checked on standard error below, so this run is given a terminal 120
  // columns wide.
  const KvlRun run = Convert(args, {.terminalColumns = 120});
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(SlidesBelow(dir.path()),
            (std::vector<std::string>{"land.kvl", "p1+p2.kvl", "p3+p4.kvl"}));
  // The elapsed time must match 0:0 followed by one digit, so the whole run has to finish in under
  // ten seconds.
  EXPECT_TRUE(std::regex_search(
      run.err, std::regex(R"(5 pictures: 3 slides written, 2 of them pairs, 0:0[0-9])")))
      << run.err;
  // The left half is blue, the right one red, the divider between them black.
  const Slide pair = ReadSlideFile(dir / "p1+p2.kvl");
  // Channels of 0xF8 survive RGB565 packing exactly, because 0xF8 is 11111000 and only its top
  // five bits are kept. That lets the packed pixel be compared for equality.
  EXPECT_EQ(pair.PixelAt(80, 120), PackRgb565(MakeColor(0, 0, 0xF8)));
  // Both column 159 and column 160 must be black, so the divider covers at least the two middle
  // columns.
  EXPECT_EQ(pair.PixelAt(159, 120), PackRgb565(clBlack));
  EXPECT_EQ(pair.PixelAt(160, 120), PackRgb565(clBlack));
  EXPECT_EQ(pair.PixelAt(240, 120), PackRgb565(MakeColor(0xF8, 0, 0)));
  // Without --pair, every picture its own slide, as ever.
  for (const std::string& slide : SlidesBelow(dir.path())) fs::remove(dir / slide);
  const KvlRun plain = Convert(pictures);
  EXPECT_EQ(plain.status, 0) << plain.err;
  // A run without --pair prints no summary, so standard error stays empty.
  EXPECT_EQ(plain.err, "");
  EXPECT_EQ(SlidesBelow(dir.path()),
            (std::vector<std::string>{"land.kvl", "p1.kvl", "p2.kvl", "p3.kvl", "p4.kvl"}));
}

// Each name is set 60 seconds older than the one before it. So a is at 1'600'000'000, b at 60
// seconds earlier and c at 120 seconds earlier. Date order therefore numbers c first, giving 1-c,
// 2-b and 3-a.
TEST_F(KvlShow, DateOrderWithACounterGivesNamesThatPlayByDate) {
  // The names run against the times.
  const std::vector<std::string> byName = {"a.bmp", "b.bmp", "c.bmp"};
  for (std::size_t n = 0; n < byName.size(); ++n) {
    Write("Photos/" + byName[n], SolidBmp(4, 4, 0x101010 * static_cast<std::uint32_t>(n + 1)));
    test::SetModified(dir / ("Photos/" + byName[n]), 1'600'000'000 - static_cast<time_t>(n) * 60);
  }
  Folder("card");
  // With -r the Photos folder is walked, and with -o the slides go into card, which has to exist
  // beforehand.
  const KvlRun run =
      Convert({"--order", "date", "--name", "{n}-{name}", "-o", "card", "-r", "Photos"});
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(SlidesBelow(dir / "card"), (std::vector<std::string>{"1-c.kvl", "2-b.kvl", "3-a.kvl"}));
}

TEST_F(KvlShow, ASeedGivesTheSameShuffleAndWithoutOneVerboseSaysIt) {
  std::vector<std::string> pictures;
  for (int n = 0; n < 12; ++n) {
    pictures.push_back("s" + std::to_string(n) + ".bmp");
    Write(pictures.back(), SolidBmp(4, 4, 0x010101 * static_cast<std::uint32_t>(n)));
  }
  // Each call removes the slides from the previous call and then runs the shuffle. The {n} prefix
  // in every slide name records the position kvl gave that picture.
  const auto namesOf = [&](const std::vector<std::string>& options, KvlRun& run) {
    for (const std::string& slide : SlidesBelow(dir.path())) fs::remove(dir / slide);
    std::vector<std::string> args = options;
    args.insert(args.end(), {"--order", "shuffle", "--name", "{n}-{name}"});
    args.insert(args.end(), pictures.begin(), pictures.end());
    run = Convert(args);
    return SlidesBelow(dir.path());
  };
  KvlRun run;
  const std::vector<std::string> seeded = namesOf({"--seed", "20240817"}, run);
  EXPECT_EQ(run.status, 0) << run.err;
  // When a seed is given, kvl says nothing about the shuffle.
  EXPECT_EQ(run.err, "");
  ASSERT_EQ(seeded.size(), 12u);
  EXPECT_EQ(namesOf({"--seed", "20240817"}, run), seeded);
  // Without a seed, -v must print the seed that was picked, and nothing else.
  const std::vector<std::string> fresh = namesOf({"-v"}, run);
  std::smatch said;
  ASSERT_TRUE(std::regex_match(run.err, said, std::regex("kvl: shuffled with --seed ([0-9]+)\n")))
      << run.err;
  // Feeding that printed seed back in must reproduce the unseeded order, so the printed seed
  // really is the one that was used.
  EXPECT_EQ(namesOf({"--seed", said[1].str()}, run), fresh);
}

// `err` is the message before the " (see 'kvl convert --help')" hint that the test appends.
struct RefusedCase {
  const char* name;
  std::vector<std::string> args;
  const char* err;
};
void PrintTo(const RefusedCase& c, std::ostream* os) { *os << c.name; }

class KvlShowRefused : public KvlBatch, public ::testing::WithParamInterface<RefusedCase> {};

// A valid picture is given, so an empty folder afterwards shows the options are refused before
// anything is converted.
TEST_P(KvlShowRefused, IsBadUsageAndWritesNothing) {
  const RefusedCase& c = GetParam();
  Write("a.bmp", SolidBmp(4, 4, 0x0000F8));
  std::vector<std::string> args = c.args;
  args.push_back("a.bmp");
  const KvlRun run = Convert(args);
  EXPECT_EQ(run.status, 2);
  EXPECT_EQ(run.err, std::string(c.err) + " (see 'kvl convert --help')\n");
  EXPECT_EQ(SlidesBelow(dir.path()), std::vector<std::string>{});
}

// The cases are a value that is not a known order, a negative seed, a seed with a non-shuffle
// order, and an unknown field in --name.
INSTANTIATE_TEST_SUITE_P(
    Table, KvlShowRefused,
    ::testing::Values(
        RefusedCase{"unknown_order",
                    {"--order", "size"},
                    "kvl: unknown order 'size' for --order (name, date or shuffle)"},
        RefusedCase{"seed_not_a_number",
                    {"--order", "shuffle", "--seed", "-1"},
                    "kvl: option '--seed' needs a whole number, 0 or more"},
        RefusedCase{"seed_without_a_shuffle",
                    {"--order", "name", "--seed", "4"},
                    "kvl: --seed is for --order shuffle"},
        RefusedCase{"unknown_name_field",
                    {"--name", "{n}-{when}"},
                    "kvl: unknown field '{when}' in --name (fields: {n} {name} {folder} {date}, "
                    "{A|B} for the first that is not empty, and {{ }} for braces)"}),
    [](const ::testing::TestParamInfo<RefusedCase>& info) { return std::string(info.param.name); });

// a, b and c have the same content, and only the first of them, a, keeps a slide. other.bmp,
// placed between them, does not reset the comparison.
TEST_F(KvlShow, TheSamePictureTwiceMakesOneSlideWithSkipDuplicates) {
  Write("a.bmp", SolidBmp(8, 6, 0x0000F8));
  Write("b.bmp", SolidBmp(8, 6, 0x0000F8));
  Write("c.bmp", SolidBmp(8, 6, 0x0000F8));
  Write("other.bmp", SolidBmp(8, 6, 0x00F800));
  const KvlRun run = Convert({"--skip-duplicates", "a.bmp", "b.bmp", "other.bmp", "c.bmp"},
                             {.terminalColumns = 120});
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(SlidesBelow(dir.path()), (std::vector<std::string>{"a.kvl", "other.kvl"}));
  EXPECT_NE(run.err.find("kvl: b.bmp: the same picture as a.bmp, passed over"), std::string::npos)
      << run.err;
  EXPECT_NE(run.err.find("kvl: c.bmp: the same picture as a.bmp, passed over"), std::string::npos)
      << run.err;
  EXPECT_TRUE(std::regex_search(
      run.err, std::regex(R"(4 pictures: 2 slides written, 2 passed over as repeats, 0:0[0-9])")))
      << run.err;
  // -q says nothing of them; without the choice every copy has its slide.
  for (const std::string& slide : SlidesBelow(dir.path())) fs::remove(dir / slide);
  // With -q, neither the passed-over lines nor the summary are printed, but the repeat is still
  // skipped.
  const KvlRun quiet = Convert({"-q", "--skip-duplicates", "a.bmp", "b.bmp"});
  EXPECT_EQ(quiet.status, 0);
  EXPECT_EQ(quiet.err, "");
  EXPECT_EQ(SlidesBelow(dir.path()), std::vector<std::string>{"a.kvl"});
  fs::remove(dir / "a.kvl");
  // Without --skip-duplicates, identical pictures each get their own slide.
  const KvlRun plain = Convert({"a.bmp", "b.bmp", "c.bmp"});
  EXPECT_EQ(plain.status, 0) << plain.err;
  EXPECT_EQ(plain.err, "");
  EXPECT_EQ(SlidesBelow(dir.path()), (std::vector<std::string>{"a.kvl", "b.kvl", "c.kvl"}));
}

// Each of --pair, --order and --name draws the same message, and that message names all four show
// options. --skip-duplicates gets a message of its own. Both are usage errors, with status 2.
TEST_F(KvlShow, WatchRefusesTheOptionsOfAShow) {
  Folder("in");
  for (const std::vector<std::string>& options :
       {std::vector<std::string>{"--pair"}, {"--order", "date"}, {"--name", "{n}"}}) {
    std::vector<std::string> args = {"watch"};
    args.insert(args.end(), options.begin(), options.end());
    args.push_back("in");
    const test::Outcome run = test::RunKvl(dir, args);
    EXPECT_EQ(run.status, 2) << options[0];
    EXPECT_EQ(run.err,
              "kvl: --pair, --order, --seed and --name are for kvl convert: a watch converts "
              "each picture alone as soon as it is ready (see 'kvl watch --help')\n")
        << options[0];
  }
  const test::Outcome run = test::RunKvl(dir, {"watch", "--skip-duplicates", "in"});
  EXPECT_EQ(run.status, 2);
  EXPECT_EQ(run.err,
            "kvl: --skip-duplicates is for kvl convert: a watch converts each picture alone as "
            "soon as it is ready (see 'kvl watch --help')\n");
}

}  // namespace
}  // namespace kvl
