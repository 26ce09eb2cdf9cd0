// Composition onto the preview surface, driven by a fake picture whose pixels
// encode their own coordinates, so every surface pixel tells which picture
// pixel it came from.

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "base/errors.h"
#include "picture/compose/compose.h"
#include "picture/scale/sampler.h"
#include "tests/support/function_picture.h"
#include "tests/support/test_support.h"

namespace kvl {
namespace {

// Pixel (x, y) of the fake picture: red and green hold the low bytes of x and
// y, blue their next four bits each, so pictures up to 4096 on a side are
// told apart pixel by pixel. None of these colours is black unless x = y = 0,
// hence the offset that keeps the picture's pixels off black entirely.
constexpr int kCoordinateOffset = 1;

TColor CoordinateColor(int x, int y) {
  const int cx = x + kCoordinateOffset, cy = y + kCoordinateOffset;
  return MakeColor(static_cast<std::uint8_t>(cx & 0xFF), static_cast<std::uint8_t>(cy & 0xFF),
                   static_cast<std::uint8_t>(((cx >> 8) & 0x0F) | (((cy >> 8) & 0x0F) << 4)));
}

struct Coordinates {
  int x, y;
};

Coordinates CoordinatesOf(TColor c) {
  const int cx = RedOf(c) | ((BlueOf(c) & 0x0F) << 8);
  const int cy = GreenOf(c) | ((BlueOf(c) >> 4) << 8);
  return {cx - kCoordinateOffset, cy - kCoordinateOffset};
}

// The fake picture of these tests: coordinate colours, its decoding
// recorded; throwAfterReads as FunctionPicture's failAfterReads.
class FakePicture : public FunctionPicture {
 public:
  FakePicture(int width, int height, bool bottomUp, int throwAfterReads = -1)
      : FunctionPicture(width, height, CoordinateColor, bottomUp, 1, throwAfterReads) {}
  static constexpr int kThrowAtDecode = kFailAtDecode;
};

bool IsBlack(TColor c) { return c == clBlack; }

// ---------------------------------------------------------------- centred

struct CentredCase {
  const char* name;
  int width, height;
  int x0, y0;  // where the picture's top-left pixel lands
};
void PrintTo(const CentredCase& c, std::ostream* os) { *os << c.name; }

class CentredComposition : public ::testing::TestWithParam<std::tuple<CentredCase, bool>> {};

TEST_P(CentredComposition, PlacesThePictureUnscaledOnBlack) {
  const auto& [c, bottomUp] = GetParam();
  FakePicture picture(c.width, c.height, bottomUp);
  const auto surface = ComposeNew(picture);
  ASSERT_NE(surface, nullptr);

  for (int y = 0; y < Surface::kHeight; ++y) {
    for (int x = 0; x < Surface::kWidth; ++x) {
      const bool inside = x >= c.x0 && x < c.x0 + c.width && y >= c.y0 && y < c.y0 + c.height;
      const TColor expected = inside ? CoordinateColor(x - c.x0, y - c.y0) : clBlack;
      ASSERT_EQ(surface->Pixel(x, y), expected) << "at (" << x << ", " << y << ")";
    }
  }
  // Every row is needed once, none skipped.
  EXPECT_EQ(picture.record.rowsRead, c.height);
  EXPECT_EQ(picture.record.skipCalls, 0);
}

TEST_P(CentredComposition, LeavesTheOddColumnAndRowRightAndBelow) {
  const auto& [c, bottomUp] = GetParam();
  FakePicture picture(c.width, c.height, bottomUp);
  const auto surface = ComposeNew(picture);
  const int blackLeft = c.x0, blackRight = Surface::kWidth - c.x0 - c.width;
  const int blackAbove = c.y0, blackBelow = Surface::kHeight - c.y0 - c.height;
  EXPECT_TRUE(blackRight == blackLeft || blackRight == blackLeft + 1);
  EXPECT_TRUE(blackBelow == blackAbove || blackBelow == blackAbove + 1);
}

INSTANTIATE_TEST_SUITE_P(
    Table, CentredComposition,
    ::testing::Combine(::testing::Values(CentredCase{"w200_h150", 200, 150, 60, 45},
                                         CentredCase{"w201_h151", 201, 151, 59, 44},
                                         CentredCase{"w319_h239", 319, 239, 0, 0},
                                         CentredCase{"w1_h1", 1, 1, 159, 119},
                                         CentredCase{"w318_h1", 318, 1, 1, 119}),
                       ::testing::Bool()),
    [](const auto& info) {
      return std::string(std::get<0>(info.param).name) +
             (std::get<1>(info.param) ? "_bottom_up" : "_top_down");
    });

TEST(CentredComposition, OddPictureHasItsMarginsCountedOut) {
  // 201 x 151: 59 black columns left, 60 right; 44 black rows above, 45 below.
  FakePicture picture(201, 151, false);
  const auto surface = ComposeNew(picture);
  const int midY = 44 + 75, midX = 59 + 100;
  for (int x = 0; x < 59; ++x) EXPECT_TRUE(IsBlack(surface->Pixel(x, midY))) << x;
  EXPECT_FALSE(IsBlack(surface->Pixel(59, midY)));
  EXPECT_FALSE(IsBlack(surface->Pixel(259, midY)));
  for (int x = 260; x < 320; ++x) EXPECT_TRUE(IsBlack(surface->Pixel(x, midY))) << x;
  for (int y = 0; y < 44; ++y) EXPECT_TRUE(IsBlack(surface->Pixel(midX, y))) << y;
  EXPECT_FALSE(IsBlack(surface->Pixel(midX, 44)));
  EXPECT_FALSE(IsBlack(surface->Pixel(midX, 194)));
  for (int y = 195; y < 240; ++y) EXPECT_TRUE(IsBlack(surface->Pixel(midX, y))) << y;
}

TEST(CentredComposition, EmptyPictureIsAllBlackWithoutDecoding) {
  FakePicture picture(0, 0, false);
  const auto surface = ComposeNew(picture);
  ASSERT_NE(surface, nullptr);
  Surface black;
  black.Fill(clBlack);
  EXPECT_EQ(*surface, black);
  EXPECT_EQ(picture.record.fullDecodes, 0);
}

// -------------------------------------------------------------- stretched

// How a surface axis must take its picture lines, for the cases the rule
// pins down; kSpread rows are checked against the general map properties.
enum class Axis { kOneToOne, kEveryOther, kDoubled, kSpread };

struct StretchedCase {
  const char* name;
  int width, height;
  Axis columns, rows;
};
void PrintTo(const StretchedCase& c, std::ostream* os) { *os << c.name; }

// The picture column or row each surface column or row came from, read back
// from the surface; fails the test when one surface column (row) mixes
// picture columns (rows), which would mean x and y are not independent.
std::vector<int> SourceColumns(const Surface& s) {
  std::vector<int> columns(Surface::kWidth);
  for (int x = 0; x < Surface::kWidth; ++x) {
    columns[x] = CoordinatesOf(s.Pixel(x, 0)).x;
    for (int y = 1; y < Surface::kHeight; ++y)
      EXPECT_EQ(CoordinatesOf(s.Pixel(x, y)).x, columns[x]) << "column " << x << " row " << y;
  }
  return columns;
}

std::vector<int> SourceRows(const Surface& s) {
  std::vector<int> rows(Surface::kHeight);
  for (int y = 0; y < Surface::kHeight; ++y) {
    rows[y] = CoordinatesOf(s.Pixel(0, y)).y;
    for (int x = 1; x < Surface::kWidth; ++x)
      EXPECT_EQ(CoordinatesOf(s.Pixel(x, y)).y, rows[y]) << "row " << y << " column " << x;
  }
  return rows;
}

void ExpectAxis(const std::vector<int>& taken, int sourceCount, Axis axis, const char* what) {
  const int destCount = static_cast<int>(taken.size());
  for (int d = 0; d < destCount; ++d) {
    const int s = taken[d];
    ASSERT_GE(s, 0) << what << " " << d;
    ASSERT_LT(s, sourceCount) << what << " " << d;
    switch (axis) {
      case Axis::kOneToOne: EXPECT_EQ(s, d) << what << " " << d; break;
      case Axis::kEveryOther:
        EXPECT_EQ(s, 2 * d + (taken[0] == 1 ? 1 : 0)) << what << " " << d;
        break;
      case Axis::kDoubled: EXPECT_EQ(s, d / 2) << what << " " << d; break;
      case Axis::kSpread: {
        if (d > 0) {
          EXPECT_GE(s, taken[d - 1]) << what << " " << d;
        }
        const double ideal = (d + 0.5) * sourceCount / destCount - 0.5;
        EXPECT_LE(std::abs(s - ideal), 1.0) << what << " " << d;
        break;
      }
    }
  }
  if (axis == Axis::kEveryOther) {
    EXPECT_LE(taken[0], 1) << what;
  }
}

class StretchedComposition : public ::testing::TestWithParam<std::tuple<StretchedCase, bool>> {};

TEST_P(StretchedComposition, EachPixelTakesOnePicturePixel) {
  const auto& [c, bottomUp] = GetParam();
  FakePicture picture(c.width, c.height, bottomUp);
  const auto surface = ComposeNew(picture);
  ASSERT_NE(surface, nullptr);
  ExpectAxis(SourceColumns(*surface), c.width, c.columns, "column");
  ExpectAxis(SourceRows(*surface), c.height, c.rows, "row");
}

TEST_P(StretchedComposition, ReadsNeededRowsOnceAndSkipsGaps) {
  const auto& [c, bottomUp] = GetParam();
  FakePicture picture(c.width, c.height, bottomUp);
  const auto surface = ComposeNew(picture);
  const std::vector<int> rows = SourceRows(*surface);
  const std::set<int> needed(rows.begin(), rows.end());

  // Each storage row read once, in order, and only rows some surface row shows.
  const auto& read = picture.record.storageRowsRead;
  EXPECT_TRUE(std::is_sorted(read.begin(), read.end()));
  EXPECT_EQ(std::adjacent_find(read.begin(), read.end()), read.end());
  std::set<int> readPictureRows;
  for (int storageRow : read)
    readPictureRows.insert(bottomUp ? c.height - 1 - storageRow : storageRow);
  EXPECT_EQ(readPictureRows, needed);

  // One skip for each gap between needed rows (and before the first), none after the last.
  int gaps = read.empty() || read.front() == 0 ? 0 : 1;
  for (std::size_t i = 1; i < read.size(); ++i)
    if (read[i] != read[i - 1] + 1) ++gaps;
  EXPECT_EQ(picture.record.skipCalls, gaps);
  EXPECT_EQ(picture.record.rowsSkipped + picture.record.rowsRead, read.back() + 1);
}

INSTANTIATE_TEST_SUITE_P(
    Table, StretchedComposition,
    ::testing::Combine(
        ::testing::Values(
            StretchedCase{"w320_h240_exact", 320, 240, Axis::kOneToOne, Axis::kOneToOne},
            StretchedCase{"w640_h480_halved", 640, 480, Axis::kEveryOther, Axis::kEveryOther},
            StretchedCase{"w160_h480", 160, 480, Axis::kDoubled, Axis::kEveryOther},
            StretchedCase{"w100_h240", 100, 240, Axis::kSpread, Axis::kOneToOne},
            StretchedCase{"w320_h200", 320, 200, Axis::kOneToOne, Axis::kSpread},
            StretchedCase{"w640_h100", 640, 100, Axis::kEveryOther, Axis::kSpread},
            StretchedCase{"w320_h239", 320, 239, Axis::kOneToOne, Axis::kSpread},
            StretchedCase{"w319_h240", 319, 240, Axis::kSpread, Axis::kOneToOne},
            StretchedCase{"w1_h240", 1, 240, Axis::kSpread, Axis::kOneToOne},
            StretchedCase{"w4000_h3000", 4000, 3000, Axis::kSpread, Axis::kSpread}),
        ::testing::Bool()),
    [](const auto& info) {
      return std::string(std::get<0>(info.param).name) +
             (std::get<1>(info.param) ? "_bottom_up" : "_top_down");
    });

TEST(StretchedComposition, ExactSizeIsACopy) {
  FakePicture picture(320, 240, true);
  const auto surface = ComposeNew(picture);
  for (int y = 0; y < Surface::kHeight; ++y)
    for (int x = 0; x < Surface::kWidth; ++x)
      ASSERT_EQ(surface->Pixel(x, y), CoordinateColor(x, y));
  EXPECT_EQ(picture.record.skipCalls, 0);
}

TEST(StretchedComposition, VeryTallPictureSkipsInLargeStepsWithoutOverflow) {
  // Two thousand million rows: the map's products need 64 bits, and the
  // composition must skip the rows between needed ones, never walk them.
  constexpr int kTall = 2'000'000'000;
  FakePicture picture(320, kTall, false);
  const auto surface = ComposeNew(picture);
  EXPECT_EQ(picture.record.rowsRead, Surface::kHeight);
  EXPECT_EQ(picture.record.skipCalls, Surface::kHeight);
  const auto& read = picture.record.storageRowsRead;
  EXPECT_EQ(read.front(), kTall / 480);
  EXPECT_LT(read.back(), kTall);
}

// ----------------------------------------------------------------- failures

struct FailureCase {
  const char* name;
  int width, height;
  int throwAfterReads;  // FakePicture::kThrowAtDecode: Decode() itself fails
};
void PrintTo(const FailureCase& c, std::ostream* os) { *os << c.name; }

class FailedDecoding : public ::testing::TestWithParam<FailureCase> {};

TEST_P(FailedDecoding, RaisesAndReturnsNoSurface) {
  const FailureCase& c = GetParam();
  FakePicture picture(c.width, c.height, false, c.throwAfterReads);
  std::unique_ptr<Surface> surface;
  const auto e =
      test::RaisedError<EJPEG>([&] { surface = ComposeNew(picture); }, "composition did not raise");
  ASSERT_TRUE(e);
  EXPECT_TRUE(e->code() == 1 || e->code() == 42) << e->message();
  EXPECT_EQ(surface, nullptr);
}

INSTANTIATE_TEST_SUITE_P(
    Table, FailedDecoding,
    ::testing::Values(FailureCase{"centred_at_decode", 200, 150, FakePicture::kThrowAtDecode},
                      FailureCase{"centred_midway", 200, 150, 75},
                      FailureCase{"stretched_at_decode", 640, 480, FakePicture::kThrowAtDecode},
                      FailureCase{"stretched_midway", 640, 480, 120},
                      FailureCase{"stretched_last_row", 640, 480, 239}),
    [](const auto& info) { return std::string(info.param.name); });

// ------------------------------------------------------------ nearest map

struct MapCase {
  const char* name;
  int source, dest;
};
void PrintTo(const MapCase& c, std::ostream* os) { *os << c.name; }

class NearestNeighbour : public ::testing::TestWithParam<MapCase> {};

TEST_P(NearestNeighbour, IsMonotonicAndWithinOneLineOfTheIdealPosition) {
  const MapCase& c = GetParam();
  const std::vector<int> map = NearestNeighbourMap(c.source, c.dest);
  ASSERT_EQ(map.size(), static_cast<std::size_t>(c.dest));
  for (int d = 0; d < c.dest; ++d) {
    ASSERT_GE(map[d], 0);
    ASSERT_LT(map[d], c.source);
    if (d > 0) {
      ASSERT_GE(map[d], map[d - 1]) << d;
    }
    const double ideal = (d + 0.5) * static_cast<double>(c.source) / c.dest - 0.5;
    ASSERT_LE(std::abs(map[d] - ideal), 1.0) << d;
  }
  // Evenly spread: in a reduction consecutive picks differ by floor(S/D) or
  // one more; in an enlargement no line repeats more than ceil(D/S) times.
  if (c.source >= c.dest) {
    for (int d = 1; d < c.dest; ++d) {
      const int step = map[d] - map[d - 1];
      EXPECT_TRUE(step == c.source / c.dest || step == c.source / c.dest + 1) << d;
    }
  } else {
    std::vector<int> repeats(c.source, 0);
    for (int s : map) ++repeats[s];
    for (int s = 0; s < c.source; ++s) {
      EXPECT_GE(repeats[s], c.dest / c.source) << s;
      EXPECT_LE(repeats[s], (c.dest + c.source - 1) / c.source) << s;
    }
  }
}

INSTANTIATE_TEST_SUITE_P(
    Table, NearestNeighbour,
    ::testing::Values(MapCase{"identity", 320, 320}, MapCase{"halve", 640, 320},
                      MapCase{"double", 160, 320}, MapCase{"reduce_4000", 4000, 320},
                      MapCase{"reduce_prime", 997, 240}, MapCase{"enlarge_200", 200, 240},
                      MapCase{"enlarge_prime", 7, 240}, MapCase{"one_source", 1, 240},
                      MapCase{"one_dest", 4000, 1}, MapCase{"near_int_max", 2'147'483'647, 240}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(NearestNeighbour, PinnedCases) {
  const std::vector<int> identity = NearestNeighbourMap(320, 320);
  for (int d = 0; d < 320; ++d) EXPECT_EQ(identity[d], d);
  const std::vector<int> halve = NearestNeighbourMap(640, 320);
  for (int d = 0; d < 320; ++d) EXPECT_EQ(halve[d], 2 * d + 1);
  const std::vector<int> doubled = NearestNeighbourMap(160, 320);
  for (int d = 0; d < 320; ++d) EXPECT_EQ(doubled[d], d / 2);
  EXPECT_TRUE(NearestNeighbourMap(0, 320).empty());
  EXPECT_TRUE(NearestNeighbourMap(320, 0).empty());
}

}  // namespace
}  // namespace kvl
