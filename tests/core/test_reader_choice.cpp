// Which reader a path chooses, and the selection step that loads through it.
// The key looks at the file name only, never at folder names, and ignores
// letter case; a hidden file's leading dot is part of its stem, so a file
// named ".bmp" has no key and is read as JPEG.

#include <cstdint>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "base/errors.h"
#include "picture/reader_choice.h"
#include "test_support.h"

namespace kvl {
namespace {

struct ChoiceCase {
  const char* name;
  const char* path;
  const char* key;
  bool bitmap;
};
void PrintTo(const ChoiceCase& c, std::ostream* os) { *os << c.name; }

class ReaderChoice : public ::testing::TestWithParam<ChoiceCase> {};

TEST_P(ReaderChoice, KeyComesFromTheFileNameAlone) {
  const ChoiceCase& c = GetParam();
  EXPECT_EQ(ExtensionKey(c.path), c.key);
  EXPECT_EQ(IsBitmapPath(c.path), c.bitmap);
}

INSTANTIATE_TEST_SUITE_P(
    Table, ReaderChoice,
    ::testing::Values(ChoiceCase{"plain_bmp", "cat.bmp", "bmp", true},
                      ChoiceCase{"upper_case_bmp", "cat.BMP", "BMP", true},
                      ChoiceCase{"mixed_case_bmp", "/home/ala/Cat.BmP", "BmP", true},
                      ChoiceCase{"dot_in_folder_bmp_file", "/my.pictures/cat.bmp", "bmp", true},
                      ChoiceCase{"bmp_folder_jpg_file", "/old.bmps/cat.jpg", "jpg", false},
                      ChoiceCase{"bmp_folder_file_without_dot", "/pictures.bmp/cat", "", false},
                      ChoiceCase{"last_dot_counts", "beach.2004.bmp", "bmp", true},
                      ChoiceCase{"bmp_then_jpg", "cat.bmp.jpg", "jpg", false},
                      ChoiceCase{"longer_extension_keeps_three", "cat.bmp2", "bmp", true},
                      ChoiceCase{"jpeg", "cat.jpeg", "jpe", false},
                      ChoiceCase{"two_letters", "cat.bm", "bm", false},
                      ChoiceCase{"no_dot", "cat", "", false},
                      ChoiceCase{"trailing_dot", "cat.", "", false},
                      ChoiceCase{"hidden_file_named_bmp", ".bmp", "", false},
                      ChoiceCase{"hidden_file_in_folder", "/home/ala/.bmp", "", false},
                      ChoiceCase{"hidden_file_with_bmp_key", "/home/ala/.cat.bmp", "bmp", true},
                      ChoiceCase{"folder_path", "/home/ala.bmp/", "", false},
                      ChoiceCase{"empty", "", "", false}),
    [](const auto& info) { return std::string(info.param.name); });

// ------------------------------------------------------- loading through it

using test::PutU16;
using test::PutU32;
using test::PutU8;

// A 24-bit bottom-up BMP of `width` x `height`, every pixel `colour` (B, G, R order on disk).
std::vector<std::uint8_t> SolidBmp(int width, int height, std::uint8_t r, std::uint8_t g,
                                   std::uint8_t b) {
  const std::uint32_t stride = (static_cast<std::uint32_t>(width) * 3 + 3) & ~3u;
  std::vector<std::uint8_t> bmp;
  bmp.push_back('B');
  bmp.push_back('M');
  PutU32(bmp, 54 + stride * height);  // file size
  PutU32(bmp, 0);                     // reserved
  PutU32(bmp, 54);                    // pixel data offset
  PutU32(bmp, 40);                    // information header size
  PutU32(bmp, static_cast<std::uint32_t>(width));
  PutU32(bmp, static_cast<std::uint32_t>(height));
  PutU16(bmp, 1);   // planes
  PutU16(bmp, 24);  // bits per pixel
  PutU32(bmp, 0);   // no compression
  PutU32(bmp, stride * height);
  PutU32(bmp, 2835);  // 72 dpi
  PutU32(bmp, 2835);
  PutU32(bmp, 0);  // colours used
  PutU32(bmp, 0);  // colours important
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      PutU8(bmp, b);
      PutU8(bmp, g);
      PutU8(bmp, r);
    }
    for (std::uint32_t pad = static_cast<std::uint32_t>(width) * 3; pad < stride; ++pad)
      PutU8(bmp, 0);
  }
  return bmp;
}

class LoadAndComposeTest : public ::testing::Test {
 protected:
  test::ScratchDir dir;
  PictureObjects pictures;
};

TEST_F(LoadAndComposeTest, BitmapKeyLoadsIntoTheBitmapObject) {
  const std::string path = dir / "RED.BMP";
  test::WriteBytes(path, SolidBmp(10, 6, 200, 0, 0));
  const auto surface = LoadAndCompose(path, pictures);
  ASSERT_NE(surface, nullptr);
  EXPECT_EQ(pictures.BmpPicture.Width(), 10);
  EXPECT_EQ(pictures.BmpPicture.Height(), 6);
  EXPECT_EQ(pictures.JpgPicture.Width(), 0);
  EXPECT_EQ(surface->Pixel(155, 117),
            MakeColor(200, 0, 0));  // inside the centred picture at (155, 117)
  EXPECT_EQ(surface->Pixel(154, 117), clBlack);
}

TEST_F(LoadAndComposeTest, ContentPlaysNoPartInTheChoice) {
  // A bitmap under a JPEG name goes to the JPEG reader, which finds no JPEG marker.
  const std::string path = dir / "cat.jpg";
  test::WriteBytes(path, SolidBmp(4, 4, 1, 2, 3));
  const auto e = test::RaisedError<EJPEG>([&] { LoadAndCompose(path, pictures); },
                                          "a bitmap read as JPEG loaded");
  ASSERT_TRUE(e);
  EXPECT_EQ(e->code(), 53);
}

TEST_F(LoadAndComposeTest, JpegBytesUnderABitmapNameAreNotAValidBitmap) {
  const std::string path = dir / "photo.bmp";
  // Long enough for a bitmap's headers, so the refusal comes from its first two bytes.
  std::vector<std::uint8_t> jpeg{0xFF, 0xD8, 0xFF, 0xE0, 0x00, 0x10, 'J', 'F', 'I', 'F', 0x00};
  jpeg.resize(64, 0);
  test::WriteBytes(path, jpeg);
  const auto e = test::RaisedError<Error>([&] { LoadAndCompose(path, pictures); },
                                          "JPEG bytes loaded as a bitmap");
  ASSERT_TRUE(e);
  EXPECT_EQ(e->message(), EInvalidGraphic().message());
}

TEST_F(LoadAndComposeTest, EmptyBitmapFileGivesAnAllBlackSurface) {
  const std::string path = dir / "empty.bmp";
  test::WriteBytes(path, {});
  const auto surface = LoadAndCompose(path, pictures);
  ASSERT_NE(surface, nullptr);
  Surface black;
  black.Fill(clBlack);
  EXPECT_EQ(*surface, black);
}

TEST_F(LoadAndComposeTest, EmptyJpegFileFailsAtDecodingWithCode42) {
  const std::string path = dir / "empty.jpg";
  test::WriteBytes(path, {});
  const auto e = test::RaisedError<EJPEG>([&] { LoadAndCompose(path, pictures); },
                                          "an empty JPEG file composed");
  ASSERT_TRUE(e);
  EXPECT_EQ(e->code(), 42);
}

TEST_F(LoadAndComposeTest, MissingFileFailsToOpen) {
  const std::string path = dir / "missing.bmp";
  const auto e =
      test::RaisedError<Error>([&] { LoadAndCompose(path, pictures); }, "a missing file loaded");
  ASSERT_TRUE(e);
  EXPECT_EQ(e->message().rfind("Cannot open file \"" + path + "\". ", 0), 0u) << e->message();
}

}  // namespace
}  // namespace kvl
