// `kvl thumbnail` run as the real program on slides made by the writer, from
// pictures whose averages can be worked out by hand.

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <ostream>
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

struct Png {
  int width = 0;
  int height = 0;
  int bitDepth = 0;
  int colorType = -1;
  std::vector<std::uint8_t> rgb;

  TColor At(int x, int y) const {
    const std::uint8_t* p = &rgb[(std::size_t(y) * std::size_t(width) + std::size_t(x)) * 3];
    return MakeColor(p[0], p[1], p[2]);
  }
};

// The header fields as stored, then the pixels through libpng's reader.
Png ReadPng(const std::string& path) {
  const std::vector<std::uint8_t> file = test::ReadBytes(path);
  Png png;
  if (file.size() < 26) {
    ADD_FAILURE() << path << " is too short for a PNG file";
    return png;
  }
  auto be32 = [&](std::size_t at) {
    return int(file[at]) << 24 | int(file[at + 1]) << 16 | int(file[at + 2]) << 8 | file[at + 3];
  };
  png.width = be32(16);
  png.height = be32(20);
  png.bitDepth = file[24];
  png.colorType = file[25];

  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  if (png_image_begin_read_from_memory(&image, file.data(), file.size()) == 0) {
    ADD_FAILURE() << image.message;
    return png;
  }
  image.format = PNG_FORMAT_RGB;
  png.rgb.resize(PNG_IMAGE_SIZE(image));
  if (png_image_finish_read(&image, nullptr, png.rgb.data(), 0, nullptr) == 0)
    ADD_FAILURE() << image.message;
  return png;
}

Surface SurfaceOf(const std::function<TColor(int, int)>& colorAt) {
  Surface surface;
  for (int y = 0; y < Surface::kHeight; ++y)
    for (int x = 0; x < Surface::kWidth; ++x) surface.SetPixel(x, y, colorAt(x, y));
  return surface;
}

// Writes the slide of `surface` as dir/NAME.kvl and returns its path.
std::string MakeSlide(const ScratchDir& dir, const std::string& name, const Surface& surface) {
  WriteSlide(dir / (name + ".bmp"), surface, "", clWhite, clBlack);
  return dir / (name + ".kvl");
}

struct SizeCase {
  const char* name;
  std::vector<std::string> options;
  int width;
  int height;
};
// Failures name the row, not its bytes.
void PrintTo(const SizeCase& row, std::ostream* out) { *out << row.name; }

class KvlThumbnailSize : public ::testing::TestWithParam<SizeCase> {};

// A slide of one colour stays that colour at every size: the weights of each
// output pixel add up to one whether it covers many source pixels or part of one.
TEST_P(KvlThumbnailSize, LongerSideIsTheSizeKeeping4To3) {
  ScratchDir dir;
  const TColor color = MakeColor(200, 100, 48);
  const std::string slide = MakeSlide(dir, "flat", SurfaceOf([&](int, int) { return color; }));
  std::vector<std::string> args = {"thumbnail"};
  args.insert(args.end(), GetParam().options.begin(), GetParam().options.end());
  args.insert(args.end(), {slide, dir / "thumb.png"});

  const Outcome outcome = RunKvl(dir, args);
  ASSERT_EQ(outcome.status, 0) << outcome.err;
  EXPECT_EQ(outcome.out, "");
  EXPECT_EQ(outcome.err, "");
  const Png png = ReadPng(dir / "thumb.png");
  EXPECT_EQ(png.width, GetParam().width);
  EXPECT_EQ(png.height, GetParam().height);
  EXPECT_EQ(png.bitDepth, 8);
  EXPECT_EQ(png.colorType, 2);  // RGB
  const TColor expected = WidenRgb565(PackRgb565(color));
  for (int y = 0; y < png.height; ++y)
    for (int x = 0; x < png.width; ++x)
      ASSERT_EQ(png.At(x, y), expected) << "pixel (" << x << ", " << y << ")";
}

INSTANTIATE_TEST_SUITE_P(
    Sizes, KvlThumbnailSize,
    ::testing::Values(SizeCase{"default", {}, 128, 96}, SizeCase{"large", {"-s", "256"}, 256, 192},
                      SizeCase{"slide_size_long_option", {"--size=320"}, 320, 240},
                      SizeCase{"long_option_apart", {"--size", "100"}, 100, 75},
                      SizeCase{"short_side_rounds_half_up", {"-s", "10"}, 10, 8},
                      SizeCase{"short_side_rounds_down", {"-s", "3"}, 3, 2},
                      SizeCase{"two", {"-s", "2"}, 2, 2}, SizeCase{"smallest", {"-s", "1"}, 1, 1},
                      SizeCase{"largest_enlarges", {"-s", "1024"}, 1024, 768}),
    [](const auto& info) { return std::string(info.param.name); });

struct AverageCase {
  const char* name;
  std::function<TColor(int, int)> slidePixel;
  int size;
  std::function<TColor(int, int)> expected;  // of the thumbnail's pixel (x, y)
};
// Failures name the row, not its bytes.
void PrintTo(const AverageCase& row, std::ostream* out) { *out << row.name; }

class KvlThumbnailAverage : public ::testing::TestWithParam<AverageCase> {};

TEST_P(KvlThumbnailAverage, EachPixelAveragesItsArea) {
  ScratchDir dir;
  const std::string slide = MakeSlide(dir, "fixture", SurfaceOf(GetParam().slidePixel));
  const Outcome outcome =
      RunKvl(dir, {"thumbnail", "-s", std::to_string(GetParam().size), slide, dir / "t.png"});
  ASSERT_EQ(outcome.status, 0) << outcome.err;
  const Png png = ReadPng(dir / "t.png");
  ASSERT_EQ(png.width, GetParam().size);
  for (int y = 0; y < png.height; ++y)
    for (int x = 0; x < png.width; ++x)
      ASSERT_EQ(png.At(x, y), GetParam().expected(x, y)) << "pixel (" << x << ", " << y << ")";
}

// Every colour here survives RGB565 unchanged (0, 255, and values whose
// widening repeats their own top bits), so the expected averages are exact.
INSTANTIATE_TEST_SUITE_P(
    Fixtures, KvlThumbnailAverage,
    ::testing::Values(
        // Half of each 2 x 2 block is white: 127.5 rounds to 128. A
        // nearest-neighbour reduction gives 0 or 255 instead.
        AverageCase{"one_pixel_stripes_halved",
                    [](int x, int) { return x % 2 == 0 ? clWhite : clBlack; }, 160,
                    [](int, int) { return MakeColor(128, 128, 128); }},
        // 4 x 4 blocks of one colour each, the colour naming its block: every
        // thumbnail pixel is its own block's colour, nothing of a neighbour's.
        AverageCase{"blocks_stay_apart",
                    [](int x, int y) {
                      return WidenRgb565(static_cast<std::uint16_t>(((x / 4) % 32) << 11 |
                                                                    (y / 4) << 5 | (x / 4) / 32));
                    },
                    80,
                    [](int x, int y) {
                      return WidenRgb565(
                          static_cast<std::uint16_t>((x % 32) << 11 | y << 5 | x / 32));
                    }},
        // A reduction by 2.5: red stripes in columns 5k and 5k+1, green ones
        // in rows 5k and 5k+1. An even output column covers source columns
        // 5k, 5k+1 and half of 5k+2 (2 of its 2.5 red: 204), an odd one the
        // other half of 5k+2, 5k+3 and 5k+4 (none); rows likewise.
        AverageCase{
            "fractional_weights",
            [](int x, int y) { return MakeColor(x % 5 < 2 ? 255 : 0, y % 5 < 2 ? 255 : 0, 0); },
            128,
            [](int x, int y) { return MakeColor(x % 2 == 0 ? 204 : 0, y % 2 == 0 ? 204 : 0, 0); }},
        // One pixel for the whole slide: left half white, right half blue.
        AverageCase{"one_pixel_averages_everything",
                    [](int x, int) { return x < 160 ? clWhite : MakeColor(0, 0, 255); }, 1,
                    [](int, int) { return MakeColor(128, 128, 255); }},
        // The slide's own size copies every pixel.
        AverageCase{
            "full_size_is_the_export",
            [](int x, int y) { return WidenRgb565(static_cast<std::uint16_t>(x * 131 + y * 977)); },
            320,
            [](int x, int y) {
              return WidenRgb565(static_cast<std::uint16_t>(x * 131 + y * 977));
            }}),
    [](const auto& info) { return std::string(info.param.name); });

struct UsageCase {
  const char* name;
  std::vector<std::string> args;  // before the slide and the PNG name, or instead of them
  bool withNames;
  const char* err;
};
// Failures name the row, not its bytes.
void PrintTo(const UsageCase& row, std::ostream* out) { *out << row.name; }

class KvlThumbnailUsage : public ::testing::TestWithParam<UsageCase> {};

TEST_P(KvlThumbnailUsage, RefusedWithStatusTwoAndNothingWritten) {
  ScratchDir dir;
  const std::string slide = MakeSlide(dir, "s", Surface());
  std::vector<std::string> args = {"thumbnail"};
  args.insert(args.end(), GetParam().args.begin(), GetParam().args.end());
  if (GetParam().withNames) args.insert(args.end(), {slide, dir / "t.png"});
  const Outcome outcome = RunKvl(dir, args);
  EXPECT_EQ(outcome.status, 2);
  EXPECT_EQ(outcome.err, GetParam().err);
  EXPECT_EQ(outcome.out, "");
  EXPECT_FALSE(std::filesystem::exists(dir / "t.png"));
}

#define KVL_SIZE_RANGE "a whole number of pixels from 1 to 1024 (see 'kvl thumbnail --help')\n"

INSTANTIATE_TEST_SUITE_P(
    Errors, KvlThumbnailUsage,
    ::testing::Values(
        UsageCase{"zero", {"-s", "0"}, true, "kvl: bad size '0': " KVL_SIZE_RANGE},
        UsageCase{
            "one_past_largest", {"-s", "1025"}, true, "kvl: bad size '1025': " KVL_SIZE_RANGE},
        UsageCase{"negative", {"--size=-5"}, true, "kvl: bad size '-5': " KVL_SIZE_RANGE},
        UsageCase{"plus_sign", {"-s", "+5"}, true, "kvl: bad size '+5': " KVL_SIZE_RANGE},
        UsageCase{"not_a_number", {"-s", "big"}, true, "kvl: bad size 'big': " KVL_SIZE_RANGE},
        UsageCase{"trailing_unit", {"-s", "12px"}, true, "kvl: bad size '12px': " KVL_SIZE_RANGE},
        UsageCase{"empty", {"--size="}, true, "kvl: bad size '': " KVL_SIZE_RANGE},
        UsageCase{"too_large_for_int",
                  {"-s", "99999999999999999999"},
                  true,
                  "kvl: bad size '99999999999999999999': " KVL_SIZE_RANGE},
        UsageCase{"size_without_value",
                  {"-s"},
                  false,
                  "kvl: option '-s' needs a value (see 'kvl thumbnail --help')\n"},
        UsageCase{"unknown_option",
                  {"-x"},
                  true,
                  "kvl: unknown option '-x' (see 'kvl thumbnail --help')\n"},
        UsageCase{"no_names",
                  {},
                  false,
                  "kvl: expected a slide and a PNG file name (see 'kvl thumbnail --help')\n"},
        UsageCase{"three_names",
                  {"extra.png"},
                  true,
                  "kvl: expected a slide and a PNG file name (see 'kvl thumbnail --help')\n"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(KvlThumbnail, HelpNamesTheSizeOptionAndItsDefault) {
  ScratchDir dir;
  const Outcome outcome = RunKvl(dir, {"thumbnail", "--help"});
  EXPECT_EQ(outcome.status, 0);
  EXPECT_EQ(outcome.out.rfind("Usage: kvl thumbnail [-s SIZE] SLIDE OUT.png\n", 0), 0u)
      << outcome.out;
  EXPECT_NE(outcome.out.find("-s, --size SIZE  the longer side in pixels, 1 to 1024 (default 128)"),
            std::string::npos)
      << outcome.out;
  const Outcome top = RunKvl(dir, {"--help"});
  EXPECT_NE(top.out.find("  thumbnail [-s SIZE] SLIDE OUT.png\n"), std::string::npos) << top.out;
}

TEST(KvlThumbnail, BadSlidesFailWithStatusOneAndLeaveAnEarlierPngAlone) {
  ScratchDir dir;
  test::WriteBytes(dir / "short.kvl", {0x81, 0x40, 0x00, 0xF0, 0x12});
  test::WriteBytes(dir / "photo.kvl", {0xFF, 0xD8, 0xFF, 0xE0, 0, 0, 0, 0});
  const std::string shortSlide = dir / "short.kvl", photo = dir / "photo.kvl";
  const std::string missing = dir / "missing.kvl", png = dir / "t.png";
  const std::vector<std::uint8_t> earlier = {'o', 'l', 'd'};

  struct Case {
    std::string slide;
    std::string err;
  };
  for (const Case& c : {
           Case{shortSlide, "kvl: " + shortSlide +
                                ": A slide with a description is at least 153610 bytes long, "
                                "not 5.\n"},
           Case{photo, "kvl: " + photo +
                           ": Not a slide: the header is FF D8 FF E0, not 01 40 00 F0 or 81 40 "
                           "00 F0.\n"},
           Case{missing, "kvl: " + missing + ": Cannot open file \"" + missing +
                             "\". No such file or directory.\n"},
       }) {
    test::WriteBytes(png, earlier);
    const Outcome outcome = RunKvl(dir, {"thumbnail", c.slide, png});
    EXPECT_EQ(outcome.status, 1) << c.slide;
    EXPECT_EQ(outcome.err.substr(0, c.err.size()), c.err);
    EXPECT_EQ(test::ReadBytes(png), earlier) << c.slide;
  }
}

TEST(KvlThumbnail, UnwritablePngFailsWithStatusOneNamingIt) {
  ScratchDir dir;
  const std::string slide = MakeSlide(dir, "s", Surface());
  const std::string png = dir / "no-such-folder/t.png";
  const Outcome outcome = RunKvl(dir, {"thumbnail", slide, png});
  EXPECT_EQ(outcome.status, 1);
  EXPECT_EQ(outcome.err.rfind("kvl: " + png + ": ", 0), 0u) << outcome.err;
  std::vector<std::string> left;
  for (const auto& entry : std::filesystem::directory_iterator(dir.path()))
    left.push_back(entry.path().filename().string());
  std::sort(left.begin(), left.end());
  EXPECT_EQ(left, (std::vector<std::string>{"s.kvl"}));
}

}  // namespace
}  // namespace kvl
