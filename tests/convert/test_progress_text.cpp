// The progress line's text: counts, rate, time left and the current picture
// within a terminal's columns; and the summary a batch ends with.

#include <cstddef>
#include <string>

#include <gtest/gtest.h>

#include "convert/progress_text.h"

namespace kvl {
namespace {

// Each row holds slides done and in total, seconds so far, the current picture, the terminal's
// width in columns and the expected line.
struct ProgressCase {
  const char* name;
  std::size_t done, total;
  double seconds;
  std::string picture;
  unsigned columns;
  std::string line;
};
// Only the case name is printed, so failure reports stay short.
void PrintTo(const ProgressCase& c, std::ostream* os) { *os << c.name; }

class ProgressText : public ::testing::TestWithParam<ProgressCase> {};

// With 2 done in 4 s the rate is 0.5 slides/s, and the 8 left take 16 s, shown as 0:16. With 1
// done in 1 s, 7200 are left, shown as 2:00:00. With none done, no rate is shown.
TEST_P(ProgressText, FitsTheColumns) {
  const ProgressCase& c = GetParam();
  EXPECT_EQ(kvl::ProgressText(c.done, c.total, c.seconds, c.picture, c.columns), c.line);
}

// The line uses one column less than the width. At 16 columns, "[0/3] " plus a 9-column name makes
// 15 and fits, while a 10-column name becomes "..." and its last 6. At 44 columns, the 32 columns
// of count and rate leave 11 for the name, too few, so the rate is dropped; at 45 they leave 12.
// At 5 columns, the count itself is cut to 4.
INSTANTIATE_TEST_SUITE_P(
    Table, ProgressText,
    ::testing::Values(
        ProgressCase{"nothing_done_yet", 0, 3, 0.2, "a.bmp", 80, "[0/3] a.bmp"},
        ProgressCase{"rate_and_time_left", 2, 10, 4.0, "b.bmp", 80,
                     "[2/10] 0.5 slides/s, 0:16 left: b.bmp"},
        ProgressCase{"hours_left", 1, 7201, 1.0, "c.bmp", 80,
                     "[1/7201] 1.0 slides/s, 2:00:00 left: c.bmp"},
        ProgressCase{"name_exactly_fits", 0, 3, 0, "abcdefghi", 16, "[0/3] abcdefghi"},
        ProgressCase{"name_one_column_too_long", 0, 3, 0, "abcdefghij", 16, "[0/3] ...efghij"},
        ProgressCase{"cut_keeps_whole_characters", 0, 3, 0,
                     "\xC5\xBC\xC3\xB3\xC5\x82w\xC5\xBC\xC3\xB3\xC5\x82w", 12,
                     "[0/3] ...\xC5\x82w"},
        ProgressCase{"wide_characters_take_two_columns", 0, 3, 0,
                     "\xE6\x97\xA5\xE6\x9C\xAC\xE8\xAA\x9E.jpg", 16, "[0/3] ...\xE8\xAA\x9E.jpg"},
        ProgressCase{"rate_beside_a_short_name", 2, 10, 4.0, "a.bmp", 40,
                     "[2/10] 0.5 slides/s, 0:16 left: a.bmp"},
        ProgressCase{"rate_gives_way_to_the_name", 2, 10, 4.0, "picture-name.bmp", 44,
                     "[2/10] picture-name.bmp"},
        ProgressCase{"rate_and_twelve_columns_of_the_name", 2, 10, 4.0, "picture-name.bmp", 45,
                     "[2/10] 0.5 slides/s, 0:16 left: ...-name.bmp"},
        ProgressCase{"too_narrow_for_the_count", 0, 1000, 0, "a.bmp", 5, "[0/1"}),
    [](const auto& info) { return std::string(info.param.name); });

// Each row holds the batch's counts, its seconds and the expected summary line.
struct SummaryCase {
  const char* name;
  BatchCounts counts;
  double seconds;
  std::string line;
};
void PrintTo(const SummaryCase& c, std::ostream* os) { *os << c.name; }

class SummaryText : public ::testing::TestWithParam<SummaryCase> {};

TEST_P(SummaryText, SaysWhatTheBatchCameTo) {
  const SummaryCase& c = GetParam();
  EXPECT_EQ(kvl::SummaryText(c.counts, c.seconds), c.line);
}

// Parts that count zero are left out, except slides written. A count of one takes the singular.
// Time shows as m:ss or h:mm:ss: 42.4 gives 0:42, and 3725 gives 1:02:05, one hour, 2 minutes and
// 5 seconds.
INSTANTIATE_TEST_SUITE_P(
    Table, SummaryText,
    ::testing::Values(
        SummaryCase{"every_part",
                    {.pictures = 120,
                     .written = 117,
                     .replaced = 3,
                     .failed = 2,
                     .left = 1,
                     .notPictures = 4,
                     .foldersUnread = 2},
                    42.4,
                    "120 pictures: 117 slides written, 3 of them replaced, 2 failed, 1 left "
                    "(newer slide), 4 not pictures, 2 folders not read, 0:42"},
        SummaryCase{"zero_parts_left_out_but_the_slides_written",
                    {.pictures = 5, .written = 0, .failed = 5},
                    1.0,
                    "5 pictures: 0 slides written, 5 failed, 0:01"},
        SummaryCase{
            "singular_counts",
            {.pictures = 1, .written = 1, .replaced = 1, .notPictures = 1, .foldersUnread = 1},
            0.2,
            "1 picture: 1 slide written, 1 of them replaced, 1 not a picture, 1 folder "
            "not read, 0:00"},
        SummaryCase{"all_left",
                    {.pictures = 3, .left = 3},
                    3725.0,
                    "3 pictures: 0 slides written, 3 left (newer slide), 1:02:05"}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace kvl
