// PNG and TIFF pictures are read from their files as the library asks, the
// file kept open from the load: a later decode (the window composes again)
// still gives the picture loaded when the file was removed or renamed over,
// and refuses one written to since, as a cut file, never mixing its bytes
// with the loaded ones.

#include <sys/stat.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "base/errors.h"
#include "base/memory_budget.h"
#include "picture/encoded_picture.h"
#include "picture/libs/memory_source.h"
#include "picture/libs/png_picture.h"
#include "picture/libs/tiff_picture.h"
#include "tests/support/test_kinds_made.h"
#include "tests/support/test_kinds_support.h"
#include "tests/support/test_support.h"

namespace kvl {
namespace {

namespace fs = std::filesystem;
using test::Bytes;
using test::MadeFile;

// Samples that do not compress, so a file spans several of the cursor's
// blocks and a decode goes on reading the file long after it started.
Bytes Noise(int width, int height, int channels) {
  Bytes samples(static_cast<std::size_t>(width) * height * channels);
  std::uint32_t state = 0x2545F491u;
  for (auto& sample : samples) {
    state ^= state << 13;
    state ^= state >> 17;
    state ^= state << 5;
    sample = static_cast<std::uint8_t>(state >> 24);
  }
  return samples;
}

// The largest picture here: 400 x 300 noise is 352 KiB of R,G,B.
constexpr int kWidth = 400;
constexpr int kHeight = 300;
static_assert(std::size_t{kWidth} * kHeight * 3 > 4 * SourceCursor::kBlockBytes);

MadeFile PngNoise(const test::ScratchDir&) {
  test::PngLayout layout{.width = kWidth, .height = kHeight};
  layout.rows = Noise(kWidth, kHeight, 3);
  return {test::MakePng(layout), kWidth, kHeight, layout.rows};
}

MadeFile PngInterlacedNoiseWithAlpha(const test::ScratchDir&) {
  test::PngLayout layout{.width = kWidth - 1,
                         .height = kHeight - 1,  // odd: the last row is an even one
                         .colorType = PNG_COLOR_TYPE_RGBA,
                         .interlaced = true};
  layout.rows = Noise(layout.width, layout.height, 4);
  return {test::MakePng(layout), layout.width, layout.height, test::OverBlack(layout.rows)};
}

// Strips of 8 rows (rowsPerStrip 8) or tiles of 64 (0), LZW or none.
MadeFile TiffNoise(const test::ScratchDir& dir, int rowsPerStrip, int compression) {
  test::TiffPage page{.width = kWidth,
                      .height = kHeight,
                      .rowsPerStrip = rowsPerStrip,
                      .tileSide = 64,
                      .compression = compression};
  page.data = Noise(kWidth, kHeight, 3);
  return test::made::Tiff(dir, {page}, page.data);
}

struct SourceKind {
  const char* name;
  std::function<MadeFile(const test::ScratchDir&)> make;
  std::function<std::unique_ptr<Picture>()> picture;
  // What the reader says of a file cut where it was written to since the
  // load: the first read of a decode is the header's.
  const char* refusal;
  // The start of what it says of one cut in its picture data; none for a
  // kind read whole when its decode starts.
  const char* cutInTheData;
};
void PrintTo(const SourceKind& k, std::ostream* os) { *os << k.name; }

template <typename Kind>
std::unique_ptr<Picture> Make() {
  return std::make_unique<Kind>();
}

const char kPngCut[] = "PNG error: Read Error";
const char kTiffCut[] = "TIFF error: Cannot read TIFF header";
const char kTiffCutInTheData[] = "TIFF error: Read error at ";

const SourceKind kKinds[] = {
    {"png", PngNoise, Make<PngImage>, kPngCut, kPngCut},
    {"png_interlaced_rgba", PngInterlacedNoiseWithAlpha, Make<PngImage>, kPngCut, kPngCut},
    {"tiff_striped", [](auto& d) { return TiffNoise(d, 8, COMPRESSION_LZW); }, Make<TiffImage>,
     kTiffCut, kTiffCutInTheData},
    {"tiff_tiled", [](auto& d) { return TiffNoise(d, 0, COMPRESSION_LZW); }, Make<TiffImage>,
     kTiffCut, kTiffCutInTheData},
    {"tiff_striped_uncompressed", [](auto& d) { return TiffNoise(d, 8, COMPRESSION_NONE); },
     Make<TiffImage>, kTiffCut, kTiffCutInTheData},
    // Read whole into memory at each decode (see tiff_picture.cpp): a change
    // after that read cannot show, one before it does.
    {"tiff_tiled_uncompressed", [](auto& d) { return TiffNoise(d, 0, COMPRESSION_NONE); },
     Make<TiffImage>, kTiffCut, nullptr},
};

// Its modification time a second on: a change the size alone may not show.
void Touch(const fs::path& path) {
  fs::last_write_time(path, fs::last_write_time(path) + std::chrono::seconds(1));
}

// Each byte of `path` from `from` up to `to` (the end when 0) turned over in
// place: the same size, the same inode, other contents.
void OverwriteInPlace(const fs::path& path, std::size_t from = 0, std::size_t to = 0) {
  Bytes bytes = test::ReadBytes(path);
  for (std::size_t i = from; i < (to ? to : bytes.size()); ++i)
    bytes[i] = static_cast<std::uint8_t>(~bytes[i]);
  std::fstream out(path, std::ios::binary | std::ios::in | std::ios::out);
  out.write(reinterpret_cast<const char*>(bytes.data()),
            static_cast<std::streamsize>(bytes.size()));
  out.close();
  Touch(path);
}

struct Change {
  const char* name;
  std::function<void(const fs::path&)> apply;
  bool refused;  // the decode fails; otherwise it gives the loaded picture
};
void PrintTo(const Change& c, std::ostream* os) { *os << c.name; }

const Change kChanges[] = {
    {"removed", [](const fs::path& p) { fs::remove(p); }, false},
    {"renamed_over",
     [](const fs::path& p) {
       const fs::path other = p.string() + ".new";
       test::WriteBytes(other, test::made::PngRgb(false).bytes);
       fs::rename(other, p);
     },
     false},
    {"overwritten", [](const fs::path& p) { OverwriteInPlace(p); }, true},
    {"grown", [](const fs::path& p) { std::ofstream(p, std::ios::app | std::ios::binary) << "x"; },
     true},
    {"cut_to_half", [](const fs::path& p) { fs::resize_file(p, fs::file_size(p) / 2); }, true},
    {"only_touched", Touch, true},
};

using SourceCase = std::tuple<SourceKind, Change>;

class PictureSourceChanges : public ::testing::TestWithParam<SourceCase> {};

TEST_P(PictureSourceChanges, BetweenLoadAndDecode) {
  const auto& [kind, change] = GetParam();
  test::ScratchDir dir;
  const MadeFile made = kind.make(dir);
  const fs::path path = dir / "picture";
  test::WriteBytes(path, made.bytes);
  auto picture = kind.picture();
  picture->LoadFromFile(path);
  ASSERT_EQ(picture->Width(), made.width);
  ASSERT_EQ(picture->Height(), made.height);
  change.apply(path);
  if (!change.refused) {
    EXPECT_EQ(test::DecodeAll(*picture), made.expected);
    EXPECT_EQ(test::DecodeAll(*picture), made.expected) << "a second decode";
    return;
  }
  const auto e = test::RaisedError<EPictureError>([&] { test::DecodeAll(*picture); },
                                                  "a changed file decoded");
  ASSERT_TRUE(e);
  EXPECT_EQ(e->message(), kind.refusal);
}

INSTANTIATE_TEST_SUITE_P(Table, PictureSourceChanges,
                         ::testing::Combine(::testing::ValuesIn(kKinds),
                                            ::testing::ValuesIn(kChanges)),
                         [](const auto& info) {
                           return std::string(std::get<0>(info.param).name) + "_" +
                                  std::get<1>(info.param).name;
                         });

class PictureSourceKinds : public ::testing::TestWithParam<SourceKind> {};

// Written to while a decode reads it: the rows read before came from the
// loaded file, the next read of the file fails; no row mixes the two.
TEST_P(PictureSourceKinds, WrittenToMidDecodeFailsAtNextRead) {
  const SourceKind& kind = GetParam();
  if (!kind.cutInTheData) GTEST_SKIP() << "the file is read whole when its decode starts";
  test::ScratchDir dir;
  const MadeFile made = kind.make(dir);
  const fs::path path = dir / "picture.bin";
  test::WriteBytes(path, made.bytes);
  auto picture = kind.picture();
  picture->LoadFromFile(path);
  auto decoder = picture->Decode();
  const std::size_t stride = static_cast<std::size_t>(made.width) * 3;
  Bytes row(stride);
  decoder->ReadRow(row.data());
  EXPECT_TRUE(std::equal(row.begin(), row.end(), made.expected.begin()));
  // The pixels of the lower half: the directory at a TIFF's end stays, so
  // only the check of the file keeps the changed rows out.
  OverwriteInPlace(path, made.bytes.size() / 2, made.bytes.size() * 3 / 4);
  int read = 1;
  const auto e = test::RaisedError<EPictureError>(
      [&] {
        for (; read < made.height; ++read) {
          decoder->ReadRow(row.data());
          ASSERT_TRUE(
              std::equal(row.begin(), row.end(),
                         made.expected.begin() + static_cast<std::ptrdiff_t>(stride) * read))
              << "row " << read << " is not the loaded file's";
        }
      },
      "a file written to during its decode read to its end");
  ASSERT_TRUE(e);
  EXPECT_LT(read, made.height);
  EXPECT_EQ(e->message().rfind(kind.cutInTheData, 0), 0u) << e->message();
}

// Loaded from bytes, the kinds that read as they go read those: the file
// they came from plays no part.
TEST_P(PictureSourceKinds, LoadedFromBytesReadsTheBytes) {
  const SourceKind& kind = GetParam();
  test::ScratchDir dir;
  const MadeFile made = kind.make(dir);
  auto picture = kind.picture();
  picture->LoadFromBytes(made.bytes);
  EXPECT_EQ(test::DecodeAll(*picture), made.expected);
}

INSTANTIATE_TEST_SUITE_P(Table, PictureSourceKinds, ::testing::ValuesIn(kKinds),
                         [](const auto& info) { return std::string(info.param.name); });

// An interlaced PNG's decode takes from the budget what it holds: its even
// rows and one row, as libpng gives them (R,G,B,A here).
TEST(InterlacedPng, ReservesItsEvenRowsAndOneRow) {
  test::ScratchDir dir;
  const MadeFile made = PngInterlacedNoiseWithAlpha(dir);
  PngImage picture;
  picture.LoadFromBytes(made.bytes);
  MemoryReservation::ResetMostHeldInProcess();
  {
    auto decoder = picture.Decode();
    const std::size_t rowBytes = static_cast<std::size_t>(made.width) * 4;
    EXPECT_EQ(MemoryReservation::HeldInProcess(), ((made.height + 1) / 2 + 1) * rowBytes);
    decoder->SkipRows(made.height);
  }
  EXPECT_EQ(MemoryReservation::HeldInProcess(), 0u);
}

// The cursor the libraries read a source through: small reads from a block
// read ahead, large ones straight through, the same bytes whichever way they
// come, and nothing once the file has changed.
TEST(SourceCursor, ReadsTheSourceAcrossBlocksAndSeeks) {
  test::ScratchDir dir;
  const Bytes bytes = Noise(3 * SourceCursor::kBlockBytes / 4 + 5, 1, 4);
  const fs::path path = dir / "bytes";
  test::WriteBytes(path, bytes);
  for (const bool fromFile : {true, false}) {
    SCOPED_TRACE(fromFile ? "from the file" : "from bytes");
    SourceCursor cursor(fromFile ? PictureSource::OpenFile(path)
                                 : PictureSource(CopySharedBytes(bytes)));
    ASSERT_EQ(cursor.size(), bytes.size());
    Bytes got;
    // Reads of 8 bytes, then one of two blocks, then 13 at a time to the end.
    std::vector<std::uint8_t> piece(2 * SourceCursor::kBlockBytes);
    for (int i = 0; i < 1000; ++i)
      got.insert(got.end(), piece.begin(),
                 piece.begin() + static_cast<std::ptrdiff_t>(cursor.Read(piece.data(), 8)));
    got.insert(
        got.end(), piece.begin(),
        piece.begin() + static_cast<std::ptrdiff_t>(cursor.Read(piece.data(), piece.size())));
    for (std::size_t n; (n = cursor.Read(piece.data(), 13)) > 0;)
      got.insert(got.end(), piece.begin(), piece.begin() + static_cast<std::ptrdiff_t>(n));
    EXPECT_EQ(got, bytes);
    EXPECT_EQ(cursor.Seek(7, SeekFrom::kEnd), bytes.size() + 7);
    EXPECT_EQ(cursor.Read(piece.data(), 1), 0u);
    EXPECT_EQ(cursor.Seek(bytes.size() - 3, SeekFrom::kStart), bytes.size() - 3);
    EXPECT_EQ(cursor.Read(piece.data(), 8), 3u);
    EXPECT_TRUE(std::equal(piece.begin(), piece.begin() + 3, bytes.end() - 3));
  }
}

TEST(SourceCursor, AFileChangedSinceItsLoadReadsAsEnded) {
  test::ScratchDir dir;
  const fs::path path = dir / "bytes";
  test::WriteBytes(path, Bytes(100, 7));
  const PictureSource source = PictureSource::OpenFile(path);
  std::uint8_t byte = 0;
  EXPECT_EQ(source.ReadAt(99, std::span(&byte, 1)), 1u);
  Touch(path);
  EXPECT_EQ(source.ReadAt(0, std::span(&byte, 1)), 0u);
}

}  // namespace
}  // namespace kvl
