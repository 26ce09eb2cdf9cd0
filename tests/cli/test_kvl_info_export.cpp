// `kvl info` and `kvl export` run as the real program on slides made by the writer.

#include <cstdint>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <png.h>

#include "base/surface.h"
#include "slide/slide.h"
#include "tests/support/test_support.h"

namespace kvl {
namespace {

using test::ScratchDir;

using test::Outcome;
using test::Quoted;
using test::RunKvl;

Surface CoordinateSurface() {
  Surface surface;
  for (int y = 0; y < Surface::kHeight; ++y)
    for (int x = 0; x < Surface::kWidth; ++x)
      surface.SetPixel(x, y,
                       MakeColor(static_cast<std::uint8_t>(x), static_cast<std::uint8_t>(y),
                                 static_cast<std::uint8_t>(x ^ y)));
  return surface;
}

// Four files in one run: two slides made by the writer, one missing and one broken. The readable
// ones are described on standard output, in argument order, with a blank line between them. Each
// failure gets one line on standard error, in argument order. The run still goes through every
// file, and one failure is enough for status 1.
TEST(KvlInfo, DescribesEachSlideAndReportsTheOnesItCannotRead) {
  ScratchDir dir;
  // "Zażółć" in Windows-1250, Navy on Money Green.
  WriteSlide(dir / "lake.jpg", Surface(), "Za\xBF\xF3\xB3\xE6", MakeColor(0, 0, 128),
             MakeColor(192, 220, 192));
  // An empty description stores no description block, so info prints "none" and no text or colour
  // lines for this slide.
  WriteSlide(dir / "plain.bmp", Surface(), "", clWhite, clBlack);
  // These three bytes are the start of a valid header (01 40 00 F0), so the report must be about
  // the length, not a wrong header.
  test::WriteBytes(dir / "broken.kvl", {0x01, 0x40, 0x00});

  const std::string lake = dir / "lake.kvl", plain = dir / "plain.kvl";
  const std::string broken = dir / "broken.kvl", missing = dir / "missing.kvl";
  const Outcome outcome = RunKvl(dir, {"info", lake, missing, plain, broken});
  EXPECT_EQ(outcome.status, 1);
  // The text comes back from Windows-1250 as UTF-8: 6 characters and 6 bytes stored. Colours are
  // stored as RGB565. Navy (0,0,128) packs to b5 = 128>>3 = 16, which is 0x0010. Widening repeats
  // the top bits in the low ones, so 16 becomes 16<<3 | 16>>2 = 132, which is 0x84. Money Green
  // (192,220,192) packs to 24<<11 | 55<<5 | 24 = 0xC6F8. It widens to #C6DFC6, and the name is
  // still shown.
  EXPECT_EQ(outcome.out, lake +
                             "\n"
                             "  description:       yes, 6 characters\n"
                             "  text:              \"Zażółć\"\n"
                             "  text colour:       0x0010 #000084 (Navy)\n"
                             "  background colour: 0xC6F8 #C6DFC6 (Money Green)\n"
                             "\n" +
                             plain +
                             "\n"
                             "  description:       none\n");
  // The missing file reports the open failure with the errno text. The broken one names its byte
  // count. Both lines are prefixed "kvl: PATH: ".
  EXPECT_EQ(outcome.err, "kvl: " + missing + ": Cannot open file \"" + missing +
                             "\". No such file or directory.\n"
                             "kvl: " +
                             broken + ": Not a slide: 3 bytes, too short for the slide header.\n");
}

// The 12 description bytes are s,a,y,space,quote,h,i,quote,backslash,0x81,0x07,space. Quote and
// backslash get a backslash escape. 0x81 and the bell byte 0x07 become \x81 and \x07. The trailing
// space stays inside the quotes, where it can be seen.
TEST(KvlInfo, ShowsDefaultColorsAndEscapesBytesThatAreNotText) {
  ScratchDir dir;
  // The writer stores any bytes; info must not send control bytes to a terminal.
  test::WriteBytes(dir / "odd.kvl",
                   EncodeSlide(Surface(), "say \"hi\"\\\x81\x07 ", clWhite, clBlack));
  const std::string odd = dir / "odd.kvl";
  const Outcome outcome = RunKvl(dir, {"info", odd});
  EXPECT_EQ(outcome.status, 0);
  EXPECT_EQ(outcome.out, odd +
                             "\n"
                             "  description:       yes, 12 characters\n"
                             "  text:              \"say \\\"hi\\\"\\\\\\x81\\x07 \"\n"
                             "  text colour:       0xFFFF #FFFFFF (White)\n"
                             "  background colour: 0x0000 #000000 (Black)\n");
  EXPECT_EQ(outcome.err, "");
}

// 0x12,0x34,0x56 packs to 2<<11 | 13<<5 | 10 = 0x11AA and widens to #103452, for which no name is
// printed. Pure red packs to 0xF800, widens back to #FF0000 exactly, and keeps its name.
TEST(KvlInfo, ColorWithoutANameShowsOnlyItsValues) {
  ScratchDir dir;
  WriteSlide(dir / "c.jpg", Surface(), "c", MakeColor(0x12, 0x34, 0x56), MakeColor(255, 0, 0));
  const Outcome outcome = RunKvl(dir, {"info", dir / "c.kvl"});
  EXPECT_EQ(outcome.status, 0);
  // Only these lines are searched for, so other lines of the report do not matter here.
  EXPECT_NE(outcome.out.find("  text colour:       0x11AA #103452\n"), std::string::npos)
      << outcome.out;
  EXPECT_NE(outcome.out.find("  background colour: 0xF800 #FF0000 (Red)\n"), std::string::npos)
      << outcome.out;
}

// One usage check, run by KvlUsage. The two prefixes are compared against the start of each
// stream, and an empty prefix accepts anything.
struct UsageCase {
  const char* name;
  std::vector<std::string> args;
  int status;
  const char* errStart;  // what standard error begins with
  const char* outStart;  // what standard output begins with
};

class KvlUsage : public ::testing::TestWithParam<UsageCase> {};

TEST_P(KvlUsage, ExitsWithItsStatusAndAOneLineHint) {
  ScratchDir dir;
  const Outcome outcome = RunKvl(dir, GetParam().args);
  EXPECT_EQ(outcome.status, GetParam().status);
  // substr of a stream shorter than the prefix returns the whole stream, which then differs from
  // the prefix, so a short message fails too.
  EXPECT_EQ(outcome.err.substr(0, std::string(GetParam().errStart).size()), GetParam().errStart)
      << outcome.err;
  EXPECT_EQ(outcome.out.substr(0, std::string(GetParam().outStart).size()), GetParam().outStart)
      << outcome.out;
  // A usage error (status 2) must be exactly one line: its first newline is its last character.
  // Nothing may go to standard output.
  if (outcome.status == 2) {
    EXPECT_EQ(outcome.err.find('\n'), outcome.err.size() - 1) << "not one line: " << outcome.err;
    EXPECT_EQ(outcome.out, "");
  }
}

// Help goes to standard output with status 0. Bad usage exits with 2. The three-name and
// unknown-option cases for export check only the message before the hint.
INSTANTIATE_TEST_SUITE_P(
    Commands, KvlUsage,
    ::testing::Values(
        UsageCase{"info_help", {"info", "--help"}, 0, "", "Usage: kvl info SLIDE..."},
        UsageCase{"info_nothing", {"info"}, 2, "kvl: no slide given (see 'kvl info --help')", ""},
        UsageCase{"info_unknown_option",
                  {"info", "--all", "a.kvl"},
                  2,
                  "kvl: unknown option '--all' (see 'kvl info --help')",
                  ""},
        UsageCase{"export_help", {"export", "--help"}, 0, "", "Usage: kvl export SLIDE OUT.png"},
        UsageCase{"export_one_name",
                  {"export", "a.kvl"},
                  2,
                  "kvl: expected a slide and a PNG file name (see 'kvl export --help')",
                  ""},
        UsageCase{"export_three_names",
                  {"export", "a.kvl", "b.png", "c.png"},
                  2,
                  "kvl: expected a slide and a PNG file name",
                  ""},
        UsageCase{"export_unknown_option",
                  {"export", "-x", "a.kvl", "b.png"},
                  2,
                  "kvl: unknown option '-x'",
                  ""}),
    [](const auto& info) { return std::string(info.param.name); });

// The slide is written from CoordinateSurface, so every pixel differs from its neighbours. A
// shifted or swapped pixel in the PNG would then show up.
TEST(KvlExport, WritesTheWidenedPixelsAsAnEightBitRgbPng) {
  ScratchDir dir;
  // WriteSlide is given grid.bmp, and the run reads grid.kvl beside it.
  WriteSlide(dir / "grid.bmp", CoordinateSurface(), "", clWhite, clBlack);
  const Outcome outcome = RunKvl(dir, {"export", dir / "grid.kvl", dir / "grid.png"});
  ASSERT_EQ(outcome.status, 0) << outcome.err;
  EXPECT_EQ(outcome.out, "");
  EXPECT_EQ(outcome.err, "");

  // The header itself: 320 x 240, bit depth 8, colour type 2 (RGB).
  const std::vector<std::uint8_t> file = test::ReadBytes(dir / "grid.png");
  // A PNG is an 8-byte signature, then the IHDR chunk's 4-byte length, so "IHDR" starts at offset
  // 12. Width and height follow as big-endian 32-bit numbers: 0x140 = 320 and 0xF0 = 240. Bit
  // depth and colour type come last, ending at offset 26.
  ASSERT_GT(file.size(), 26u);
  EXPECT_EQ(std::vector<std::uint8_t>(file.begin() + 12, file.begin() + 26),
            (std::vector<std::uint8_t>{'I', 'H', 'D', 'R', 0, 0, 0x01, 0x40, 0, 0, 0, 0xF0, 8, 2}));

  // The simplified libpng read needs the version set before begin_read. Setting format to
  // PNG_FORMAT_RGB before finish_read makes libpng deliver 3 bytes a pixel. A row stride of 0
  // means rows packed with no padding.
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  ASSERT_NE(png_image_begin_read_from_memory(&image, file.data(), file.size()), 0) << image.message;
  image.format = PNG_FORMAT_RGB;
  std::vector<std::uint8_t> rgb(PNG_IMAGE_SIZE(image));
  ASSERT_NE(png_image_finish_read(&image, nullptr, rgb.data(), 0, nullptr), 0) << image.message;

  const Slide slide = ReadSlideFile(dir / "grid.kvl");
  for (int y = 0; y < Surface::kHeight; ++y)
    for (int x = 0; x < Surface::kWidth; ++x) {
      // The slide holds RGB565, so the PNG must match the widened stored pixel, not
      // CoordinateSurface's 8-bit values.
      const TColor expected = WidenRgb565(slide.PixelAt(x, y));
      // Pixels are packed row after row, 3 bytes each: (y * 320 + x) * 3.
      const std::uint8_t* p = &rgb[(std::size_t(y) * 320 + std::size_t(x)) * 3];
      ASSERT_EQ(MakeColor(p[0], p[1], p[2]), expected) << "pixel (" << x << ", " << y << ")";
    }
}

// 100 bytes of 0x01 match neither header, and the message quotes the first four. The earlier
// out.png keeps its three bytes, so export fails before the output file is written.
TEST(KvlExport, UnreadableSlideLeavesAnEarlierPngAlone) {
  ScratchDir dir;
  test::WriteBytes(dir / "bad.kvl", std::vector<std::uint8_t>(100, 0x01));
  test::WriteBytes(dir / "out.png", {'o', 'l', 'd'});
  const std::string bad = dir / "bad.kvl";
  const Outcome outcome = RunKvl(dir, {"export", bad, dir / "out.png"});
  EXPECT_EQ(outcome.status, 1);
  EXPECT_EQ(outcome.err,
            "kvl: " + bad +
                ": Not a slide: the header is 01 01 01 01, not 01 40 00 F0 or 81 40 00 F0.\n");
  EXPECT_EQ(test::ReadBytes(dir / "out.png"), (std::vector<std::uint8_t>{'o', 'l', 'd'}));
}

// A PNG path under a folder that does not exist fails with status 1. No folder is created and no
// partial PNG is left behind.
TEST(KvlExport, PngInAMissingFolderFailsWithNoFileLeft) {
  ScratchDir dir;
  WriteSlide(dir / "a.jpg", Surface(), "", clWhite, clBlack);
  const std::string png = dir / "nowhere/a.png";
  const Outcome outcome = RunKvl(dir, {"export", dir / "a.kvl", png});
  EXPECT_EQ(outcome.status, 1);
  EXPECT_EQ(outcome.err, "kvl: " + png + ": Invalid filename.\n");
  EXPECT_FALSE(std::filesystem::exists(dir.path() / "nowhere"));
  // The scratch folder must hold one entry, a.kvl, afterwards.
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()),
                          std::filesystem::directory_iterator()),
            1);  // the slide alone
}

}  // namespace
}  // namespace kvl
