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
#include "tests/support/test_photo_text_support.h"

namespace kvl {
namespace {

namespace fs = std::filesystem;

// Only the syntax refusals end with this tail. The code-page and control-character cases in
// CaptionRefusal expect their messages without it, so a change to the listed fields or their
// wording has to be made here as well.
const std::string kHint =
    " in --text (fields: {name} {folder} {date} {title} {description}, {A|B} for the first not "
    "empty, and {{ }} for braces)";

// The template of `text`, failing the test when it was refused.
CaptionTemplate Parsed(const std::string& text) {
  try {
    return CaptionTemplate::Parse(text);
  } catch (const Refusal& refusal) {
    ADD_FAILURE() << '"' << text << "\" refused: " << refusal.what();
    // ADD_FAILURE does not stop the test, so a refused text goes on as a default template: it is
    // no template and expands to "" (see ADefaultOneIsNoTemplate). Its later expectations then
    // fail as well, rather than the whole test aborting.
    return {};
  }
}

// A picture whose name and folder need no file: both come from the path.
const std::string kPicture = "/photos/Krak\xC3\xB3w/beach.2004.jpg";

// One row of the parse table. Its name is also the instantiated test's name, so it must be unique
// and hold only letters, digits and underscores, as gtest requires.
struct ParseCase {
  const char* name;
  std::string text;
  bool isTemplate;
  // The source text is UTF-8 while this holds the converted single-byte text, so the two need not
  // be the same length.
  std::string expanded;  // Windows-1250 bytes for kPicture
};
// gtest finds this overload by argument-dependent lookup and prints only the case's name in
// failure messages, not the raw bytes of its fields.
void PrintTo(const ParseCase& c, std::ostream* os) { *os << c.name; }

class CaptionParse : public ::testing::TestWithParam<ParseCase> {};

TEST_P(CaptionParse, ExpandsForAPicture) {
  const ParseCase& c = GetParam();
  const CaptionTemplate caption = Parsed(c.text);
  // Any brace syntax makes a template, even one with no field: "{{name}}" and "a}}b{{c" are
  // templates, while "Wakacje" and "" are not.
  EXPECT_EQ(caption.IsTemplate(), c.isTemplate);
  EXPECT_EQ(caption.Expand(kPicture), c.expanded);
}

// Worked example: "{{{name}}}" reads as an escaped "{", the field {name} and an escaped "}",
// giving "{beach.2004}". kPicture names no real file, so {title}, {description} and {date} are
// empty, and "{title|name}" falls through to the name.
INSTANTIATE_TEST_SUITE_P(
    Table, CaptionParse,
    ::testing::Values(
        ParseCase{"plain_text", "Wakacje", false, "Wakacje"}, ParseCase{"empty", "", false, ""},
        ParseCase{"name", "{name}", true, "beach.2004"},
        ParseCase{"folder_in_windows_1250", "{folder}", true, "Krak\xF3w"},
        ParseCase{"fields_and_text", "{folder}: {name}!", true, "Krak\xF3w: beach.2004!"},
        ParseCase{"same_field_twice", "{name}{name}", true, "beach.2004beach.2004"},
        ParseCase{"polish_text_around", "Za\xC5\xBC\xC3\xB3\xC5\x82\xC4\x87 {name}", true,
                  "Za\xBF\xF3\xB3\xE6 beach.2004"},
        ParseCase{"doubled_braces_only", "{{name}}", true, "{name}"},
        ParseCase{"field_in_braces", "{{{name}}}", true, "{beach.2004}"},
        ParseCase{"closing_then_opening", "a}}b{{c", true, "a}b{c"},
        // The limit is the caller's: the expansion keeps every character.
        ParseCase{"longer_than_a_description", "{name} " + std::string(30, 'x'), true,
                  "beach.2004 " + std::string(30, 'x')},
        // kPicture is no file: it has no title, description or date.
        ParseCase{"title_of_no_file", "[{title}]", true, "[]"},
        ParseCase{"title_falls_back_to_name", "{title|name}", true, "beach.2004"},
        ParseCase{"first_not_empty_of_three", "{title|description|folder}", true, "Krak\xF3w"},
        ParseCase{"date_falls_back", "{date|name}", true, "beach.2004"},
        ParseCase{"name_first", "{name|folder}", true, "beach.2004"},
        ParseCase{"all_empty", "<{title|description}>", true, "<>"}),
    [](const auto& info) { return std::string(info.param.name); });

// problem is the exact what() text that the refusal must carry.
struct RefusalCase {
  const char* name;
  std::string text;
  std::string problem;
};
void PrintTo(const RefusalCase& c, std::ostream* os) { *os << c.name; }

class CaptionRefusal : public ::testing::TestWithParam<RefusalCase> {};

TEST_P(CaptionRefusal, NamesWhatIsWrong) {
  const RefusalCase& c = GetParam();
  // Any exception that is not a Refusal escapes this try, and gtest reports it as an uncaught
  // exception of the test.
  try {
    (void)CaptionTemplate::Parse(c.text);
    ADD_FAILURE() << c.text << " was taken";
  } catch (const Refusal& refusal) {
    EXPECT_EQ(refusal.what(), c.problem);
  }
}

// "{na{me}" is refused at the second "{", so the message quotes only "{na". In "{{}" the doubled
// opening is a literal brace, which leaves "}" lone. The control checks count characters from 1
// and cover text inside fields: in "{na\tme}" the tab is character 4 ('{', 'n', 'a', tab).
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
        RefusalCase{"utf8_cut_by_a_brace", "\xC5{name}", std::string(kDescriptionNotCp1250)},
        RefusalCase{"unknown_alternative", "{title|size}",
                    "unknown field 'size' in '{title|size}'" + kHint},
        RefusalCase{"empty_alternative_last", "{title|}", "unknown field '' in '{title|}'" + kHint},
        RefusalCase{"empty_alternative_first", "{|name}", "unknown field '' in '{|name}'" + kHint},
        RefusalCase{"doubled_bar", "{title||name}", "unknown field '' in '{title||name}'" + kHint},
        RefusalCase{"control_character_in_the_text", "a\x1B[2J{name}",
                    "description holds the control character U+001B (character 2); a description "
                    "is printable text only"},
        RefusalCase{"control_character_inside_a_field", "{na\tme}",
                    "description holds the control character U+0009 (character 4); a description "
                    "is printable text only"}),
    [](const auto& info) { return std::string(info.param.name); });

// One row shared by CaptionName and CaptionFolder: a picture path and the field's expected
// single-byte text.
struct PathCase {
  const char* name;
  std::string picture;
  std::string expanded;  // Windows-1250 bytes
};
void PrintTo(const PathCase& c, std::ostream* os) { *os << c.name; }

class CaptionName : public ::testing::TestWithParam<PathCase> {};

TEST_P(CaptionName, IsTheFileNameUpToItsLastDot) {
  // The name is the last path part up to its last dot, and only a dot after the first character
  // counts: ".x.jpg" gives ".x", ".hidden" stays whole and "a." gives "a". Each character the code
  // page lacks, and each byte that is not UTF-8, becomes one "?".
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
  // The current folder belongs to the whole process, so the folder in use is saved before the
  // change and brought back by the destructor. Copying is deleted so that it is brought back only
  // once.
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
  // scratch is declared before the InFolder below, so it is destroyed after it: the test leaves
  // the folder before the folder is removed.
  const test::ScratchDir scratch;
  // Album becomes the current folder, so the relative cases expect its name. sub exists for the
  // cases that name it.
  fs::create_directories(scratch.path() / "Album" / "sub");
  const InFolder in(scratch.path() / "Album");
  EXPECT_EQ(Parsed("{folder}").Expand(GetParam().picture), GetParam().expanded);
}

// The folder is the last part of the picture's folder after "." and ".." are resolved, against the
// current folder when the path is relative. For example, "/photos/x/../y/a.jpg" gives "y". The
// root gives "/", and ".." above it stays at the root.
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
  // TZ is saved only when it is set. setenv and tzset then change how local time is worked out for
  // the whole process.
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
  // Empty means TZ was unset, so the destructor unsets it instead of setting it to an empty value.
  std::optional<std::string> previous_;
};

struct DateCase {
  const char* name;
  std::vector<test::Bytes> segments;  // put after the JPEG's start; none: a bitmap's bytes
  // A POSIX TZ value, whose sign is the reverse of the usual one: "UTC-14" is 14 hours ahead of
  // UTC, and "UTC+12" is 12 hours behind.
  const char* zone;
  std::string date;
};
void PrintTo(const DateCase& c, std::ostream* os) { *os << c.name; }

class CaptionDate : public ::testing::TestWithParam<DateCase> {};

TEST_P(CaptionDate, IsTheDayTakenElseTheFilesDay) {
  const DateCase& c = GetParam();
  const test::ScratchDir scratch;
  const std::string picture = scratch / "p.jpg";
  // With no segments the file holds only four bytes beginning "BM". These carry no EXIF block, so
  // the date must come from the file's time.
  test::WriteBytes(picture, c.segments.empty() ? test::Bytes{'B', 'M', 0, 0}
                                               : test::WithSegments(test::MadeJpeg(), c.segments));
  test::SetModified(picture);
  // The zone only matters when Expand runs, so it is set after the file's time is fixed.
  const InTimeZone zone(c.zone);
  EXPECT_EQ(Parsed("{date}").Expand(picture), c.date);
}

std::vector<test::Bytes> Taken(const std::string& value) {
  return {test::ExifDateSegment({value})};
}

// Filler segments of `size` bytes in all, each as long as a segment may be.
std::vector<test::Bytes> Fillers(std::size_t size) {
  std::vector<test::Bytes> segments;
  // 0xFFFF + 2 bytes is the largest whole segment: two marker bytes and a 16-bit length that
  // counts itself. For 130 KiB = 133120 bytes, the loop makes two segments of 65537 bytes and then
  // one of 2046. For 120 KiB = 122880 bytes, it makes one of 65537 and one of 57343.
  for (; size > 0xFFFF + 2; size -= 0xFFFF + 2) segments.push_back(test::FillerSegment(0xFFFF + 2));
  segments.push_back(test::FillerSegment(size));
  return segments;
}

std::vector<test::Bytes> After(std::vector<test::Bytes> first,
                               const std::vector<test::Bytes>& then) {
  // first is taken by value so it can be extended and returned without changing the caller's
  // vector.
  first.insert(first.end(), then.begin(), then.end());
  return first;
}

// The date taken is used as written, not moved through the zone: 23:30 stays on 2004-07-15 even 12
// hours behind UTC. Without a usable date, the same file time gives 2021-03-04 in UTC and
// 2021-03-05 14 hours ahead. A zero or malformed date taken counts as none.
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
  // A file that cannot be read gives an empty date instead of a refusal or an exception.
  EXPECT_EQ(Parsed("[{date}]").Expand("/nonexistent/kvl/p.jpg"), "[]");
}

struct ControlCase {
  const char* name;
  std::string text;
  // Empty means the text is taken, so one comparison covers both outcomes.
  std::string problem;  // empty: taken
};
void PrintTo(const ControlCase& c, std::ostream* os) { *os << c.name; }

class CaptionControl : public ::testing::TestWithParam<ControlCase> {};

TEST_P(CaptionControl, RefusesWhatAViewerCannotShow) {
  const ControlCase& c = GetParam();
  std::string problem;
  // problem stays empty unless RefuseControlCharacters throws.
  try {
    RefuseControlCharacters(c.text);
  } catch (const Refusal& refusal) {
    problem = refusal.what();
  }
  EXPECT_EQ(problem, c.problem);
}

std::string ControlAt(const char* code, int character) {
  return std::string("description holds the control character ") + code + " (character " +
         std::to_string(character) + "); a description is printable text only";
}

// C0 controls, U+007F and the C1 range U+0080 to U+009F are refused, and U+00A0, just past C1, is
// taken. Bytes that are not UTF-8 pass here and are left to the code-page check. In
// "\xC5\xBC\xC2\x9B" the two-byte letter counts as one character, so U+009B is character 2. The
// nul case builds its string with an explicit length so that the zero byte is kept.
INSTANTIATE_TEST_SUITE_P(
    Table, CaptionControl,
    ::testing::Values(ControlCase{"printable_ascii", " !~azAZ09{}", ""},
                      ControlCase{"polish_letters", "\xC5\xBC\xC3\xB3\xC5\x82w", ""},
                      ControlCase{"no_break_space_after_c1", "\xC2\xA0", ""},
                      ControlCase{"not_utf8_left_to_the_code_page", "\xFF\xFE", ""},
                      ControlCase{"nul", std::string("a\0b", 3), ControlAt("U+0000", 2)},
                      ControlCase{"start_of_heading", "\x01", ControlAt("U+0001", 1)},
                      ControlCase{"backspace", "ab\b", ControlAt("U+0008", 3)},
                      ControlCase{"tab", "a\tb", ControlAt("U+0009", 2)},
                      ControlCase{"line_feed", "a\n", ControlAt("U+000A", 2)},
                      ControlCase{"escape", "\x1B[31mred", ControlAt("U+001B", 1)},
                      ControlCase{"unit_separator", "\x1F", ControlAt("U+001F", 1)},
                      ControlCase{"delete", "a\x7F", ControlAt("U+007F", 2)},
                      ControlCase{"first_c1", "\xC2\x80", ControlAt("U+0080", 1)},
                      ControlCase{"c1_control_sequence_introducer", "\xC5\xBC\xC2\x9B",
                                  ControlAt("U+009B", 2)},
                      ControlCase{"last_c1", "\xC2\x9F", ControlAt("U+009F", 1)},
                      // Characters are counted as the user sees them, a stray byte as one.
                      ControlCase{"counted_past_a_stray_byte", "\xFF\x1B", ControlAt("U+001B", 2)}),
    [](const auto& info) { return std::string(info.param.name); });

// Captions from the photo's own text, made in the test: the slide's bytes
// and the warnings the picture gets.
struct PhotoCaptionCase {
  const char* name;
  std::vector<test::Bytes> segments;  // after the JPEG's start
  std::string text;
  // The expectations make the limit 32 single-byte characters, and the cut is made after
  // conversion.
  std::string description;  // Windows-1250 bytes, cut to the slide's limit
  std::vector<std::string> warnings;
};
void PrintTo(const PhotoCaptionCase& c, std::ostream* os) { *os << c.name; }

class CaptionPhotoText : public ::testing::TestWithParam<PhotoCaptionCase> {};

TEST_P(CaptionPhotoText, FillsTheDescription) {
  const PhotoCaptionCase& c = GetParam();
  const test::ScratchDir scratch;
  const std::string photo = scratch / "IMG_4711.jpg";
  test::WriteBytes(photo, test::WithSegments(test::MadeJpeg(), c.segments));
  std::vector<std::string> warnings;
  // CaptionWithin appends its warnings to the vector, which starts empty, so the comparison checks
  // both the warnings and their order.
  EXPECT_EQ(CaptionWithin(Parsed(c.text), photo, warnings), c.description);
  EXPECT_EQ(warnings, c.warnings);
}

// An empty description adds no description entry at all, rather than an empty one.
test::Bytes XmpTitled(const std::string& title, const std::string& description = {}) {
  return test::XmpSegment(test::XmpPacket(
      {{"x-default", title}}, description.empty()
                                  ? std::vector<test::LanguageText>{}
                                  : std::vector<test::LanguageText>{{"x-default", description}}));
}

const std::string kLostTitle =
    "the photo's title has characters the Windows-1250 code page lacks, given as \"?\"";
const std::string kCut = "description cut to 32 characters";

// "lossy_and_cut" is 30 x's, a space and two characters the code page lacks: 33 characters after
// each lacking character becomes "?", cut to 32, so one "?" is left. The lost-text warning comes
// before the cut warning. A title used twice is warned about once, and a lossy title and
// description share one message. A lossy field that an alternative passes over gives no warning.
INSTANTIATE_TEST_SUITE_P(
    Table, CaptionPhotoText,
    ::testing::Values(
        PhotoCaptionCase{"title", {XmpTitled("Morskie Oko")}, "{title}", "Morskie Oko", {}},
        PhotoCaptionCase{"title_in_windows_1250",
                         {XmpTitled("Zaduszki w Krakowie, \xC5\xBC\xC3\xB3\xC5\x82w")},
                         "{title}",
                         "Zaduszki w Krakowie, \xBF\xF3\xB3w",
                         {}},
        PhotoCaptionCase{"description_from_iptc",
                         {test::IptcSegment({{test::kIptcCaption, "Nad jeziorem"}})},
                         "{name}: {description}",
                         "IMG_4711: Nad jeziorem",
                         {}},
        PhotoCaptionCase{"title_or_name_with_a_title",
                         {XmpTitled("Morskie Oko")},
                         "{title|name}",
                         "Morskie Oko",
                         {}},
        PhotoCaptionCase{"title_or_name_without_one", {}, "{title|name}", "IMG_4711", {}},
        PhotoCaptionCase{"description_or_title",
                         {test::ExifTextSegment({test::XpTitle(u"Tytu\u0142")})},
                         "{description|title}",
                         "Tytu\xB3",
                         {}},
        PhotoCaptionCase{"title_beyond_the_code_page",
                         {XmpTitled("Sea \xF0\x9F\x8C\x8A \xE6\xB5\xB7")},
                         "{title}",
                         "Sea ? ?",
                         {kLostTitle}},
        PhotoCaptionCase{"title_and_description_beyond_it_warned_once",
                         {XmpTitled("\xE6\xB5\xB7", "\xE6\xB9\x96")},
                         "{title} {description} {title}",
                         "? ? ?",
                         {"the photo's title and description have characters the Windows-1250 "
                          "code page lacks, given as \"?\""}},
        // The lossy title is not the one taken: nothing to warn about.
        PhotoCaptionCase{"lossy_title_not_taken",
                         {XmpTitled("\xE6\xB5\xB7", "Opis")},
                         "{description|title}",
                         "Opis",
                         {}},
        PhotoCaptionCase{"long_title_cut",
                         {XmpTitled("Zach\xC3\xB3\x64 s\xC5\x82o\xC5\x84\x63\x61 nad "
                                    "Morskim Okiem, sierpie\xC5\x84 2004")},
                         "{title}",
                         "Zach\xF3"
                         "d s\xB3o\xF1"
                         "ca nad Morskim Okiem,",
                         {kCut}},
        PhotoCaptionCase{"lossy_and_cut",
                         {XmpTitled(std::string(30, 'x') + " \xE6\xB5\xB7\xE6\xB5\xB7")},
                         "{title}",
                         std::string(30, 'x') + " ?",
                         {kLostTitle, kCut}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(CaptionTemplate, ReadsPhotoTextOnlyForItsFields) {
  // Only {title} and {description} read the photo's own text, even when they appear as a later
  // alternative. In "{{title}}" the braces are escaped, so it is plain text.
  EXPECT_FALSE(Parsed("{name} {folder} {date}").ReadsPhotoText());
  EXPECT_FALSE(Parsed("{{title}}").ReadsPhotoText());
  EXPECT_TRUE(Parsed("{title}").ReadsPhotoText());
  EXPECT_TRUE(Parsed("{name|description}").ReadsPhotoText());
}

TEST(CaptionTemplate, ADefaultOneIsNoTemplate) {
  // A default template is what Parsed returns after a refusal, so its behaviour is pinned down
  // here.
  const CaptionTemplate none;
  EXPECT_FALSE(none.IsTemplate());
  EXPECT_EQ(none.Expand(kPicture), "");
}

}  // namespace
}  // namespace kvl
