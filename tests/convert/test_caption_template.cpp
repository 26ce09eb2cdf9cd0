// --text templates: how a value is read, and what each field gives for a
// picture.

#include <unistd.h>

#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "convert/caption_template.h"
#include "convert/refusal.h"
#include "tests/support/test_caption_support.h"

namespace kvl {
namespace {

namespace fs = std::filesystem;

const std::string kHint = " in --text (fields: {name} {folder} {date}, and {{ }} for braces)";

// The template of `text`, failing the test when it was refused.
CaptionTemplate Parsed(const std::string& text) {
  try {
    return CaptionTemplate::Parse(text);
  } catch (const Refusal& refusal) {
    ADD_FAILURE() << '"' << text << "\" refused: " << refusal.what();
    return {};
  }
}

// A picture whose name and folder need no file: both come from the path.
const std::string kPicture = "/photos/Krak\xC3\xB3w/beach.2004.jpg";

struct ParseCase {
  const char* name;
  std::string text;
  bool isTemplate;
  std::string expanded;  // Windows-1250 bytes for kPicture
};
void PrintTo(const ParseCase& c, std::ostream* os) { *os << c.name; }

class CaptionParse : public ::testing::TestWithParam<ParseCase> {};

TEST_P(CaptionParse, ExpandsForAPicture) {
  const ParseCase& c = GetParam();
  const CaptionTemplate caption = Parsed(c.text);
  EXPECT_EQ(caption.IsTemplate(), c.isTemplate);
  EXPECT_EQ(caption.Expand(kPicture), c.expanded);
}

INSTANTIATE_TEST_SUITE_P(
    Table, CaptionParse,
    ::testing::Values(ParseCase{"plain_text", "Wakacje", false, "Wakacje"},
                      ParseCase{"empty", "", false, ""},
                      ParseCase{"name", "{name}", true, "beach.2004"},
                      ParseCase{"folder_in_windows_1250", "{folder}", true, "Krak\xF3w"},
                      ParseCase{"fields_and_text", "{folder}: {name}!", true,
                                "Krak\xF3w: beach.2004!"},
                      ParseCase{"same_field_twice", "{name}{name}", true, "beach.2004beach.2004"},
                      ParseCase{"polish_text_around", "Za\xC5\xBC\xC3\xB3\xC5\x82\xC4\x87 {name}",
                                true, "Za\xBF\xF3\xB3\xE6 beach.2004"},
                      ParseCase{"doubled_braces_only", "{{name}}", true, "{name}"},
                      ParseCase{"field_in_braces", "{{{name}}}", true, "{beach.2004}"},
                      ParseCase{"closing_then_opening", "a}}b{{c", true, "a}b{c"},
                      // The limit is the caller's: the expansion keeps every character.
                      ParseCase{"longer_than_a_description", "{name} " + std::string(30, 'x'), true,
                                "beach.2004 " + std::string(30, 'x')}),
    [](const auto& info) { return std::string(info.param.name); });

struct RefusalCase {
  const char* name;
  std::string text;
  std::string problem;
};
void PrintTo(const RefusalCase& c, std::ostream* os) { *os << c.name; }

class CaptionRefusal : public ::testing::TestWithParam<RefusalCase> {};

TEST_P(CaptionRefusal, NamesWhatIsWrong) {
  const RefusalCase& c = GetParam();
  try {
    (void)CaptionTemplate::Parse(c.text);
    ADD_FAILURE() << c.text << " was taken";
  } catch (const Refusal& refusal) {
    EXPECT_EQ(refusal.what(), c.problem);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Table, CaptionRefusal,
    ::testing::Values(
        RefusalCase{"unknown_field", "{size}", "unknown field '{size}'" + kHint},
        RefusalCase{"unknown_after_a_known_one", "{name} {size}", "unknown field '{size}'" + kHint},
        RefusalCase{"empty_field", "a{}b", "unknown field '{}'" + kHint},
        RefusalCase{"letter_case_counts", "{Name}", "unknown field '{Name}'" + kHint},
        RefusalCase{"spaces_inside", "{ name }", "unknown field '{ name }'" + kHint},
        RefusalCase{"lone_opening_at_the_end", "x {", "unclosed field '{'" + kHint},
        RefusalCase{"field_left_open", "{name", "unclosed field '{name'" + kHint},
        RefusalCase{"opened_again_before_closing", "{na{me}", "unclosed field '{na'" + kHint},
        RefusalCase{"lone_closing", "x}y", "lone '}'" + kHint},
        RefusalCase{"closing_after_doubled_opening", "{{}", "lone '}'" + kHint},
        RefusalCase{"text_the_code_page_lacks", "caf\xC3\xA8 {name}",
                    std::string(kDescriptionNotCp1250)},
        RefusalCase{"text_after_the_field_the_code_page_lacks", "{name} \xE6\x97\xA5",
                    std::string(kDescriptionNotCp1250)},
        RefusalCase{"invalid_utf8", "\xFF{name}", std::string(kDescriptionNotCp1250)},
        RefusalCase{"utf8_cut_by_a_brace", "\xC5{name}", std::string(kDescriptionNotCp1250)}),
    [](const auto& info) { return std::string(info.param.name); });

struct PathCase {
  const char* name;
  std::string picture;
  std::string expanded;  // Windows-1250 bytes
};
void PrintTo(const PathCase& c, std::ostream* os) { *os << c.name; }

class CaptionName : public ::testing::TestWithParam<PathCase> {};

TEST_P(CaptionName, IsTheFileNameUpToItsLastDot) {
  EXPECT_EQ(Parsed("{name}").Expand(GetParam().picture), GetParam().expanded);
}

INSTANTIATE_TEST_SUITE_P(
    Table, CaptionName,
    ::testing::Values(PathCase{"two_dots", "/p/beach.2004.jpg", "beach.2004"},
                      PathCase{"no_dot", "/p/cat", "cat"}, PathCase{"bare_name", "cat.bmp", "cat"},
                      PathCase{"hidden_with_extension", "/p/.x.jpg", ".x"},
                      PathCase{"hidden_without_extension", "/p/.hidden", ".hidden"},
                      PathCase{"dot_at_the_end", "/p/a.", "a"},
                      PathCase{"dot_in_the_folder_only", "/p/album.d/photo", "photo"},
                      PathCase{"polish_letters",
                               "zdj\xC4\x99"
                               "cie.jpg",
                               "zdj\xEA"
                               "cie"},
                      PathCase{"letters_the_code_page_lacks", "\xE6\x97\xA5\xE6\x9C\xAC.jpg", "??"},
                      PathCase{"bytes_that_are_not_utf8",
                               "a\xFF\xFE"
                               "b.jpg",
                               "a??b"}),
    [](const auto& info) { return std::string(info.param.name); });

// Runs a test in a folder of its own, and goes back to the one it was in.
class InFolder {
 public:
  explicit InFolder(const fs::path& folder) : previous_(fs::current_path()) {
    fs::current_path(folder);
  }
  ~InFolder() { fs::current_path(previous_); }
  InFolder(const InFolder&) = delete;
  InFolder& operator=(const InFolder&) = delete;

 private:
  fs::path previous_;
};

class CaptionFolder : public ::testing::TestWithParam<PathCase> {};

TEST_P(CaptionFolder, IsTheNameOfThePicturesFolder) {
  const test::ScratchDir scratch;
  fs::create_directories(scratch.path() / "Album" / "sub");
  const InFolder in(scratch.path() / "Album");
  EXPECT_EQ(Parsed("{folder}").Expand(GetParam().picture), GetParam().expanded);
}

INSTANTIATE_TEST_SUITE_P(
    Table, CaptionFolder,
    ::testing::Values(PathCase{"absolute", "/photos/Krak\xC3\xB3w/a.jpg", "Krak\xF3w"},
                      PathCase{"doubled_slashes", "/photos//y//a.jpg", "y"},
                      PathCase{"up_and_down", "/photos/x/../y/a.jpg", "y"},
                      PathCase{"a_dot_folder", "/photos/y/./a.jpg", "y"},
                      PathCase{"in_the_root", "/a.jpg", "/"},
                      PathCase{"above_the_root", "/../a.jpg", "/"},
                      PathCase{"in_the_current_folder", "a.jpg", "Album"},
                      PathCase{"dot_slash", "./a.jpg", "Album"},
                      PathCase{"into_and_out_of_a_folder", "sub/../a.jpg", "Album"},
                      PathCase{"relative_folder", "sub/a.jpg", "sub"},
                      PathCase{"ends_with_a_dot", "sub/./a.jpg", "sub"}),
    [](const auto& info) { return std::string(info.param.name); });

// Sets the time zone for the process, and puts back the one it had.
class InTimeZone {
 public:
  explicit InTimeZone(const char* zone) {
    if (const char* old = std::getenv("TZ")) previous_ = old;
    ::setenv("TZ", zone, 1);
    ::tzset();
  }
  ~InTimeZone() {
    if (previous_)
      ::setenv("TZ", previous_->c_str(), 1);
    else
      ::unsetenv("TZ");
    ::tzset();
  }
  InTimeZone(const InTimeZone&) = delete;
  InTimeZone& operator=(const InTimeZone&) = delete;

 private:
  std::optional<std::string> previous_;
};

struct DateCase {
  const char* name;
  std::vector<test::Bytes> segments;  // put after the JPEG's start; none: a bitmap's bytes
  const char* zone;
  std::string date;
};
void PrintTo(const DateCase& c, std::ostream* os) { *os << c.name; }

class CaptionDate : public ::testing::TestWithParam<DateCase> {};

TEST_P(CaptionDate, IsTheDayTakenElseTheFilesDay) {
  const DateCase& c = GetParam();
  const test::ScratchDir scratch;
  const std::string picture = scratch / "p.jpg";
  test::WriteBytes(picture, c.segments.empty() ? test::Bytes{'B', 'M', 0, 0}
                                               : test::WithSegments(test::MadeJpeg(), c.segments));
  test::SetModified(picture);
  const InTimeZone zone(c.zone);
  EXPECT_EQ(Parsed("{date}").Expand(picture), c.date);
}

std::vector<test::Bytes> Taken(const std::string& value) {
  return {test::ExifDateSegment({value})};
}

// Filler segments of `size` bytes in all, each as long as a segment may be.
std::vector<test::Bytes> Fillers(std::size_t size) {
  std::vector<test::Bytes> segments;
  for (; size > 0xFFFF + 2; size -= 0xFFFF + 2) segments.push_back(test::FillerSegment(0xFFFF + 2));
  segments.push_back(test::FillerSegment(size));
  return segments;
}

std::vector<test::Bytes> After(std::vector<test::Bytes> first,
                               const std::vector<test::Bytes>& then) {
  first.insert(first.end(), then.begin(), then.end());
  return first;
}

INSTANTIATE_TEST_SUITE_P(
    Table, CaptionDate,
    ::testing::Values(
        DateCase{"taken", Taken("2004:07:15 18:30:02"), "UTC-14", "2004-07-15"},
        DateCase{"taken_is_no_local_time", Taken("2004:07:15 23:30:02"), "UTC+12", "2004-07-15"},
        // Without a date taken: the file's day where the user is.
        DateCase{"file_day_east", {test::FillerSegment(20)}, "UTC-14", "2021-03-05"},
        DateCase{"file_day_utc", {test::FillerSegment(20)}, "UTC0", "2021-03-04"},
        DateCase{"zero_date_taken", Taken("0000:00:00 00:00:00"), "UTC-14", "2021-03-05"},
        DateCase{"malformed_date_taken", Taken("15.07.2004 18:30"), "UTC-14", "2021-03-05"},
        DateCase{"bitmap", {}, "UTC-14", "2021-03-05"},
        // The block is looked for in the file's first 128 KiB only.
        DateCase{"block_within_the_first_bytes",
                 After(Fillers(120 * 1024), Taken("2004:07:15 18:30:02")), "UTC0", "2004-07-15"},
        DateCase{"block_past_the_first_bytes",
                 After(Fillers(130 * 1024), Taken("2004:07:15 18:30:02")), "UTC0", "2021-03-04"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(CaptionDate, NothingForAFileThatIsGone) {
  EXPECT_EQ(Parsed("[{date}]").Expand("/nonexistent/kvl/p.jpg"), "[]");
}

TEST(CaptionTemplate, ADefaultOneIsNoTemplate) {
  const CaptionTemplate none;
  EXPECT_FALSE(none.IsTemplate());
  EXPECT_EQ(none.Expand(kPicture), "");
}

}  // namespace
}  // namespace kvl
