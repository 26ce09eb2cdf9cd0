// `kvl convert` end to end: the real binary on generated pictures, the slide
// it writes read back byte by byte.

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "picture/scale/sampler.h"
#include "slide/slide.h"
#include "tests/support/test_support.h"

namespace kvl {
namespace {

namespace fs = std::filesystem;
using test::Lines;
using test::PutU16;
using test::PutU32;
using test::PutU8;
using test::ReadText;

// Colour of pixel (x, y) of the generated bitmaps: each channel moves with
// the coordinates in steps the RGB565 packing keeps (multiples of 8 and 4).
TColor GeneratedColor(int x, int y) {
  return MakeColor(static_cast<std::uint8_t>((x * 8) & 0xF8),
                   static_cast<std::uint8_t>((y * 4) & 0xFC),
                   static_cast<std::uint8_t>(((x / 32) * 8 + (y / 64) * 64) & 0xF8));
}

// The 54 bytes of a BMP file and information header for a 24-bit picture.
void PutBmpHeaders(std::vector<std::uint8_t>& bmp, std::int32_t width, std::int32_t height,
                   std::uint32_t pixelBytes) {
  bmp.push_back('B');
  bmp.push_back('M');
  PutU32(bmp, 54 + pixelBytes);  // file size (not trusted by readers)
  PutU32(bmp, 0);                // reserved
  PutU32(bmp, 54);               // pixel data offset
  PutU32(bmp, 40);               // information header size
  PutU32(bmp, static_cast<std::uint32_t>(width));
  PutU32(bmp, static_cast<std::uint32_t>(height));  // positive: bottom-up rows
  PutU16(bmp, 1);                                   // planes
  PutU16(bmp, 24);                                  // bits per pixel
  PutU32(bmp, 0);                                   // BI_RGB
  PutU32(bmp, pixelBytes);
  PutU32(bmp, 2835);  // 72 dpi
  PutU32(bmp, 2835);
  PutU32(bmp, 0);  // colours used
  PutU32(bmp, 0);  // colours important
}

std::vector<std::uint8_t> GeneratedBmp(int width, int height) {
  const std::uint32_t stride = (static_cast<std::uint32_t>(width) * 3 + 3) & ~3u;
  std::vector<std::uint8_t> bmp;
  PutBmpHeaders(bmp, width, height, stride * static_cast<std::uint32_t>(height));
  static_assert(sizeof(std::uint32_t) == 4);
  for (int row = height - 1; row >= 0; --row) {
    for (int x = 0; x < width; ++x) {
      const TColor c = GeneratedColor(x, row);
      PutU8(bmp, BlueOf(c));
      PutU8(bmp, GreenOf(c));
      PutU8(bmp, RedOf(c));
    }
    for (std::uint32_t pad = static_cast<std::uint32_t>(width) * 3; pad < stride; ++pad)
      PutU8(bmp, 0);
  }
  return bmp;
}

class KvlConvert : public ::testing::Test {
 protected:
  // Runs `kvl convert ARGS...` in the scratch folder; standard output and
  // error land in files outside it.
  int Convert(const std::vector<std::string>& args) {
    std::string command = "cd " + test::Quoted(dir.path().string()) + " && " +
                          test::Quoted(test::KvlBinary()) + " convert";
    for (const auto& a : args) command += " " + test::Quoted(a);
    command += " >" + test::Quoted(output.path() / "out") + " 2>" +
               test::Quoted(output.path() / "err") + " </dev/null";
    return test::RunCommand(command);
  }
  std::string Stdout() const { return ReadText(output.path() / "out"); }
  std::string Stderr() const { return ReadText(output.path() / "err"); }

  std::vector<std::string> FilesInDir() const {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(dir.path()))
      names.push_back(entry.path().filename());
    std::sort(names.begin(), names.end());
    return names;
  }

  void Write(const std::string& name, const std::vector<std::uint8_t>& bytes) {
    test::WriteBytes(dir / name, bytes);
  }

  test::ScratchDir dir;
  test::ScratchDir output;
};

TEST_F(KvlConvert, StretchedBitmapSlideHoldsTheNearestPixels) {
  constexpr int kW = 640, kH = 480;
  Write("big.bmp", GeneratedBmp(kW, kH));
  ASSERT_EQ(Convert({"big.bmp"}), 0) << Stderr();
  EXPECT_EQ(Stderr(), "");

  const auto bytes = test::ReadBytes(dir.path() / "big.kvl");
  ASSERT_EQ(bytes.size(), kSlideSizeWithoutDescription);
  EXPECT_EQ(bytes[0], kFlagNoDescription);
  const Slide slide = ParseSlide(bytes);
  // Halving takes one of each pair of rows and columns, the same one throughout.
  const auto columns = NearestNeighbourMap(kW, Surface::kWidth);
  const auto rows = NearestNeighbourMap(kH, Surface::kHeight);
  for (int y = 0; y < Surface::kHeight; ++y) {
    ASSERT_EQ(rows[y] / 2, y);
    for (int x = 0; x < Surface::kWidth; ++x) {
      ASSERT_EQ(columns[x] / 2, x);
      ASSERT_EQ(slide.PixelAt(x, y), PackRgb565(GeneratedColor(columns[x], rows[y])))
          << x << "," << y;
    }
  }
}

// A binary PPM (P6) of the generated picture, for cjpeg.
std::vector<std::uint8_t> GeneratedPpm(int width, int height) {
  const std::string header =
      "P6\n" + std::to_string(width) + " " + std::to_string(height) + "\n255\n";
  std::vector<std::uint8_t> ppm(header.begin(), header.end());
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      const TColor c = GeneratedColor(x, y);
      ppm.push_back(RedOf(c));
      ppm.push_back(GreenOf(c));
      ppm.push_back(BlueOf(c));
    }
  }
  return ppm;
}

// The R,G,B bytes of a binary PPM as djpeg writes it (no comments).
std::vector<std::uint8_t> PpmPixels(const std::vector<std::uint8_t>& ppm, int width, int height) {
  const std::size_t size = static_cast<std::size_t>(width) * height * 3;
  EXPECT_GE(ppm.size(), size);
  return {ppm.end() - static_cast<std::ptrdiff_t>(size), ppm.end()};
}

struct JpegCase {
  const char* name;
  const char* cjpegOptions;
  int width, height;
};
void PrintTo(const JpegCase& c, std::ostream* os) { *os << c.name; }

class KvlConvertJpeg : public KvlConvert, public ::testing::WithParamInterface<JpegCase> {};

TEST_P(KvlConvertJpeg, SlideMatchesDjpegsDecodeAtTheNearestPixels) {
  if (test::RunCommand("command -v cjpeg >/dev/null && command -v djpeg >/dev/null") != 0)
    GTEST_SKIP() << "cjpeg and djpeg (libjpeg-turbo-progs) not installed";
  const JpegCase& c = GetParam();
  Write("source.ppm", GeneratedPpm(c.width, c.height));
  const std::string in = test::Quoted(dir / "source.ppm"),
                    jpeg = test::Quoted(output.path() / "photo.jpg");
  ASSERT_EQ(
      test::RunCommand("cjpeg " + std::string(c.cjpegOptions) + " -outfile " + jpeg + " " + in), 0);
  ASSERT_EQ(test::RunCommand("djpeg -dct float -ppm -outfile " +
                             test::Quoted(output.path() / "ref.ppm") + " " + jpeg),
            0);
  std::filesystem::remove(dir.path() / "source.ppm");
  std::filesystem::copy_file(output.path() / "photo.jpg", dir.path() / "photo.jpg");

  ASSERT_EQ(Convert({"photo.jpg"}), 0) << Stderr();
  const Slide slide = ReadSlideFile(dir / "photo.kvl");
  const auto reference = PpmPixels(test::ReadBytes(output.path() / "ref.ppm"), c.width, c.height);
  const auto columns = NearestNeighbourMap(c.width, Surface::kWidth);
  const auto rows = NearestNeighbourMap(c.height, Surface::kHeight);
  for (int y = 0; y < Surface::kHeight; ++y) {
    for (int x = 0; x < Surface::kWidth; ++x) {
      const std::uint8_t* p =
          &reference[(static_cast<std::size_t>(rows[y]) * c.width + columns[x]) * 3];
      ASSERT_EQ(slide.PixelAt(x, y), PackRgb565(MakeColor(p[0], p[1], p[2]))) << x << "," << y;
    }
  }
}

INSTANTIATE_TEST_SUITE_P(
    Table, KvlConvertJpeg,
    ::testing::Values(JpegCase{"baseline_420", "-quality 85", 1000, 700},
                      JpegCase{"progressive", "-quality 85 -progressive", 1000, 700},
                      JpegCase{"enlarged_444", "-quality 95 -sample 1x1", 160, 250}),
    [](const auto& info) { return std::string(info.param.name); });

// ---------------------------------------------------------------------------
// A damaged JPEG: converted as the library decodes it, and warned about

// The offset of the first marker `code` (FF code) of `jpeg`.
std::size_t MarkerAt(const std::vector<std::uint8_t>& jpeg, std::uint8_t code) {
  for (std::size_t i = 0; i + 1 < jpeg.size(); ++i)
    if (jpeg[i] == 0xFF && jpeg[i + 1] == code) return i;
  ADD_FAILURE() << "no marker " << int{code};
  return jpeg.size();
}

struct DamageCase {
  const char* name;
  // The damaged file, from a whole baseline JPEG.
  std::vector<std::uint8_t> (*damage)(std::vector<std::uint8_t> jpeg);
  const char* message;  // the library's warning
};
void PrintTo(const DamageCase& c, std::ostream* os) { *os << c.name; }

class KvlConvertDamagedJpeg : public KvlConvert, public ::testing::WithParamInterface<DamageCase> {
 protected:
  void SetUp() override {
    if (test::RunCommand("command -v cjpeg >/dev/null") != 0)
      GTEST_SKIP() << "cjpeg (libjpeg-turbo-progs) not installed";
    Write("source.ppm", GeneratedPpm(320, 240));
    ASSERT_EQ(test::RunCommand("cjpeg -quality 90 -outfile " + test::Quoted(dir / "whole.jpg") +
                               " " + test::Quoted(dir / "source.ppm")),
              0);
    std::filesystem::remove(dir.path() / "source.ppm");
    whole_ = test::ReadBytes(dir / "whole.jpg");
    // A cut at half the file must fall in the scan's data, past every table.
    ASSERT_LT(MarkerAt(whole_, 0xDA), whole_.size() / 4);
  }

  std::vector<std::uint8_t> whole_;
};

TEST_P(KvlConvertDamagedJpeg, ConvertsAndSaysItIsDamaged) {
  const DamageCase& c = GetParam();
  Write("photo.jpg", c.damage(whole_));
  ASSERT_EQ(Convert({"photo.jpg"}), 0) << Stderr();
  EXPECT_EQ(Stderr(), "kvl: photo.jpg: the picture is damaged (" + std::string(c.message) +
                          "); parts of the slide may be grey\n");
  const Slide slide = ReadSlideFile(dir / "photo.kvl");
  EXPECT_FALSE(slide.hasDescription);
  // Quiet: the same slide, nothing said.
  std::filesystem::remove(dir.path() / "photo.kvl");
  ASSERT_EQ(Convert({"-q", "photo.jpg"}), 0) << Stderr();
  EXPECT_EQ(Stderr(), "");
  EXPECT_EQ(ReadSlideFile(dir / "photo.kvl").pixels, slide.pixels);
}

INSTANTIATE_TEST_SUITE_P(
    Table, KvlConvertDamagedJpeg,
    ::testing::Values(DamageCase{"cut_halfway",
                                 [](std::vector<std::uint8_t> jpeg) {
                                   jpeg.resize(jpeg.size() / 2);
                                   return jpeg;
                                 },
                                 "Premature end of JPEG file"},
                      DamageCase{"bytes_before_the_frame_header",
                                 [](std::vector<std::uint8_t> jpeg) {
                                   const auto at =
                                       static_cast<std::ptrdiff_t>(MarkerAt(jpeg, 0xC0));
                                   jpeg.insert(jpeg.begin() + at, {0x01, 0x02, 0x03});
                                   return jpeg;
                                 },
                                 "Corrupt JPEG data: 3 extraneous bytes before marker 0xc0"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(KvlConvertDamagedJpeg, AWholeFileBringsNoWarning) {
  Write("photo.jpg", whole_);
  ASSERT_EQ(Convert({"photo.jpg"}), 0) << Stderr();
  EXPECT_EQ(Stderr(), "");
}

// A bitmap cut inside its pixel data: the slide shows what the file holds,
// black below, and says so as for a damaged JPEG; the exit status stays 0.
TEST_F(KvlConvert, CutBitmapConvertsAndSaysItsEndIsMissing) {
  constexpr int kW = 201, kH = 151;
  const std::vector<std::uint8_t> whole = GeneratedBmp(kW, kH);
  Write("whole.bmp", whole);
  Write("cut.bmp", std::vector<std::uint8_t>(whole.begin(), whole.end() - 1000));
  ASSERT_EQ(Convert({"whole.bmp", "cut.bmp"}), 0) << Stderr();
  EXPECT_EQ(Stderr(),
            "kvl: cut.bmp: the picture is damaged (its end is missing); parts of the slide may "
            "be black\n");
  const Slide cut = ReadSlideFile(dir / "cut.kvl");
  const Slide whole_slide = ReadSlideFile(dir / "whole.kvl");
  // Bottom-up rows: the file's end holds the picture's top rows.
  ASSERT_NE(whole_slide.PixelAt(59 + kW - 1, 44), 0);
  EXPECT_EQ(cut.PixelAt(59 + kW - 1, 44), 0) << "the missing top right corner is black";
  EXPECT_EQ(cut.PixelAt(59, 44 + kH - 1), whole_slide.PixelAt(59, 44 + kH - 1));
}

TEST_F(KvlConvert, SmallBitmapIsCentredOnBlack) {
  constexpr int kW = 201, kH = 151;  // lands at (59, 44)
  Write("small.bmp", GeneratedBmp(kW, kH));
  ASSERT_EQ(Convert({"small.bmp"}), 0) << Stderr();
  const Slide slide = ReadSlideFile(dir / "small.kvl");
  for (int y = 0; y < Surface::kHeight; ++y) {
    for (int x = 0; x < Surface::kWidth; ++x) {
      const bool inside = x >= 59 && x < 59 + kW && y >= 44 && y < 44 + kH;
      const std::uint16_t expected = inside ? PackRgb565(GeneratedColor(x - 59, y - 44)) : 0;
      ASSERT_EQ(slide.PixelAt(x, y), expected) << x << "," << y;
    }
  }
}

TEST_F(KvlConvert, DescriptionAndColorsAreInTheSlideBytes) {
  Write("beach.2004.bmp", GeneratedBmp(8, 8));
  // "Zażółć" in UTF-8; the slide holds it in Windows-1250.
  ASSERT_EQ(Convert({"--text", "Za\xC5\xBC\xC3\xB3\xC5\x82\xC4\x87", "--fg", "money green",
                     "--bg=#102030", "beach.2004.bmp"}),
            0)
      << Stderr();
  const auto bytes = test::ReadBytes(dir.path() / "beach.kvl");
  const std::vector<std::uint8_t> block(bytes.begin() + kSlideSizeWithoutDescription, bytes.end());
  const std::vector<std::uint8_t> expected{6,           // length
                                           0xC6, 0xF8,  // Money Green (192, 220, 192) as RGB565
                                           0x11, 0x06,  // #102030 as RGB565
                                           'Z',  'a',  0xBF, 0xF3, 0xB3, 0xE6};
  EXPECT_EQ(bytes[0], kFlagDescription);
  EXPECT_EQ(block, expected);
}

TEST_F(KvlConvert, DescriptionDefaultsToWhiteOnBlack) {
  Write("cat.bmp", GeneratedBmp(8, 8));
  ASSERT_EQ(Convert({"--text=Kot", "cat.bmp"}), 0) << Stderr();
  const auto bytes = test::ReadBytes(dir.path() / "cat.kvl");
  const std::vector<std::uint8_t> block(bytes.begin() + kSlideSizeWithoutDescription, bytes.end());
  EXPECT_EQ(block, (std::vector<std::uint8_t>{3, 0xFF, 0xFF, 0x00, 0x00, 'K', 'o', 't'}));
}

TEST_F(KvlConvert, DoubleDashEndsTheOptions) {
  Write("--odd.bmp", GeneratedBmp(4, 4));
  ASSERT_EQ(Convert({"--", "--odd.bmp"}), 0) << Stderr();
  EXPECT_TRUE(fs::exists(dir.path() / "--odd.kvl"));
}

TEST_F(KvlConvert, OneFailingPictureDoesNotStopTheOthers) {
  Write("a.bmp", GeneratedBmp(16, 16));
  Write("broken.jpg", {'n', 'o', 't', ' ', 'a', ' ', 'j', 'p', 'e', 'g'});
  Write("c.bmp", GeneratedBmp(400, 300));
  EXPECT_EQ(Convert({"a.bmp", "broken.jpg", "missing.bmp", "c.bmp"}), 1);

  const auto lines = Lines(Stderr());
  ASSERT_EQ(lines.size(), 2u) << Stderr();  // no progress lines: standard error is not a terminal
  EXPECT_EQ(lines[0], "kvl: broken.jpg: JPEG error #53.");
  EXPECT_EQ(lines[1].rfind("kvl: missing.bmp: Cannot open file \"missing.bmp\". ", 0), 0u)
      << lines[1];
  EXPECT_EQ(FilesInDir(),
            (std::vector<std::string>{"a.bmp", "a.kvl", "broken.jpg", "c.bmp", "c.kvl"}));
}

TEST_F(KvlConvert, ShowsNoProgressForOnePicture) {
  if (test::RunCommand("command -v script >/dev/null 2>&1") != 0)
    GTEST_SKIP() << "script(1) not installed";
  Write("a.bmp", GeneratedBmp(4, 4));
  const std::string inner = "cd " + test::Quoted(dir.path().string()) + " && " +
                            test::Quoted(test::KvlBinary()) + " convert a.bmp";
  const std::string command = "script -q -e -c " + test::Quoted(inner) + " /dev/null </dev/null >" +
                              test::Quoted(output.path() / "tty");
  EXPECT_EQ(test::RunCommand(command), 0);
  EXPECT_EQ(ReadText(output.path() / "tty"), "");
}

struct UsageCase {
  const char* name;
  std::vector<std::string> args;
};
void PrintTo(const UsageCase& c, std::ostream* os) { *os << c.name; }

class KvlConvertUsage : public KvlConvert, public ::testing::WithParamInterface<UsageCase> {};

TEST_P(KvlConvertUsage, RefusesAndTouchesNoFile) {
  Write("cat.bmp", GeneratedBmp(4, 4));
  EXPECT_EQ(Convert(GetParam().args), 2);
  const auto lines = Lines(Stderr());
  ASSERT_EQ(lines.size(), 1u) << Stderr();
  EXPECT_EQ(lines[0].rfind("kvl: ", 0), 0u) << lines[0];
  EXPECT_NE(lines[0].find("kvl convert --help"), std::string::npos) << lines[0];
  EXPECT_EQ(FilesInDir(), std::vector<std::string>{"cat.bmp"});
}

INSTANTIATE_TEST_SUITE_P(
    Table, KvlConvertUsage,
    ::testing::Values(UsageCase{"no_pictures", {}}, UsageCase{"only_options", {"--fg", "red"}},
                      UsageCase{"text_too_long", {"--text", std::string(33, 'x'), "cat.bmp"}},
                      UsageCase{"text_character_missing_from_code_page",
                                {"--text", "caf\xC3\xA8", "cat.bmp"}},
                      UsageCase{"text_invalid_utf8", {"--text", "\xFF", "cat.bmp"}},
                      UsageCase{"unknown_fg", {"--fg", "orange", "cat.bmp"}},
                      UsageCase{"unknown_bg", {"cat.bmp", "--bg=#12345"}},
                      UsageCase{"unknown_option", {"--colour", "red", "cat.bmp"}},
                      UsageCase{"missing_value", {"cat.bmp", "--text"}},
                      UsageCase{"no_jobs", {"-j", "0", "cat.bmp"}},
                      UsageCase{"jobs_not_a_number", {"--jobs=two", "cat.bmp"}},
                      UsageCase{"jobs_negative", {"-j-1", "cat.bmp"}},
                      UsageCase{"jobs_missing_value", {"cat.bmp", "--jobs"}}),
    [](const auto& info) { return std::string(info.param.name); });

// A batch on several workers: the same messages in the same order, the same
// exit status and the same slides as one picture at a time.
TEST_F(KvlConvert, JobsGiveWhatOneAtATimeGives) {
  std::vector<std::string> args;
  for (int i = 0; i < 12; ++i) {
    const std::string name = "p" + std::to_string(i);
    if (i % 4 == 1) {
      Write(name + ".jpg", {'n', 'o', 't', ' ', 'a', ' ', 'j', 'p', 'e', 'g'});
      args.push_back(name + ".jpg");
    } else if (i % 4 == 2) {
      args.push_back(name + "-missing.bmp");
    } else {
      Write(name + ".bmp", GeneratedBmp(100 + 90 * i, 80 + 70 * i));
      args.push_back(name + ".bmp");
    }
  }
  std::vector<std::string> oneAtATime = {"-j", "1", "--text", "batch"};
  oneAtATime.insert(oneAtATime.end(), args.begin(), args.end());
  ASSERT_EQ(Convert(oneAtATime), 1);
  const std::string expectedErrors = Stderr();
  ASSERT_EQ(Lines(expectedErrors).size(), 6u) << expectedErrors;
  std::vector<std::vector<std::uint8_t>> expectedSlides;
  for (int i = 0; i < 12; i += 4) {
    expectedSlides.push_back(test::ReadBytes(dir / ("p" + std::to_string(i) + ".kvl")));
    expectedSlides.push_back(test::ReadBytes(dir / ("p" + std::to_string(i + 3) + ".kvl")));
  }
  const std::vector<std::string> files = FilesInDir();
  for (const auto& name : files)
    if (name.ends_with(".kvl")) fs::remove(dir.path() / name);

  for (const char* jobs : {"-j4", "--jobs=3", "--jobs"}) {
    std::vector<std::string> parallel = {jobs};
    if (std::string(jobs) == "--jobs") parallel.push_back("12");
    parallel.push_back("--text");
    parallel.push_back("batch");
    parallel.insert(parallel.end(), args.begin(), args.end());
    EXPECT_EQ(Convert(parallel), 1) << jobs;
    EXPECT_EQ(Stderr(), expectedErrors) << jobs;
    EXPECT_EQ(FilesInDir(), files) << jobs;
    std::size_t n = 0;
    for (int i = 0; i < 12; i += 4) {
      EXPECT_EQ(test::ReadBytes(dir / ("p" + std::to_string(i) + ".kvl")), expectedSlides[n++]);
      EXPECT_EQ(test::ReadBytes(dir / ("p" + std::to_string(i + 3) + ".kvl")), expectedSlides[n++]);
    }
  }
  // Without -j, every online core: the same again.
  EXPECT_EQ(Convert(args), 1);
  EXPECT_EQ(Lines(Stderr()).size(), 6u) << Stderr();
}

// "a.bmp" and "a.2.bmp" (and "./a.bmp") all make "a.kvl": whatever the
// workers, the first of them in argument order writes it and each later
// one fails, even when the first itself fails.
TEST_F(KvlConvert, JobsLeaveTheFirstArgumentsSlide) {
  Write("a.bmp", GeneratedBmp(330, 250));
  Write("a.2.bmp", GeneratedBmp(40, 30));
  Write("a.3.jpg", {'b', 'r', 'o', 'k', 'e', 'n'});
  Write("b.bmp", GeneratedBmp(700, 500));
  const auto slideOf = [&](const std::vector<std::string>& args) {
    EXPECT_EQ(Convert(args), 0) << Stderr();
    return test::ReadBytes(dir / "a.kvl");
  };
  const auto big = slideOf({"-j", "1", "a.bmp"});
  const auto small = slideOf({"-j", "1", "a.2.bmp"});
  ASSERT_NE(big, small);
  ASSERT_EQ(Convert({"b.bmp"}), 0) << Stderr();
  const auto bSlide = test::ReadBytes(dir / "b.kvl");
  for (int round = 0; round < 4; ++round) {
    fs::remove(dir.path() / "b.kvl");
    EXPECT_EQ(Convert({"-j", "3", "a.bmp", "b.bmp", "a.2.bmp"}), 1);
    EXPECT_EQ(test::ReadBytes(dir / "a.kvl"), big);
    EXPECT_EQ(test::ReadBytes(dir / "b.kvl"), bSlide);  // the others go on
    EXPECT_EQ(Lines(Stderr()),
              std::vector<std::string>{
                  "kvl: a.2.bmp: its slide a.kvl is already written by this run from a.bmp"});
    EXPECT_EQ(Convert({"-j", "3", "a.2.bmp", "b.bmp", "./a.bmp"}), 1);
    EXPECT_EQ(test::ReadBytes(dir / "a.kvl"), small);
    EXPECT_EQ(Lines(Stderr()),
              std::vector<std::string>{
                  "kvl: ./a.bmp: its slide ./a.kvl is already written by this run from a.2.bmp"});
    // A first picture that fails still holds the slide: the one there stays.
    EXPECT_EQ(Convert({"-j", "3", "a.3.jpg", "a.bmp", "b.bmp"}), 1);
    EXPECT_EQ(test::ReadBytes(dir / "a.kvl"), small);
    EXPECT_EQ(Lines(Stderr()),
              (std::vector<std::string>{
                  "kvl: a.3.jpg: JPEG error #53.",
                  "kvl: a.bmp: its slide a.kvl is already written by this run from a.3.jpg"}));
  }
}

// A bitmap of 20000 x 20000 pixels (1.2 GB, a sparse file here) converts
// while the process stays far below its size: only the rows the slide keeps
// are read. Measured as the child's peak resident memory.
TEST_F(KvlConvert, HugeBitmapConvertsAtSmallMemory) {
  constexpr std::int32_t kSide = 20000;
  constexpr std::uint64_t kStride = std::uint64_t{kSide} * 3;
  std::vector<std::uint8_t> head;
  PutBmpHeaders(head, kSide, kSide, static_cast<std::uint32_t>(kStride * kSide));
  const std::string path = dir / "huge.bmp";
  test::WriteBytes(path, head);
  // Slide row 120 takes picture row (2 * 120 + 1) * 20000 / 480 = 10041 (from
  // the top): that row is white, the rest of the file a hole of zeros.
  constexpr std::uint64_t kWhiteStorageRow = kSide - 1 - 10041;  // bottom-up
  std::vector<std::uint8_t> white(kStride, 0xFF);
  {
    std::fstream file(path, std::ios::in | std::ios::out | std::ios::binary);
    file.seekp(static_cast<std::streamoff>(54 + kStride * kWhiteStorageRow));
    file.write(reinterpret_cast<const char*>(white.data()), static_cast<std::streamsize>(kStride));
  }
  fs::resize_file(path, 54 + kStride * kSide);

  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    if (chdir(dir.path().c_str()) != 0) _exit(125);
    const std::string kvl = test::KvlBinary();
    execl(kvl.c_str(), kvl.c_str(), "convert", "huge.bmp", static_cast<char*>(nullptr));
    _exit(126);
  }
  int status = 0;
  struct rusage usage {};
  ASSERT_EQ(wait4(child, &status, 0, &usage), child);
  ASSERT_TRUE(WIFEXITED(status));
  ASSERT_EQ(WEXITSTATUS(status), 0);
  // ru_maxrss is in KiB; reading the whole file would take 1.2 GB.
  EXPECT_LT(usage.ru_maxrss, 96 * 1024);

  const Slide slide = ReadSlideFile(dir / "huge.kvl");
  for (int y = 0; y < Surface::kHeight; ++y)
    for (int x = 0; x < Surface::kWidth; ++x)
      ASSERT_EQ(slide.PixelAt(x, y), y == 120 ? 0xFFFF : 0) << x << "," << y;
}

TEST_F(KvlConvert, HelpListsTheColorsAndSucceeds) {
  EXPECT_EQ(Convert({"--help"}), 0);
  const std::string help = Stdout();
  EXPECT_NE(help.find("Usage: kvl convert"), std::string::npos);
  EXPECT_NE(help.find("Money Green"), std::string::npos);
  EXPECT_NE(help.find("Medium Gray"), std::string::npos);
  EXPECT_EQ(Stderr(), "");
}

// Headers that claim an enormous picture over a few bytes of pixel data:
// either an all-black slide (the missing rows are black) or our own error,
// never a crash or an exhausted memory.
struct HugeCase {
  const char* name;
  std::int32_t width, height;
};
void PrintTo(const HugeCase& c, std::ostream* os) { *os << c.name; }

class KvlConvertHuge : public KvlConvert, public ::testing::WithParamInterface<HugeCase> {};

TEST_P(KvlConvertHuge, ConvertsToBlackOrFailsWithAMessage) {
  std::vector<std::uint8_t> bmp;
  PutBmpHeaders(bmp, GetParam().width, GetParam().height, 0);
  for (int i = 0; i < 12; ++i) PutU8(bmp, 0x7F);  // a few bytes of pixel data
  Write("huge.bmp", bmp);

  const int status = Convert({"huge.bmp"});
  if (status == 0) {
    const Slide slide = ReadSlideFile(dir / "huge.kvl");
    int nonBlack = 0;
    for (std::uint16_t word : slide.pixels) nonBlack += word != 0;
    // Only the few stored bytes may show, in the bottom row of a bottom-up picture.
    EXPECT_LE(nonBlack, Surface::kWidth);
    for (int y = 0; y + 1 < Surface::kHeight; ++y)
      for (int x = 0; x < Surface::kWidth; ++x) ASSERT_EQ(slide.PixelAt(x, y), 0) << x << "," << y;
  } else {
    EXPECT_EQ(status, 1) << Stderr();
    const auto lines = Lines(Stderr());
    ASSERT_EQ(lines.size(), 1u) << Stderr();
    EXPECT_EQ(lines[0].rfind("kvl: huge.bmp: ", 0), 0u) << lines[0];
    EXPECT_FALSE(fs::exists(dir.path() / "huge.kvl"));
  }
}

INSTANTIATE_TEST_SUITE_P(
    Table, KvlConvertHuge,
    ::testing::Values(HugeCase{"two_thousand_million_square", 2'000'000'000, 2'000'000'000},
                      HugeCase{"two_thousand_million_high", 320, 2'000'000'000},
                      HugeCase{"widest_decodable", kMaxDecodeWidth, 1000}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace kvl

namespace kvl {
namespace {

// Every spelling of one slide's name is the same slide: whatever the jobs,
// the first argument that names it writes it, also when it did not exist,
// and each later spelling fails naming the slide as it would have written it.
TEST_F(KvlConvert, SpellingsOfOneSlideLeaveTheFirstArgumentsSlide) {
  fs::create_directory(dir.path() / "sub");
  fs::create_directory_symlink(dir.path(), dir.path() / "link");
  const std::vector<std::string> spellings = {"a.bmp", "./a.2.bmp", "sub/../a.3.bmp",
                                              dir / "a.4.bmp", "link/a.5.bmp"};
  std::vector<std::vector<std::uint8_t>> slideOf;
  for (std::size_t i = 0; i < spellings.size(); ++i) {
    const std::string file = "a" + (i == 0 ? std::string() : "." + std::to_string(i + 1)) + ".bmp";
    Write(file, GeneratedBmp(40 + 70 * static_cast<int>(i), 30 + 60 * static_cast<int>(i)));
    ASSERT_EQ(Convert({file}), 0) << Stderr();
    slideOf.push_back(test::ReadBytes(dir / "a.kvl"));
    if (i > 0) {
      ASSERT_NE(slideOf[i], slideOf[i - 1]);
    }
  }
  Write("b.bmp", GeneratedBmp(700, 500));
  const auto slideSpelling = [](const std::string& picture) {
    const std::size_t slash = picture.rfind('/');
    return (slash == std::string::npos ? std::string() : picture.substr(0, slash + 1)) + "a.kvl";
  };

  // Each spelling first once, the others after it in turn.
  for (std::size_t first = 0; first < spellings.size(); ++first) {
    std::vector<std::string> pictures;
    for (std::size_t k = 0; k < spellings.size(); ++k)
      pictures.push_back(spellings[(first + k) % spellings.size()]);
    pictures.insert(pictures.begin() + 2, "b.bmp");
    std::vector<std::string> expected;
    for (const std::string& picture : pictures)
      if (picture != "b.bmp" && picture != spellings[first])
        expected.push_back("kvl: " + picture + ": its slide " + slideSpelling(picture) +
                           " is already written by this run from " + spellings[first]);
    for (const char* jobs : {"1", "4"}) {
      fs::remove(dir.path() / "a.kvl");
      std::vector<std::string> args = {"-j", jobs};
      args.insert(args.end(), pictures.begin(), pictures.end());
      ASSERT_EQ(Convert(args), 1) << Stderr();
      EXPECT_EQ(test::ReadBytes(dir / "a.kvl"), slideOf[first])
          << "-j " << jobs << ", first " << spellings[first];
      EXPECT_EQ(Lines(Stderr()), expected) << "-j " << jobs;
    }
  }
}

// Runs `kvl convert ARGS...` in `folder` with at most `openFiles`
// descriptors; returns the exit status, standard error in `err`.
int ConvertWithOpenFileLimit(const fs::path& folder, rlim_t openFiles,
                             const std::vector<std::string>& args, const fs::path& err) {
  std::vector<std::string> argv = {test::KvlBinary(), "convert"};
  argv.insert(argv.end(), args.begin(), args.end());
  std::vector<char*> pointers;
  for (std::string& arg : argv) pointers.push_back(arg.data());
  pointers.push_back(nullptr);
  const pid_t child = fork();
  if (child == 0) {
    const int errFd = open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    const struct rlimit limit = {openFiles, openFiles};
    if (errFd < 0 || dup2(errFd, STDERR_FILENO) < 0 || close(errFd) != 0 ||
        chdir(folder.c_str()) != 0 || setrlimit(RLIMIT_NOFILE, &limit) != 0)
      _exit(125);
    execv(pointers[0], pointers.data());
    _exit(126);
  }
  int status = 0;
  if (child < 0 || waitpid(child, &status, 0) != child || !WIFEXITED(status)) return -1;
  return WEXITSTATUS(status);
}

std::vector<std::string> SlidesIn(const fs::path& folder) {
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(folder))
    if (entry.path().extension() == ".kvl") names.push_back(entry.path().filename());
  std::sort(names.begin(), names.end());
  return names;
}

struct OpenFilesCase {
  const char* name;
  rlim_t openFiles;
  const char* jobs;
  int pictures;
  bool replace;  // the slides exist before the run
};
void PrintTo(const OpenFilesCase& c, std::ostream* os) { *os << c.name; }

class KvlConvertOpenFiles : public KvlConvert,
                            public ::testing::WithParamInterface<OpenFilesCase> {};

// Jobs are lowered to what the limit of open files leaves room for, said
// once, so no picture fails that one job at a time converts.
TEST_P(KvlConvertOpenFiles, NoPictureFailsForWantOfDescriptors) {
  const OpenFilesCase& c = GetParam();
  std::vector<std::string> pictures;
  const std::vector<std::uint8_t> bmp = GeneratedBmp(8, 6);
  for (int i = 0; i < c.pictures; ++i) {
    pictures.push_back("p" + std::to_string(i) + ".bmp");
    Write(pictures.back(), bmp);
  }
  const fs::path err = output.path() / "err";
  std::vector<std::string> oneJob = {"-j", "1"};
  oneJob.insert(oneJob.end(), pictures.begin(), pictures.end());
  ASSERT_EQ(ConvertWithOpenFileLimit(dir.path(), c.openFiles, oneJob, err), 0) << ReadText(err);
  EXPECT_EQ(ReadText(err), "");
  const std::vector<std::string> slides = SlidesIn(dir.path());
  ASSERT_EQ(slides.size(), pictures.size());
  if (!c.replace)
    for (const std::string& slide : slides) fs::remove(dir.path() / slide);

  std::vector<std::string> manyJobs = {"-j", c.jobs};
  manyJobs.insert(manyJobs.end(), pictures.begin(), pictures.end());
  EXPECT_EQ(ConvertWithOpenFileLimit(dir.path(), c.openFiles, manyJobs, err), 0) << ReadText(err);
  const auto lines = Lines(ReadText(err));
  ASSERT_EQ(lines.size(), 1u) << ReadText(err);
  EXPECT_EQ(lines[0].rfind("kvl: -j " + std::string(c.jobs) + " lowered to ", 0), 0u) << lines[0];
  EXPECT_NE(lines[0].find(": the limit of open files leaves room for no more"), std::string::npos)
      << lines[0];
  EXPECT_EQ(SlidesIn(dir.path()), slides);

  // --quiet keeps the notice to itself.
  manyJobs.insert(manyJobs.begin(), "--quiet");
  EXPECT_EQ(ConvertWithOpenFileLimit(dir.path(), c.openFiles, manyJobs, err), 0) << ReadText(err);
  EXPECT_EQ(ReadText(err), "");
  EXPECT_EQ(SlidesIn(dir.path()), slides);
}

INSTANTIATE_TEST_SUITE_P(
    Table, KvlConvertOpenFiles,
    ::testing::Values(OpenFilesCase{"twenty_files_four_jobs", 20, "4", 150, false},
                      OpenFilesCase{"many_jobs_replacing", 256, "256", 300, true}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace kvl
