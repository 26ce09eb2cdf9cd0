// The day a JPEG file's EXIF block says it was taken, from APP1 segments
// built byte by byte into a file libjpeg makes.

#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "picture/exif/exif_date.h"
#include "tests/support/test_caption_support.h"

namespace kvl {
namespace {

using test::Bytes;
using test::ExifDateBlock;

struct DateCase {
  const char* name;
  ExifDateBlock block;
  std::optional<std::string> date;
};
void PrintTo(const DateCase& c, std::ostream* os) { *os << c.name; }

class ExifDate : public ::testing::TestWithParam<DateCase> {};

TEST_P(ExifDate, ReadsDateTimeOriginal) {
  const DateCase& c = GetParam();
  const Bytes file = test::WithSegments(test::MadeJpeg(), {test::ExifDateSegment(c.block)});
  EXPECT_EQ(ExifDateTaken(file), c.date);
}

INSTANTIATE_TEST_SUITE_P(
    Table, ExifDate,
    ::testing::Values(
        DateCase{"little_endian", {"2004:07:15 18:30:02"}, "2004-07-15"},
        DateCase{"big_endian", {"1999:12:31 23:59:59", true}, "1999-12-31"},
        DateCase{"date_without_time", {"2010:01:02"}, "2010-01-02"},
        DateCase{
            "without_closing_nul", {"2004:07:15 18:30:02", false, 2, true, false}, "2004-07-15"},
        DateCase{"first_day_and_month", {"2001:01:01 00:00:00"}, "2001-01-01"},
        DateCase{"zero_as_cameras_without_a_clock_write", {"0000:00:00 00:00:00"}, std::nullopt},
        DateCase{"blank", {"    :  :     :  :  "}, std::nullopt},
        DateCase{"dashes_instead_of_colons", {"2004-07-15 18:30:02"}, std::nullopt},
        DateCase{"month_thirteen", {"2004:13:15 18:30:02"}, std::nullopt},
        DateCase{"day_zero", {"2004:07:00 18:30:02"}, std::nullopt},
        DateCase{"day_thirty_two", {"2004:07:32 18:30:02"}, std::nullopt},
        DateCase{"letter_in_the_year", {"20O4:07:15 18:30:02"}, std::nullopt},
        DateCase{"too_short", {"2004:07:1"}, std::nullopt},
        DateCase{"date_run_on", {"2004:07:155"}, std::nullopt},
        DateCase{"stored_as_bytes_not_text", {"2004:07:15 18:30:02", false, 7}, std::nullopt},
        DateCase{
            "tag_in_the_first_directory", {"2004:07:15 18:30:02", false, 2, false}, std::nullopt}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(ExifDate, NothingWithoutABlock) {
  const Bytes jpeg = test::MadeJpeg();
  EXPECT_EQ(ExifDateTaken(jpeg), std::nullopt);
  EXPECT_EQ(ExifDateTaken(Bytes{}), std::nullopt);
  EXPECT_EQ(ExifDateTaken(Bytes{0xFF, 0xD8}), std::nullopt);
  // A bare APP1 whose length runs past the end of the bytes.
  EXPECT_EQ(ExifDateTaken(Bytes{0xFF, 0xD8, 0xFF, 0xE1, 0x40, 0x00, 'E', 'x'}), std::nullopt);
}

TEST(ExifDate, OnlyAJpegFileIsAsked) {
  const Bytes segment = test::ExifDateSegment({"2004:07:15 18:30:02"});
  // The block on its own, "Exif\0\0" first, is no picture file.
  EXPECT_EQ(ExifDateTaken(Bytes(segment.begin() + 4, segment.end())), std::nullopt);
  // The same block behind a start of image is read.
  Bytes jpeg = {0xFF, 0xD8};
  jpeg.insert(jpeg.end(), segment.begin(), segment.end());
  EXPECT_EQ(ExifDateTaken(jpeg), "2004-07-15");
}

TEST(ExifDate, FoundAfterOtherSegments) {
  // A colour profile ahead of the block.
  const Bytes file = test::WithSegments(
      test::MadeJpeg(),
      {test::FillerSegment(5000), test::ExifDateSegment({"2004:07:15 18:30:02"})});
  EXPECT_EQ(ExifDateTaken(file), "2004-07-15");
}

}  // namespace
}  // namespace kvl
