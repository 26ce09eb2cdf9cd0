// Repeated pictures passed over: files with the same bytes found by size,
// hash and bytes, and a batch that converts the first of them only, pairs
// and names around the others, and leaves every batch without the choice as
// it was.

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "convert/batch.h"
#include "convert/repeated_pictures.h"
#include "tests/support/test_kvl_batch_support.h"
#include "tests/support/test_support.h"

namespace kvl {
namespace {

namespace fs = std::filesystem;
using State = PlannedSlide::State;
using Repeats = std::vector<std::optional<std::size_t>>;

struct FilesCase {
  const char* name;
  std::vector<std::vector<std::uint8_t>> files;  // empty: no file by that name
  Repeats repeats;
};
void PrintTo(const FilesCase& c, std::ostream* os) { *os << c.name; }

class SameBytes : public ::testing::TestWithParam<FilesCase> {};

TEST_P(SameBytes, NamesTheFirstEarlierFileWithTheseBytes) {
  const FilesCase& c = GetParam();
  const test::ScratchDir dir;
  std::vector<std::string> paths;
  for (std::size_t n = 0; n < c.files.size(); ++n) {
    paths.push_back(dir / ("f" + std::to_string(n)));
    if (!c.files[n].empty()) test::WriteBytes(paths.back(), c.files[n]);
  }
  EXPECT_EQ(SameBytesAsEarlier(paths), c.repeats);
}

INSTANTIATE_TEST_SUITE_P(
    Table, SameBytes,
    ::testing::Values(FilesCase{"two_copies", {{1, 2, 3}, {1, 2, 3}}, {std::nullopt, 0}},
                      // One size, other bytes: the hash or the bytes tell them apart.
                      FilesCase{"same_size_last_byte_differs",
                                {{1, 2, 3}, {1, 2, 4}},
                                {std::nullopt, std::nullopt}},
                      // Sizes differ: never a repeat, whatever the bytes they share.
                      FilesCase{"a_prefix", {{1, 2, 3}, {1, 2}}, {std::nullopt, std::nullopt}},
                      FilesCase{"three_copies_name_the_first",
                                {{7, 7}, {8, 8}, {7, 7}, {7, 7}},
                                {std::nullopt, std::nullopt, 0, 0}},
                      FilesCase{"two_pictures_interleaved",
                                {{1, 0}, {0, 1}, {0, 1}, {1, 0}},
                                {std::nullopt, std::nullopt, 1, 0}},
                      FilesCase{"a_missing_file_repeats_nothing",
                                {{5}, {}, {5}},
                                {std::nullopt, std::nullopt, 0}}),
    [](const ::testing::TestParamInfo<FilesCase>& info) { return std::string(info.param.name); });

std::vector<std::uint8_t> Bmp(int width, int height, std::uint32_t bgr) {
  return test::batch::SolidBmp(width, height, bgr);
}

std::vector<WalkItem> ItemsOf(const test::ScratchDir& dir, const std::vector<std::string>& names) {
  std::vector<WalkItem> items;
  for (const std::string& name : names) items.push_back({dir / name, "", std::nullopt, false});
  return items;
}

std::vector<State> StatesOf(const BatchPlan& plan) {
  std::vector<State> states;
  for (const PlannedSlide& entry : plan.entries) states.push_back(entry.state);
  return states;
}

TEST(PlanBatchRepeats, TheSamePictureTwiceConvertsOnceAndOnlyWithTheChoice) {
  const test::ScratchDir dir;
  test::WriteBytes(dir / "a.bmp", Bmp(8, 6, 0x0000F8));
  test::WriteBytes(dir / "b.bmp", Bmp(8, 6, 0x0000F8));  // a copy under another name
  test::WriteBytes(dir / "c.bmp", Bmp(8, 6, 0x00F800));  // its size, other pixels
  const std::vector<std::string> names = {"a.bmp", "b.bmp", "c.bmp"};

  const BatchPlan plan = PlanBatch(ItemsOf(dir, names), {}, {.show = {.skipDuplicates = true}});
  EXPECT_EQ(StatesOf(plan),
            (std::vector<State>{State::kConverts, State::kRepeat, State::kConverts}));
  EXPECT_EQ(plan.entries[1].repeatOf, 0u);
  EXPECT_EQ(plan.Converting(), 2u);
  EXPECT_EQ(plan.Pictures(), 3u);  // a repeat is still one of the run's pictures

  const BatchPlan plain = PlanBatch(ItemsOf(dir, names), {});
  EXPECT_EQ(StatesOf(plain),
            (std::vector<State>{State::kConverts, State::kConverts, State::kConverts}));
}

TEST(PlanBatchRepeats, ARepeatClaimsNoSlideAndTakesNoPlace) {
  const test::ScratchDir dir;
  // a.bmp and a.png would name one slide; the second is a's bytes, so it
  // takes nothing from a and fails nothing.
  test::WriteBytes(dir / "a.bmp", Bmp(4, 4, 0x101010));
  test::WriteBytes(dir / "a.png", Bmp(4, 4, 0x101010));
  test::WriteBytes(dir / "z.bmp", Bmp(4, 4, 0x202020));
  const auto items = [&] { return ItemsOf(dir, {"a.bmp", "a.png", "z.bmp"}); };

  const BatchPlan plan =
      PlanBatch(items(), {}, {.show = {.nameTemplate = "{n}", .skipDuplicates = true}});
  EXPECT_EQ(StatesOf(plan),
            (std::vector<State>{State::kConverts, State::kRepeat, State::kConverts}));
  EXPECT_EQ(fs::path(plan.entries[0].slide).filename(), "1.kvl");
  EXPECT_EQ(fs::path(plan.entries[2].slide).filename(), "2.kvl");

  const BatchPlan plain = PlanBatch(items(), {});
  EXPECT_EQ(StatesOf(plain),
            (std::vector<State>{State::kConverts, State::kTaken, State::kConverts}));
}

TEST(PlanBatchRepeats, ARepeatedPortraitIsNotPairedWithItsOriginal) {
  const test::ScratchDir dir;
  test::WriteBytes(dir / "p1.bmp", Bmp(30, 40, 0x0000F8));
  test::WriteBytes(dir / "p1 copy.bmp", Bmp(30, 40, 0x0000F8));
  test::WriteBytes(dir / "p2.bmp", Bmp(30, 40, 0xF80000));
  const BatchPlan plan = PlanBatch(ItemsOf(dir, {"p1.bmp", "p1 copy.bmp", "p2.bmp"}), {},
                                   {.show = {.pair = true, .skipDuplicates = true}});
  ASSERT_EQ(plan.entries.size(), 2u);
  EXPECT_EQ(plan.entries[0].sources, (std::vector<std::size_t>{0, 2}));
  EXPECT_EQ(fs::path(plan.entries[0].slide).filename(), "p1+p2.kvl");
  EXPECT_EQ(plan.entries[1].state, State::kRepeat);
  EXPECT_EQ(plan.entries[1].sources, (std::vector<std::size_t>{1}));
  EXPECT_EQ(plan.entries[1].repeatOf, 0u);  // the pair's entry, where p1 went
}

}  // namespace
}  // namespace kvl
