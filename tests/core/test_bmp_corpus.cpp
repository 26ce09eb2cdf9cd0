// The BMP suite's files against its reference renderings, and every bad,
// questionable and fuzzed file against crashes and overruns.

#include <gtest/gtest.h>
#include <png.h>

#include <algorithm>
#include <cctype>
#include <iostream>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "picture/bmp_picture.h"
#include "picture/errors.h"
#include "tests/core/test_bmp_support.h"
#include "tests/core/test_support.h"

namespace kvl {
namespace {

namespace fs = std::filesystem;

struct Rendering {
  int width = 0;
  int height = 0;
  std::vector<std::uint8_t> rgb;  // top row first
};

// Reads a PNG as 8-bit RGB through libpng.
bool ReadPng(const fs::path& path, Rendering& out) {
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_file(&image, path.c_str())) return false;
  image.format = PNG_FORMAT_RGB;
  out.width = static_cast<int>(image.width);
  out.height = static_cast<int>(image.height);
  out.rgb.resize(PNG_IMAGE_SIZE(image));
  const bool ok = png_image_finish_read(&image, nullptr, out.rgb.data(), 0, nullptr) != 0;
  png_image_free(&image);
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
int MaxDifference(const Rendering& reference, const BmpPicture& picture) {
  if (reference.width != picture.Width() || reference.height != picture.Height()) return -1;
  const auto rgb = test::DecodeAll(picture);
  int worst = 0;
  for (std::size_t i = 0; i < rgb.size(); ++i) worst = std::max(worst, std::abs(rgb[i] - reference.rgb[i]));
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
    BmpPicture picture;
    ASSERT_NO_THROW(picture.LoadFromFile((suite / entry.file).string()));
    std::string seen;
    bool matched = false;
    for (const std::string& name : entry.references) {
      Rendering reference;
      ASSERT_TRUE(ReadPng(suite / "ref" / name, reference)) << name;
      const int difference = MaxDifference(reference, picture);
      seen += " " + name + ": " + (difference < 0 ? "size differs" : "max difference " + std::to_string(difference));
      matched = matched || (difference >= 0 && difference <= tolerance);
    }
    EXPECT_TRUE(matched) << seen;
  }
}

// Decodes what loads and checks that what does not raises one of our errors.
// Rows are walked through one row buffer, so a huge claimed height costs
// only the rows the data has.
void LoadOrRefuse(const fs::path& path, int& decoded, int& refused) {
  BmpPicture picture;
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
    std::cout << "bmpsuite/" << folder << ": " << decoded << " decoded, " << refused << " refused\n";
  }
}

// What the suite's bad files must give: a refusal, or this reader's own rule.
TEST(BmpSuite, BadFilesGetTheExpectedOutcome) {
  KVL_REQUIRE_CORPUS("bmpsuite/b");
  const fs::path bad = test::CorpusDir() / "bmpsuite" / "b";
  for (const char* name : {"badbitcount.bmp", "badpalettesize.bmp", "badplanes.bmp",
                           "badwidth.bmp", "reallybig.bmp", "rletopdown.bmp"}) {
    BmpPicture picture;
    EXPECT_THROW(picture.LoadFromFile((bad / name).string()), EInvalidGraphic) << name;
  }
  // Cut off in its pixel data: the rows it lacks (the top ones) are entry 0.
  BmpPicture picture;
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
    std::transform(ext.begin(), ext.end(), ext.begin(), [](unsigned char c) { return std::tolower(c); });
    if (ext != ".bmp") continue;
    SCOPED_TRACE(item.path().string());
    LoadOrRefuse(item.path(), decoded, refused);
  }
  EXPECT_GT(decoded + refused, 0);
  std::cout << "fuzz: " << decoded << " decoded, " << refused << " refused\n";
}

}  // namespace
}  // namespace kvl
