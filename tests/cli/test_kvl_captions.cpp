// `kvl convert --text` with fields, end to end: the real binary on pictures
// made in the test, each slide's description read back.

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "slide/slide.h"
#include "tests/support/test_caption_support.h"
#include "tests/support/test_photo_text_support.h"

namespace kvl {
namespace {

namespace fs = std::filesystem;
using test::Bytes;

const std::string kHint =
    " in --text (fields: {name} {folder} {date} {title} {description}, {A|B} for the first not "
    "empty, and {{ }} for braces)";

std::string ControlAt(const char* code, int character) {
  return std::string("description holds the control character ") + code + " (character " +
         std::to_string(character) + "); a description is printable text only";
}

class KvlCaptions : public ::testing::Test {
 protected:
  KvlCaptions() { fs::create_directories(album_); }

  // Runs `kvl convert ARGS...` in the folder "Album" with the time zone
  // `zone`; standard output and error land in files outside it.
  int Convert(const std::vector<std::string>& args, const std::string& zone = "UTC0") {
    std::string command = "cd " + test::Quoted(album_.string()) + " && TZ=" + test::Quoted(zone) +
                          " " + test::Quoted(test::KvlBinary()) + " convert";
    for (const auto& a : args) command += " " + test::Quoted(a);
    command += " >" + test::Quoted(output_.path() / "out") + " 2>" +
               test::Quoted(output_.path() / "err") + " </dev/null";
    return test::RunCommand(command);
  }
  std::string Stderr() const { return test::ReadText(output_.path() / "err"); }

  // Writes the picture `name` (a path below "Album") with the file date kModified.
  void Write(const std::string& name, const Bytes& bytes) {
    const fs::path path = album_ / name;
    fs::create_directories(path.parent_path());
    test::WriteBytes(path, bytes);
    test::SetModified(path.string());
  }

  // The description of the slide `name` (below "Album"), or a failure.
  std::string DescriptionOf(const std::string& name) const {
    const Slide slide = ReadSlideFile((album_ / name).string());
    EXPECT_TRUE(slide.hasDescription) << name;
    return slide.description;
  }

  bool Exists(const std::string& name) const { return fs::exists(album_ / name); }

  test::ScratchDir dir_;
  test::ScratchDir output_;
  const fs::path album_ = dir_.path() / "Album";
};

// A 24-bit bitmap of 2 x 2 black pixels: 54 bytes of headers, two rows of
// 6 bytes each padded to 8.
Bytes TinyBmp() {
  Bytes bmp = {'B', 'M'};
  test::PutU32(bmp, 54 + 16);  // file size
  test::PutU32(bmp, 0);        // reserved
  test::PutU32(bmp, 54);       // pixel data offset
  test::PutU32(bmp, 40);       // information header size
  test::PutU32(bmp, 2);        // width
  test::PutU32(bmp, 2);        // height, bottom-up
  test::PutU16(bmp, 1);        // planes
  test::PutU16(bmp, 24);       // bits per pixel
  test::PutU32(bmp, 0);        // BI_RGB
  test::PutU32(bmp, 16);       // pixel bytes
  test::PutU32(bmp, 2835);     // 72 dpi
  test::PutU32(bmp, 2835);
  test::PutU32(bmp, 0);  // colours used
  test::PutU32(bmp, 0);  // colours important
  bmp.resize(54 + 16, 0);
  return bmp;
}

Bytes JpegTaken(const std::string& value) {
  return test::WithSegments(test::MadeJpeg(), {test::ExifDateSegment({value})});
}

struct FieldCase {
  const char* name;
  std::string picture;  // below "Album"
  Bytes bytes;
  std::string text;
  std::string zone;
  std::string slide;
  std::string description;  // Windows-1250 bytes
};
void PrintTo(const FieldCase& c, std::ostream* os) { *os << c.name; }

class KvlCaptionFields : public KvlCaptions, public ::testing::WithParamInterface<FieldCase> {};

TEST_P(KvlCaptionFields, FillTheSlidesDescription) {
  const FieldCase& c = GetParam();
  Write(c.picture, c.bytes);
  ASSERT_EQ(Convert({"--text", c.text, c.picture}, c.zone), 0) << Stderr();
  EXPECT_EQ(Stderr(), "");
  EXPECT_EQ(DescriptionOf(c.slide), c.description);
}

INSTANTIATE_TEST_SUITE_P(
    Table, KvlCaptionFields,
    ::testing::Values(
        FieldCase{"name", "beach.2004.jpg", test::MadeJpeg(), "{name}", "UTC0", "beach.kvl",
                  "beach.2004"},
        FieldCase{"hidden_name", ".x.jpg", test::MadeJpeg(), "<{name}>", "UTC0", ".x.kvl", "<.x>"},
        FieldCase{"name_the_code_page_lacks", "\xE6\x97\xA5.jpg", test::MadeJpeg(), "{name}!",
                  "UTC0", "\xE6\x97\xA5.kvl", "?!"},
        FieldCase{"folder_in_windows_1250", "Krak\xC3\xB3w/a.jpg", test::MadeJpeg(), "{folder}",
                  "UTC0", "Krak\xC3\xB3w/a.kvl", "Krak\xF3w"},
        FieldCase{"current_folder", "a.jpg", test::MadeJpeg(), "{folder}", "UTC0", "a.kvl",
                  "Album"},
        FieldCase{"date_taken", "a.jpg", JpegTaken("2004:07:15 18:30:02"), "{date}", "UTC-14",
                  "a.kvl", "2004-07-15"},
        FieldCase{"no_date_taken_east", "a.jpg", test::MadeJpeg(), "{date}", "UTC-14", "a.kvl",
                  "2021-03-05"},
        FieldCase{"no_date_taken_utc", "a.jpg", test::MadeJpeg(), "{date}", "UTC0", "a.kvl",
                  "2021-03-04"},
        FieldCase{"zero_date_taken", "a.jpg", JpegTaken("0000:00:00 00:00:00"), "{date}", "UTC-14",
                  "a.kvl", "2021-03-05"},
        FieldCase{"bitmap_has_the_files_date", "cat.bmp", TinyBmp(), "{date}", "UTC0", "cat.kvl",
                  "2021-03-04"},
        FieldCase{"all_three", "Lato/beach.2004.jpg", JpegTaken("2004:07:15 18:30:02"),
                  "{name}, {folder}, {date}", "UTC0", "Lato/beach.kvl",
                  "beach.2004, Lato, 2004-07-15"},
        FieldCase{"braces", "a.jpg", test::MadeJpeg(), "{{{name}}} }}{{", "UTC0", "a.kvl",
                  "{a} }{"},
        FieldCase{"polish_text_around", "a.jpg", test::MadeJpeg(),
                  "\xC5\xBB\xC3\xB3\xC5\x82w {name}", "UTC0", "a.kvl", "\xAF\xF3\xB3w a"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(KvlCaptions, ALongerDescriptionIsCutWithAWarning) {
  const std::string name32(32, 'n'), name33(33, 'n');
  Write(name32 + ".jpg", test::MadeJpeg());
  Write(name33 + ".jpg", test::MadeJpeg());
  // At the limit: no warning.
  ASSERT_EQ(Convert({"--text", "{name}", name32 + ".jpg"}), 0) << Stderr();
  EXPECT_EQ(Stderr(), "");
  EXPECT_EQ(DescriptionOf(name32 + ".kvl"), name32);
  // One past it: cut, said, and written.
  ASSERT_EQ(Convert({"--text", "{name}", name33 + ".jpg"}), 0) << Stderr();
  EXPECT_EQ(Stderr(), "kvl: " + name33 + ".jpg: description cut to 32 characters\n");
  EXPECT_EQ(DescriptionOf(name33 + ".kvl"), name32);
  // A cut Polish letter is one byte: the description keeps 32 characters.
  Write("a.jpg", test::MadeJpeg());
  ASSERT_EQ(Convert({"--text", std::string(31, '-') + "\xC5\xBC\xC5\xBC{{", "a.jpg"}), 0);
  EXPECT_EQ(Stderr(), "kvl: a.jpg: description cut to 32 characters\n");
  EXPECT_EQ(DescriptionOf("a.kvl"), std::string(31, '-') + "\xBF");
  // --quiet leaves the warning out; the cut is the same.
  ASSERT_EQ(Convert({"-q", "--text", "{name}", name33 + ".jpg"}), 0) << Stderr();
  EXPECT_EQ(Stderr(), "");
  EXPECT_EQ(DescriptionOf(name33 + ".kvl"), name32);
}

TEST_F(KvlCaptions, APictureThatFailsGetsNoWarning) {
  const std::string missing = std::string(40, 'm') + ".jpg";
  EXPECT_EQ(Convert({"--text", "{name}", missing}), 1);
  const std::string err = Stderr();
  EXPECT_EQ(err.find("description cut"), std::string::npos) << err;
  EXPECT_EQ(err.rfind("kvl: " + missing + ": ", 0), 0u) << err;
}

struct UsageCase {
  const char* name;
  std::string text;
  std::string message;
};
void PrintTo(const UsageCase& c, std::ostream* os) { *os << c.name; }

class KvlCaptionUsage : public KvlCaptions, public ::testing::WithParamInterface<UsageCase> {};

TEST_P(KvlCaptionUsage, RefusesBeforeConvertingAnything) {
  const UsageCase& c = GetParam();
  Write("a.jpg", test::MadeJpeg());
  EXPECT_EQ(Convert({"--text", c.text, "a.jpg"}), 2);
  EXPECT_EQ(Stderr(), "kvl: " + c.message + " (see 'kvl convert --help')\n");
  EXPECT_FALSE(Exists("a.kvl"));
}

INSTANTIATE_TEST_SUITE_P(
    Table, KvlCaptionUsage,
    ::testing::Values(
        UsageCase{"unknown_field", "{name} {size}", "unknown field '{size}'" + kHint},
        UsageCase{"field_left_open", "{name", "unclosed field '{name'" + kHint},
        UsageCase{"lone_closing", "a}", "lone '}'" + kHint},
        UsageCase{"text_the_code_page_lacks", "caf\xC3\xA8 {name}",
                  "description is not valid UTF-8 or holds a character the Windows-1250 code "
                  "page lacks"},
        // Without a brace the text is no template: its limit stays the option's own.
        UsageCase{"plain_text_too_long", std::string(33, 'x'),
                  "description has 33 characters, at most 32 fit"},
        UsageCase{"unknown_alternative", "{title|size}",
                  "unknown field 'size' in '{title|size}'" + kHint},
        // Control characters, which the window's field takes none of, in
        // plain text and in a template alike; printable text is as it was.
        UsageCase{"escape_in_plain_text", "a\x1B[2Jb", ControlAt("U+001B", 2)},
        UsageCase{"start_of_heading_in_plain_text", "\x01", ControlAt("U+0001", 1)},
        UsageCase{"tab_in_plain_text", "Wakacje\t2004", ControlAt("U+0009", 8)},
        UsageCase{"line_feed_in_a_template", "{name}\n", ControlAt("U+000A", 7)},
        UsageCase{"delete_in_plain_text", "\x7F", ControlAt("U+007F", 1)},
        UsageCase{"c1_control_in_plain_text", "\xC5\xBC\xC2\x9B", ControlAt("U+009B", 2)},
        // Refused for the control character before the long text is counted.
        UsageCase{"control_in_too_long_plain_text", std::string(40, 'x') + "\x1B",
                  ControlAt("U+001B", 41)}),
    [](const auto& info) { return std::string(info.param.name); });

// The photo's own title and description, end to end.
class KvlPhotoCaptions : public KvlCaptions {
 protected:
  static Bytes Photo(const std::vector<Bytes>& segments) {
    return test::WithSegments(test::MadeJpeg(), segments);
  }
};

TEST_F(KvlPhotoCaptions, TitleAndDescriptionFromTheirSources) {
  Write("xmp.jpg", Photo({test::XmpSegment(test::XmpPacket({{"x-default", "Morskie Oko"}},
                                                           {{"x-default", "sierpie\xC5\x84"}}))}));
  Write("iptc.jpg",
        Photo({test::IptcSegment(
            {{test::kIptcObjectName, "Rynek"}, {test::kIptcCaption, "noc\xC4\x85"}}, true)}));
  Write("exif.jpg", Photo({test::ExifTextSegment(
                        {test::ImageDescription("zima"), test::XpTitle(u"\u017Bywiec")})}));
  Write("none.jpg", test::MadeJpeg());
  ASSERT_EQ(Convert({"--text", "{title|name}: {description}", "xmp.jpg", "iptc.jpg", "exif.jpg",
                     "none.jpg"}),
            0)
      << Stderr();
  EXPECT_EQ(Stderr(), "");
  EXPECT_EQ(DescriptionOf("xmp.kvl"), "Morskie Oko: sierpie\xF1");
  EXPECT_EQ(DescriptionOf("iptc.kvl"), "Rynek: noc\xB9");
  EXPECT_EQ(DescriptionOf("exif.kvl"), "\xAFywiec: zima");
  EXPECT_EQ(DescriptionOf("none.kvl"), "none: ");
}

// The workers read at once through one exiv2, whose XMP toolkit keeps
// state between photos: each slide still gets its own photo's text.
TEST_F(KvlPhotoCaptions, EverySlideOfAParallelBatchGetsItsOwnTitle) {
  std::vector<std::string> args = {"-j", "4", "--text", "{title|name}"};
  constexpr int kPhotos = 16;
  for (int n = 0; n < kPhotos; ++n) {
    const std::string name = "p" + std::to_string(n) + ".jpg";
    const std::string digits = std::to_string(n);
    const std::string title = "Tytu\xC5\x82 " + digits;
    // XMP, IPTC and EXIF by turns; every fourth photo has none.
    switch (n % 4) {
      case 0:
        Write(name, Photo({test::XmpSegment(test::XmpPacket({{"x-default", title}}, {}))}));
        break;
      case 1:
        Write(name, Photo({test::IptcSegment({{test::kIptcObjectName, title}}, true)}));
        break;
      case 2:
        Write(name, Photo({test::ExifTextSegment({test::XpTitle(
                        u"Tytu\u0142 " + std::u16string(digits.begin(), digits.end()))})}));
        break;
      case 3: Write(name, test::MadeJpeg(8 + n, 8)); break;
    }
    args.push_back(name);
  }
  ASSERT_EQ(Convert(args), 0) << Stderr();
  EXPECT_EQ(Stderr(), "");
  for (int n = 0; n < kPhotos; ++n)
    EXPECT_EQ(DescriptionOf("p" + std::to_string(n) + ".kvl"),
              n % 4 == 3 ? "p" + std::to_string(n) : "Tytu\xB3 " + std::to_string(n))
        << n;
}

TEST_F(KvlPhotoCaptions, ATitleTheCodePageLacksIsWarnedAboutOncePerPicture) {
  const Bytes foreign = Photo({test::XmpSegment(
      test::XmpPacket({{"x-default", "\xE6\xB5\xB7"}}, {{"x-default", "\xE6\xB9\x96"}}))});
  Write("a.jpg", foreign);
  Write("b.jpg", foreign);
  ASSERT_EQ(Convert({"-j", "2", "--text", "{title}/{description}/{title}", "a.jpg", "b.jpg"}), 0)
      << Stderr();
  const std::string warning =
      ": the photo's title and description have characters the Windows-1250 code page lacks, "
      "given as \"?\"\n";
  EXPECT_EQ(Stderr(), "kvl: a.jpg" + warning + "kvl: b.jpg" + warning);
  EXPECT_EQ(DescriptionOf("a.kvl"), "?/?/?");
  EXPECT_EQ(DescriptionOf("b.kvl"), "?/?/?");
}

// exiv2 has its say about damaged metadata on standard error unless told
// not to; kvl's error output stays its own.
TEST_F(KvlPhotoCaptions, DamagedMetadataPrintsNothing) {
  Write("a.jpg", Photo({test::XmpSegment("<x:xmpmeta><rdf:RDF><unclosed>"),
                        test::IptcSegment({{test::kIptcObjectName, "Nazwa"}}),
                        test::ExifTextSegment({{test::kXpTitle, 1, "\x41"}})}));
  Bytes truncated = Photo({test::IptcSegment({{test::kIptcObjectName, "Nazwa"}})});
  // SOI, the marker and length, "Photoshop 3.0", "8BIM", the type and the
  // empty name: then the resource's size, made to run far past the segment.
  truncated[2 + 4 + 14 + 4 + 2 + 2] = 0x7F;
  Write("b.jpg", truncated);
  ASSERT_EQ(Convert({"--text", "[{title}]", "a.jpg", "b.jpg"}), 0) << Stderr();
  EXPECT_EQ(Stderr(), "");
  EXPECT_EQ(DescriptionOf("a.kvl"), "[Nazwa]");
  EXPECT_EQ(DescriptionOf("b.kvl"), "[]");
}

TEST_F(KvlPhotoCaptions, WithoutTheModuleTheFieldsAreEmptyAndThatIsSaidOnce) {
  Write("a.jpg", Photo({test::XmpSegment(test::XmpPacket({{"x-default", "Morskie Oko"}}, {}))}));
  Write("b.jpg", test::MadeJpeg());
  const test::ScratchDir empty;
  const std::string command = "cd " + test::Quoted(album_.string()) +
                              " && KVL_MODULE_DIR=" + test::Quoted(empty.path().string()) + " " +
                              test::Quoted(test::KvlBinary()) +
                              " convert -j 1 --text '{title|name}' a.jpg b.jpg 2>" +
                              test::Quoted(output_.path() / "err");
  ASSERT_EQ(test::RunCommand(command), 0) << Stderr();
  const std::vector<std::string> lines = test::Lines(Stderr());
  ASSERT_EQ(lines.size(), 1u) << Stderr();
  const std::string module = (empty.path() / "kvl-metadata.so").string();
  EXPECT_EQ(lines[0].rfind("kvl: a.jpg: {title} and {description} cannot be read (" + module +
                               ": cannot open shared object file",
                           0),
            0u)
      << lines[0];
  EXPECT_NE(lines[0].find("); they are left empty"), std::string::npos) << lines[0];
  EXPECT_EQ(DescriptionOf("a.kvl"), "a");
  EXPECT_EQ(DescriptionOf("b.kvl"), "b");
}

TEST_F(KvlCaptions, TheLastTextGivenHolds) {
  Write("a.jpg", test::MadeJpeg());
  ASSERT_EQ(Convert({"--text", "{name}", "--text", "plain", "a.jpg"}), 0) << Stderr();
  EXPECT_EQ(DescriptionOf("a.kvl"), "plain");
  ASSERT_EQ(Convert({"--text", "plain", "--text", "[{name}]", "a.jpg"}), 0) << Stderr();
  EXPECT_EQ(DescriptionOf("a.kvl"), "[a]");
}

TEST_F(KvlCaptions, EverySlideOfAParallelBatchGetsItsOwn) {
  std::vector<std::string> args = {"-j", "4", "--text", "{name} {date}"};
  constexpr int kPictures = 12;
  for (int n = 0; n < kPictures; ++n) {
    const std::string name = "p" + std::to_string(n) + ".jpg";
    // Every other picture has its own date taken; the rest the file's.
    Write(name, n % 2 == 0 ? JpegTaken("2004:07:" + std::to_string(10 + n) + " 12:00:00")
                           : test::MadeJpeg(8 + n, 8));
    args.push_back(name);
  }
  ASSERT_EQ(Convert(args), 0) << Stderr();
  EXPECT_EQ(Stderr(), "");
  for (int n = 0; n < kPictures; ++n)
    EXPECT_EQ(DescriptionOf("p" + std::to_string(n) + ".kvl"),
              "p" + std::to_string(n) + " " +
                  (n % 2 == 0 ? "2004-07-" + std::to_string(10 + n) : std::string("2021-03-04")))
        << n;
}

}  // namespace
}  // namespace kvl
