// `kvl caption` through the real binary: slides made in the test given a new
// description or new colours, read back word for word; slides that fail
// among others, and bad usage.

#include <fcntl.h>
#include <sys/stat.h>

#include <array>
#include <ctime>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "base/color.h"
#include "base/errors.h"
#include "slide/slide.h"
#include "tests/support/test_support.h"

namespace kvl {
namespace {

namespace fs = std::filesystem;

// The pixels tell each slide's place: no recaption may touch them.
Surface Pattern() {
  // x, y * 3 and x ^ y are each truncated to 8 bits. Pixels near each other then differ, so any
  // change to the pixels of a recaptioned slide shows.
  return test::SurfaceOf([](int x, int y) {
    return MakeColor(static_cast<std::uint8_t>(x), static_cast<std::uint8_t>(y * 3),
                     static_cast<std::uint8_t>(x ^ y));
  });
}

constexpr TColor kYellow = MakeColor(255, 255, 0);
constexpr TColor kNavy = MakeColor(0, 0, 128);
constexpr TColor kRed = MakeColor(255, 0, 0);

// A slide as it is before the recaption.
struct Before {
  // An empty description stands for a slide with no description block. The colours are then not
  // stored.
  std::string description;  // none when empty
  TColor text = clWhite;
  TColor background = clBlack;
};

// What the slide holds after it.
struct After {
  std::string description;  // none when empty
  TColor text = clWhite;
  TColor background = clBlack;
};

class KvlRecaption : public ::testing::Test {
 protected:
  // The slide is encoded in the test and written directly, not made by kvl. This fixes its bytes
  // before the recaption.
  std::string MakeSlide(const std::string& name, const Before& before) {
    const std::string path = dir / name;
    const auto bytes = EncodeSlide(Pattern(), before.description, before.text, before.background);
    test::WriteBytes(path, bytes);
    return path;
  }

  // Runs in `logs`, not in `dir`, so the slides are given by full path.
  test::Outcome Caption(std::vector<std::string> args) {
    args.insert(args.begin(), "caption");
    return test::RunKvl(logs, args);
  }

  // The pixels must equal those of a freshly encoded Pattern with no description, whatever the
  // block held before. The colours are compared as RGB565, as stored, and only when a block
  // exists.
  void ExpectSlide(const std::string& path, const After& after) {
    const Slide slide = ReadSlideFile(path);
    EXPECT_EQ(slide.pixels, ParseSlide(EncodeSlide(Pattern(), "", clWhite, clBlack)).pixels);
    EXPECT_EQ(slide.hasDescription, !after.description.empty());
    EXPECT_EQ(slide.description, after.description);
    if (!slide.hasDescription) return;
    EXPECT_EQ(slide.textColor, PackRgb565(after.text));
    EXPECT_EQ(slide.backgroundColor, PackRgb565(after.background));
  }

  test::ScratchDir dir;
  // Working folder of each run, kept apart from the slides.
  test::ScratchDir logs;
};

// The day of `path`'s modification time in local time, as {date} gives it.
std::string DayOf(const std::string& path) {
  // The day is taken in local time, as the program's {date} gives it. This keeps the expectation
  // right in any time zone.
  struct stat status {};
  EXPECT_EQ(::stat(path.c_str(), &status), 0);
  std::tm local{};
  localtime_r(&status.st_mtime, &local);
  std::array<char, 16> day{};
  // strftime returns the count of characters written: 10 for "%Y-%m-%d", or 0 if the result did
  // not fit in 16. The string is cut to that count.
  return std::string(day.data(), std::strftime(day.data(), day.size(), "%Y-%m-%d", &local));
}

struct CaptionCase {
  const char* name;
  Before before;
  std::vector<std::string> options;
  After after;
};
void PrintTo(const CaptionCase& c, std::ostream* os) { *os << c.name; }

class KvlRecaptionTable : public KvlRecaption, public ::testing::WithParamInterface<CaptionCase> {};

// The description block rewritten; the pixels kept word for word.
TEST_P(KvlRecaptionTable, RewritesOnlyTheBlock) {
  // Each case starts a fresh beach.kvl, so {name} gives "beach".
  const CaptionCase& c = GetParam();
  const std::string slide = MakeSlide("beach.kvl", c.before);
  std::vector<std::string> args = c.options;
  args.push_back(slide);
  // A successful recaption prints nothing on either stream.
  const test::Outcome run = Caption(args);
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.err, "");
  EXPECT_EQ(run.out, "");
  ExpectSlide(slide, c.after);
}

// Options left out keep what the slide held. A slide without a block takes white on black. The
// UTF-8 input C5 BC, C3 B3, C5 82 (ż, ó, ł) is stored as Windows-1250 BF, F3, B3.
INSTANTIATE_TEST_SUITE_P(
    Table, KvlRecaptionTable,
    ::testing::Values(
        CaptionCase{"new_text_keeps_the_colours",
                    {"Wakacje", kYellow, kNavy},
                    {"--text", "Zima 2005"},
                    {"Zima 2005", kYellow, kNavy}},
        CaptionCase{"one_colour_keeps_the_text_and_the_other",
                    {"Wakacje", kYellow, kNavy},
                    {"--bg", "red"},
                    {"Wakacje", kYellow, kRed}},
        CaptionCase{"both_colours",
                    {"Wakacje", kYellow, kNavy},
                    {"--fg", "#FF0000", "--bg", "white"},
                    {"Wakacje", kRed, clWhite}},
        CaptionCase{"text_and_colour_at_once",
                    {"Wakacje", kYellow, kNavy},
                    {"--text", "Las", "--fg", "navy"},
                    {"Las", kNavy, kNavy}},
        CaptionCase{"no_text_removes_the_block", {"Wakacje", kYellow, kNavy}, {"--no-text"}, {}},
        CaptionCase{"text_on_a_slide_with_none_takes_defaults",
                    {},
                    {"--text", "Nowy"},
                    {"Nowy", clWhite, clBlack}},
        CaptionCase{"polish_letters_in_windows_1250",
                    {"a", kYellow, kNavy},
                    {"--text", "\xC5\xBC\xC3\xB3\xC5\x82w"},  // "żółw"
                    {"\xBF\xF3\xB3w", kYellow, kNavy}},
        CaptionCase{"name_field_is_the_slides_stem",
                    {"a", kYellow, kNavy},
                    {"--text", "{name}!"},
                    {"beach!", kYellow, kNavy}}),
    [](const auto& info) { return std::string(info.param.name); });

// Access and modification times are both set to 1262347200 seconds. "{date} {name}" then gives 10
// + 1 + 24 = 35 characters. That is cut to kMaxDescriptionLength, the 32 named in the warning. The
// run still succeeds.
TEST_F(KvlRecaption, DateFieldIsTheSlideFilesDayAndALongCaptionIsCut) {
  const std::string slide = MakeSlide("a-rather-long-slide-name.kvl", {"old", kYellow, kNavy});
  const struct timespec times[2] = {{1'262'347'200, 0},
                                    {1'262'347'200, 0}};  // 2010-01-01 12:00 UTC
  // With flags 0, utimensat sets the times on the slide path itself. The day is then read back
  // from the file rather than computed.
  ASSERT_EQ(::utimensat(AT_FDCWD, slide.c_str(), times, 0), 0);
  const std::string day = DayOf(slide);
  const test::Outcome run = Caption({"--text", "{date} {name}", slide});
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.err, "kvl: " + slide + ": description cut to 32 characters\n");
  ExpectSlide(slide, {(day + " a-rather-long-slide-name").substr(0, kMaxDescriptionLength), kYellow,
                      kNavy});
}

// Order is good, bad, missing, good. The two failures get one stderr line each and status 1. Both
// good slides still take the new text. c.kvl had no block, so it gets white on black. The bad file
// is left byte for byte, and the missing one is not created.
TEST_F(KvlRecaption, AFileThatIsNoSlideFailsAndTheOthersGoOn) {
  const std::string first = MakeSlide("a.kvl", {"a", kYellow, kNavy});
  const std::string last = MakeSlide("c.kvl", {});
  const std::string bad = dir / "b.kvl";
  // These bytes are not a slide header, so the reader refuses the file.
  const std::vector<std::uint8_t> badBytes = {0xFF, 0xD8, 0xFF, 0xE0, 0, 0x10};
  test::WriteBytes(bad, badBytes);
  const std::string missing = dir / "missing.kvl";
  const test::Outcome run = Caption({"--text", "nowy", first, bad, missing, last});
  EXPECT_EQ(run.status, 1);
  const std::vector<std::string> lines = test::Lines(run.err);
  ASSERT_EQ(lines.size(), 2u) << run.err;
  // The reader's own messages, under each file's name.
  const auto readerMessage = [](const std::string& path) {
    // FailureOf runs the in-process reader and returns its error message, if any. The run's line
    // must start with "kvl: PATH: " followed by that message.
    const std::optional<std::string> failure = FailureOf([&] { ReadSlideFile(path); });
    EXPECT_TRUE(failure.has_value());
    return failure.value_or("");
  };
  EXPECT_EQ(lines[0].rfind("kvl: " + bad + ": " + readerMessage(bad), 0), 0u) << lines[0];
  EXPECT_EQ(lines[1].rfind("kvl: " + missing + ": " + readerMessage(missing), 0), 0u) << lines[1];
  EXPECT_EQ(test::ReadBytes(bad), badBytes);
  EXPECT_FALSE(fs::exists(missing));
  ExpectSlide(first, {"nowy", kYellow, kNavy});
  ExpectSlide(last, {"nowy", clWhite, clBlack});
}

// Colours alone have nothing to apply to when the slide has no block. The run warns and succeeds,
// and the file keeps its exact bytes.
TEST_F(KvlRecaption, ColoursAloneLeaveASlideWithoutDescriptionAsItWas) {
  const std::string slide = MakeSlide("a.kvl", {});
  const std::vector<std::uint8_t> bytes = test::ReadBytes(slide);
  const test::Outcome run = Caption({"--fg", "red", slide});
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(run.err,
            "kvl: " + slide + ": the slide has no description to colour; left as it was\n");
  EXPECT_EQ(test::ReadBytes(slide), bytes);
}

struct UsageCase {
  const char* name;
  std::vector<std::string> args;
  std::string err;
};
void PrintTo(const UsageCase& c, std::ostream* os) { *os << c.name; }

class KvlRecaptionUsage : public KvlRecaption, public ::testing::WithParamInterface<UsageCase> {};

// Each refusal exits with 2 and one line ending in the command's help hint. The slide keeps its
// exact bytes.
TEST_P(KvlRecaptionUsage, IsRefusedAndNothingChanges) {
  const UsageCase& c = GetParam();
  const std::string slide = MakeSlide("a.kvl", {"a", kYellow, kNavy});
  const std::vector<std::uint8_t> bytes = test::ReadBytes(slide);
  std::vector<std::string> args = c.args;
  args.push_back(slide);
  const test::Outcome run = Caption(args);
  EXPECT_EQ(run.status, 2);
  EXPECT_EQ(run.err, "kvl: " + c.err + " (see 'kvl caption --help')\n");
  EXPECT_EQ(test::ReadBytes(slide), bytes);
}

// Control character positions count characters of --text as typed. ESC is character 2 of
// "a\x1B...". DEL is character 7 of "{name}\x7F", even though "{name}" would expand to the one
// letter "a".
INSTANTIATE_TEST_SUITE_P(
    Table, KvlRecaptionUsage,
    ::testing::Values(
        UsageCase{
            "nothing_to_change", {}, "nothing to change: give --text, --no-text, --fg or --bg"},
        UsageCase{
            "text_and_no_text", {"--text", "a", "--no-text"}, "--text and --no-text together"},
        UsageCase{"no_text_with_a_colour",
                  {"--no-text", "--bg", "red"},
                  "--no-text leaves no description to colour"},
        UsageCase{"unknown_colour",
                  {"--fg", "mauve-ish"},
                  "unknown colour 'mauve-ish' for --fg (a colour name or #RRGGBB)"},
        UsageCase{"text_too_long",
                  {"--text", std::string(33, 'x')},
                  "description has 33 characters, at most 32 fit"},
        UsageCase{"unknown_field",
                  {"--text", "{size}"},
                  "unknown field '{size}' in --text (fields: {name} {folder} {date} {title} "
                  "{description}, {A|B} for the first not empty, and {{ }} for braces)"},
        UsageCase{"control_character",
                  {"--text", "a\x1B]0;title\x07"},
                  "description holds the control character U+001B (character 2); a description "
                  "is printable text only"},
        UsageCase{"control_character_in_a_template",
                  {"--text", "{name}\x7F"},
                  "description holds the control character U+007F (character 7); a description "
                  "is printable text only"},
        // A slide is no photo: it keeps no title of its own.
        UsageCase{"photo_title",
                  {"--text", "{title|name}"},
                  "{title} and {description} are a photo's own; a slide keeps neither (in --text "
                  "of kvl caption)"}),
    [](const auto& info) { return std::string(info.param.name); });

// Options without any slide are bad usage.
TEST_F(KvlRecaption, NoSlideIsBadUsage) {
  const test::Outcome run = Caption({"--text", "a"});
  EXPECT_EQ(run.status, 2);
  EXPECT_EQ(run.err, "kvl: no slide given (see 'kvl caption --help')\n");
}

TEST_F(KvlRecaption, HelpListsEveryOption) {
  const test::Outcome run = Caption({"--help"});
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(run.err, "");
  EXPECT_EQ(
      run.out.rfind("Usage: kvl caption [--text TEXT] [--fg COLOUR] [--bg COLOUR] [--no-text]", 0),
      0u)
      << run.out;
  // Each option must begin its own help line, indented by two spaces and followed by a space.
  for (const char* option : {"\n  --text TEXT ", "\n  --fg COLOUR ", "\n  --bg COLOUR ",
                             "\n  --no-text ", "\n  --help "})
    EXPECT_NE(run.out.find(option), std::string::npos) << option;
}

}  // namespace
}  // namespace kvl
