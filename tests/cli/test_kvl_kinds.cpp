// `kvl convert` on a picture of every library-read kind, through the real
// program: each slide is the core's own composition of that file.

#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "base/color.h"
#include "picture/reader_choice.h"
#include "slide/slide.h"
#include "tests/support/test_kinds_made.h"
#include "tests/support/test_support.h"

namespace kvl {
namespace {

using test::Bytes;
using test::Cut;
using namespace test::made;

// Each of six kinds is converted in one run, with no text, white on black. Each slide must equal,
// byte for byte, the in-process LoadAndCompose of the same file encoded by EncodeSlide.
TEST(KvlConvertKinds, WritesTheSlideOfEveryKindAndReportsBrokenOnes) {
  test::ScratchDir dir;
  struct Made {
    const char* name;
    Bytes bytes;
  };
  // The bytes of each kind are made in memory by the test, then written under a name whose
  // extension marks the kind.
  const std::vector<Made> made = {
      {"shot.png", PngRgba(false).bytes},
      {"anim.gif", GifAnimation().bytes},
      {"web.webp", WebpLossy().bytes},
      {"scan.tif", TiffRgb(dir, 3).bytes},
      {"photo.heic", Heif(heif_compression_HEVC, heif_orientation_normal).bytes},
      {"photo2.avif", Heif(heif_compression_AV1, heif_orientation_normal).bytes},
  };
  std::vector<std::string> args = {"convert"};
  for (const Made& m : made) {
    test::WriteBytes(dir / m.name, m.bytes);
    args.push_back(dir / m.name);
  }
  const test::Outcome ok = test::RunKvl(dir, args);
  EXPECT_EQ(ok.status, 0) << ok.err;
  EXPECT_EQ(ok.err, "");
  for (const Made& m : made) {
    const std::string picture = dir / m.name;
    PictureObjects pictures;
    // LoadAndCompose returns what is dereferenced here as the composed surface. `pictures` is
    // passed to it alongside the path.
    const Bytes expected = EncodeSlide(*LoadAndCompose(picture, pictures), "", clWhite, clBlack);
    EXPECT_EQ(test::ReadBytes(SlidePathFor(picture)), expected) << m.name;
  }

  const std::string broken = dir / "broken.png";
  // A PNG made from Cut of a good one fails with libpng's read error. The run exits with 1 and
  // leaves no slide for it.
  test::WriteBytes(broken, Cut(PngRgb(false).bytes, 8));
  const test::Outcome failed = test::RunKvl(dir, {"convert", broken});
  EXPECT_EQ(failed.status, 1);
  EXPECT_EQ(failed.err, "kvl: " + broken + ": " + "PNG error: Read Error" + ".\n");
  EXPECT_FALSE(std::filesystem::exists(SlidePathFor(broken)));
}

}  // namespace
}  // namespace kvl
