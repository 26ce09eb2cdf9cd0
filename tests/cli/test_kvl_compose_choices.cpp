// `kvl convert --fit, --filter, --dither, --auto-orient` end to end: the real
// binary on pictures made here, the slides it writes read back.

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "slide/slide.h"
#include "tests/support/test_support.h"

namespace kvl {
namespace {

using Bytes = std::vector<std::uint8_t>;
using test::PutU16;
using test::PutU32;
using test::PutU8;

struct Rgb {
  int r, g, b;
};

// A 24-bit top-down BMP whose pixel (x, y) is colorAt(x, y).
template <typename ColorAt>
Bytes Bmp(int width, int height, ColorAt colorAt) {
  const std::uint32_t stride = (static_cast<std::uint32_t>(width) * 3 + 3) & ~3u;
  const std::uint32_t pixelBytes = stride * static_cast<std::uint32_t>(height);
  Bytes bmp = {'B', 'M'};
  PutU32(bmp, 54 + pixelBytes);
  PutU32(bmp, 0);
  PutU32(bmp, 54);  // pixel data offset
  PutU32(bmp, 40);  // information header size
  PutU32(bmp, static_cast<std::uint32_t>(width));
  PutU32(bmp, static_cast<std::uint32_t>(-height));  // negative: top-down rows
  PutU16(bmp, 1);
  PutU16(bmp, 24);
  PutU32(bmp, 0);  // BI_RGB
  PutU32(bmp, pixelBytes);
  PutU32(bmp, 2835);
  PutU32(bmp, 2835);
  PutU32(bmp, 0);
  PutU32(bmp, 0);
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      const Rgb c = colorAt(x, y);
      PutU8(bmp, static_cast<unsigned>(c.b));
      PutU8(bmp, static_cast<unsigned>(c.g));
      PutU8(bmp, static_cast<unsigned>(c.r));
    }
    for (std::uint32_t pad = static_cast<std::uint32_t>(width) * 3; pad < stride; ++pad)
      PutU8(bmp, 0);
  }
  return bmp;
}

constexpr Rgb kBackground = {32, 64, 192};  // never black, so the bars of contain show
constexpr Rgb kDisc = {255, 255, 255};

// Whether pixel (x, y) of a width x height picture lies on its disc: the
// disc's diameter is half the shorter side, its centre the picture's.
bool OnDisc(int width, int height, int x, int y) {
  const double r = std::min(width, height) / 4.0;
  const double dx = x + 0.5 - width / 2.0, dy = y + 0.5 - height / 2.0;
  return dx * dx + dy * dy <= r * r;
}

// A white disc on blue.
Bytes DiscBmp(int width, int height) {
  return Bmp(width, height,
             [&](int x, int y) { return OnDisc(width, height, x, y) ? kDisc : kBackground; });
}

// How many columns the disc spans in the picture (as many as rows).
int DiscSpan(int width, int height) {
  int span = 0;
  for (int x = 0; x < width; ++x) span += OnDisc(width, height, x, height / 2) ? 1 : 0;
  return span;
}

// A smooth diagonal gradient of every channel, where truncation bands.
Bytes GradientBmp(int width, int height) {
  return Bmp(width, height, [&](int x, int y) {
    return Rgb{x * 255 / (width - 1), y * 255 / (height - 1), (x + y) * 255 / (width + height - 2)};
  });
}

Rgb Widened(std::uint16_t word) {
  const int r5 = word >> 11, g6 = (word >> 5) & 0x3F, b5 = word & 0x1F;
  return {r5 << 3 | r5 >> 2, g6 << 2 | g6 >> 4, b5 << 3 | b5 >> 2};
}

// The smallest box holding every pixel for which `inside` holds; empty
// (right < left) when none does.
struct Box {
  int left = kSlideWidth, top = kSlideHeight, right = -1, bottom = -1;
  int Width() const { return right - left + 1; }
  int Height() const { return bottom - top + 1; }
};

template <typename Inside>
Box BoxOf(const Slide& slide, Inside inside) {
  Box box;
  for (int y = 0; y < kSlideHeight; ++y)
    for (int x = 0; x < kSlideWidth; ++x)
      if (inside(Widened(slide.PixelAt(x, y)))) {
        box.left = std::min(box.left, x);
        box.right = std::max(box.right, x);
        box.top = std::min(box.top, y);
        box.bottom = std::max(box.bottom, y);
      }
  return box;
}

bool IsDisc(Rgb c) { return c.r >= 128; }
bool IsPicture(Rgb c) { return c.r + c.g + c.b > 0; }

class KvlComposeChoices : public ::testing::Test {
 protected:
  // Converts `picture` (written under `name`) with `options`, returning
  // the slide's bytes; the test fails when kvl does.
  Bytes Convert(const std::string& name, const Bytes& picture,
                const std::vector<std::string>& options) {
    test::WriteBytes(dir / name, picture);
    std::vector<std::string> args = {"convert"};
    args.insert(args.end(), options.begin(), options.end());
    args.push_back(dir / name);
    const test::Outcome outcome = test::RunKvl(dir, args);
    EXPECT_EQ(outcome.status, 0) << outcome.err;
    EXPECT_EQ(outcome.err, "");
    const std::string slidePath = dir / (name.substr(0, name.find('.')) + ".kvl");
    Bytes slide = test::ReadBytes(slidePath);
    std::filesystem::remove(slidePath);
    return slide;
  }

  test::ScratchDir dir;
};

struct FitCase {
  const char* name;
  const char* fit;
  int width, height;
  const char* filter = "nearest";
};
void PrintTo(const FitCase& c, std::ostream* out) { *out << c.name; }

const FitCase kFitCases[] = {
    {"stretch, wider", "stretch", 640, 360},
    {"stretch, taller", "stretch", 360, 640},
    {"stretch, 4:3", "stretch", 640, 480},
    {"contain, wider", "contain", 640, 360},
    {"contain, taller", "contain", 360, 640},
    {"contain, 4:3", "contain", 640, 480},
    {"contain, small", "contain", 160, 90},
    {"cover, wider", "cover", 640, 360},
    {"cover, taller", "cover", 360, 640},
    {"cover, 4:3", "cover", 640, 480},
    {"cover, small", "cover", 90, 160},
    {"contain, wider, Lanczos", "contain", 1280, 720, "lanczos"},
    {"cover, taller, area", "cover", 300, 900, "area"},
    {"contain, small, Lanczos", "contain", 120, 200, "lanczos"},
};

class KvlFit : public KvlComposeChoices, public ::testing::WithParamInterface<FitCase> {};

// The disc and the picture's area land where the fit puts them: computed
// here from the picture's size alone.
TEST_P(KvlFit, PlacesThePictureAndKeepsTheDiscAsTheFitSays) {
  const FitCase& c = GetParam();
  const Slide slide = ParseSlide(
      Convert("disc.bmp", DiscBmp(c.width, c.height), {"--fit", c.fit, "--filter", c.filter}));
  const double sx = double{kSlideWidth} / c.width, sy = double{kSlideHeight} / c.height;
  const std::string fit = c.fit;
  const double scaleX = fit == "stretch"   ? sx
                        : fit == "contain" ? std::min(sx, sy)
                                           : std::max(sx, sy);
  const double scaleY = fit == "stretch" ? sy : scaleX;
  const double diameter = DiscSpan(c.width, c.height);

  const Box disc = BoxOf(slide, IsDisc);
  EXPECT_NEAR(disc.Width(), diameter * scaleX, 1.0);
  EXPECT_NEAR(disc.Height(), diameter * scaleY, 1.0);
  if (fit != "stretch") {
    EXPECT_LE(std::abs(disc.Width() - disc.Height()), 1) << "not round";
  }
  // The disc sits in the middle: its margins differ by at most a pixel.
  EXPECT_LE(std::abs(disc.left - (kSlideWidth - 1 - disc.right)), 1);
  EXPECT_LE(std::abs(disc.top - (kSlideHeight - 1 - disc.bottom)), 1);

  const Box picture = BoxOf(slide, IsPicture);
  const double shownW = std::min(double{kSlideWidth}, c.width * scaleX);
  const double shownH = std::min(double{kSlideHeight}, c.height * scaleY);
  EXPECT_NEAR(picture.Width(), shownW, 1.0);
  EXPECT_NEAR(picture.Height(), shownH, 1.0);
  EXPECT_LE(std::abs(picture.left - (kSlideWidth - 1 - picture.right)), 1);
  EXPECT_LE(std::abs(picture.top - (kSlideHeight - 1 - picture.bottom)), 1);
}

INSTANTIATE_TEST_SUITE_P(Fits, KvlFit, ::testing::ValuesIn(kFitCases));

// A picture of the slide's proportions, at least as large as the slide,
// gives the same slide whichever fit is asked for, under each filter.
TEST_F(KvlComposeChoices, SlideProportionsGiveTheSameSlideUnderEveryFit) {
  for (const auto& [width, height] : {std::pair{640, 480}, std::pair{320, 240}})
    for (const char* filter : {"nearest", "area", "lanczos"}) {
      const Bytes picture = GradientBmp(width, height);
      const Bytes stretched = Convert("p.bmp", picture, {"--filter", filter});
      for (const char* fit : {"contain", "cover"})
        EXPECT_EQ(Convert("p.bmp", picture, {"--fit", fit, "--filter", filter}), stretched)
            << width << " x " << height << ", " << fit << ", " << filter;
    }
}

// Naming every default gives the very bytes of a slide made without options;
// every other value changes them, so the comparison can fail. A picture
// smaller than the slide is centred at its own size under stretch, so no
// filter touches it.
TEST_F(KvlComposeChoices, TheDefaultsGiveTheSlideOfNoOptions) {
  const std::vector<std::string> defaults = {"--fit",   "stretch",  "--filter",
                                             "nearest", "--dither", "none"};
  const std::vector<std::vector<std::string>> fitsAndDithers = {
      {"--fit", "contain"}, {"--fit", "cover"}, {"--dither", "fs"}, {"--dither", "ordered"}};
  const std::vector<std::vector<std::string>> filters = {{"--filter", "area"},
                                                         {"--filter", "lanczos"}};
  for (const auto& [width, height] : {std::pair{640, 360}, std::pair{100, 80}}) {
    const bool scaled = width > kSlideWidth;
    const Bytes picture = GradientBmp(width, height);
    const Bytes plain = Convert("g.bmp", picture, {});
    ASSERT_EQ(plain.size(), kSlideSizeWithoutDescription);
    EXPECT_EQ(Convert("g.bmp", picture, defaults), plain) << width << " x " << height;
    // A bitmap carries no EXIF orientation: turning it upright changes nothing.
    EXPECT_EQ(Convert("g.bmp", picture, {"--auto-orient"}), plain) << width << " x " << height;
    for (const auto& other : fitsAndDithers)
      EXPECT_NE(Convert("g.bmp", picture, other), plain)
          << width << " x " << height << ", " << other[0] << " " << other[1];
    for (const auto& other : filters)
      EXPECT_EQ(Convert("g.bmp", picture, other) != plain, scaled)
          << width << " x " << height << ", " << other[0] << " " << other[1];
  }
}

// --- EXIF orientation ---

void PutBig16(Bytes& b, unsigned v) {
  PutU8(b, v >> 8);
  PutU8(b, v & 0xFF);
}

// An APP1 segment with a big-endian EXIF block whose one directory entry is
// the orientation tag 0x0112, a SHORT of `value`.
Bytes ExifSegment(unsigned value) {
  Bytes tiff = {'M', 'M'};
  PutBig16(tiff, 42);
  PutBig16(tiff, 0);  // the first directory at offset 8
  PutBig16(tiff, 8);
  PutBig16(tiff, 1);  // one entry
  PutBig16(tiff, 0x0112);
  PutBig16(tiff, 3);  // SHORT
  PutBig16(tiff, 0);  // one value
  PutBig16(tiff, 1);
  PutBig16(tiff, value);  // in the first two of the four value bytes
  PutBig16(tiff, 0);
  PutBig16(tiff, 0);  // no next directory
  PutBig16(tiff, 0);
  const std::string exif("Exif\0\0", 6);
  Bytes segment = {0xFF, 0xE1};
  PutBig16(segment, static_cast<unsigned>(2 + exif.size() + tiff.size()));
  segment.insert(segment.end(), exif.begin(), exif.end());
  segment.insert(segment.end(), tiff.begin(), tiff.end());
  return segment;
}

// The stored picture's quarters, each one flat colour.
constexpr Rgb kTopLeft = {255, 0, 0}, kTopRight = {0, 255, 0}, kBottomLeft = {0, 0, 255},
              kBottomRight = {255, 255, 255};

// A 240 x 320 JPEG made by cjpeg from those quarters.
Bytes QuartersJpeg(const test::ScratchDir& dir) {
  constexpr int kW = 240, kH = 320;
  const std::string header = "P6\n" + std::to_string(kW) + " " + std::to_string(kH) + "\n255\n";
  Bytes ppm(header.begin(), header.end());
  for (int y = 0; y < kH; ++y)
    for (int x = 0; x < kW; ++x) {
      const Rgb c = y < kH / 2 ? (x < kW / 2 ? kTopLeft : kTopRight)
                               : (x < kW / 2 ? kBottomLeft : kBottomRight);
      PutU8(ppm, static_cast<unsigned>(c.r));
      PutU8(ppm, static_cast<unsigned>(c.g));
      PutU8(ppm, static_cast<unsigned>(c.b));
    }
  test::WriteBytes(dir / "q.ppm", ppm);
  EXPECT_EQ(test::RunCommand("cjpeg -quality 95 -outfile " + test::Quoted(dir / "q.jpg") + " " +
                             test::Quoted(dir / "q.ppm")),
            0);
  return test::ReadBytes(dir / "q.jpg");
}

struct OrientCase {
  const char* name;
  int orientation;  // 0: no EXIF block at all
  bool autoOrient;
  Rgb topLeft, topRight, bottomLeft, bottomRight;  // of the slide
};
void PrintTo(const OrientCase& c, std::ostream* out) { *out << c.name; }

const OrientCase kOrientCases[] = {
    {"no EXIF block", 0, true, kTopLeft, kTopRight, kBottomLeft, kBottomRight},
    {"6 without --auto-orient", 6, false, kTopLeft, kTopRight, kBottomLeft, kBottomRight},
    {"1, upright already", 1, true, kTopLeft, kTopRight, kBottomLeft, kBottomRight},
    // A quarter turn clockwise: the stored left column becomes the top row.
    {"6, turned clockwise", 6, true, kBottomLeft, kTopLeft, kBottomRight, kTopRight},
    {"3, turned half round", 3, true, kBottomRight, kBottomLeft, kTopRight, kTopLeft},
    // A quarter turn anticlockwise: the stored right column becomes the top row.
    {"8, turned anticlockwise", 8, true, kTopRight, kBottomRight, kTopLeft, kBottomLeft},
    {"2, mirrored left to right", 2, true, kTopRight, kTopLeft, kBottomRight, kBottomLeft},
};

class KvlAutoOrient : public KvlComposeChoices, public ::testing::WithParamInterface<OrientCase> {};

bool Near(Rgb a, Rgb b) {
  return std::abs(a.r - b.r) <= 40 && std::abs(a.g - b.g) <= 40 && std::abs(a.b - b.b) <= 40;
}

std::string Text(Rgb c) {
  return std::to_string(c.r) + "," + std::to_string(c.g) + "," + std::to_string(c.b);
}

TEST_P(KvlAutoOrient, TurnsTheJpegAsItsExifSays) {
  if (test::RunCommand("command -v cjpeg >/dev/null 2>&1") != 0)
    GTEST_SKIP() << "cjpeg (libjpeg-turbo-progs) not found";
  const OrientCase& c = GetParam();
  Bytes jpeg = QuartersJpeg(dir);
  ASSERT_GT(jpeg.size(), 2u);
  if (c.orientation != 0) {
    const Bytes segment = ExifSegment(static_cast<unsigned>(c.orientation));
    jpeg.insert(jpeg.begin() + 2, segment.begin(), segment.end());  // right after SOI
  }
  std::vector<std::string> options;
  if (c.autoOrient) options.push_back("--auto-orient");
  const Slide slide = ParseSlide(Convert("photo.jpg", jpeg, options));
  // Sampled well inside each quarter, away from the JPEG's blurred edges.
  const int left = kSlideWidth / 4, right = kSlideWidth * 3 / 4;
  const int top = kSlideHeight / 4, bottom = kSlideHeight * 3 / 4;
  const std::pair<Rgb, Rgb> corners[] = {
      {Widened(slide.PixelAt(left, top)), c.topLeft},
      {Widened(slide.PixelAt(right, top)), c.topRight},
      {Widened(slide.PixelAt(left, bottom)), c.bottomLeft},
      {Widened(slide.PixelAt(right, bottom)), c.bottomRight},
  };
  const char* names[] = {"top left", "top right", "bottom left", "bottom right"};
  for (int i = 0; i < 4; ++i)
    EXPECT_TRUE(Near(corners[i].first, corners[i].second))
        << names[i] << ": " << Text(corners[i].first) << ", expected " << Text(corners[i].second);
}

INSTANTIATE_TEST_SUITE_P(Orientations, KvlAutoOrient, ::testing::ValuesIn(kOrientCases));

// --- combined with -j and the description ---

// Several pictures at a time, every choice and a description: each slide is
// the one that picture gets when converted alone with the same options.
TEST_F(KvlComposeChoices, ChoicesCombineWithJobsAndText) {
  const std::vector<std::string> choices = {"--fit=cover", "--filter",      "lanczos", "--dither",
                                            "ordered",     "--auto-orient", "--text",  "Zażółć",
                                            "--fg",        "yellow",        "--bg",    "navy"};
  const std::vector<std::pair<int, int>> sizes = {{640, 360}, {200, 300}, {320, 240}, {1000, 90}};
  std::vector<Bytes> alone;
  std::vector<std::string> args = {"convert", "-j", "2"};
  args.insert(args.end(), choices.begin(), choices.end());
  for (std::size_t i = 0; i < sizes.size(); ++i) {
    const std::string name = "pic" + std::to_string(i) + ".bmp";
    alone.push_back(Convert(name, DiscBmp(sizes[i].first, sizes[i].second), choices));
    args.push_back(dir / name);
  }
  const test::Outcome outcome = test::RunKvl(dir, args);
  ASSERT_EQ(outcome.status, 0) << outcome.err;
  EXPECT_EQ(outcome.err, "");
  for (std::size_t i = 0; i < sizes.size(); ++i) {
    const Bytes together = test::ReadBytes(dir / ("pic" + std::to_string(i) + ".kvl"));
    EXPECT_EQ(together, alone[i]) << "picture " << i;
    const Slide slide = ParseSlide(together);
    EXPECT_TRUE(slide.hasDescription);
    EXPECT_EQ(slide.description, "Za\xBF\xF3\xB3\xE6");  // Windows-1250
    // Covered: no black bars, whatever the picture's proportions.
    const Box picture = BoxOf(slide, IsPicture);
    EXPECT_EQ(picture.Width(), kSlideWidth) << "picture " << i;
  }
}

// --- usage errors ---

struct UsageCase {
  const char* name;
  std::vector<std::string> options;
  const char* message;  // what standard error's one line says
};
void PrintTo(const UsageCase& c, std::ostream* out) { *out << c.name; }

const UsageCase kUsageCases[] = {
    {"unknown fit",
     {"--fit", "fill"},
     "unknown value 'fill' for --fit (stretch, contain or cover)"},
    {"fit given with =",
     {"--fit=squeeze"},
     "unknown value 'squeeze' for --fit (stretch, contain or cover)"},
    {"unknown filter",
     {"--filter", "bicubic"},
     "unknown value 'bicubic' for --filter (nearest, area or lanczos)"},
    {"filter in capitals",
     {"--filter", "Lanczos"},
     "unknown value 'Lanczos' for --filter (nearest, area or lanczos)"},
    {"unknown dither",
     {"--dither", "floyd"},
     "unknown value 'floyd' for --dither (none, fs or ordered)"},
    {"empty dither", {"--dither="}, "unknown value '' for --dither (none, fs or ordered)"},
    {"bad value among good ones",
     {"--fit", "cover", "-j", "2", "--dither", "bayer", "--text", "x"},
     "unknown value 'bayer' for --dither (none, fs or ordered)"},
    {"a turn of 45 degrees",
     {"--rotate", "45"},
     "unknown value '45' for --rotate (0, 90, 180 or 270)"},
    {"zoom past its range", {"--zoom", "9"}, "option '--zoom' needs a number from 1 to 8"},
    {"a point off the picture",
     {"--fit", "cover", "--position", "50%,120%"},
     "option '--position' needs X%,Y% with each from 0% to 100%, e.g. 50%,20%"},
    {"an unknown fill",
     {"--fill=mist"},
     "unknown value 'mist' for --fill (black, blur or a colour: a name or #RRGGBB)"},
    {"contrast past its range",
     {"--photo", "--contrast", "150"},
     "option '--contrast' needs a whole number from -100 to 100"},
    {"gamma of nothing", {"--gamma", "0"}, "option '--gamma' needs a number from 0.3 to 3"},
};

class KvlChoiceUsage : public KvlComposeChoices, public ::testing::WithParamInterface<UsageCase> {};

TEST_P(KvlChoiceUsage, IsBadUsageNamingTheOptionAndItsValues) {
  const UsageCase& c = GetParam();
  test::WriteBytes(dir / "p.bmp", DiscBmp(64, 48));
  std::vector<std::string> args = {"convert"};
  args.insert(args.end(), c.options.begin(), c.options.end());
  args.push_back(dir / "p.bmp");
  const test::Outcome outcome = test::RunKvl(dir, args);
  EXPECT_EQ(outcome.status, 2);
  EXPECT_EQ(outcome.err, std::string("kvl: ") + c.message + " (see 'kvl convert --help')\n");
  EXPECT_FALSE(std::filesystem::exists(dir / "p.kvl")) << "a slide was written";
}

INSTANTIATE_TEST_SUITE_P(BadValues, KvlChoiceUsage, ::testing::ValuesIn(kUsageCases));

// --photo is the four choices for photos, and an option after it still wins.
TEST_F(KvlComposeChoices, PhotoIsFourChoicesThatLaterOptionsOverride) {
  test::WriteBytes(dir / "p.bmp", DiscBmp(200, 90));
  test::WriteBytes(dir / "q.bmp", DiscBmp(200, 90));
  ASSERT_EQ(test::RunKvl(dir, {"convert", "--photo", "--dither", "none", dir / "p.bmp"}).status, 0);
  ASSERT_EQ(test::RunKvl(dir, {"convert", "--auto-orient", "--fit", "cover", "--filter", "lanczos",
                               dir / "q.bmp"})
                .status,
            0);
  EXPECT_EQ(test::ReadBytes(dir / "p.kvl"), test::ReadBytes(dir / "q.kvl"));
  ASSERT_EQ(test::RunKvl(dir, {"convert", "--photo", dir / "p.bmp"}).status, 0);
  ASSERT_EQ(test::RunKvl(dir, {"convert", "--auto-orient", "--fit", "cover", "--filter", "lanczos",
                               "--dither", "fs", dir / "q.bmp"})
                .status,
            0);
  EXPECT_EQ(test::ReadBytes(dir / "p.kvl"), test::ReadBytes(dir / "q.kvl"));
}

}  // namespace
}  // namespace kvl
