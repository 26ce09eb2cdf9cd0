// A photo's own title and description, read through the metadata module:
// each source on its own, the order of preference when several are there,
// and files that hold none or are no picture at all.

#include <sys/stat.h>

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "picture/metadata/photo_text.h"
#include "tests/support/test_kinds_support.h"
#include "tests/support/test_photo_text_support.h"

namespace kvl {
namespace {

namespace fs = std::filesystem;
using test::Bytes;
using test::ExifTextSegment;
using test::ImageDescription;
using test::IptcSegment;
using test::XmpPacket;
using test::XmpSegment;
using test::XpTitle;

// A made JPEG carrying the given metadata segments.
Bytes Jpeg(const std::vector<Bytes>& segments) {
  return test::WithSegments(test::MadeJpeg(), segments);
}

// An XMP segment holding only a title, in each language given; its description list is empty.
Bytes XmpTitle(const std::vector<test::LanguageText>& title) {
  return XmpSegment(XmpPacket(title, {}));
}
Bytes XmpDescription(const std::vector<test::LanguageText>& description) {
  return XmpSegment(XmpPacket({}, description));
}

// One read case: the file's bytes and the title and description expected, each empty where there
// should be none.
struct PhotoCase {
  const char* name;
  Bytes bytes;
  std::string title;        // UTF-8
  std::string description;  // UTF-8
};
void PrintTo(const PhotoCase& c, std::ostream* os) { *os << c.name; }

class PhotoTextRead : public ::testing::TestWithParam<PhotoCase> {};

// The file is named "photo" with no extension, so JPEG and PNG alike are read by their content.
// Both fields are checked in every case, so text must land in the right one.
TEST_P(PhotoTextRead, TakesFirstSourceWithText) {
  const PhotoCase& c = GetParam();
  const test::ScratchDir dir;
  const std::string photo = dir / "photo";
  test::WriteBytes(photo, c.bytes);
  const PhotoText text = ReadPhotoText(photo);
  EXPECT_EQ(text.title, c.title);
  EXPECT_EQ(text.description, c.description);
}

// Polish letters as UTF-8 bytes, each letter after "Za" two bytes long, used to check that
// multibyte text comes through each source unchanged.
const std::string kZazolc = "Za\xC5\xBC\xC3\xB3\xC5\x82\xC4\x87";  // Zażółć

// Each source on its own. An x-default XMP entry wins over one listed before it, and a single
// other language is still taken; markup characters come back as written. IPTC text is read as
// UTF-8 whether or not it is marked so. XPTitle's UTF-16, surrogate pair included, comes out as
// UTF-8, and an IPTC object name is taken over an XPTitle. Blanks and line breaks are tidied. A
// file with no metadata, only a date, or no picture at all yields empty text.
INSTANTIATE_TEST_SUITE_P(
    Sources, PhotoTextRead,
    ::testing::Values(
        PhotoCase{"xmp_title", Jpeg({XmpTitle({{"x-default", "Morskie Oko"}})}), "Morskie Oko", ""},
        PhotoCase{"xmp_title_x_default_first",
                  Jpeg({XmpTitle({{"pl-PL", "Po polsku"}, {"x-default", "Default"}})}), "Default",
                  ""},
        PhotoCase{"xmp_title_in_one_language_only", Jpeg({XmpTitle({{"pl-PL", kZazolc}})}), kZazolc,
                  ""},
        PhotoCase{"xmp_title_with_markup_characters",
                  Jpeg({XmpTitle({{"x-default", "Tom & Jerry <2004>"}})}), "Tom & Jerry <2004>",
                  ""},
        PhotoCase{"iptc_object_name_marked_utf8",
                  Jpeg({IptcSegment({{test::kIptcObjectName, kZazolc}}, true)}), kZazolc, ""},
        PhotoCase{"iptc_object_name_utf8_unmarked",
                  Jpeg({IptcSegment({{test::kIptcObjectName, kZazolc}})}), kZazolc, ""},
        // Bytes that are no UTF-8 are taken as Latin-1, as older programs wrote them.
        PhotoCase{"iptc_object_name_latin1",
                  Jpeg({IptcSegment({{test::kIptcObjectName, "Krak\xF3w"}})}), "Krak\xC3\xB3w", ""},
        PhotoCase{"xptitle", Jpeg({ExifTextSegment({XpTitle(u"Zażółć gęślą")})}),
                  kZazolc + " g\xC4\x99\xC5\x9Bl\xC4\x85", ""},
        PhotoCase{"xptitle_beyond_the_basic_plane",
                  Jpeg({ExifTextSegment({XpTitle(u"Sea \xD83C\xDF0A")})}), "Sea \xF0\x9F\x8C\x8A",
                  ""},
        PhotoCase{"xmp_description", Jpeg({XmpDescription({{"x-default", "Nad jeziorem"}})}), "",
                  "Nad jeziorem"},
        PhotoCase{"iptc_caption", Jpeg({IptcSegment({{test::kIptcCaption, "Nad jeziorem"}})}), "",
                  "Nad jeziorem"},
        PhotoCase{"exif_image_description",
                  Jpeg({ExifTextSegment({ImageDescription("Nad jeziorem")})}), "", "Nad jeziorem"},
        PhotoCase{"title_and_description_apart",
                  Jpeg({ExifTextSegment({ImageDescription("Opis"), XpTitle(u"Tytu\u0142")}),
                        IptcSegment({{test::kIptcObjectName, "Nazwa"}})}),
                  "Nazwa", "Opis"},
        PhotoCase{"no_metadata", test::MadeJpeg(), "", ""},
        PhotoCase{"only_a_date", Jpeg({test::ExifDateSegment({"2004:07:15 18:30:02"})}), "", ""},
        PhotoCase{"line_breaks_and_padding",
                  Jpeg({XmpDescription({{"x-default", "  Pierwsza linia\r\n\tdruga  "}})}), "",
                  "Pierwsza linia druga"},
        PhotoCase{"png_with_xmp",
                  test::WithXmpChunk(
                      test::MakePng({.width = 4, .height = 3, .rows = test::Pattern(4, 3, 3)}),
                      XmpPacket({{"x-default", "Z PNG"}}, {{"x-default", "Opis"}})),
                  "Z PNG", "Opis"},
        PhotoCase{"not_a_picture", Bytes{'h', 'e', 'l', 'l', 'o', '\n'}, "", ""},
        // exiv2 refuses the packet and reads on.
        PhotoCase{"broken_xmp_packet",
                  Jpeg({XmpSegment("<x:xmpmeta><rdf:RDF><unclosed>"),
                        IptcSegment({{test::kIptcObjectName, "Nazwa"}})}),
                  "Nazwa", ""}),
    [](const auto& info) { return std::string(info.param.name); });

// Several sources at once: the first in the order of preference wins, and
// one that holds only blanks counts as none.
INSTANTIATE_TEST_SUITE_P(
    Preference, PhotoTextRead,
    ::testing::Values(PhotoCase{"xmp_title_before_iptc_and_xptitle",
                                Jpeg({ExifTextSegment({XpTitle(u"XP")}),
                                      IptcSegment({{test::kIptcObjectName, "IPTC"}}),
                                      XmpTitle({{"x-default", "XMP"}})}),
                                "XMP", ""},
                      PhotoCase{"iptc_object_name_before_xptitle",
                                Jpeg({ExifTextSegment({XpTitle(u"XP")}),
                                      IptcSegment({{test::kIptcObjectName, "IPTC"}})}),
                                "IPTC", ""},
                      PhotoCase{"blank_xmp_title_passed_over",
                                Jpeg({XmpTitle({{"x-default", "   "}}),
                                      IptcSegment({{test::kIptcObjectName, "IPTC"}})}),
                                "IPTC", ""},
                      PhotoCase{"xmp_description_before_iptc_and_exif",
                                Jpeg({ExifTextSegment({ImageDescription("EXIF")}),
                                      IptcSegment({{test::kIptcCaption, "IPTC"}}),
                                      XmpDescription({{"x-default", "XMP"}})}),
                                "", "XMP"},
                      PhotoCase{"iptc_caption_before_exif",
                                Jpeg({ExifTextSegment({ImageDescription("EXIF")}),
                                      IptcSegment({{test::kIptcCaption, "IPTC"}})}),
                                "", "IPTC"},
                      // Cameras fill ImageDescription with spaces.
                      PhotoCase{"blank_image_description",
                                Jpeg({ExifTextSegment({ImageDescription("      ")})}), "", ""}),
    [](const auto& info) { return std::string(info.param.name); });

// Anything that is not a regular file (a FIFO, a folder or a missing path) yields empty text
// without throwing. The FIFO carries a .jpg name, so only its file type sets it apart.
TEST(PhotoTextRead, NothingForWhatIsNoRegularFile) {
  const test::ScratchDir dir;
  // A FIFO would block a reader that opened it to wait for a writer.
  const std::string fifo = dir / "photo.jpg";
  // Read and write for the owner only; mkfifo returns 0 on success.
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  const PhotoText fromFifo = ReadPhotoText(fifo);
  // Joining the two fields checks that both are empty in one comparison.
  EXPECT_EQ(fromFifo.title + fromFifo.description, "");
  const PhotoText fromFolder = ReadPhotoText(dir.path());
  EXPECT_EQ(fromFolder.title + fromFolder.description, "");
  const PhotoText fromNothing = ReadPhotoText(dir / "missing.jpg");
  EXPECT_EQ(fromNothing.title + fromNothing.description, "");
  // PhotoTextUnreadable gives no reason here, which the test takes to mean the metadata module was
  // found.
  EXPECT_EQ(PhotoTextUnreadable(), std::nullopt) << "the module of the build tree is there";
}

// One tidy case: the UTF-8 input and the single line expected from it.
struct TidyCase {
  const char* name;
  std::string utf8;
  std::string tidied;
};
void PrintTo(const TidyCase& c, std::ostream* os) { *os << c.name; }

class PhotoTextTidy : public ::testing::TestWithParam<TidyCase> {};

// The table below traces each rule TidiedPhotoText keeps.
TEST_P(PhotoTextTidy, LeavesOnePrintableLine) {
  EXPECT_EQ(TidiedPhotoText(GetParam().utf8), GetParam().tidied);
}

// Line breaks, tabs and controls become spaces, and a run of them becomes one space, so in "a",
// space, escape byte, "[31m b" the space and escape byte merge into one space. DEL and the C1
// control U+0085 become spaces too. Blanks at the ends are dropped, so a string of only controls
// comes out empty. A no-break space U+00A0 is kept even at the start, and a byte that is not
// UTF-8, such as 0xFF, passes through unchanged.
INSTANTIATE_TEST_SUITE_P(
    Table, PhotoTextTidy,
    ::testing::Values(TidyCase{"plain", "Morskie Oko", "Morskie Oko"},
                      TidyCase{"blanks_at_the_ends", "  a b \t", "a b"},
                      TidyCase{"line_breaks", "one\r\ntwo\nthree", "one two three"},
                      TidyCase{"run_of_spaces_and_controls", "a \x1B[31m b", "a [31m b"},
                      TidyCase{"delete",
                               "a\x7F"
                               "b",
                               "a b"},
                      TidyCase{"c1_control",
                               "a\xC2\x85"
                               "b",
                               "a b"},
                      TidyCase{"letter_next_to_c1_kept", "\xC2\xA0x\xC5\xBC", "\xC2\xA0x\xC5\xBC"},
                      TidyCase{"only_controls", "\n\r\t", ""},
                      TidyCase{"bytes_that_are_not_utf8_kept",
                               "a\xFF"
                               "b",
                               "a\xFF"
                               "b"}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace kvl
