// The BMP suite's files against its reference renderings, and every bad,
// questionable and fuzzed file against crashes and overruns.

#include <algorithm>
#include <cctype>
#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <png.h>

#include "base/errors.h"
#include "picture/bmp/bmp_picture.h"
#include "tests/support/test_bmp_support.h"
#include "tests/support/test_support.h"

namespace kvl {
namespace {

namespace fs = std::filesystem;

struct Rendering {
  int width = 0;
  int height = 0;
  std::vector<std::uint8_t> rgb;  // top row first
};

// Reads a PNG as 8-bit RGB through libpng: 16-bit samples keep their high
// byte, a palette is expanded and alpha is dropped (these bitmaps have none).
bool ReadPng(const fs::path& path, Rendering& out) {
  FILE* file = std::fopen(path.c_str(), "rb");
  if (file == nullptr) return false;
  png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png ? png_create_info_struct(png) : nullptr;
  bool ok = false;
  std::vector<png_bytep> rows;
  if (info != nullptr && setjmp(png_jmpbuf(png)) == 0) {
    png_init_io(png, file);
    png_read_info(png, info);
    png_set_strip_16(png);
    png_set_packing(png);
    png_set_palette_to_rgb(png);
    png_set_expand_gray_1_2_4_to_8(png);
    png_set_gray_to_rgb(png);
    png_set_strip_alpha(png);
    png_read_update_info(png, info);
    out.width = static_cast<int>(png_get_image_width(png, info));
    out.height = static_cast<int>(png_get_image_height(png, info));
    if (png_get_rowbytes(png, info) == static_cast<std::size_t>(out.width) * 3) {
      out.rgb.assign(static_cast<std::size_t>(out.width) * out.height * 3, 0);
      for (int y = 0; y < out.height; ++y)
        rows.push_back(&out.rgb[static_cast<std::size_t>(y) * out.width * 3]);
      png_read_image(png, rows.data());
      ok = true;
    }
  }
  png_destroy_read_struct(&png, info ? &info : nullptr, nullptr);
  std::fclose(file);
  return ok;
}

struct SuiteEntry {
  std::string file;                     // e.g. "g/pal8.bmp"
  std::string header;                   // the manifest's description of the header
  std::vector<std::string> references;  // any of them is acceptable
};

std::vector<SuiteEntry> ReadManifest(const fs::path& manifest, const std::string& folder) {
  std::vector<SuiteEntry> entries;
  std::ifstream in(manifest);
  std::string line;
  while (std::getline(in, line)) {
    std::vector<std::string> fields;
    std::stringstream split(line);
    for (std::string field; std::getline(split, field, '\t');) fields.push_back(field);
    if (fields.size() < 4 || fields[0].rfind(folder + "/", 0) != 0) continue;
    SuiteEntry entry{fields[0], fields[2], {}};
    std::stringstream refs(fields[3]);
    for (std::string word; refs >> word;) {
      if (word.size() > 4 && word.ends_with(".png")) entry.references.push_back(word);
    }
    entries.push_back(entry);
  }
  return entries;
}

// The largest channel difference, or -1 when the sizes differ.
int MaxDifference(const Rendering& reference, const Bitmap& picture) {
  if (reference.width != picture.Width() || reference.height != picture.Height()) return -1;
  const auto rgb = test::DecodeAll(picture);
  int worst = 0;
  for (std::size_t i = 0; i < rgb.size(); ++i)
    worst = std::max(worst, std::abs(rgb[i] - reference.rgb[i]));
  return worst;
}

TEST(BmpSuite, GoodFilesMatchTheirReferences) {
  KVL_REQUIRE_CORPUS("bmpsuite/g");
  const fs::path suite = test::CorpusDir() / "bmpsuite";
  const auto entries = ReadManifest(suite / "MANIFEST.tsv", "g");
  ASSERT_FALSE(entries.empty()) << "no g/ lines in the manifest";
  for (const SuiteEntry& entry : entries) {
    SCOPED_TRACE(entry.file);
    // The references widen 5- and 6-bit channels by rounding, this reader by
    // bit replication: the two differ by at most one level.
    const int tolerance = entry.header.find("16bpp") != std::string::npos ? 1 : 0;
    Bitmap picture;
    ASSERT_NO_THROW(picture.LoadFromFile((suite / entry.file).string()));
    std::string seen;
    bool matched = false;
    for (const std::string& name : entry.references) {
      Rendering reference;
      ASSERT_TRUE(ReadPng(suite / "ref" / name, reference)) << name;
      const int difference = MaxDifference(reference, picture);
      seen += " " + name + ": " +
              (difference < 0 ? "size differs" : "max difference " + std::to_string(difference));
      matched = matched || (difference >= 0 && difference <= tolerance);
    }
    EXPECT_TRUE(matched) << seen;
  }
}

// The questionable files for which this reader's rules give one reading:
// RLE pixels left out are entry 0 (the "-0" renderings), the pixel offset is
// followed past a gap, OS/2 and odd header sizes read as the plain picture,
// alpha is ignored. `reference` empty: refused with "Bitmap image is not valid".
struct QuestionableCase {
  const char* file;
  const char* reference;
  int tolerance;  // channels wider than 8 bits, or 16-bit rounding of the reference
};

constexpr QuestionableCase kQuestionable[] = {
    {"pal1p1.bmp", "pal1p1.png", 0},
    {"pal4rlecut.bmp", "pal4rlecut-0.png", 0},
    {"pal4rletrns.bmp", "pal4rletrns-0.png", 0},
    {"pal8rlecut.bmp", "pal8rlecut-0.png", 0},
    {"pal8rletrns.bmp", "pal8rletrns-0.png", 0},
    {"pal8offs.bmp", "pal8.png", 0},
    {"pal8os2-hs.bmp", "pal8.png", 0},
    {"pal8os2-sz.bmp", "pal8.png", 0},
    {"pal8os2v2.bmp", "pal8.png", 0},
    {"pal8os2v2-sz.bmp", "pal8.png", 0},
    {"pal8os2v2-40sz.bmp", "pal8.png", 0},
    {"rgb16-231.bmp", "rgb16-231.png", 1},
    {"rgb16-3103.bmp", "rgb16-3103.png", 1},
    {"rgb16faketrns.bmp", "rgb16.png", 1},
    {"rgb24lprof.bmp", "rgb24.png", 0},
    {"rgb24prof.bmp", "rgb24.png", 0},
    {"rgb32-111110.bmp", "rgb24.png", 1},
    {"rgb32-7187.bmp", "rgb32-7187.png", 0},
    {"rgb32-xbgr.bmp", "rgb24.png", 0},
    {"rgb32fakealpha.bmp", "rgb24.png", 0},
    {"rgb32h52.bmp", "rgb24.png", 0},
    {"rgba32-61754.bmp", "rgba32-61754.png", 0},
    {"rgba32-81284.bmp", "rgba32-81284.png", 0},
    {"pal1huffmsb.bmp", "", 0},  // Huffman (compression 3) at 1 bit
    {"pal2.bmp", "", 0},         // 2 bits per pixel
    {"pal2color.bmp", "", 0},
    {"pal8os2v2-16.bmp", "", 0},     // 16-byte header
    {"pal8oversizepal.bmp", "", 0},  // 300 colours used
    {"rgb24largepal.bmp", "", 0},
    {"rgb24jpeg.bmp", "", 0},   // embedded JPEG
    {"rgb24png.bmp", "", 0},    // embedded PNG
    {"rgb24rle24.bmp", "", 0},  // OS/2 RLE24
    {"rgba32abf.bmp", "", 0},   // alpha bit fields (compression 6)
    {"rgba64.bmp", "", 0},      // 64 bits per pixel
};

TEST(BmpSuite, QuestionableFilesGetThisReadersReading) {
  KVL_REQUIRE_CORPUS("bmpsuite/q");
  const fs::path suite = test::CorpusDir() / "bmpsuite";
  for (const QuestionableCase& c : kQuestionable) {
    SCOPED_TRACE(c.file);
    Bitmap picture;
    const std::string path = (suite / "q" / c.file).string();
    if (*c.reference == 0) {
      EXPECT_THROW(picture.LoadFromFile(path), EInvalidGraphic);
      continue;
    }
    ASSERT_NO_THROW(picture.LoadFromFile(path));
    Rendering reference;
    ASSERT_TRUE(ReadPng(suite / "ref" / c.reference, reference));
    const int difference = MaxDifference(reference, picture);
    EXPECT_GE(difference, 0) << "size differs from " << c.reference;
    EXPECT_LE(difference, c.tolerance) << c.reference;
  }
}

// Decodes what loads and checks that what does not raises one of our errors.
// Rows are walked through one row buffer, so a huge claimed height costs
// only the rows the data has.
void LoadOrRefuse(const fs::path& path, int& decoded, int& refused) {
  Bitmap picture;
  try {
    picture.LoadFromFile(path.string());
    test::WalkRows(picture, 4096);
    ++decoded;
  } catch (const Error&) {
    ++refused;
  }
}

TEST(BmpSuite, BadAndQuestionableFilesDecodeOrRaiseOurError) {
  KVL_REQUIRE_CORPUS("bmpsuite/b");
  for (const char* folder : {"b", "q", "x"}) {
    int decoded = 0, refused = 0;
    for (const auto& item : fs::directory_iterator(test::CorpusDir() / "bmpsuite" / folder)) {
      SCOPED_TRACE(item.path().string());
      LoadOrRefuse(item.path(), decoded, refused);
    }
    EXPECT_GT(decoded + refused, 0) << folder;
    std::cout << "bmpsuite/" << folder << ": " << decoded << " decoded, " << refused
              << " refused\n";
  }
}

// What the suite's bad files must give: a refusal, or this reader's own rule.
TEST(BmpSuite, BadFilesGetTheExpectedOutcome) {
  KVL_REQUIRE_CORPUS("bmpsuite/b");
  const fs::path bad = test::CorpusDir() / "bmpsuite" / "b";
  for (const char* name : {"badbitcount.bmp", "badpalettesize.bmp", "badplanes.bmp", "badwidth.bmp",
                           "reallybig.bmp", "rletopdown.bmp"}) {
    Bitmap picture;
    EXPECT_THROW(picture.LoadFromFile((bad / name).string()), EInvalidGraphic) << name;
  }
  // Cut off in its pixel data: the rows it lacks (the top ones) are entry 0.
  Bitmap picture;
  picture.LoadFromFile((bad / "shortfile.bmp").string());
  const auto rgb = test::DecodeAll(picture);
  const auto bytes = test::ReadBytes(bad / "shortfile.bmp");
  const std::uint8_t entry0[3] = {bytes[54 + 2], bytes[54 + 1], bytes[54]};
  for (int x = 0; x < picture.Width(); ++x) {
    ASSERT_TRUE(std::equal(entry0, entry0 + 3, &rgb[3 * x])) << x;
  }
}

TEST(BmpFuzzCorpus, EveryBmpFileDecodesOrRaisesOurError) {
  KVL_REQUIRE_CORPUS("fuzz");
  int decoded = 0, refused = 0;
  for (const auto& item : fs::recursive_directory_iterator(test::CorpusDir() / "fuzz")) {
    if (!item.is_regular_file()) continue;
    std::string ext = item.path().extension().string();
    std::transform(ext.begin(), ext.end(), ext.begin(),
                   [](unsigned char c) { return std::tolower(c); });
    if (ext != ".bmp") continue;
    SCOPED_TRACE(item.path().string());
    LoadOrRefuse(item.path(), decoded, refused);
  }
  EXPECT_GT(decoded + refused, 0);
  std::cout << "fuzz: " << decoded << " decoded, " << refused << " refused\n";
}

}  // namespace
}  // namespace kvl
