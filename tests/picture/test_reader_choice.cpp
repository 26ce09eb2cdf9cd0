// Which reader a path chooses, and the selection step that loads through it.
// The key looks at the file name only, never at folder names, and ignores
// letter case; a hidden file's leading dot is part of its stem, so a file
// named ".bmp" has no key and is read as JPEG.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "base/errors.h"
#include "picture/kinds.h"
#include "picture/reader_choice.h"
#include "tests/support/test_support.h"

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

// One selection through the reader choice: the file under its name, and
// either the kind whose reader must hold it (with one pixel of the surface)
// or the start of the message it must fail with.
struct LoadCase {
  const char* name;
  const char* fileName;
  std::optional<std::vector<std::uint8_t>> bytes;  // none: the file does not exist
  const char* kind;  // the table's name of it; null when the selection fails
  int x, y;          // a surface pixel and its colour
  TColor colour;
  const char* messageStart;  // the failure's message begins with this
};
void PrintTo(const LoadCase& c, std::ostream* os) { *os << c.name; }

constexpr const char* Bmp = "BMP";

// The message a failure must begin with: `start` with "%s" for the path.
std::string ExpectedStart(std::string start, const std::string& path) {
  const std::size_t at = start.find("%s");
  if (at != std::string::npos) start.replace(at, 2, path);
  return start;
}

// Long enough for a bitmap's headers, so a bitmap reader's refusal comes
// from its first two bytes.
std::vector<std::uint8_t> JfifStart() {
  std::vector<std::uint8_t> jpeg{0xFF, 0xD8, 0xFF, 0xE0, 0x00, 0x10, 'J', 'F', 'I', 'F', 0x00};
  jpeg.resize(64, 0);
  return jpeg;
}

std::vector<std::uint8_t> NoPicture() {
  const std::string text = "this is a letter, not a picture\n";
  return {text.begin(), text.end()};
}

class LoadAndComposeTable : public ::testing::TestWithParam<LoadCase> {
 protected:
  test::ScratchDir dir;
  PictureObjects pictures;
};

TEST_P(LoadAndComposeTable, UsesTheChosenReader) {
  const LoadCase& c = GetParam();
  const std::string path = dir / c.fileName;
  if (c.bytes) test::WriteBytes(path, *c.bytes);
  if (!c.kind) {
    const auto e =
        test::RaisedError<Error>([&] { LoadAndCompose(path, pictures); }, "the selection");
    ASSERT_TRUE(e);
    EXPECT_EQ(e->message().rfind(ExpectedStart(c.messageStart, path), 0), 0u) << e->message();
    return;
  }
  const auto surface = LoadAndCompose(path, pictures);
  ASSERT_NE(surface, nullptr);
  ASSERT_NE(pictures.kind, nullptr);
  EXPECT_EQ(pictures.kind->name, c.kind);
  const Picture& again = LoadPicture(path, pictures);
  EXPECT_EQ(&again, pictures.loaded.get());
  EXPECT_EQ(pictures.kind->name, c.kind);
  EXPECT_EQ(surface->Pixel(c.x, c.y), c.colour);
}

// A 10 x 6 picture sits centred at (155, 117); (154, 117) is black beside it.
INSTANTIATE_TEST_SUITE_P(
    Table, LoadAndComposeTable,
    ::testing::Values(LoadCase{"bitmap_key_loads_into_the_bitmap_object", "RED.BMP",
                               SolidBmp(10, 6, 200, 0, 0), Bmp, 155, 117, MakeColor(200, 0, 0), ""},
                      LoadCase{"black_beside_the_centred_bitmap", "RED.BMP",
                               SolidBmp(10, 6, 200, 0, 0), Bmp, 154, 117, clBlack, ""},
                      // The JPEG reader refuses it ("JPEG error #53"); its content then
                      // sends it to the bitmap reader.
                      LoadCase{"bitmap_under_a_jpeg_name", "cat.jpg", SolidBmp(10, 6, 1, 2, 3), Bmp,
                               155, 117, MakeColor(1, 2, 3), ""},
                      LoadCase{"non_picture_named_png_is_refused_as_jpeg", "cat.png", NoPicture(),
                               nullptr, 0, 0, clBlack, "JPEG error #53"},
                      LoadCase{"no_picture_under_a_bitmap_name", "cat.bmp", NoPicture(), nullptr, 0,
                               0, clBlack, "Bitmap image is not valid"},
                      // The bitmap reader refuses it; the JPEG reader then finds no frame.
                      LoadCase{"broken_jpeg_under_a_bitmap_name", "photo.bmp", JfifStart(), nullptr,
                               0, 0, clBlack, "JPEG error #"},
                      LoadCase{"empty_bitmap_gives_an_all_black_surface", "empty.bmp",
                               std::vector<std::uint8_t>{}, Bmp, 160, 120, clBlack, ""},
                      LoadCase{"empty_jpeg_fails_decoding_with_code_42", "empty.jpg",
                               std::vector<std::uint8_t>{}, nullptr, 0, 0, clBlack,
                               "JPEG error #42"},
                      LoadCase{"empty_file_named_png_is_an_empty_jpeg", "empty.png",
                               std::vector<std::uint8_t>{}, nullptr, 0, 0, clBlack,
                               "JPEG error #42"},
                      LoadCase{"missing_file_fails_to_open", "missing.bmp", std::nullopt, nullptr,
                               0, 0, clBlack, "Cannot open file \"%s\". "}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace kvl
