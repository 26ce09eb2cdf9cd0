// A batch planned and made as a show: portraits paired on one slide (each
// half the portrait composed alone on a 160 x 240 area), the names of a
// date order and its counter, a seeded shuffle, and -u over a pair.

#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "base/color.h"
#include "convert/batch.h"
#include "convert/show_order.h"
#include "picture/compose/compose.h"
#include "picture/compose/pair.h"
#include "picture/reader_choice.h"
#include "slide/slide.h"
#include "tests/support/test_bmp_support.h"
#include "tests/support/test_caption_support.h"
#include "tests/support/test_support.h"

namespace kvl {
namespace {

constexpr TColor kRed = MakeColor(255, 0, 0);

namespace fs = std::filesystem;
using State = PlannedSlide::State;

// A 24-bit bitmap whose pixel (x, y) is (x + tint, y, tint): each picture
// and each place in it tells itself apart.
std::vector<std::uint8_t> CodedBmp(int width, int height, int tint) {
  test::BmpFields fields;
  fields.width = width;
  fields.height = height;
  std::vector<std::uint8_t> bmp = test::BmpHeaders(fields);
  const auto rows = test::PackRows(width, height, 24, false, [&](int x, int y) {
    // Stored as B, G, R.
    return static_cast<std::uint32_t>(tint & 0xFF) << 0 |
           static_cast<std::uint32_t>(y & 0xFF) << 8 |
           static_cast<std::uint32_t>((x + tint) & 0xFF) << 16;
  });
  bmp.insert(bmp.end(), rows.begin(), rows.end());
  return bmp;
}

std::vector<WalkItem> ItemsOf(const test::ScratchDir& dir, const std::vector<std::string>& names) {
  std::vector<WalkItem> items;
  for (const std::string& name : names) items.push_back({dir / name, "", std::nullopt, false});
  return items;
}

std::vector<std::string> SlideNamesOf(const BatchPlan& plan) {
  std::vector<std::string> names;
  for (const PlannedSlide& entry : plan.entries)
    names.push_back(std::string(fs::path(entry.slide).filename()));
  return names;
}

void RunAll(const BatchPlan& plan, const ConvertOptions& options) {
  BatchRunner run(plan, ConvertEntries(options), {.workers = 2});
  while (run.Outstanding() > 0) {
    const EntryOutcome outcome = run.Next();
    ASSERT_TRUE(outcome.result);
    EXPECT_FALSE(outcome.result->failure) << outcome.result->failure->message;
  }
}

// The picture in `file` composed alone on a 160 x 240 area at the surface's
// top left, by the default choices.
Surface AloneOnAHalf(const std::string& file) {
  PictureObjects pictures;
  Surface surface;
  ComposeOnArea(LoadPicture(file, pictures), {}, {0, 0, 160, 240}, surface);
  return surface;
}

TEST(PlanBatchPairs, FourPortraitsAndALandscapeGiveTwoPairsAndOneSingle) {
  const test::ScratchDir dir;
  test::WriteBytes(dir / "p1.bmp", CodedBmp(160, 240, 10));  // the half's own size
  test::WriteBytes(dir / "land.bmp", CodedBmp(400, 300, 20));
  test::WriteBytes(dir / "p2.bmp", CodedBmp(90, 130, 30));  // smaller: centred on black
  test::WriteBytes(dir / "p3.bmp", CodedBmp(200, 500, 40));
  test::WriteBytes(dir / "p4.bmp", CodedBmp(300, 301, 50));  // one row taller than wide
  ConvertOptions options;
  const BatchPlan plan =
      PlanBatch(ItemsOf(dir, {"p1.bmp", "land.bmp", "p2.bmp", "p3.bmp", "p4.bmp"}), options,
                {.show = {.pair = true}});
  ASSERT_EQ(plan.entries.size(), 3u);
  EXPECT_EQ(plan.entries[0].sources, (std::vector<std::size_t>{0, 2}));
  EXPECT_EQ(plan.entries[1].sources, (std::vector<std::size_t>{1}));
  EXPECT_EQ(plan.entries[2].sources, (std::vector<std::size_t>{3, 4}));
  EXPECT_EQ(SlideNamesOf(plan), (std::vector<std::string>{"p1+p2.kvl", "land.kvl", "p3+p4.kvl"}));
  EXPECT_EQ(plan.Converting(), 3u);
  EXPECT_EQ(PairsOf(plan), 2u);
  EXPECT_EQ(plan.Pictures(), 5u);
  RunAll(plan, options);

  const Slide single = ReadSlideFile(dir / "land.kvl");
  const Slide first = ReadSlideFile(dir / "p1+p2.kvl");
  const Slide second = ReadSlideFile(dir / "p3+p4.kvl");
  // p1 lies on its half pixel for pixel; the divider covers its last column.
  for (int y = 0; y < 240; ++y)
    for (int x = 0; x < 159; ++x)
      ASSERT_EQ(first.PixelAt(x, y), PackRgb565(MakeColor(x + 10, y, 10))) << x << "," << y;
  // p2 is centred on its half: 35 columns and 55 rows of black before it.
  EXPECT_EQ(first.PixelAt(160 + 35 - 1, 100), PackRgb565(clBlack));
  EXPECT_EQ(first.PixelAt(160 + 35, 55), PackRgb565(MakeColor(30, 0, 30)));
  EXPECT_EQ(first.PixelAt(160 + 35 + 89, 55 + 129), PackRgb565(MakeColor(89 + 30, 129, 30)));
  EXPECT_EQ(first.PixelAt(160 + 35 + 90, 100), PackRgb565(clBlack));
  // Every half is its portrait composed alone on a 160 x 240 area.
  const struct {
    const Slide& slide;
    const char* left;
    const char* right;
  } pairs[] = {{first, "p1.bmp", "p2.bmp"}, {second, "p3.bmp", "p4.bmp"}};
  for (const auto& pair : pairs) {
    const Surface left = AloneOnAHalf(dir / pair.left), right = AloneOnAHalf(dir / pair.right);
    for (int y = 0; y < 240; ++y)
      for (int x = 0; x < 160; ++x) {
        if (x < 159) {
          ASSERT_EQ(pair.slide.PixelAt(x, y), PackRgb565(left.Pixel(x, y))) << pair.left << x;
        }
        if (x > 0) {
          ASSERT_EQ(pair.slide.PixelAt(160 + x, y), PackRgb565(right.Pixel(x, y)))
              << pair.right << x;
        }
      }
    for (int y = 0; y < 240; ++y) {
      EXPECT_EQ(pair.slide.PixelAt(159, y), PackRgb565(clBlack));
      EXPECT_EQ(pair.slide.PixelAt(160, y), PackRgb565(clBlack));
    }
  }
  // The landscape's slide is the one it always had.
  PictureObjects pictures;
  const auto alone = LoadAndCompose(dir / "land.bmp", pictures);
  for (int y = 0; y < 240; ++y)
    for (int x = 0; x < 320; ++x) ASSERT_EQ(single.PixelAt(x, y), PackRgb565(alone->Pixel(x, y)));
}

TEST(PlanBatchPairs, AFillColourDrawsTheDividerAndTheBars) {
  const test::ScratchDir dir;
  test::WriteBytes(dir / "a.bmp", CodedBmp(100, 300, 0));
  test::WriteBytes(dir / "b.bmp", CodedBmp(100, 300, 0));
  ConvertOptions options;
  options.compose.fit = Fit::kContain;
  options.compose.fill = {Fill::Kind::kColour, kRed};
  const BatchPlan plan =
      PlanBatch(ItemsOf(dir, {"a.bmp", "b.bmp"}), options, {.show = {.pair = true}});
  ASSERT_EQ(SlideNamesOf(plan), std::vector<std::string>{"a+b.kvl"});
  RunAll(plan, options);
  const Slide slide = ReadSlideFile(dir / "a+b.kvl");
  // 100 x 300 contained in 160 x 240 is 80 x 240, centred: 40 columns of bar.
  for (const int x : {0, 39, 120, 159, 160, 199, 280, 319})
    EXPECT_EQ(slide.PixelAt(x, 120), PackRgb565(kRed)) << x;
  EXPECT_NE(slide.PixelAt(40, 120), PackRgb565(kRed));
  EXPECT_NE(slide.PixelAt(200, 120), PackRgb565(kRed));
}

TEST(PlanBatchPairs, ALonePortraitAndTheEXIFTurnDecideWhatPairs) {
  const test::ScratchDir dir;
  test::WriteBytes(dir / "tall.bmp", CodedBmp(100, 200, 0));
  test::WriteBytes(dir / "wide.bmp", CodedBmp(200, 100, 0));
  test::WriteBytes(dir / "square.bmp", CodedBmp(100, 100, 0));
  ConvertOptions options;
  const BatchPlan lone = PlanBatch(ItemsOf(dir, {"tall.bmp", "wide.bmp", "square.bmp"}), options,
                                   {.show = {.pair = true}});
  EXPECT_EQ(SlideNamesOf(lone), (std::vector<std::string>{"tall.kvl", "wide.kvl", "square.kvl"}));
  // Turned by hand a quarter, the wide one is the portrait and the tall one not.
  options.compose.rotate = 90;
  test::WriteBytes(dir / "wide2.bmp", CodedBmp(300, 100, 0));
  const BatchPlan turned = PlanBatch(ItemsOf(dir, {"tall.bmp", "wide.bmp", "wide2.bmp"}), options,
                                     {.show = {.pair = true}});
  EXPECT_EQ(SlideNamesOf(turned), (std::vector<std::string>{"tall.kvl", "wide+wide2.kvl"}));
}

TEST(PlanBatchPairs, UpdateLeavesAPairOnlyWhenItsSlideIsNewerThanBoth) {
  const test::ScratchDir dir;
  test::WriteBytes(dir / "a.bmp", CodedBmp(100, 200, 0));
  test::WriteBytes(dir / "b.bmp", CodedBmp(100, 200, 0));
  test::WriteBytes(dir / "a+b.kvl", {0});
  test::SetModified(dir / "a.bmp", 1000);
  test::SetModified(dir / "a+b.kvl", 2000);
  test::SetModified(dir / "b.bmp", 3000);
  const ConvertOptions options;
  const PlanRules rules{.leaveNewer = true, .show = {.pair = true}};
  EXPECT_EQ(PlanBatch(ItemsOf(dir, {"a.bmp", "b.bmp"}), options, rules).entries.at(0).state,
            State::kConverts);
  test::SetModified(dir / "b.bmp", 1500);
  EXPECT_EQ(PlanBatch(ItemsOf(dir, {"a.bmp", "b.bmp"}), options, rules).entries.at(0).state,
            State::kLeft);
}

TEST(PlanBatchOrder, DateOrderAndACounterGiveNamesThatSortByDate) {
  const test::ScratchDir dir;
  // Eleven pictures whose file times run against their names, and a JPEG
  // whose EXIF date is before them all while its file is the newest.
  std::vector<std::string> names;
  for (int n = 0; n < 11; ++n) {
    const std::string name = "pic" + std::to_string(n) + ".bmp";
    test::WriteBytes(dir / name, CodedBmp(8, 8, n));
    test::SetModified(dir / name, 1'600'000'000 - n * 3600);
    names.push_back(name);
  }
  test::WriteBytes(
      dir / "camera.jpg",
      test::WithSegments(test::MadeJpeg(), {test::ExifDateSegment({"2001:02:03 04:05:06"})}));
  test::SetModified(dir / "camera.jpg", 1'700'000'000);
  names.push_back("camera.jpg");
  ConvertOptions options;
  const BatchPlan plan =
      PlanBatch(ItemsOf(dir, names), options,
                {.show = {.order = ShowChoices::Order::kDate, .nameTemplate = "{n}-{name}"}});
  std::vector<std::string> expected = {"01-camera.kvl"};
  for (int n = 10, place = 2; n >= 0; --n, ++place) {
    const std::string number = (place < 10 ? "0" : "") + std::to_string(place);
    expected.push_back(number + "-pic" + std::to_string(n) + ".kvl");
  }
  EXPECT_EQ(SlideNamesOf(plan), expected);
  std::vector<std::string> sorted = expected;
  std::sort(sorted.begin(), sorted.end());
  EXPECT_EQ(sorted, expected);
  for (const PlannedSlide& entry : plan.entries) EXPECT_EQ(entry.state, State::kConverts);
}

TEST(PlanBatchOrder, TwoPicturesGivenOneNameAreTheClaimsCollision) {
  const test::ScratchDir dir;
  test::WriteBytes(dir / "a.bmp", CodedBmp(8, 8, 0));
  test::WriteBytes(dir / "b.bmp", CodedBmp(8, 8, 1));
  const BatchPlan plan =
      PlanBatch(ItemsOf(dir, {"b.bmp", "a.bmp", "b.bmp"}), {},
                {.show = {.order = ShowChoices::Order::kName, .nameTemplate = "show"}});
  ASSERT_EQ(plan.entries.size(), 3u);
  // By name: a.bmp first, then b.bmp, then b.bmp again (the same file).
  EXPECT_EQ(plan.entries[0].sources, std::vector<std::size_t>{1});
  EXPECT_EQ(plan.entries[0].state, State::kConverts);
  EXPECT_EQ(plan.entries[1].state, State::kTaken);
  EXPECT_EQ(plan.entries[1].claim.first, 0u);
  EXPECT_EQ(plan.entries[2].state, State::kSameFile);
  EXPECT_EQ(SlideNamesOf(plan)[0], "show.kvl");
}

TEST(PlanBatchOrder, ASeededShuffleIsTheShuffledOrderAndSaysItsSeed) {
  const test::ScratchDir dir;
  std::vector<std::string> names;
  for (int n = 0; n < 9; ++n) {
    names.push_back("s" + std::to_string(n) + ".bmp");
    test::WriteBytes(dir / names.back(), CodedBmp(8, 8, n));
  }
  const PlanRules rules{.show = {.order = ShowChoices::Order::kShuffle, .seed = 77}};
  const BatchPlan plan = PlanBatch(ItemsOf(dir, names), {}, rules);
  std::vector<std::size_t> firsts;
  for (const PlannedSlide& entry : plan.entries) firsts.push_back(entry.sources.front());
  EXPECT_EQ(firsts, ShuffledOrder(9, 77));
  EXPECT_EQ(plan.shuffleSeed, std::optional<std::uint64_t>(77));
  const BatchPlan fresh =
      PlanBatch(ItemsOf(dir, names), {}, {.show = {.order = ShowChoices::Order::kShuffle}});
  ASSERT_TRUE(fresh.shuffleSeed);
  std::vector<std::size_t> again;
  for (const PlannedSlide& entry : fresh.entries) again.push_back(entry.sources.front());
  EXPECT_EQ(again, ShuffledOrder(9, *fresh.shuffleSeed));
}

}  // namespace
}  // namespace kvl
