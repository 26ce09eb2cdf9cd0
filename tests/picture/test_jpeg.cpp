// JpegImage against an independent reference: every picture here is made at
// test time with cjpeg and compared pixel for pixel with djpeg's decode under
// the product's settings; crafted headers check each error code.

#include <algorithm>
#include <array>
#include <cctype>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <map>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "base/errors.h"
#include "base/memory_budget.h"
#include "picture/jpeg/jpeg_decompressor.h"
#include "picture/jpeg/jpeg_picture.h"
#include "tests/support/jpeg_writer.h"
#include "tests/support/test_support.h"

namespace kvl::test {
namespace {

using Bytes = std::vector<std::uint8_t>;

// --- Reference tools ------------------------------------------------------

bool HaveJpegTools() {
  return RunCommand("command -v cjpeg >/dev/null 2>&1 && command -v djpeg >/dev/null 2>&1") == 0;
}

#define KVL_REQUIRE_JPEG_TOOLS()                                                         \
  do {                                                                                   \
    if (!HaveJpegTools()) GTEST_SKIP() << "cjpeg/djpeg (libjpeg-turbo-progs) not found"; \
  } while (0)

struct Rgb {
  int width = 0;
  int height = 0;
  Bytes pixels;  // top-down R,G,B
};

// A P6 picture whose colours follow position, with enough texture that the
// chroma subsampling, the upsampling and the DCT all show in the result.
Bytes PatternPpm(int width, int height) {
  const std::string header =
      "P6\n" + std::to_string(width) + " " + std::to_string(height) + "\n255\n";
  Bytes ppm(header.begin(), header.end());
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      PutU8(ppm, (x * 255) / std::max(1, width - 1));
      PutU8(ppm, (y * 255) / std::max(1, height - 1));
      PutU8(ppm, ((x / 3 + y / 5) % 2) ? 40 + (x * y) % 170 : 230 - (x + 2 * y) % 90);
    }
  }
  return ppm;
}

// Parses djpeg's P5 (grey) or P6 output into R,G,B.
Rgb ParsePnm(const Bytes& pnm) {
  std::size_t at = 0;
  auto token = [&]() {
    while (at < pnm.size() && std::isspace(pnm[at])) ++at;
    std::string t;
    while (at < pnm.size() && !std::isspace(pnm[at])) t += static_cast<char>(pnm[at++]);
    return t;
  };
  const std::string magic = token();
  Rgb out;
  out.width = std::stoi(token());
  out.height = std::stoi(token());
  EXPECT_EQ(token(), "255");
  ++at;  // the one whitespace byte before the samples
  const std::size_t count = static_cast<std::size_t>(out.width) * out.height;
  if (magic == "P6") {
    out.pixels.assign(pnm.begin() + static_cast<std::ptrdiff_t>(at), pnm.end());
  } else {
    EXPECT_EQ(magic, "P5");
    for (std::size_t i = 0; i < count && at + i < pnm.size(); ++i)
      for (int c = 0; c < 3; ++c) out.pixels.push_back(pnm[at + i]);
  }
  EXPECT_EQ(out.pixels.size(), count * 3) << "short reference output";
  return out;
}

// djpeg with the product's settings: float IDCT, fancy upsampling and block
// smoothing (both djpeg's defaults), and for greyscale files the one-pass
// quantizer with 236 colours and Floyd-Steinberg dithering.
Rgb Djpeg(const std::string& path, bool grey, const ScratchDir& dir) {
  const std::string out = dir / "djpeg.pnm";
  const std::string quantize = grey ? " -colors 236 -onepass -dither fs" : "";
  const int rc = RunCommand("djpeg -dct float" + quantize + " -pnm -outfile '" + out + "' '" +
                            path + "' 2>/dev/null");
  EXPECT_TRUE(rc == 0 || rc == 2) << "djpeg failed on " << path;  // 2: warnings only
  return ParsePnm(ReadBytes(out));
}

Bytes Cjpeg(const ScratchDir& dir, int width, int height, const std::string& options) {
  const std::string in = dir / "pattern.ppm";
  const std::string out = dir / "made.jpg";
  WriteBytes(in, PatternPpm(width, height));
  EXPECT_EQ(RunCommand("cjpeg " + options + " -outfile '" + out + "' '" + in + "'"), 0) << options;
  return ReadBytes(out);
}

Rgb DecodeOurs(const Bytes& jpeg) {
  JpegImage picture;
  picture.LoadFromBytes(jpeg);
  return {picture.Width(), picture.Height(), DecodeAll(picture)};
}

// Reports the first differing pixel rather than a wall of bytes.
::testing::AssertionResult SamePixels(const Rgb& ours, const Rgb& reference) {
  if (ours.width != reference.width || ours.height != reference.height)
    return ::testing::AssertionFailure() << "size " << ours.width << "x" << ours.height << " vs "
                                         << reference.width << "x" << reference.height;
  for (std::size_t i = 0; i < ours.pixels.size(); ++i) {
    if (ours.pixels[i] != reference.pixels[i]) {
      const std::size_t pixel = i / 3;
      return ::testing::AssertionFailure()
             << "pixel (" << pixel % ours.width << ", " << pixel / ours.width << ") channel "
             << i % 3 << ": " << int(ours.pixels[i]) << " vs " << int(reference.pixels[i]);
    }
  }
  return ::testing::AssertionSuccess();
}

// Index of the marker FF `code` in a file made by cjpeg (marker segments only
// come before the first scan, where FF bytes are always markers).
std::size_t FindMarker(const Bytes& jpeg, std::uint8_t code) {
  for (std::size_t i = 0; i + 1 < jpeg.size(); ++i)
    if (jpeg[i] == 0xFF && jpeg[i + 1] == code) return i;
  ADD_FAILURE() << "marker FF " << std::hex << int(code) << " not found";
  return 0;
}

// The first frame header, whatever its kind (baseline, progressive, ...).
std::size_t FindFrame(const Bytes& jpeg) {
  for (std::size_t i = 0; i + 1 < jpeg.size(); ++i)
    if (jpeg[i] == 0xFF && (jpeg[i + 1] == 0xC0 || jpeg[i + 1] == 0xC1 || jpeg[i + 1] == 0xC2))
      return i;
  ADD_FAILURE() << "no frame header";
  return 0;
}

// Frame header layout: FF Cn, length (2), precision (1), height (2), width (2).
void SetFrameSize(Bytes& jpeg, unsigned width, unsigned height) {
  const std::size_t sof = FindFrame(jpeg);
  jpeg[sof + 5] = static_cast<std::uint8_t>(height >> 8);
  jpeg[sof + 6] = static_cast<std::uint8_t>(height & 0xFF);
  jpeg[sof + 7] = static_cast<std::uint8_t>(width >> 8);
  jpeg[sof + 8] = static_cast<std::uint8_t>(width & 0xFF);
}

// The file cut at `at`, or earlier where `at` falls inside a marker segment
// (between the scans of a progressive file), so that it ends in scan data:
// a cut table is a fatal error, a cut scan is not.
Bytes CutInsideScanData(const Bytes& jpeg, std::size_t at) {
  std::size_t i = 2;  // the first marker after the start of image
  while (i + 4 <= jpeg.size() && at > i && jpeg[i + 1] != 0xD9) {
    const bool scan = jpeg[i + 1] == 0xDA;
    const std::size_t segmentEnd = i + 2 + (jpeg[i + 2] << 8 | jpeg[i + 3]);
    if (at < segmentEnd) {
      at = i;
      break;
    }
    i = segmentEnd;
    // A scan's coded data runs up to the next marker that is neither a
    // stuffed zero nor a restart marker.
    auto isDataByte = [&](std::size_t k) {
      return jpeg[k] != 0xFF || jpeg[k + 1] == 0x00 || (jpeg[k + 1] >= 0xD0 && jpeg[k + 1] <= 0xD7);
    };
    if (scan)
      while (i + 1 < jpeg.size() && isDataByte(i)) i += jpeg[i] == 0xFF ? 2 : 1;
  }
  return Bytes(jpeg.begin(), jpeg.begin() + static_cast<std::ptrdiff_t>(std::min(at, jpeg.size())));
}

// Where the first scan's coded data starts: after its header.
std::size_t ScanDataStart(const Bytes& jpeg) {
  const std::size_t sos = FindMarker(jpeg, 0xDA);
  return sos + 2 + (jpeg[sos + 2] << 8 | jpeg[sos + 3]);
}

// The file cut halfway between the start of its scan data and its end of
// image, as CutInsideScanData cuts: half of a small file is mostly headers.
Bytes CutHalfwayThroughScanData(const Bytes& jpeg) {
  const std::size_t start = ScanDataStart(jpeg);
  std::size_t end = jpeg.size();
  if (end >= 2 && jpeg[end - 2] == 0xFF && jpeg[end - 1] == 0xD9) end -= 2;
  return CutInsideScanData(jpeg, start + (end - start) / 2);
}

// The libjpeg code of the EJPEG that `step` raises, or -1 for none.
int JpegCode(const std::function<void()>& step) {
  try {
    step();
  } catch (const EJPEG& e) {
    EXPECT_EQ(e.message(), "JPEG error #" + std::to_string(e.code()));
    return e.code();
  }
  return -1;
}

// Kept rows after any pattern of skips are the rows of a full decode
// (`reference`), whether a skip goes through jpeg_skip_scanlines or reads
// and drops rows.
::testing::AssertionResult KeptRowsExact(const Picture& picture, const Rgb& reference) {
  const int height = picture.Height();
  const std::size_t stride = static_cast<std::size_t>(picture.Width()) * 3;
  std::mt19937 random(12345);
  const std::map<std::string, std::function<int(int)>> patterns = {
      {"every 7th row", [](int) { return 6; }},
      {"long gaps", [](int i) { return i % 2 ? 40 : 17; }},
      {"random gaps", [&](int) { return static_cast<int>(random() % 50); }},
      {"stretch to 24 rows", [&](int i) { return (i + 1) * height / 24 - i * height / 24 - 1; }},
  };
  for (const auto& [name, gapAfter] : patterns) {
    auto decoder = picture.Decode();
    std::vector<std::uint8_t> row(stride);
    int y = 0;
    for (int i = 0; y < height; ++i) {
      decoder->ReadRow(row.data());
      if (!std::equal(row.begin(), row.end(),
                      reference.pixels.begin() + static_cast<std::ptrdiff_t>(y * stride)))
        return ::testing::AssertionFailure()
               << name << ": row " << y << " differs from a full decode";
      ++y;
      const int skip = std::clamp(gapAfter(i), 0, height - y);
      decoder->SkipRows(skip);
      y += skip;
    }
  }
  return ::testing::AssertionSuccess();
}

// --- Decoding agrees with djpeg ---------------------------------------------

struct MadeCase {
  const char* name;
  int width;
  int height;
  const char* options;  // cjpeg's
  bool grey;
};
void PrintTo(const MadeCase& c, std::ostream* out) { *out << c.name; }

const MadeCase kMadeCases[] = {
    {"s444_47x33", 47, 33, "-sample 1x1", false},
    {"s422_201x151", 201, 151, "-sample 2x1", false},
    {"s420_201x151", 201, 151, "-sample 2x2", false},
    {"s440_201x151", 201, 151, "-sample 1x2", false},
    {"s411_201x151", 201, 151, "-sample 4x1", false},
    {"s410_203x149", 203, 149, "-sample 4x2", false},
    {"tall_1x4_90x141", 90, 141, "-sample 1x4", false},
    {"mixed_factors_121x97", 121, 97, "-sample 2x2,1x2,2x1", false},
    {"progressive_s420_201x151", 201, 151, "-progressive", false},
    {"progressive_s444_47x33", 47, 33, "-progressive -sample 1x1", false},
    {"progressive_s440_99x131", 99, 131, "-progressive -sample 1x2", false},
    {"restart_every_row_201x151", 201, 151, "-restart 1", false},
    {"restart_3_blocks_201x151", 201, 151, "-restart 3B", false},
    {"progressive_restart_201x151", 201, 151, "-progressive -restart 1", false},
    {"sequential_scan_per_component_201x151", 201, 151, "SEPARATE_SCANS", false},
    {"optimized_huffman_201x151", 201, 151, "-optimize", false},
    {"rgb_components_47x33", 47, 33, "-rgb", false},
    {"single_pixel", 1, 1, "", false},
    {"one_row_77x1", 77, 1, "", false},
    {"one_column_1x77", 1, 77, "", false},
    // Chroma 1, 2 and 3 samples wide: the library's 2x2 upsampler smooths
    // only from 3 on, and skipping inside an iMCU row is exact only then.
    {"two_columns_2x77", 2, 77, "", false},
    {"s420_4x77", 4, 77, "", false},
    {"s420_5x77", 5, 77, "", false},
    {"s440_one_column_1x77", 1, 77, "-sample 1x2", false},
    {"s410_one_column_1x77", 1, 77, "-sample 4x2", false},
    {"grey_201x151", 201, 151, "", true},
    {"grey_progressive_201x151", 201, 151, "-progressive", true},
    {"grey_single_pixel", 1, 1, "", true},
};

class MadeJpeg : public ::testing::TestWithParam<MadeCase> {
 protected:
  void SetUp() override {
    if (!HaveJpegTools()) GTEST_SKIP() << "cjpeg/djpeg (libjpeg-turbo-progs) not found";
    const MadeCase& c = GetParam();
    std::string options = std::string(c.options) + (c.grey ? " -grayscale" : "");
    // A sequential file whose components each have a scan of their own.
    const std::string script = "SEPARATE_SCANS";
    if (const auto at = options.find(script); at != std::string::npos) {
      const std::string scans = "0;\n1;\n2;\n";
      WriteBytes(dir_ / "scans.txt", Bytes(scans.begin(), scans.end()));
      options.replace(at, script.size(), "-scans '" + dir_ / "scans.txt" + "'");
    }
    jpeg_ = Cjpeg(dir_, c.width, c.height, options);
    WriteBytes(dir_ / "made.jpg", jpeg_);
    reference_ = Djpeg(dir_ / "made.jpg", c.grey, dir_);
  }

  ScratchDir dir_;
  Bytes jpeg_;
  Rgb reference_;
};

TEST_P(MadeJpeg, DecodesAsDjpegDoes) {
  JpegImage picture;
  picture.LoadFromBytes(jpeg_);
  EXPECT_EQ(picture.Width(), GetParam().width);
  EXPECT_EQ(picture.Height(), GetParam().height);
  EXPECT_TRUE(SamePixels({picture.Width(), picture.Height(), DecodeAll(picture)}, reference_));
}

TEST_P(MadeJpeg, TruncatedDecodesAsDjpegDoes) {
  const Bytes half = CutHalfwayThroughScanData(jpeg_);
  ASSERT_GT(half.size(), ScanDataStart(jpeg_)) << "the cut keeps some of the scan data";
  WriteBytes(dir_ / "half.jpg", half);
  const Rgb reference = Djpeg(dir_ / "half.jpg", GetParam().grey, dir_);
  ::testing::internal::CaptureStderr();
  const Rgb ours = DecodeOurs(half);
  EXPECT_EQ(::testing::internal::GetCapturedStderr(), "")
      << "the library's warnings must stay silent";
  EXPECT_TRUE(SamePixels(ours, reference));
  // Block smoothing only acts where coefficients are missing, as here.
  JpegImage picture;
  picture.LoadFromBytes(half);
  EXPECT_TRUE(KeptRowsExact(picture, reference));
}

TEST_P(MadeJpeg, TruncatedKeepsTheFirstWarning) {
  const Bytes half = CutHalfwayThroughScanData(jpeg_);
  ASSERT_GT(half.size(), ScanDataStart(jpeg_)) << "the cut keeps some of the scan data";
  JpegImage picture;
  picture.LoadFromBytes(half);
  EXPECT_EQ(picture.Warning(), "");  // nothing decoded yet
  DecodeAll(picture);
  EXPECT_EQ(picture.Warning(), "Premature end of JPEG file");
  // Another pass meets the same end: still the one warning.
  DecodeAll(picture);
  EXPECT_EQ(picture.Warning(), "Premature end of JPEG file");
  // A whole file loaded into the same object has none.
  picture.LoadFromBytes(jpeg_);
  DecodeAll(picture);
  EXPECT_EQ(picture.Warning(), "");
}

TEST_P(MadeJpeg, SkippedRowsLeaveKeptRowsExact) {
  JpegImage picture;
  picture.LoadFromBytes(jpeg_);
  EXPECT_TRUE(KeptRowsExact(picture, reference_));
}

INSTANTIATE_TEST_SUITE_P(Samplings, MadeJpeg, ::testing::ValuesIn(kMadeCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(JpegGrey, EvenGreyBetweenTwoLevelsIsDitheredFromExactlyThoseTwo) {
  KVL_REQUIRE_JPEG_TOOLS();
  // The quantizer's 236 levels, spread evenly over 0 to 255 as libjpeg does.
  std::vector<int> levels;
  for (int j = 0; j < 236; ++j) levels.push_back((j * 255 + 117) / 235);
  int grey = 128;
  while (std::find(levels.begin(), levels.end(), grey) != levels.end()) ++grey;
  const int below = *(std::lower_bound(levels.begin(), levels.end(), grey) - 1);
  const int above = *std::lower_bound(levels.begin(), levels.end(), grey);

  // A flat picture survives quality 100 exactly, so every sample is `grey`.
  ScratchDir dir;
  const std::string header = "P5\n64 48\n255\n";
  Bytes pgm(header.begin(), header.end());
  pgm.resize(pgm.size() + 64 * 48, static_cast<std::uint8_t>(grey));
  WriteBytes(dir / "flat.pgm", pgm);
  ASSERT_EQ(RunCommand("cjpeg -quality 100 -grayscale -outfile '" + dir / "flat.jpg" + "' '" +
                       dir / "flat.pgm" + "'"),
            0);

  const Rgb decoded = DecodeOurs(ReadBytes(dir / "flat.jpg"));
  std::map<int, int> seen;
  for (std::size_t i = 0; i < decoded.pixels.size(); i += 3) {
    ASSERT_EQ(decoded.pixels[i], decoded.pixels[i + 1]);
    ASSERT_EQ(decoded.pixels[i], decoded.pixels[i + 2]);
    ++seen[decoded.pixels[i]];
  }
  EXPECT_EQ(seen.size(), 2u) << "grey " << grey;
  EXPECT_GT(seen[below], 0);
  EXPECT_GT(seen[above], 0);
}

TEST(JpegSkip, SkippingEveryRowAndZeroRowsIsAllowed) {
  KVL_REQUIRE_JPEG_TOOLS();
  ScratchDir dir;
  const Bytes jpeg = Cjpeg(dir, 64, 50, "");
  JpegImage picture;
  picture.LoadFromBytes(jpeg);
  auto decoder = picture.Decode();
  decoder->SkipRows(0);
  decoder->SkipRows(50);
  std::vector<std::uint8_t> row(64 * 3);
  EXPECT_THROW(decoder->ReadRow(row.data()), std::logic_error) << "no rows are left";
}

// --- Errors, each from a crafted file ---------------------------------------

TEST(JpegErrors, NotStartingWithStartOfImageFailsAtLoadWith53) {
  JpegImage picture;
  const Bytes bitmap = {'B', 'M', 0x3A, 0, 0, 0, 0, 0, 0, 0, 0x36, 0, 0, 0};
  EXPECT_EQ(JpegCode([&] { picture.LoadFromBytes(bitmap); }), 53);
  EXPECT_EQ(picture.Width(), 0) << "a failed load leaves no usable size";
  EXPECT_EQ(picture.Height(), 0);
}

TEST(JpegErrors, EndingAfterAWholeSegmentBeforeAnyFrameFailsAtLoadWith51) {
  Bytes jpeg = {0xFF, 0xD8,         // start of image
                0xFF, 0xDB, 0, 67,  // quantization table segment, 67 bytes
                0x00};              // 8-bit table 0
  for (int i = 0; i < 64; ++i) PutU8(jpeg, 1 + i);
  static_assert(2 + 2 + 67 == 71);
  ASSERT_EQ(jpeg.size(), 71u);
  JpegImage picture;
  EXPECT_EQ(JpegCode([&] { picture.LoadFromBytes(jpeg); }), 51);
}

TEST(JpegErrors, EndingAfterTheFrameHeaderBeforeTheScanFailsAtLoadWith59) {
  KVL_REQUIRE_JPEG_TOOLS();
  ScratchDir dir;
  const Bytes jpeg = Cjpeg(dir, 16, 16, "");
  const Bytes headers(jpeg.begin(),
                      jpeg.begin() + static_cast<std::ptrdiff_t>(FindMarker(jpeg, 0xDA)));
  JpegImage picture;
  EXPECT_EQ(JpegCode([&] { picture.LoadFromBytes(headers); }), 59);  // missing SOS marker
}

TEST(JpegErrors, EmptyFileLoadsAsNothingAndFailsAtDecodingWith42) {
  ScratchDir dir;
  WriteBytes(dir / "empty.jpg", {});
  JpegImage picture;
  picture.LoadFromFile(dir / "empty.jpg");
  EXPECT_EQ(picture.Width(), 0);
  EXPECT_EQ(picture.Height(), 0);
  EXPECT_EQ(JpegCode([&] { picture.Decode(); }), 42);
}

TEST(JpegErrors, MissingFileFailsToOpen) {
  ScratchDir dir;
  JpegImage picture;
  EXPECT_THROW(picture.LoadFromFile(dir / "absent.jpg"), EFOpenError);
}

struct HeaderCase {
  const char* name;
  std::function<void(Bytes&)> patch;
  int code;  // -1: loads
};
void PrintTo(const HeaderCase& c, std::ostream* out) { *out << c.name; }

const HeaderCase kHeaderCases[] = {
    {"width_65500_loads", [](Bytes& j) { SetFrameSize(j, 65500, 16); }, -1},
    {"width_65501", [](Bytes& j) { SetFrameSize(j, 65501, 16); }, 41},
    {"height_65500_loads", [](Bytes& j) { SetFrameSize(j, 16, 65500); }, -1},
    {"height_65501", [](Bytes& j) { SetFrameSize(j, 16, 65501); }, 41},
    {"precision_12", [](Bytes& j) { j[FindFrame(j) + 4] = 12; }, 15},
    {"lossless_frame", [](Bytes& j) { j[FindFrame(j) + 1] = 0xC3; }, 60},
    {"hierarchical_frame", [](Bytes& j) { j[FindFrame(j) + 1] = 0xC5; }, 60},
    {"height_0", [](Bytes& j) { SetFrameSize(j, 16, 0); }, 32},  // DNL is not supported
};

class JpegHeader : public ::testing::TestWithParam<HeaderCase> {};

TEST_P(JpegHeader, LoadsOrFailsWithItsCode) {
  KVL_REQUIRE_JPEG_TOOLS();
  ScratchDir dir;
  Bytes jpeg = Cjpeg(dir, 16, 16, "");
  GetParam().patch(jpeg);
  JpegImage picture;
  EXPECT_EQ(JpegCode([&] { picture.LoadFromBytes(jpeg); }), GetParam().code);
}

INSTANTIATE_TEST_SUITE_P(Frames, JpegHeader, ::testing::ValuesIn(kHeaderCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(JpegErrors, ArithmeticCodedFileLoadsAndFailsAtDecodingWith1) {
  KVL_REQUIRE_JPEG_TOOLS();
  ScratchDir dir;
  const Bytes jpeg = Cjpeg(dir, 47, 33, "-arithmetic");
  JpegImage picture;
  picture.LoadFromBytes(jpeg);
  EXPECT_EQ(picture.Width(), 47);
  EXPECT_EQ(picture.Height(), 33);
  EXPECT_EQ(JpegCode([&] { picture.Decode(); }), 1);
}

TEST(JpegErrors, FailedLoadAfterAGoodOneLeavesNoUsableSize) {
  KVL_REQUIRE_JPEG_TOOLS();
  ScratchDir dir;
  JpegImage picture;
  picture.LoadFromBytes(Cjpeg(dir, 47, 33, ""));
  ASSERT_EQ(picture.Width(), 47);
  EXPECT_THROW(picture.LoadFromBytes({0xFF, 0xD8, 0xFF}), EJPEG);
  EXPECT_EQ(picture.Width(), 0);
  EXPECT_EQ(picture.Height(), 0);
  EXPECT_THROW(picture.Decode(), EJPEG) << "decoding the failed file fails again";
}

TEST(JpegErrors, DecoderOutlivesAReloadOfItsPicture) {
  KVL_REQUIRE_JPEG_TOOLS();
  ScratchDir dir;
  const Bytes jpeg = Cjpeg(dir, 47, 33, "");
  const Rgb full = DecodeOurs(jpeg);
  JpegImage picture;
  picture.LoadFromBytes(jpeg);
  auto decoder = picture.Decode();
  picture.LoadFromBytes({});
  std::vector<std::uint8_t> row(47 * 3);
  decoder->SkipRows(32);
  decoder->ReadRow(row.data());
  EXPECT_TRUE(std::equal(row.begin(), row.end(), full.pixels.end() - 47 * 3));
}

// --- Bounds on memory and work ---------------------------------------------

// A few kilobytes whose header claims a huge picture: the scan data runs out
// at once and the library fills the rest in, so only the header matters.
Bytes HugeClaim(const ScratchDir& dir, const std::string& options, unsigned width,
                unsigned height) {
  Bytes jpeg = Cjpeg(dir, 64, 48, options);
  SetFrameSize(jpeg, width, height);
  return jpeg;
}

TEST(JpegBounds, PicturesUpToTheDecodablePixelCountStartDecoding) {
  KVL_REQUIRE_JPEG_TOOLS();
  ScratchDir dir;
  JpegImage picture;
  static_assert(60000ull * 10000 == kMaxJpegPixels);
  picture.LoadFromBytes(HugeClaim(dir, "-grayscale", 60000, 10000));
  EXPECT_EQ(picture.Width(), 60000);
  // Decoding starts and gives a first row, where one pixel more is refused (below).
  EXPECT_NO_THROW({
    auto decoder = picture.Decode();
    std::vector<std::uint8_t> row(60000 * 3);
    decoder->ReadRow(row.data());
  });
}

// The message of a picture too large to decode, as every reader words it.
std::string TooLarge(unsigned width, unsigned height) {
  return "JPEG error: the picture is too large (" + std::to_string(width) + " x " +
         std::to_string(height) + " pixels)";
}

// The message `step` raises, or "" for none.
std::string MessageOf(const std::function<void()>& step) {
  try {
    step();
  } catch (const Error& e) {
    return e.message();
  }
  return "";
}

TEST(JpegBounds, PicturesAboveTheDecodablePixelCountAreRefusedAsTooLarge) {
  KVL_REQUIRE_JPEG_TOOLS();
  ScratchDir dir;
  for (const char* options : {"-grayscale", "", "-progressive", "-grayscale -progressive"}) {
    SCOPED_TRACE(options);
    JpegImage picture;
    picture.LoadFromBytes(HugeClaim(dir, options, 60000, 10001));
    EXPECT_EQ(picture.Width(), 60000) << "the size is only refused at decoding";
    EXPECT_EQ(MessageOf([&] { picture.Decode(); }), TooLarge(60000, 10001));
    picture.LoadFromBytes(HugeClaim(dir, options, 65500, 65500));
    EXPECT_EQ(MessageOf([&] { picture.Decode(); }), TooLarge(65500, 65500));
    EXPECT_EQ(MessageOf([&] { picture.DecodeScaled(640, 480); }), TooLarge(65500, 65500))
        << "a reduced decode";
  }
}

TEST(JpegBounds, ProgressiveCoefficientsBeyondTheMemoryLimitAreRefusedAsTooLarge) {
  KVL_REQUIRE_JPEG_TOOLS();
  ScratchDir dir;
  struct Claim {
    const char* options;
    unsigned width, height;
  };
  // 12,000 x 12,000 grey: 2.25 million blocks of 128 bytes, 288 MB of
  // coefficients, over the budget though far below the pixel limit; 12,000
  // x 9,000 in colour (4:2:0) needs 324 MB.
  static_assert(12000ull * 12000 / 64 * 128 > kJpegMemoryLimit);
  static_assert(12000ull * 9000 * 3 / 2 / 64 * 128 > kJpegMemoryLimit);
  for (const Claim& claim :
       {Claim{"-grayscale -progressive", 12000, 12000}, Claim{"-progressive", 12000, 9000}}) {
    SCOPED_TRACE(claim.options);
    JpegImage picture;
    picture.LoadFromBytes(HugeClaim(dir, claim.options, claim.width, claim.height));
    MemoryReservation::ResetMostHeldInProcess();
    EXPECT_EQ(MessageOf([&] { picture.Decode(); }), TooLarge(claim.width, claim.height));
    EXPECT_EQ(MemoryReservation::MostHeldInProcess(), 0u) << "nothing reserved for it";
  }
  // 4,000 x 4,000 needs 32 MB and fits.
  JpegImage picture;
  picture.LoadFromBytes(HugeClaim(dir, "-grayscale -progressive", 4000, 4000));
  EXPECT_NO_THROW(picture.Decode());
}

// --- Four-component files, against ImageMagick ------------------------------

// ImageMagick's own program, not a wrapper of the same name earlier on PATH.
std::string ImageMagickConvert() {
  return std::filesystem::exists("/usr/bin/convert") ? "/usr/bin/convert" : "convert";
}

bool HaveImageMagick() {
  return RunCommand("command -v " + ImageMagickConvert() + " >/dev/null 2>&1") == 0;
}

// ImageMagick with the same inverse DCT; it also turns CMYK into RGB as
// (255 - C) * (255 - K) / 255, rounded.
Rgb ImageMagickRgb(const std::string& path, int width, int height, const ScratchDir& dir) {
  const std::string out = dir / "im.rgb";
  EXPECT_EQ(RunCommand(ImageMagickConvert() + " -define jpeg:dct-method=float '" + path +
                       "' -depth 8 'rgb:" + out + "'"),
            0);
  return {width, height, ReadBytes(out)};
}

TEST(JpegCorpus, FourComponentFilesMatchImageMagick) {
  KVL_REQUIRE_CORPUS("jpeg-made");
  if (!HaveImageMagick()) GTEST_SKIP() << "ImageMagick's convert not found";
  ScratchDir dir;
  for (const char* name : {"cmyk_im_320x240.jpg",      // YCCK, Adobe transform 2, K subsampled
                           "cmyk_pil_320x240.jpg"}) {  // inverted CMYK, Adobe transform 0
    const std::string path = (CorpusDir() / "jpeg-made" / name).string();
    JpegImage picture;
    picture.LoadFromFile(path);
    const Rgb ours{picture.Width(), picture.Height(), DecodeAll(picture)};
    EXPECT_TRUE(SamePixels(ours, ImageMagickRgb(path, ours.width, ours.height, dir))) << name;
    EXPECT_TRUE(KeptRowsExact(picture, ours)) << name;
  }
}

// A four-component picture of flat 8 x 8 blocks, one per entry of `blocks`,
// made with libjpeg at quality 100: every quantizer is then 1 and a flat
// block comes back exactly, so the decoder's C,M,Y,K samples are known.
Bytes FlatBlockCmyk(const std::vector<std::array<std::uint8_t, 4>>& blocks, bool adobeMarker) {
  std::vector<std::uint8_t> samples;
  for (const auto& block : blocks)
    for (int x = 0; x < 8; ++x) samples.insert(samples.end(), block.begin(), block.end());
  return test::WriteJpeg(
      static_cast<int>(8 * blocks.size()), 8, 4, JCS_CMYK,
      [&](jpeg_compress_struct& info) {
        jpeg_set_colorspace(&info, JCS_CMYK);  // no transform, all components 1x1
        jpeg_set_quality(&info, 100, TRUE);
        info.write_Adobe_marker = adobeMarker ? TRUE : FALSE;
      },
      [&](int, std::uint8_t* row) { std::copy(samples.begin(), samples.end(), row); });
}

TEST(JpegCmyk, AdobeFilesAreInvertedAndOthersAreInkAmounts) {
  std::vector<std::array<std::uint8_t, 4>> blocks;
  for (int b = 0; b < 12; ++b)
    blocks.push_back(
        {static_cast<std::uint8_t>(16 * b + 5), static_cast<std::uint8_t>(250 - 15 * b),
         static_cast<std::uint8_t>(37 * b % 256), static_cast<std::uint8_t>(20 + 21 * b)});
  auto light = [](unsigned a, unsigned b) {
    return static_cast<std::uint8_t>((a * b + 127) / 255);
  };
  for (const bool adobe : {true, false}) {
    const Rgb decoded = DecodeOurs(FlatBlockCmyk(blocks, adobe));
    ASSERT_EQ(decoded.width, 8 * 12);
    for (int b = 0; b < 12; ++b) {
      const auto& s = blocks[b];
      // Adobe files store 255 minus the ink; plain CMYK stores the ink.
      const std::array<std::uint8_t, 3> expected =
          adobe
              ? std::array<std::uint8_t, 3>{light(s[0], s[3]), light(s[1], s[3]), light(s[2], s[3])}
              : std::array<std::uint8_t, 3>{light(255 - s[0], 255 - s[3]),
                                            light(255 - s[1], 255 - s[3]),
                                            light(255 - s[2], 255 - s[3])};
      for (int y = 0; y < 8; ++y)
        for (int x = 8 * b; x < 8 * b + 8; ++x)
          for (int c = 0; c < 3; ++c)
            ASSERT_EQ(decoded.pixels[(static_cast<std::size_t>(y) * decoded.width + x) * 3 + c],
                      expected[c])
                << (adobe ? "Adobe" : "plain") << " block " << b << " channel " << c;
    }
  }
}

// --- The shared corpus -------------------------------------------------------

// Files of the corpus that do not decode like djpeg, with what they give.
struct CorpusOutcome {
  int loadCode;    // EJPEG code at load, or -1 when the load succeeds
  int decodeCode;  // EJPEG code when decoding starts, or -1
};

const std::map<std::string, CorpusOutcome> kCorpusFailures = {
    {"jpeg/ijg-lossless/testimgl.jpg", {60, -1}},        // lossless frame
    {"jpeg/libjpeg-turbo-head/monkey12.jpg", {15, -1}},  // 12-bit samples
    {"jpeg/libjpeg-turbo-history/testorig12.jpg", {15, -1}},
    {"jpeg/libjpeg-turbo-head/testimgari.jpg", {-1, 1}},  // arithmetic coding
    {"jpeg-made/arith_320x240.jpg", {-1, 1}},
    {"jpeg-made/empty.jpg", {-1, 42}},
    {"jpeg-made/headers_eoi_no_scan.jpg", {59, -1}},
    {"jpeg-made/headers_no_scan.jpg", {59, -1}},
    {"jpeg-made/not_a_jpeg.jpg", {53, -1}},
    {"jpeg-made/only_soi.jpg", {51, -1}},
    {"jpeg-made/only_soi_dqt.jpg", {51, -1}},
    {"jpeg-made/sof_65535x65535.jpg", {41, -1}},
    {"jpeg-made/sof_height0.jpg", {32, -1}},
};

// Compared with ImageMagick above: djpeg does not turn CMYK into RGB.
bool IsFourComponent(const std::string& name) { return name.find("cmyk_") != std::string::npos; }

TEST(JpegCorpus, EveryFileDecodesAsDjpegDoesOrFailsWithItsCode) {
  KVL_REQUIRE_CORPUS("jpeg");
  KVL_REQUIRE_JPEG_TOOLS();
  ScratchDir dir;
  int compared = 0;
  for (const char* folder : {"jpeg", "jpeg-made"}) {
    for (const auto& entry : fs::recursive_directory_iterator(CorpusDir() / folder)) {
      if (entry.path().extension() != ".jpg") continue;
      const std::string name = fs::relative(entry.path(), CorpusDir()).string();
      if (IsFourComponent(name)) continue;
      SCOPED_TRACE(name);
      JpegImage picture;
      const auto failure = kCorpusFailures.find(name);
      if (failure != kCorpusFailures.end()) {
        const CorpusOutcome expected = failure->second;
        EXPECT_EQ(JpegCode([&] { picture.LoadFromFile(entry.path().string()); }),
                  expected.loadCode);
        if (expected.loadCode < 0) {
          EXPECT_EQ(JpegCode([&] { picture.Decode(); }), expected.decodeCode);
        }
        continue;
      }
      picture.LoadFromFile(entry.path().string());
      // djpeg writes greyscale files as P5; those get the quantizer's settings.
      const Rgb plain = Djpeg(entry.path().string(), false, dir);
      const bool grey = ReadBytes(dir / "djpeg.pnm").at(1) == '5';
      const Rgb reference = grey ? Djpeg(entry.path().string(), true, dir) : plain;
      EXPECT_TRUE(SamePixels({picture.Width(), picture.Height(), DecodeAll(picture)}, reference));
      ++compared;
    }
  }
  EXPECT_GT(compared, 30) << "the corpus lost its files";
}

// Mutated files: each gives a picture or one of our errors, never a crash.
TEST(JpegCorpus, FuzzedFilesGiveAPictureOrAnError) {
  KVL_REQUIRE_CORPUS("fuzz");
  // Beyond this many pixels only the first rows are read: the file's parsing
  // and first decoding steps are what these files exercise, and the time of
  // whole huge pictures is bounded elsewhere.
  constexpr std::uint64_t kWholeDecodePixels = 1'000'000;
  constexpr int kRowsOfHugePictures = 32;
  int files = 0;
  int decoded = 0;
  for (const auto& entry : fs::recursive_directory_iterator(CorpusDir() / "fuzz")) {
    if (!entry.is_regular_file()) continue;
    const std::string path = entry.path().string();
    if (path.find("/jpeg") == std::string::npos) continue;  // the bitmap seeds are not for us
    ++files;
    try {
      JpegImage picture;
      picture.LoadFromFile(path);
      if (picture.Width() == 0 || picture.Height() == 0) continue;
      auto decoder = picture.Decode();
      std::vector<std::uint8_t> row(static_cast<std::size_t>(picture.Width()) * 3);
      const bool whole =
          static_cast<std::uint64_t>(picture.Width()) * picture.Height() <= kWholeDecodePixels;
      const int rows = whole ? picture.Height() : std::min(picture.Height(), kRowsOfHugePictures);
      // Short and long skips: the long ones pass whole iMCU rows to the library.
      for (int y = 0, i = 0; y < rows; ++i) {
        decoder->ReadRow(row.data());
        ++y;
        if (!whole) continue;
        const int skip = std::min(i % 2 ? 37 : 5, rows - y);
        decoder->SkipRows(skip);
        y += skip;
      }
      ++decoded;
    } catch (const Error&) {
      // refused, as it may be
    }
  }
  EXPECT_GT(files, 1000) << "the fuzz corpus lost its files";
  EXPECT_GT(decoded, 0);
}

}  // namespace
}  // namespace kvl::test
