// libpng through its table of functions: a picture written and read back
// through the table keeps every byte, and a fatal error comes back through
// the table's jump buffer with its text.

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <vector>

#include <gtest/gtest.h>

#include "picture/libs/png_library.h"

namespace kvl {
namespace {

constexpr int kWidth = 5;
constexpr int kHeight = 3;

// A pixel's colour says where it is, so a row out of place shows.
std::uint8_t Channel(int x, int y, int c) { return static_cast<std::uint8_t>(40 * x + 7 * y + c); }

struct Stream {
  std::vector<std::uint8_t> bytes;
  std::size_t read = 0;  // how far the reader has got
  char error[128] = {};
};

void Append(png_structp png, png_bytep data, png_size_t count) {
  auto& stream = *static_cast<Stream*>(Png().getIoPtr(png));
  stream.bytes.insert(stream.bytes.end(), data, data + count);
}

void Flush(png_structp) {}

void Take(png_structp png, png_bytep out, png_size_t count) {
  auto& stream = *static_cast<Stream*>(Png().getIoPtr(png));
  if (count > stream.bytes.size() - stream.read) Png().Fail(png, "Read Error");
  std::memcpy(out, stream.bytes.data() + stream.read, count);
  stream.read += count;
}

[[noreturn]] void OnError(png_structp png, png_const_charp text) {
  auto* stream = static_cast<Stream*>(Png().getErrorPtr(png));
  std::snprintf(stream->error, sizeof stream->error, "%s", text);
  Png().Jump(png, 1);
}

void OnWarning(png_structp, png_const_charp) {}

// Neither these frames nor the library's calls hold objects with
// destructors, so a fatal error may longjmp out of them.
bool WriteRgb(png_structp png, png_infop info, png_bytepp rows) {
  const PngFunctions& lib = Png();
  if (setjmp(lib.JumpBuffer(png)) != 0) return false;
  lib.setIhdr(png, info, kWidth, kHeight, 8, PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE,
              PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  lib.writeInfo(png, info);
  lib.writeImage(png, rows);
  lib.writeEnd(png, nullptr);
  return true;
}

bool ReadRgb(png_structp png, png_infop info, std::uint8_t* pixels, png_uint_32* size) {
  const PngFunctions& lib = Png();
  if (setjmp(lib.JumpBuffer(png)) != 0) return false;
  lib.readInfo(png, info);
  size[0] = lib.getImageWidth(png, info);
  size[1] = lib.getImageHeight(png, info);
  if (size[0] != kWidth || size[1] != kHeight || lib.getChannels(png, info) != 3) return true;
  for (int y = 0; y < kHeight; ++y) lib.readRow(png, pixels + y * kWidth * 3, nullptr);
  return true;
}

Stream Written() {
  const PngFunctions& lib = Png();
  Stream stream;
  std::vector<std::uint8_t> pixels(kWidth * kHeight * 3);
  std::vector<png_bytep> rows(kHeight);
  for (int y = 0; y < kHeight; ++y) {
    for (int x = 0; x < kWidth; ++x)
      for (int c = 0; c < 3; ++c) pixels[(y * kWidth + x) * 3 + c] = Channel(x, y, c);
    rows[y] = pixels.data() + y * kWidth * 3;
  }
  png_structp png = lib.createWriteStruct(PNG_LIBPNG_VER_STRING, &stream, OnError, OnWarning);
  png_infop info = lib.createInfoStruct(png);
  lib.setWriteFn(png, &stream, Append, Flush);
  const bool written = WriteRgb(png, info, rows.data());
  lib.destroyWriteStruct(&png, &info);
  EXPECT_TRUE(written) << stream.error;
  return stream;
}

struct ReadBack {
  bool read = false;
  png_uint_32 size[2] = {};
  std::vector<std::uint8_t> pixels = std::vector<std::uint8_t>(kWidth * kHeight * 3);
};

ReadBack Read(Stream& stream) {
  const PngFunctions& lib = Png();
  ReadBack back;
  png_structp png = lib.createReadStruct(PNG_LIBPNG_VER_STRING, &stream, OnError, OnWarning);
  png_infop info = lib.createInfoStruct(png);
  lib.setReadFn(png, &stream, Take);
  back.read = ReadRgb(png, info, back.pixels.data(), back.size);
  lib.destroyReadStruct(&png, &info, nullptr);
  return back;
}

TEST(PngLibrary, WritesAndReadsBackEveryByte) {
  Stream stream = Written();
  const ReadBack back = Read(stream);
  ASSERT_TRUE(back.read) << stream.error;
  ASSERT_EQ(back.size[0], static_cast<png_uint_32>(kWidth));
  ASSERT_EQ(back.size[1], static_cast<png_uint_32>(kHeight));
  for (int y = 0; y < kHeight; ++y)
    for (int x = 0; x < kWidth; ++x)
      for (int c = 0; c < 3; ++c)
        ASSERT_EQ(back.pixels[(y * kWidth + x) * 3 + c], Channel(x, y, c))
            << "x " << x << ", y " << y << ", channel " << c;
}

TEST(PngLibrary, AFatalErrorComesBackThroughTheJumpBufferWithItsText) {
  Stream stream = Written();
  // The signature and half of the header chunk.
  stream.bytes.resize(8 + 12);
  const ReadBack back = Read(stream);
  EXPECT_FALSE(back.read);
  EXPECT_STREQ(stream.error, "Read Error");
}

}  // namespace
}  // namespace kvl
