// The area-averaging scaler on its own: small pictures whose averages are
// worked out here, against a plain reference and at its size limits.

#include <cstdint>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "base/errors.h"
#include "picture/scale/area_scale.h"
#include "tests/support/test_support.h"

namespace kvl {
namespace {

// A picture of one grey level per pixel (R = G = B), row by row.
std::vector<std::uint8_t> Grey(const std::vector<int>& levels) {
  std::vector<std::uint8_t> rgb;
  for (const int level : levels)
    for (int c = 0; c < 3; ++c) rgb.push_back(static_cast<std::uint8_t>(level));
  return rgb;
}

struct ScaleCase {
  const char* name;
  PictureSize from, to;
  std::vector<int> source, expected;  // grey levels
};
void PrintTo(const ScaleCase& c, std::ostream* os) { *os << c.name; }

class AreaScale : public ::testing::TestWithParam<ScaleCase> {};

TEST_P(AreaScale, AveragesTheCoveredArea) {
  const ScaleCase& c = GetParam();
  EXPECT_EQ(ScaleByAreaAverage(Grey(c.source), c.from, c.to), Grey(c.expected));
}

INSTANTIATE_TEST_SUITE_P(
    Table, AreaScale,
    ::testing::Values(
        ScaleCase{"same_size_copies", {3, 2}, {3, 2}, {1, 2, 3, 4, 5, 6}, {1, 2, 3, 4, 5, 6}},
        // (0 + 0 + 0 + 1) / 4 = 0.25 and (0 + 1 + 1 + 1) / 4 = 0.75.
        ScaleCase{"quarter_rounds_down", {2, 2}, {1, 1}, {0, 0, 0, 1}, {0}},
        ScaleCase{"three_quarters_rounds_up", {2, 2}, {1, 1}, {0, 1, 1, 1}, {1}},
        ScaleCase{"half_rounds_up", {2, 1}, {1, 1}, {10, 11}, {11}},
        // Three pixels into two: the middle one is shared half and half,
        // (2 * 0 + 1 * 90) / 3 = 30 and (1 * 90 + 2 * 255) / 3 = 200.
        ScaleCase{"uneven_ratio_shares_the_middle", {3, 1}, {2, 1}, {0, 90, 255}, {30, 200}},
        ScaleCase{"uneven_ratio_down", {1, 3}, {1, 2}, {0, 90, 255}, {30, 200}},
        // Rounded once: two columns of 1/3 each would round to 0 apiece.
        ScaleCase{"rounded_once_not_per_axis", {3, 3}, {1, 1}, {0, 0, 0, 0, 0, 2, 0, 2, 2}, {1}},
        ScaleCase{"enlarging_repeats", {2, 1}, {4, 2}, {7, 200}, {7, 7, 200, 200, 7, 7, 200, 200}},
        ScaleCase{"enlarging_by_three_halves", {2, 1}, {3, 1}, {0, 90}, {0, 45, 90}},
        ScaleCase{
            "white_stays_white", {5, 3}, {2, 2}, std::vector<int>(15, 255), {255, 255, 255, 255}}),
    [](const auto& info) { return std::string(info.param.name); });

// The exact average by a plain sum over a fine grid: each source pixel is cut
// into to.width x to.height cells and each target pixel into from.width x
// from.height of the same cells.
std::vector<std::uint8_t> Reference(const std::vector<std::uint8_t>& rgb, PictureSize from,
                                    PictureSize to) {
  const int gridW = from.width * to.width, gridH = from.height * to.height;
  std::vector<std::uint8_t> out;
  for (int ty = 0; ty < to.height; ++ty)
    for (int tx = 0; tx < to.width; ++tx)
      for (int c = 0; c < 3; ++c) {
        std::uint64_t sum = 0, cells = 0;
        for (int gy = ty * from.height; gy < (ty + 1) * from.height && gy < gridH; ++gy)
          for (int gx = tx * from.width; gx < (tx + 1) * from.width && gx < gridW; ++gx) {
            const int sx = gx / to.width, sy = gy / to.height;
            sum += rgb[(static_cast<std::size_t>(sy) * from.width + sx) * 3 + c];
            ++cells;
          }
        out.push_back(static_cast<std::uint8_t>((2 * sum + cells) / (2 * cells)));
      }
  return out;
}

TEST(AreaScaleReference, GeneratedPicturesMatchAPlainSum) {
  // Colours that move with the coordinates, so a misplaced tap shows.
  const PictureSize from{17, 11};
  std::vector<std::uint8_t> rgb;
  for (int y = 0; y < from.height; ++y)
    for (int x = 0; x < from.width; ++x) {
      rgb.push_back(static_cast<std::uint8_t>(x * 15));
      rgb.push_back(static_cast<std::uint8_t>(y * 23));
      rgb.push_back(static_cast<std::uint8_t>((x * 7 + y * 31) % 256));
    }
  for (const PictureSize to : {PictureSize{5, 3}, PictureSize{16, 10}, PictureSize{1, 11},
                               PictureSize{23, 4}, PictureSize{40, 29}})
    EXPECT_EQ(ScaleByAreaAverage(rgb, from, to), Reference(rgb, from, to))
        << to.width << " x " << to.height;
}

TEST(AreaScaleRows, RowByRowGivesTheWholePicturesResult) {
  const PictureSize from{6, 5}, to{4, 3};
  std::vector<std::uint8_t> rgb;
  for (int i = 0; i < from.width * from.height * 3; ++i)
    rgb.push_back(static_cast<std::uint8_t>(i * 37));
  AreaScaler scaler(from, to);
  for (int y = 0; y < from.height; ++y)
    scaler.AddRow(std::span(rgb).subspan(static_cast<std::size_t>(y) * from.width * 3,
                                         static_cast<std::size_t>(from.width) * 3));
  EXPECT_EQ(scaler.TakeResult(), Reference(rgb, from, to));
}

// Rows taken as they finish, with some passed over on the way: the rows
// kept are those of the whole result, and the source rows that only dropped
// rows cover need not come in at all.
TEST(AreaScaleRows, DroppedRowsLeaveTheOthersAndSkipTheirSourceRows) {
  for (const auto& [from, to] : {std::pair{PictureSize{5, 12}, PictureSize{3, 5}},
                                 std::pair{PictureSize{4, 3}, PictureSize{2, 7}}}) {
    std::vector<std::uint8_t> rgb;
    for (int i = 0; i < from.width * from.height * 3; ++i)
      rgb.push_back(static_cast<std::uint8_t>(i * 53 + 7));
    const std::vector<std::uint8_t> whole = Reference(rgb, from, to);
    const std::size_t inRow = static_cast<std::size_t>(from.width) * 3;
    const std::size_t outRow = static_cast<std::size_t>(to.width) * 3;
    for (int keepFrom = 0; keepFrom <= to.height; ++keepFrom) {
      AreaScaler scaler(from, to);
      int next = 0;  // the next source row
      // One target row taken first, then the rest up to keepFrom dropped.
      std::vector<std::uint8_t> row(outRow);
      if (keepFrom > 0) {
        while (!scaler.HasRow()) scaler.AddRow(std::span(rgb).subspan(next++ * inRow, inRow));
        scaler.TakeRow(row.data());
        EXPECT_TRUE(std::equal(row.begin(), row.end(), whole.begin()));
      }
      next += scaler.DropRowsBefore(keepFrom);
      ASSERT_LE(next, from.height);
      for (int y = keepFrom; y < to.height; ++y) {
        while (!scaler.HasRow()) scaler.AddRow(std::span(rgb).subspan(next++ * inRow, inRow));
        scaler.TakeRow(row.data());
        EXPECT_TRUE(std::equal(row.begin(), row.end(), whole.begin() + y * outRow))
            << from.width << " x " << from.height << " to " << to.width << " x " << to.height
            << ", kept from " << keepFrom << ", row " << y;
      }
    }
  }
}

TEST(AreaScaleRows, TooFewOrTooManyRowsAreRefused) {
  const std::vector<std::uint8_t> row(2 * 3, 9);
  AreaScaler early({2, 2}, {1, 1});
  early.AddRow(row);
  const auto missing = test::RaisedError<Error>([&] { early.TakeResult(); });
  ASSERT_TRUE(missing);
  EXPECT_EQ(missing->message(), "Cannot scale the picture: 1 of its 2 rows came in");

  AreaScaler full({2, 1}, {1, 1});
  full.AddRow(row);
  EXPECT_TRUE(test::RaisedError<Error>([&] { full.AddRow(row); }));
  AreaScaler narrow({3, 1}, {1, 1});
  EXPECT_TRUE(test::RaisedError<Error>([&] { narrow.AddRow(row); }));
}

struct SizeCase {
  const char* name;
  PictureSize from, to;
};
void PrintTo(const SizeCase& c, std::ostream* os) { *os << c.name; }

class AreaScaleSize : public ::testing::TestWithParam<SizeCase> {};

TEST_P(AreaScaleSize, SidesOutsideTheLimitAreRefused) {
  const SizeCase& c = GetParam();
  const auto error = test::RaisedError<Error>([&] { AreaScaler(c.from, c.to); });
  ASSERT_TRUE(error);
  EXPECT_EQ(error->message().rfind("Cannot scale a picture of ", 0), 0u) << error->message();
}

INSTANTIATE_TEST_SUITE_P(
    Table, AreaScaleSize,
    ::testing::Values(SizeCase{"source_width_zero", {0, 4}, {1, 1}},
                      SizeCase{"source_height_negative", {4, -1}, {1, 1}},
                      SizeCase{"target_width_zero", {4, 4}, {0, 1}},
                      SizeCase{"source_one_past_the_limit", {kMaxAreaScaleSide + 1, 1}, {1, 1}},
                      SizeCase{"target_one_past_the_limit", {1, 1}, {1, kMaxAreaScaleSide + 1}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(AreaScaleSizeLimit, SidesAtTheLimitAreTaken) {
  EXPECT_NO_THROW(AreaScaler({kMaxAreaScaleSide, 1}, {1, kMaxAreaScaleSide / 1024}));
}

// A white picture of 4200 x 4200 pixels sums to 255 * 4200 * 4200 in each
// target pixel, past what 32 bits hold: it must come out white, not wrapped.
TEST(AreaScaleSizeLimit, LargeSourcesSumWithoutOverflow) {
  constexpr int kSide = 4200;
  static_assert(255ull * kSide * kSide > 0xFFFFFFFFull);
  const std::vector<std::uint8_t> white(std::size_t{kSide} * 3, 0xFF);
  AreaScaler scaler({kSide, kSide}, {3, 2});
  for (int y = 0; y < kSide; ++y) scaler.AddRow(white);
  EXPECT_EQ(scaler.TakeResult(), std::vector<std::uint8_t>(18, 0xFF));
}

}  // namespace
}  // namespace kvl
