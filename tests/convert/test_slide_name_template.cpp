// --name's templates: each field, the first of {A|B} that is not empty,
// the characters a file name cannot hold, and the templates refused.

#include <string>

#include <gtest/gtest.h>

#include "convert/refusal.h"
#include "convert/slide_name_template.h"
#include "tests/support/test_caption_support.h"
#include "tests/support/test_support.h"

namespace kvl {
namespace {

// One row of the name table: the template, the slide's place among count slides, the picture's
// file name and the slide name expected back. The count sets the width {n} is padded to: place 42
// of 1200 gives 0042, while 1200 of 1200 gives 1200.
struct NameCase {
  const char* name;
  const char* templateText;
  std::size_t place, count;
  const char* picture;  // below the scratch folder "trip"; "-" a file that is not there
  const char* slide;
};
// Lets gtest show a failing row by its name instead of dumping the struct's bytes.
void PrintTo(const NameCase& c, std::ostream* os) { *os << c.name; }

class SlideNames : public ::testing::TestWithParam<NameCase> {};

TEST_P(SlideNames, MakeTheSlidesFileName) {
  const NameCase& c = GetParam();
  const test::ScratchDir dir;
  // Every picture sits in a folder named trip, which is what {folder} gives, as in trip_3.kvl.
  const std::filesystem::path trip = dir.path() / "trip";
  std::filesystem::create_directories(trip);
  // With "-" the path stays at missing.jpg, which is never written: {name} still gives missing,
  // but {date} finds nothing, so {date|name} falls through to missing and {date} alone leaves an
  // empty name that becomes _.
  std::string picture = (trip / "missing.jpg").string();
  if (std::string(c.picture) != "-") {
    picture = (trip / c.picture).string();
    // Each written picture carries the same EXIF date, 2024:08:17 15:30:07, which {date} turns
    // into 20240817-1530, with the seconds dropped.
    test::WriteBytes(picture, test::WithSegments(test::MadeJpeg(),
                                                 {test::ExifDateSegment({"2024:08:17 15:30:07"})}));
  }
  // The picture's extension gives way to .kvl; {name} keeps everything up to the last dot, so
  // beach.2004.jpg gives beach.2004.
  EXPECT_EQ(SlideNameTemplate::Parse(c.templateText).NameFor({picture, c.place, c.count}), c.slide);
}

INSTANTIATE_TEST_SUITE_P(
    Table, SlideNames,
    ::testing::Values(
        NameCase{"counter_padded_to_the_count", "{n}", 42, 1200, "a.jpg", "0042.kvl"},
        NameCase{"counter_at_the_count", "{n}", 1200, 1200, "a.jpg", "1200.kvl"},
        NameCase{"counter_of_one_slide", "{n}", 1, 1, "a.jpg", "1.kvl"},
        NameCase{"counter_then_name", "{n}-{name}", 7, 10, "IMG_4711.JPG", "07-IMG_4711.kvl"},
        NameCase{"name_to_its_last_dot", "{name}", 1, 1, "beach.2004.jpg", "beach.2004.kvl"},
        NameCase{"folder", "{folder}_{n}", 3, 3, "a.jpg", "trip_3.kvl"},
        NameCase{"date_sortable", "{date}", 1, 1, "a.jpg", "20240817-1530.kvl"},
        NameCase{"first_field_not_empty", "{date|name}", 1, 1, "-", "missing.kvl"},
        NameCase{"first_field_there", "{date|name}", 1, 1, "a.jpg", "20240817-1530.kvl"},
        NameCase{"braces_doubled", "{{{n}}}", 2, 9, "a.jpg", "{2}.kvl"},
        NameCase{"slash_in_literal_text", "a/b {n}", 1, 1, "a.jpg", "a_b 1.kvl"},
        NameCase{"control_characters", "tab\there\x7f\x01", 1, 1, "a.jpg", "tab_here__.kvl"},
        NameCase{"field_with_nothing_left", "{date}", 1, 1, "-", "_.kvl"},
        NameCase{"utf8_kept", "\xc5\xbc\xc3\xb3\xc5\x82w {n}", 1, 1, "a.jpg",
                 "\xc5\xbc\xc3\xb3\xc5\x82w 1.kvl"}),
    [](const ::testing::TestParamInfo<NameCase>& info) { return std::string(info.param.name); });

// Bytes below 0x20, the slash and 0x7F become underscores; the space, ~ and bytes from 0x80 up, as
// in UTF-8, stay; an empty name becomes a lone underscore.
TEST(SafeFileName, MakesEveryByteAFileNameCannotHoldAnUnderscore) {
  std::string name = "a";
  // Added on its own, since a string literal would end at the NUL.
  name += '\0';
  name += "b/c\n\x1f\x20~\x7f\x80";
  EXPECT_EQ(SafeFileName(name), "a_b_c__ ~_\x80");
  EXPECT_EQ(SafeFileName(""), "_");
}

struct RefusedCase {
  const char* name;
  const char* templateText;
  const char* message;
};
void PrintTo(const RefusedCase& c, std::ostream* os) { *os << c.name; }

class RefusedNames : public ::testing::TestWithParam<RefusedCase> {};

// Every refusal message is its reason followed by this hint, so the table below holds only the
// reason.
constexpr const char* kHint =
    " in --name (fields: {n} {name} {folder} {date}, {A|B} for the first that is not empty, and "
    "{{ }} for braces)";

TEST_P(RefusedNames, SayWhy) {
  const RefusedCase& c = GetParam();
  try {
    // A refused template must throw Refusal; a template that parses is recorded as a failure, and
    // any other exception escapes to gtest.
    SlideNameTemplate::Parse(c.templateText);
    ADD_FAILURE() << "taken: " << c.templateText;
  } catch (const Refusal& refusal) {
    EXPECT_EQ(std::string(refusal.what()), std::string(c.message) + kHint);
  }
}

// An alternative that names no field refuses the whole field, quoted as written; an opening brace
// inside an open field reports that field as unclosed up to the brace.
INSTANTIATE_TEST_SUITE_P(
    Table, RefusedNames,
    ::testing::Values(RefusedCase{"unknown_field", "{n}-{title}", "unknown field '{title}'"},
                      RefusedCase{"unknown_alternative", "{date|when}",
                                  "unknown field '{date|when}'"},
                      RefusedCase{"empty_field", "{}", "unknown field '{}'"},
                      RefusedCase{"empty_alternative", "{name|}", "unknown field '{name|}'"},
                      RefusedCase{"lone_close", "a}b", "lone '}'"},
                      RefusedCase{"left_open", "{n", "unclosed field '{n'"},
                      RefusedCase{"open_inside_open", "{n{name}", "unclosed field '{n'"}),
    [](const ::testing::TestParamInfo<RefusedCase>& info) { return std::string(info.param.name); });

// Only the exception type is checked here, not its message.
TEST(SlideNameTemplate, RefusesAnEmptyTemplate) {
  EXPECT_THROW(SlideNameTemplate::Parse(""), Refusal);
}

}  // namespace
}  // namespace kvl
