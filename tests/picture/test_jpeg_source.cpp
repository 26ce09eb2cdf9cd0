// A JPEG picture loaded from its file is read from the file a buffer at a
// time, the file kept open from the load: it gives what the same bytes give
// in memory (cut files and skipped segments included), a later decode still
// gives the loaded picture when the file was removed or renamed over, and one
// written to since the load stops the decode instead of mixing two files.

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <jerror.h>

#include "base/errors.h"
#include "picture/jpeg/jpeg_decompressor.h"
#include "picture/jpeg/jpeg_picture.h"
#include "tests/support/test_support.h"

namespace kvl {
namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<std::uint8_t>;
using test::ScratchDir;

bool HaveCjpeg() { return test::RunCommand("command -v cjpeg >/dev/null 2>&1") == 0; }

#define KVL_REQUIRE_CJPEG()                                                    \
  do {                                                                         \
    if (!HaveCjpeg()) GTEST_SKIP() << "cjpeg (libjpeg-turbo-progs) not found"; \
  } while (0)

// Noise compresses badly, so even a small picture spans several of the
// decompressor's read buffers.
constexpr int kWidth = 640;
constexpr int kHeight = 480;

Bytes NoisePpm(int width, int height) {
  const std::string header =
      "P6\n" + std::to_string(width) + " " + std::to_string(height) + "\n255\n";
  Bytes ppm(header.begin(), header.end());
  std::uint32_t state = 0x9E3779B9u;
  for (int i = 0; i < width * height * 3; ++i) {
    state ^= state << 13;
    state ^= state >> 17;
    state ^= state << 5;
    ppm.push_back(static_cast<std::uint8_t>(state >> 24));
  }
  return ppm;
}

Bytes Cjpeg(const ScratchDir& dir, const std::string& options) {
  const fs::path in = dir / "noise.ppm";
  const fs::path out = dir / "noise.jpg";
  test::WriteBytes(in, NoisePpm(kWidth, kHeight));
  EXPECT_EQ(test::RunCommand("cjpeg -quality 95 " + options + " -outfile '" + out.string() + "' '" +
                             in.string() + "'"),
            0);
  return test::ReadBytes(out);
}

// The most a segment holds besides its length field.
constexpr std::size_t kMostSegmentContent = 0xFFFF - 2;

// `jpeg` with an APP segment holding `content` after its start of image: a
// segment the library skips.
Bytes WithAppSegment(const Bytes& jpeg, std::uint8_t marker, const Bytes& content) {
  EXPECT_LE(content.size(), kMostSegmentContent);
  Bytes out(jpeg.begin(), jpeg.begin() + 2);
  const std::size_t length = content.size() + 2;
  out.insert(out.end(), {0xFF, marker, static_cast<std::uint8_t>(length >> 8),
                         static_cast<std::uint8_t>(length & 0xFF)});
  out.insert(out.end(), content.begin(), content.end());
  out.insert(out.end(), jpeg.begin() + 2, jpeg.end());
  return out;
}

// Two APP segments of 40,000 bytes each: the second spans the end of the
// first read buffer.
Bytes WithTwoLongSegments(const Bytes& jpeg) {
  static_assert(2 * 40000 > kJpegReadBuffer && 40000 < kJpegReadBuffer);
  return WithAppSegment(WithAppSegment(jpeg, 0xE9, Bytes(40000, 0x5A)), 0xEA, Bytes(40000, 0xA5));
}

Bytes Cut(const Bytes& jpeg, std::size_t keep) { return Bytes(jpeg.begin(), jpeg.begin() + keep); }

// A little-endian EXIF block whose first directory holds one entry: the
// orientation.
Bytes ExifWithOrientation(std::uint16_t orientation) {
  Bytes exif = {'E',
                'x',
                'i',
                'f',
                0,
                0,
                'I',
                'I',
                42,
                0,
                8,
                0,
                0,
                0,  // header, IFD0 at 8
                1,
                0,  // one entry
                0x12,
                0x01,
                3,
                0,
                1,
                0,
                0,
                0,  // orientation, SHORT, 1
                static_cast<std::uint8_t>(orientation),
                0,
                0,
                0,  // its value
                0,
                0,
                0,
                0};  // no next directory
  return exif;
}

// Every row of the reduced decode that a smooth path asks for a slide.
Bytes ScaledRows(const JpegImage& picture) {
  Picture::ScaledDecode scaled = picture.DecodeScaled(80, 60);
  Bytes rows(static_cast<std::size_t>(scaled.width) * scaled.height * 3);
  for (int y = 0; y < scaled.height; ++y)
    scaled.rows->ReadRow(rows.data() + static_cast<std::size_t>(y) * scaled.width * 3);
  return rows;
}

// The message of what `step` raises; empty when it raises nothing.
std::string ErrorOf(const std::function<void()>& step) {
  try {
    step();
  } catch (const Error& e) {
    return e.message();
  }
  return "";
}

struct Decoded {
  Bytes rows;
  std::string error;  // the message of the decode's failure, if it failed
};
Decoded DecodeOrError(const Picture& picture) {
  try {
    return {test::DecodeAll(picture), ""};
  } catch (const Error& e) {
    return {{}, e.message()};
  }
}

struct SourceCase {
  const char* name;
  std::function<Bytes(const ScratchDir&)> make;
};
void PrintTo(const SourceCase& c, std::ostream* os) { *os << c.name; }

const SourceCase kFiles[] = {
    {"baseline", [](const ScratchDir& d) { return Cjpeg(d, ""); }},
    {"progressive", [](const ScratchDir& d) { return Cjpeg(d, "-progressive"); }},
    {"grey_dithered", [](const ScratchDir& d) { return Cjpeg(d, "-grayscale"); }},
    {"restart_markers", [](const ScratchDir& d) { return Cjpeg(d, "-restart 1"); }},
    // Two segments skipped, the second across the first read buffer's end,
    // so that the library skips what it has not read yet.
    {"app_segments_across_a_buffer",
     [](const ScratchDir& d) { return WithTwoLongSegments(Cjpeg(d, "")); }},
    {"cut_in_its_scan_data",
     [](const ScratchDir& d) {
       const Bytes jpeg = Cjpeg(d, "");
       return Cut(jpeg, jpeg.size() * 2 / 3);
     }},
    // Before the frame header: the load fails, as for the bytes.
    {"cut_in_a_skipped_segment",
     [](const ScratchDir& d) { return Cut(WithTwoLongSegments(Cjpeg(d, "")), 60000); }},
};

class JpegFile : public ::testing::TestWithParam<SourceCase> {};

// Its pixels, its size and its warning are those of the same bytes loaded
// into memory.
TEST_P(JpegFile, ReadsAsItsBytes) {
  KVL_REQUIRE_CJPEG();
  ScratchDir dir;
  const Bytes bytes = GetParam().make(dir);
  const fs::path path = dir / "picture.jpg";
  test::WriteBytes(path, bytes);
  JpegImage fromBytes;
  const std::string loadError = ErrorOf([&] { fromBytes.LoadFromBytes(bytes); });
  JpegImage fromFile;
  EXPECT_EQ(ErrorOf([&] { fromFile.LoadFromFile(path); }), loadError);
  if (!loadError.empty()) return;
  ASSERT_EQ(fromFile.Width(), fromBytes.Width());
  ASSERT_EQ(fromFile.Height(), fromBytes.Height());
  const Decoded expected = DecodeOrError(fromBytes);
  ASSERT_EQ(expected.error, "") << "each file here decodes";
  const Decoded got = DecodeOrError(fromFile);
  EXPECT_EQ(got.error, "");
  EXPECT_EQ(got.rows, expected.rows);
  EXPECT_EQ(ScaledRows(fromFile), ScaledRows(fromBytes)) << "a reduced decode";
  EXPECT_EQ(fromFile.Warning(), fromBytes.Warning());
}

INSTANTIATE_TEST_SUITE_P(Table, JpegFile, ::testing::ValuesIn(kFiles),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(JpegFile, ACutFileWarnsAsItsBytesDo) {
  KVL_REQUIRE_CJPEG();
  ScratchDir dir;
  const Bytes jpeg = Cjpeg(dir, "");
  const fs::path path = dir / "cut.jpg";
  test::WriteBytes(path, Cut(jpeg, jpeg.size() / 2));
  JpegImage picture;
  picture.LoadFromFile(path);
  (void)test::DecodeAll(picture);
  EXPECT_EQ(picture.Warning(), "Premature end of JPEG file");
}

// Its modification time a second on: a change the size alone may not show.
void Touch(const fs::path& path) {
  fs::last_write_time(path, fs::last_write_time(path) + std::chrono::seconds(1));
}

// Each byte from `from` to the end turned over in place: the same size,
// the same inode, other contents.
void OverwriteInPlace(const fs::path& path, std::size_t from = 0) {
  Bytes bytes = test::ReadBytes(path);
  for (std::size_t i = from; i < bytes.size(); ++i) bytes[i] = static_cast<std::uint8_t>(~bytes[i]);
  std::fstream out(path, std::ios::binary | std::ios::in | std::ios::out);
  out.write(reinterpret_cast<const char*>(bytes.data()),
            static_cast<std::streamsize>(bytes.size()));
  out.close();
  Touch(path);
}

struct Change {
  const char* name;
  std::function<void(const fs::path&, const Bytes& other)> apply;
  bool refused;  // the decode stops; otherwise it gives the loaded picture
};
void PrintTo(const Change& c, std::ostream* os) { *os << c.name; }

const Change kChanges[] = {
    {"removed", [](const fs::path& p, const Bytes&) { fs::remove(p); }, false},
    {"renamed_over",
     [](const fs::path& p, const Bytes& other) {
       test::WriteBytes(p.string() + ".new", other);
       fs::rename(p.string() + ".new", p);
     },
     false},
    {"overwritten", [](const fs::path& p, const Bytes&) { OverwriteInPlace(p); }, true},
    {"grown",
     [](const fs::path& p, const Bytes&) {
       std::ofstream(p, std::ios::app | std::ios::binary) << "x";
     },
     true},
    {"cut_to_half",
     [](const fs::path& p, const Bytes&) { fs::resize_file(p, fs::file_size(p) / 2); }, true},
    {"only_touched", [](const fs::path& p, const Bytes&) { Touch(p); }, true},
};

class JpegFileChanges : public ::testing::TestWithParam<Change> {};

TEST_P(JpegFileChanges, BetweenLoadAndDecode) {
  KVL_REQUIRE_CJPEG();
  const Change& change = GetParam();
  ScratchDir dir;
  const Bytes jpeg = Cjpeg(dir, "");
  const Bytes other = Cjpeg(dir, "-grayscale");
  const fs::path path = dir / "picture.jpg";
  test::WriteBytes(path, jpeg);
  JpegImage loaded;
  loaded.LoadFromBytes(jpeg);
  const Bytes expected = test::DecodeAll(loaded);
  JpegImage picture;
  picture.LoadFromFile(path);
  change.apply(path, other);
  if (!change.refused) {
    EXPECT_EQ(test::DecodeAll(picture), expected);
    EXPECT_EQ(test::DecodeAll(picture), expected) << "a second decode";
    EXPECT_EQ(picture.Warning(), "");
    return;
  }
  const auto e =
      test::RaisedError<EJPEG>([&] { (void)test::DecodeAll(picture); }, "a changed file decoded");
  ASSERT_TRUE(e);
  EXPECT_EQ(e->code(), JERR_INPUT_EOF);
}

INSTANTIATE_TEST_SUITE_P(Table, JpegFileChanges, ::testing::ValuesIn(kChanges),
                         [](const auto& info) { return std::string(info.param.name); });

// Written to while a decode reads it: the rows read before came from the
// loaded file, and the decode stops at its next read of the file.
TEST(JpegFileChanges, WrittenToMidDecodeStopsAtTheNextRead) {
  KVL_REQUIRE_CJPEG();
  ScratchDir dir;
  const Bytes jpeg = Cjpeg(dir, "");
  ASSERT_GT(jpeg.size(), 3 * kJpegReadBuffer) << "the file spans several reads";
  JpegImage loaded;
  loaded.LoadFromBytes(jpeg);
  const Bytes expected = test::DecodeAll(loaded);
  const fs::path path = dir / "picture.jpg";
  test::WriteBytes(path, jpeg);
  JpegImage picture;
  picture.LoadFromFile(path);
  auto decoder = picture.Decode();
  const std::size_t stride = std::size_t{kWidth} * 3;
  Bytes row(stride);
  decoder->ReadRow(row.data());
  OverwriteInPlace(path, jpeg.size() / 2);
  int read = 1;
  const auto e = test::RaisedError<EJPEG>(
      [&] {
        for (; read < kHeight; ++read) {
          decoder->ReadRow(row.data());
          ASSERT_TRUE(std::equal(row.begin(), row.end(),
                                 expected.begin() + static_cast<std::ptrdiff_t>(stride) * read))
              << "row " << read << " is not the loaded file's";
        }
      },
      "a file written to during its decode read to its end");
  ASSERT_TRUE(e);
  EXPECT_EQ(e->code(), JERR_INPUT_EOF);
  EXPECT_LT(read, kHeight);
}

// The orientation is read from the segments at the file's start, also when
// the EXIF block lies behind a long segment, across the first 64 KiB.
TEST(JpegFile, OrientationIsReadFromTheFilesFirstSegments) {
  KVL_REQUIRE_CJPEG();
  ScratchDir dir;
  const Bytes plain = Cjpeg(dir, "");
  const Bytes exif = WithAppSegment(plain, 0xE1, ExifWithOrientation(6));
  // The EXIF block starts 65,000 bytes in and ends past 64 KiB.
  const Bytes behindLongSegment = WithAppSegment(exif, 0xE2, Bytes(65000, 0x00));
  struct Row {
    const char* name;
    Bytes bytes;
    int orientation;
  };
  const Row rows[] = {
      {"no_exif", plain, 1},
      {"exif_first", exif, 6},
      {"exif_behind_a_long_segment", behindLongSegment, 6},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    const fs::path path = dir / (std::string(row.name) + ".jpg");
    test::WriteBytes(path, row.bytes);
    JpegImage fromFile;
    fromFile.LoadFromFile(path);
    JpegImage fromBytes;
    fromBytes.LoadFromBytes(row.bytes);
    EXPECT_EQ(fromFile.Orientation(), row.orientation);
    EXPECT_EQ(fromBytes.Orientation(), row.orientation);
  }
}

}  // namespace
}  // namespace kvl
