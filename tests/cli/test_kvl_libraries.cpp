// Which picture libraries the real `kvl` loads, as the dynamic loader itself
// reports every object it maps (LD_DEBUG=files): starting and a default JPEG
// conversion open none but libjpeg; the kinds that need one open it, and a
// caption from the photo's own title opens exiv2's module.

#include <algorithm>
#include <filesystem>
#include <functional>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/support/test_caption_support.h"
#include "tests/support/test_kinds_support.h"
#include "tests/support/test_support.h"

namespace kvl {
namespace {

namespace fs = std::filesystem;
using test::Bytes;

// The libraries opened on first use, by the start of their file names
// ("libwebp" takes in libwebpdemux too).
const std::vector<std::string> kLazyLibraries = {
    "libpng",  "libgif",       "libwebp", "libtiff",  "libheif",      "libavif",
    "libexif", "libkvl-faces", "libdlib", "liblcms2", "kvl-metadata", "libexiv2"};

// The face module, where the build has it (the detector is compiled into it).
#ifdef KVL_FACES_MODULE_FILE
const std::set<std::string> kFaceLibraries = {"libkvl-faces"};
#else
const std::set<std::string> kFaceLibraries = {};
#endif

// The file names of every object the loader reported in the files its
// LD_DEBUG_OUTPUT made in `dir` (one a process), each line of which reads
// "PID: file=NAME [0];  needed by ..." or "... dynamically loaded by ...".
std::set<std::string> LoadedObjects(const fs::path& dir) {
  std::set<std::string> names;
  for (const fs::directory_entry& entry : fs::directory_iterator(dir)) {
    if (entry.path().filename().string().rfind("ld.", 0) != 0) continue;
    for (const std::string& line : test::Lines(test::ReadText(entry.path()))) {
      const std::size_t at = line.find("file=");
      if (at == std::string::npos) continue;
      const std::size_t end = line.find_first_of(" \t", at);
      names.insert(fs::path(line.substr(at + 5, end - at - 5)).filename().string());
    }
  }
  return names;
}

// Which of kLazyLibraries are among `objects`.
std::set<std::string> LazyAmong(const std::set<std::string>& objects) {
  std::set<std::string> found;
  for (const std::string& object : objects)
    for (const std::string& library : kLazyLibraries)
      if (object.rfind(library, 0) == 0) found.insert(library);
  return found;
}

struct LibraryCase {
  const char* name;
  const char* file;  // a picture written into the run's folder, or none
  std::function<Bytes()> make;
  std::vector<std::string> args;  // "FILE" stands for the picture's path
  std::set<std::string> opened;   // of kLazyLibraries, exactly these
};
void PrintTo(const LibraryCase& c, std::ostream* out) { *out << c.name; }

// A photo as a camera leaves it: an EXIF block before the picture.
Bytes Photo() {
  return test::WithSegments(test::MadeJpeg(64, 48),
                            {test::ExifDateSegment({"2004:07:15 18:30:02"})});
}

// A camera's photo with an ICC profile (its APP2 segment): the profile's
// bytes need not be sound, as a conversion that ignores them never opens
// lcms2, while one that uses them does.
Bytes ProfiledPhoto() {
  const std::string icc = std::string("ICC_PROFILE") + '\0' + '\1' + '\1' + std::string(128, 'p');
  Bytes segment = {0xFF, 0xE2, 0, static_cast<std::uint8_t>(icc.size() + 2)};
  segment.insert(segment.end(), icc.begin(), icc.end());
  return test::WithSegments(Photo(), {segment});
}

Bytes Png() {
  test::PngLayout layout;
  layout.width = 40;
  layout.height = 30;
  layout.rows = test::Pattern(40, 30, 3);
  return test::MakePng(layout);
}

const LibraryCase kLibraryCases[] = {
    {"version", nullptr, nullptr, {"--version"}, {}},
    {"default_jpeg_conversion", "photo.jpg", Photo, {"convert", "FILE"}, {}},
    // The same photo, its date asked for: libexif is opened, so the checks
    // above can fail; as they can for libpng, which a PNG opens.
    {"jpeg_captioned_with_its_date",
     "photo.jpg",
     Photo,
     {"convert", "--text", "{date}", "FILE"},
     {"libexif"}},
    {"png_conversion", "picture.png", Png, {"convert", "FILE"}, {"libpng"}},
    {"jpeg_with_profile_by_default", "photo.jpg", ProfiledPhoto, {"convert", "FILE"}, {}},
    {"jpeg_with_profile_converted",
     "photo.jpg",
     ProfiledPhoto,
     {"convert", "--colour-profile", "convert", "FILE"},
     {"liblcms2"}},
    // An AVIF is read through libavif alone, a HEIC through libheif alone.
    {"avif_conversion",
     "picture.avif",
     [] { return test::MakeHeif(test::Pattern(32, 24, 3), 32, 24, heif_compression_AV1); },
     {"convert", "FILE"},
     {"libavif"}},
    {"heic_conversion",
     "picture.heic",
     [] { return test::MakeHeif(test::Pattern(32, 24, 3), 32, 24, heif_compression_HEVC); },
     {"convert", "FILE"},
     {"libheif"}},
    // The attention crop opens the face module, and only when it can move.
    {"jpeg_attention_crop",
     "wide.jpg",
     [] { return test::MadeJpeg(96, 48); },
     {"convert", "--fit", "cover", "--position", "attention", "FILE"},
     kFaceLibraries},
    {"jpeg_attention_with_nowhere_to_go",
     "wide.jpg",
     [] { return test::MadeJpeg(96, 48); },
     {"convert", "--fit", "stretch", "--position", "attention", "FILE"},
     {}},
    // Fields that need no metadata of the photo's open nothing for it.
    {"jpeg_captioned_with_its_name",
     "photo.jpg",
     Photo,
     {"convert", "--text", "{name} {folder} {{title}}", "FILE"},
     {}},
    {"jpeg_captioned_with_its_title",
     "photo.jpg",
     Photo,
     {"convert", "--text", "{title|name}", "FILE"},
     {"kvl-metadata", "libexiv2"}},
};

class KvlLibraries : public ::testing::TestWithParam<LibraryCase> {};

TEST_P(KvlLibraries, OpensOnlyWhatThePictureNeeds) {
  const LibraryCase& c = GetParam();
  test::ScratchDir dir;
  const fs::path trace = dir.path() / "trace";
  fs::create_directories(trace);
  std::string command = "LD_DEBUG=files LD_DEBUG_OUTPUT=" + test::Quoted(trace / "ld") + " " +
                        test::Quoted(test::KvlBinary());
  for (const std::string& arg : c.args) {
    if (arg != "FILE") {
      command += " " + test::Quoted(arg);
      continue;
    }
    test::WriteBytes(dir / c.file, c.make());
    command += " " + test::Quoted(dir / c.file);
  }
  ASSERT_EQ(test::RunCommand(command + " >/dev/null 2>" + test::Quoted(dir / "err")), 0)
      << test::ReadText(dir / "err");
  if (c.file) {
    const std::string slide = fs::path(c.file).replace_extension(".kvl").string();
    EXPECT_TRUE(fs::exists(dir / slide)) << slide;
  }

  const std::set<std::string> objects = LoadedObjects(trace);
  const auto has = [&](const std::string& start) {
    return std::any_of(objects.begin(), objects.end(),
                       [&](const std::string& object) { return object.rfind(start, 0) == 0; });
  };
  // The loader's own report, read: kvl's C++ runtime is always in it.
  ASSERT_TRUE(has("libstdc++")) << "the loader reported nothing readable";
  EXPECT_TRUE(has("libjpeg"));
  std::string all;
  for (const std::string& object : objects) all += " " + object;
  EXPECT_EQ(LazyAmong(objects), c.opened) << "loaded:" << all;
}

INSTANTIATE_TEST_SUITE_P(Table, KvlLibraries, ::testing::ValuesIn(kLibraryCases),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace kvl
