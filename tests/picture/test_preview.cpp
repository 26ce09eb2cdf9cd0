// The preview call: its size rule, the decoding size it asks for, the EXIF
// turn, refusals with the reader's own message, and giving up when told.

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "base/errors.h"
#include "picture/preview.h"
#include "tests/support/test_bmp_support.h"
#include "tests/support/test_support.h"

namespace kvl {
namespace {

using Bytes = std::vector<std::uint8_t>;

// Stored pixel (x, y) names its own coordinates (for pictures up to 256 a side).
test::Rgb Position(int x, int y) {
  // Blue is fixed at 77 so a test can tell a Position pixel from a zeroed or default one; x and y
  // are cast to one byte each, which is why the limit is 256 a side.
  return {static_cast<std::uint8_t>(x), static_cast<std::uint8_t>(y), 77};
}

// Both sides stay 0 until DecodeScaled is called, so a preview that never asks leaves {0, 0}.
struct Asked {
  int width = 0;
  int height = 0;
};

// Rows of Position pixels in storage order, checked against the decoder's
// contract.
class PositionRows : public RowDecoder {
 public:
  PositionRows(int width, int height, bool bottomUp)
      : width_(width), height_(height), bottomUp_(bottomUp) {}
  bool BottomUp() const override { return bottomUp_; }
  // The stored row comes from how many rows were read so far: with height 4 and bottomUp, the
  // first call gives row 3 and the fourth gives row 0, as a bottom-up bitmap's rows arrive.
  void ReadRow(std::uint8_t* rgb) override {
    // A preview that reads more rows than the picture has fails here, not by giving made-up
    // pixels.
    if (next_ >= height_) throw Error("read past the last row");
    const int y = bottomUp_ ? height_ - 1 - next_ : next_;
    for (int x = 0; x < width_; ++x) {
      const test::Rgb c = Position(x, y);
      std::copy(c.begin(), c.end(), rgb + 3 * x);
    }
    ++next_;
  }
  void SkipRows(int count) override {
    // Skipping every remaining row is allowed (count equal to height_ - next_), and so is skipping
    // none; anything past the end or negative throws.
    if (count < 0 || count > height_ - next_) throw Error("skip out of range");
    next_ += count;
  }

 private:
  int width_, height_;
  bool bottomUp_;
  int next_ = 0;
};

// A picture of Position pixels that notes the size its scaled decoding was
// asked for and gives its full size, as the kinds without a reduced scale do.
class PositionPicture : public Picture {
 public:
  PositionPicture(int width, int height, int orientation = 1, bool bottomUp = false)
      : width_(width), height_(height), orientation_(orientation), bottomUp_(bottomUp) {}
  void LoadFromFile(const std::string&) override {}
  void LoadFromBytes(std::vector<std::uint8_t>) override {}
  int Width() const override { return width_; }
  int Height() const override { return height_; }
  int Orientation() const override { return orientation_; }
  // Each call makes a new PositionRows starting at row 0, so every decode sees the whole picture
  // from its first row.
  std::unique_ptr<RowDecoder> Decode() const override {
    return std::make_unique<PositionRows>(width_, height_, bottomUp_);
  }
  // Records the least size asked for and still returns the full-size decoder and dimensions, so
  // the preview must do all the shrinking itself; asked is mutable because this method is const.
  ScaledDecode DecodeScaled(int minWidth, int minHeight) const override {
    asked = {minWidth, minHeight};
    return {Decode(), width_, height_};
  }
  mutable Asked asked;

 private:
  int width_, height_, orientation_;
  bool bottomUp_;
};

// Pixels are packed row by row, 3 bytes each: in a 50-wide picture, (1, 1) starts at byte (1 * 50
// + 1) * 3 = 153; there is no bounds check.
test::Rgb PixelOf(const RgbPixels& pixels, int x, int y) {
  const std::size_t at = (static_cast<std::size_t>(y) * pixels.width + x) * 3;
  return {pixels.rgb[at], pixels.rgb[at + 1], pixels.rgb[at + 2]};
}

// ---------------------------------------------------------------- size rule

struct SizeCase {
  const char* name;
  int width, height, orientation;
  bool upright;
  int boxWidth, boxHeight;
  // The preview's own pixel size, after any EXIF turn.
  int shownWidth, shownHeight;  // the preview's pixels
  int askedWidth, askedHeight;  // the least the decoding must give, as stored
};

void PrintTo(const SizeCase& c, std::ostream* out) { *out << c.name; }

// Each row is name, stored size, orientation, upright flag, box, shown size, asked size. For
// example, 4000 x 100 in 2048 gives 100 * 2048 / 4000 = 51.2, expected as 51; 150 x 40 in 100
// gives 26.67, expected as 26; 5000 x 1 would round to 0 rows but keeps 1.
const SizeCase kSizeCases[] = {
    {"fits_as_it_is", 60, 40, 1, false, 100, 100, 60, 40, 60, 40},
    {"fits_exactly", 100, 50, 1, false, 100, 50, 100, 50, 100, 50},
    {"wider_than_the_box", 4000, 100, 1, false, 2048, 2048, 2048, 51, 2048, 51},
    {"taller_than_the_box", 100, 4000, 1, false, 2048, 2048, 51, 2048, 51, 2048},
    {"box_wider_than_tall", 300, 300, 1, false, 100, 50, 50, 50, 50, 50},
    {"one_side_too_long", 150, 40, 1, false, 100, 100, 100, 26, 100, 26},
    {"a_sliver_keeps_one_row", 5000, 1, 1, false, 100, 100, 100, 1, 100, 1},
    // Stored 800 x 200 on its side: upright 200 x 800, which in 400 x 100
    // is 25 x 100; the decoding, as stored, must give 100 x 25.
    {"turned_the_box_holds_it_upright", 800, 200, 6, true, 400, 100, 25, 100, 100, 25},
    {"turned_half_round_keeps_its_sides", 800, 200, 3, true, 400, 100, 400, 100, 400, 100},
    {"orientation_ignored_without_upright", 800, 200, 6, false, 400, 100, 400, 100, 400, 100},
    {"turned_and_small_stays_whole", 30, 20, 8, true, 2048, 2048, 20, 30, 30, 20},
};

class PreviewSize : public ::testing::TestWithParam<SizeCase> {};

// The preview must report the picture's full size, not the shown size, and ask the decoding for no
// more than it shows.
TEST_P(PreviewSize, IsTheLargestInTheBoxAsksNoMore) {
  const SizeCase& c = GetParam();
  const PositionPicture picture(c.width, c.height, c.orientation);
  const std::optional<Preview> preview =
      PreviewPicture(picture, c.boxWidth, c.boxHeight, c.upright);
  ASSERT_TRUE(preview);
  EXPECT_EQ(preview->failure, "");
  EXPECT_EQ(preview->pixels.width, c.shownWidth);
  EXPECT_EQ(preview->pixels.height, c.shownHeight);
  EXPECT_EQ(preview->pixels.rgb.size(), std::size_t{3} * c.shownWidth * c.shownHeight);
  EXPECT_EQ(picture.asked.width, c.askedWidth);
  EXPECT_EQ(picture.asked.height, c.askedHeight);
  // The picture's own size, turned as its pixels are.
  const bool turned = c.upright && c.orientation >= 5;
  EXPECT_EQ(preview->width, turned ? c.height : c.width);
  EXPECT_EQ(preview->height, turned ? c.width : c.height);
}

INSTANTIATE_TEST_SUITE_P(Preview, PreviewSize, ::testing::ValuesIn(kSizeCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(Preview, SampledColumnsAreThoseUnderTheirCentres) {
  // 200 x 10 into 50 a side: every fourth column, from the second on.
  const PositionPicture picture(200, 10);
  const std::optional<Preview> preview = PreviewPicture(picture, 50, 50, false);
  ASSERT_TRUE(preview);
  ASSERT_EQ(preview->pixels.width, 50);
  ASSERT_EQ(preview->pixels.height, 2);
  for (const int x : {0, 1, 25, 49}) {
    EXPECT_EQ(PixelOf(preview->pixels, x, 0), Position(4 * x + 2, 2)) << x;
    EXPECT_EQ(PixelOf(preview->pixels, x, 1), Position(4 * x + 2, 7)) << x;
  }
}

// A 0 x 0 picture still gives a preview, with no pixels and no failure, and not an empty optional.
TEST(Preview, APictureOfNoPixelsHasNoneToShow) {
  const PositionPicture picture(0, 0);
  const std::optional<Preview> preview = PreviewPicture(picture, 100, 100, true);
  ASSERT_TRUE(preview);
  EXPECT_TRUE(preview->pixels.Empty());
  EXPECT_EQ(preview->failure, "");
  EXPECT_EQ(preview->width, 0);
}

// ---------------------------------------------------------------- orientation

enum Corner { kTopLeft, kTopRight, kBottomLeft, kBottomRight };

struct TurnCase {
  int orientation;
  // Says where, in the shown picture, the stored picture's top-left pixel lands; the field below
  // does the same for its top-right pixel.
  Corner storedTopLeftShowsAt;  // by the EXIF definitions of rows and columns
  Corner storedTopRightShowsAt;
};
void PrintTo(const TurnCase& c, std::ostream* out) { *out << "orientation " << c.orientation; }

// For orientation 6, for example, the stored top edge becomes the shown right edge, so stored
// top-left shows top-right and stored top-right shows bottom-right.
const TurnCase kTurnCases[] = {
    {1, kTopLeft, kTopRight},       {2, kTopRight, kTopLeft},   {3, kBottomRight, kBottomLeft},
    {4, kBottomLeft, kBottomRight}, {5, kTopLeft, kBottomLeft}, {6, kTopRight, kBottomRight},
    {7, kBottomRight, kTopRight},   {8, kBottomLeft, kTopLeft},
};

class PreviewTurn : public ::testing::TestWithParam<TurnCase> {};

TEST_P(PreviewTurn, PutsTheStoredCornersWhereExifSays) {
  const TurnCase& c = GetParam();
  constexpr int kW = 6, kH = 4;  // within the box, so every stored pixel shows
  // Bottom-up decoders hand over rows last first, so the preview has to place each row by its
  // stored y, not by the order it was read.
  for (const bool bottomUp : {false, true}) {
    const PositionPicture picture(kW, kH, c.orientation, bottomUp);
    const std::optional<Preview> preview = PreviewPicture(picture, 100, 100, true);
    ASSERT_TRUE(preview);
    const RgbPixels& shown = preview->pixels;
    const bool swapped = c.orientation >= 5;
    ASSERT_EQ(shown.width, swapped ? kH : kW);
    ASSERT_EQ(shown.height, swapped ? kW : kH);
    // Turns a named corner into shown coordinates, using the shown sides, which are swapped for
    // orientations 5 to 8.
    const auto at = [&](Corner corner) {
      const int x = corner == kTopLeft || corner == kBottomLeft ? 0 : shown.width - 1;
      const int y = corner == kTopLeft || corner == kTopRight ? 0 : shown.height - 1;
      return PixelOf(shown, x, y);
    };
    EXPECT_EQ(at(c.storedTopLeftShowsAt), Position(0, 0)) << "bottom-up " << bottomUp;
    EXPECT_EQ(at(c.storedTopRightShowsAt), Position(kW - 1, 0)) << "bottom-up " << bottomUp;
    // Every stored pixel shows exactly once.
    std::vector<int> seen(kW * kH, 0);
    for (int y = 0; y < shown.height; ++y)
      for (int x = 0; x < shown.width; ++x) {
        const test::Rgb p = PixelOf(shown, x, y);
        // Blue 77 and in-range coordinates show that each shown pixel is a real stored pixel, not
        // filler.
        ASSERT_EQ(p[2], 77);
        ASSERT_LT(p[0], kW);
        ASSERT_LT(p[1], kH);
        ++seen[p[1] * kW + p[0]];
      }
    // With kW * kH shown pixels, each counted exactly once, no stored pixel is dropped or
    // repeated.
    EXPECT_EQ(std::count(seen.begin(), seen.end(), 1), kW * kH);
  }
}

// With upright false, every orientation must leave the pixels in storage order.
TEST_P(PreviewTurn, IsLeftOutWithoutUpright) {
  const PositionPicture picture(6, 4, GetParam().orientation);
  const std::optional<Preview> preview = PreviewPicture(picture, 100, 100, false);
  ASSERT_TRUE(preview);
  ASSERT_EQ(preview->pixels.width, 6);
  ASSERT_EQ(preview->pixels.height, 4);
  for (int y = 0; y < 4; ++y)
    for (int x = 0; x < 6; ++x) EXPECT_EQ(PixelOf(preview->pixels, x, y), Position(x, y));
}

// Test names become o1 to o8, one per orientation.
INSTANTIATE_TEST_SUITE_P(Exif, PreviewTurn, ::testing::ValuesIn(kTurnCases), [](const auto& info) {
  return "o" + std::to_string(info.param.orientation);
});

// ---------------------------------------------------------------- files

// A 24-bit bottom-up bitmap of Position pixels.
Bytes PositionBmp(int width, int height) {
  test::BmpFields f;
  f.width = width;
  f.height = height;
  Bytes bmp = test::BmpHeaders(f);
  const Bytes rows = test::PackRows(width, height, 24, false, [](int x, int y) {
    const test::Rgb c = Position(x, y);
    return static_cast<std::uint32_t>(c[0] << 16 | c[1] << 8 | c[2]);  // stored B, G, R
  });
  bmp.insert(bmp.end(), rows.begin(), rows.end());
  return bmp;
}

// Each test gets its own scratch directory; Write returns the written file's path as a string.
class PreviewFile : public ::testing::Test {
 protected:
  std::string Write(const std::string& name, const Bytes& bytes) {
    const std::string path = dir_ / name;
    test::WriteBytes(path, bytes);
    return path;
  }
  test::ScratchDir dir_;
};

// Both names must give the same 5 x 3 Position pixels, so the reader is chosen by the file's
// content, not by its extension.
TEST_F(PreviewFile, ReadsThePictureByTheReaderChoice) {
  // Named as a bitmap, and named as a JPEG but read by its content.
  const Bytes bmp = PositionBmp(5, 3);
  for (const char* name : {"small.bmp", "small.jpg"}) {
    const std::optional<Preview> preview = PreviewPicture(Write(name, bmp), 100, 100, true);
    ASSERT_TRUE(preview) << name;
    EXPECT_EQ(preview->failure, "") << name;
    ASSERT_EQ(preview->pixels.width, 5) << name;
    ASSERT_EQ(preview->pixels.height, 3) << name;
    for (int y = 0; y < 3; ++y)
      for (int x = 0; x < 5; ++x)
        EXPECT_EQ(PixelOf(preview->pixels, x, y), Position(x, y)) << name << " " << x << "," << y;
  }
}

TEST_F(PreviewFile, RefusesWhatNoReaderLoadsWithTheReadersMessage) {
  // Longer than a bitmap's headers, so the bitmap reader reads them all.
  const std::string line = "These are notes, not a picture of any kind; nothing reads them.\n";
  const Bytes text(line.begin(), line.end());
  // Each refusal must carry the message of the reader that tried the file.
  const struct {
    const char* name;
    std::string path;
    std::string message;
  } cases[] = {
      {"text named as a JPEG", Write("notes.jpg", text), "JPEG error #53"},
      {"text named as a bitmap", Write("notes.bmp", text), "Bitmap image is not valid"},
      {"a bitmap cut inside its file header", Write("cut.bmp", Bytes{'B', 'M', 0, 0, 0}),
       "Stream read error"},
  };
  for (const auto& c : cases) {
    const auto error =
        test::RaisedError<Error>([&] { (void)PreviewPicture(c.path, 100, 100, false); }, c.name);
    ASSERT_TRUE(error) << c.name;
    EXPECT_EQ(error->message(), c.message) << c.name;
  }
  // A missing file raises EFOpenError, not Error, and its message names the file.
  const auto missing = test::RaisedError<EFOpenError>(
      [&] { (void)PreviewPicture(dir_ / "missing.jpg", 100, 100, false); });
  ASSERT_TRUE(missing);
  EXPECT_NE(missing->message().find("missing.jpg"), std::string::npos) << missing->message();
}

// An empty file named as a JPEG is not refused: it gives a 0 x 0 preview with no pixels.
TEST_F(PreviewFile, AnEmptyJpegFileIsAPictureOfNoPixels) {
  const std::optional<Preview> preview = PreviewPicture(Write("empty.jpg", {}), 100, 100, false);
  ASSERT_TRUE(preview);
  EXPECT_EQ(preview->width, 0);
  EXPECT_EQ(preview->height, 0);
  EXPECT_TRUE(preview->pixels.Empty());
}

TEST_F(PreviewFile, AFailedDecodingKeepsTheSizeAndSaysWhy) {
  // The JPEG is made with the cjpeg tool, so the test is skipped where the shell cannot find it.
  if (test::RunCommand("command -v cjpeg >/dev/null 2>&1") != 0)
    GTEST_SKIP() << "cjpeg (libjpeg-turbo-progs) not found";
  // A 48 x 32 binary PPM whose pixels are all 0x80 grey.
  const std::string header = "P6\n48 32\n255\n";
  Bytes ppm(header.begin(), header.end());
  ppm.resize(ppm.size() + 48 * 32 * 3, 0x80);
  const std::string in = Write("in.ppm", ppm);
  ASSERT_EQ(test::RunCommand("cjpeg -outfile '" + dir_ / "photo.jpg" + "' '" + in + "'"), 0);
  Bytes jpeg = test::ReadBytes(dir_ / "photo.jpg");
  // Marked arithmetic-coded (SOF0 -> SOF9): the header loads, decoding is refused.
  const std::uint8_t kSof0[] = {0xFF, 0xC0};
  const auto sof = std::search(jpeg.begin(), jpeg.end(), std::begin(kSof0), std::end(kSof0));
  ASSERT_NE(sof, jpeg.end());
  sof[1] = 0xC9;
  const std::optional<Preview> preview =
      PreviewPicture(Write("arithmetic.jpg", jpeg), 100, 100, false);
  ASSERT_TRUE(preview);
  EXPECT_EQ(preview->width, 48);
  EXPECT_EQ(preview->height, 32);
  // Decoding failed after the header loaded, so the size is kept, the pixels stay empty and the
  // failure holds the reader's message.
  EXPECT_TRUE(preview->pixels.Empty());
  EXPECT_EQ(preview->failure, "JPEG error #1");
}

TEST_F(PreviewFile, GivesNothingOnceToldToStop) {
  // Before the file is read, between the blocks of a JPEG-named file, and
  // between rows (a bitmap named as a JPEG is read in blocks first).
  const std::string path = Write("rows.jpg", PositionBmp(20, 30));
  // The stop callback says no for its first answeredNo asks and yes after that, so the run ends at
  // a different point each time; a stopped run gives an empty optional, and asked greater than
  // answeredNo shows the callback was asked again until it said yes.
  for (const int answeredNo : {0, 1, 2, 10}) {
    int asked = 0;
    const PreviewStop stop = [&asked, answeredNo] { return asked++ >= answeredNo; };
    EXPECT_FALSE(PreviewPicture(path, 100, 100, false, stop)) << answeredNo;
    EXPECT_GT(asked, answeredNo);
  }
  int asked = 0;
  // A callback that only says yes after 1000 asks lets the preview finish; with 30 rows, more than
  // 30 asks shows it is asked at least once per row.
  EXPECT_TRUE(PreviewPicture(path, 100, 100, false, [&asked] { return ++asked > 1000; }));
  EXPECT_GT(asked, 30);  // at least once a row
}

}  // namespace
}  // namespace kvl
