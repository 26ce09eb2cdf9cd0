// One picture's conversion as both shells run it: what its result says.

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "convert/caption_template.h"
#include "convert/convert_one.h"
#include "slide/slide.h"
#include "tests/support/test_bmp_support.h"
#include "tests/support/test_caption_support.h"
#include "tests/support/test_support.h"

namespace kvl {
namespace {

// A 24-bit bitmap of one colour, given as 0xRRGGBB (stored blue first).
std::vector<std::uint8_t> SolidBmp(int width, int height, std::uint32_t bgr) {
  // The headers come first, then rows in which every pixel has the one given value.
  test::BmpFields fields;
  fields.width = width;
  fields.height = height;
  std::vector<std::uint8_t> bmp = test::BmpHeaders(fields);
  const auto rows = test::PackRows(width, height, 24, false, [&](int, int) { return bgr; });
  bmp.insert(bmp.end(), rows.begin(), rows.end());
  return bmp;
}

// Each test gets its own scratch folder holding a 4 x 3 red beach.bmp. The slide path sits beside
// it as beach.kvl.
class ConvertOneResult : public ::testing::Test {
 protected:
  void SetUp() override { test::WriteBytes(dir_.path() / "beach.bmp", SolidBmp(4, 3, 0xFF0000)); }

  std::string Picture() const { return dir_ / "beach.bmp"; }
  std::string Slide() const { return dir_ / "beach.kvl"; }

  test::ScratchDir dir_;
};

TEST_F(ConvertOneResult, WrittenSlideHasTheDescriptionAndColours) {
  ConvertOptions options;
  options.description = "Wakacje";
  options.textColor = MakeColor(255, 255, 0);
  options.backgroundColor = MakeColor(0, 0, 128);
  const ConvertResult result = ConvertOne(Picture(), Slide(), options);
  // The failure message is read only if the check fails, that is, only when failure is set.
  EXPECT_FALSE(result.failure) << result.failure->message;
  EXPECT_FALSE(result.replaced);
  EXPECT_TRUE(result.warnings.empty());
  const kvl::Slide slide = ReadSlideFile(Slide());
  EXPECT_EQ(slide.description, "Wakacje");
  // Slide colours are 16-bit values. Yellow 255,255,0 becomes 31<<11 | 63<<5 = 0xFFE0, and navy
  // 0,0,128 keeps 128>>3 = 16, giving 0x0010.
  EXPECT_EQ(slide.textColor, 0xFFE0);
  EXPECT_EQ(slide.backgroundColor, 0x0010);
  // The red picture, centred on black: its middle is red, a corner black.
  EXPECT_EQ(slide.PixelAt(kSlideWidth / 2, kSlideHeight / 2), 0xF800);
  EXPECT_EQ(slide.PixelAt(0, 0), 0x0000);
}

TEST_F(ConvertOneResult, SecondConversionReplacesTheSlide) {
  // The first conversion, with default options, makes the slide. Only the second finds a slide
  // already there and reports replaced.
  ASSERT_FALSE(ConvertOne(Picture(), Slide(), {}).failure);
  ConvertOptions options;
  options.description = "Nowy";
  const ConvertResult result = ConvertOne(Picture(), Slide(), options);
  EXPECT_FALSE(result.failure);
  EXPECT_TRUE(result.replaced);
  EXPECT_EQ(ReadSlideFile(Slide()).description, "Nowy");
}

TEST_F(ConvertOneResult, PictureThatCannotBeReadNamesNoSlide) {
  const std::string missing = dir_ / "missing.jpg";
  const ConvertResult result = ConvertOne(missing, dir_ / "missing.kvl", {});
  ASSERT_TRUE(result.failure);
  // An empty slide in the failure marks the picture as what failed. No slide file is left behind.
  EXPECT_EQ(result.failure->slide, "");
  EXPECT_EQ(result.failure->message,
            "Cannot open file \"" + missing + "\". No such file or directory");
  EXPECT_FALSE(result.replaced);
  EXPECT_FALSE(std::filesystem::exists(dir_ / "missing.kvl"));
}

TEST_F(ConvertOneResult, SlideThatCannotBeWrittenIsNamed) {
  const std::string slide = dir_ / "no-such-folder/beach.kvl";
  const ConvertResult result = ConvertOne(Picture(), slide, {});
  ASSERT_TRUE(result.failure);
  // When only the writing fails, the failure carries the slide's path so the caller can name it.
  EXPECT_EQ(result.failure->slide, slide);
  EXPECT_EQ(result.failure->message, "Invalid filename");  // the folder is not there
  EXPECT_FALSE(result.replaced);
}

TEST_F(ConvertOneResult, LongCaptionIsCutWithAWarning) {
  ConvertOptions options;
  // "{name} " expands to "beach ", 6 characters, and 6 + 40 = 46 is cut to 32. That leaves 26 x's
  // and exactly one warning.
  options.caption = CaptionTemplate::Parse("{name} " + std::string(40, 'x'));
  const ConvertResult result = ConvertOne(Picture(), Slide(), options);
  EXPECT_FALSE(result.failure);
  EXPECT_EQ(result.warnings, std::vector<std::string>{"description cut to 32 characters"});
  EXPECT_EQ(ReadSlideFile(Slide()).description, "beach " + std::string(26, 'x'));
}

TEST_F(ConvertOneResult, SlideOverItsOwnPictureIsRefusedAsThePictures) {
  // Converting a picture onto its own path is refused as a failure of the picture. The file keeps
  // the bytes SolidBmp made.
  const ConvertResult result = ConvertOne(Picture(), Picture(), {});
  ASSERT_TRUE(result.failure);
  EXPECT_EQ(result.failure->slide, "");
  EXPECT_EQ(test::ReadBytes(Picture()), SolidBmp(4, 3, 0xFF0000));
}

TEST_F(ConvertOneResult, DamagedJpegIsWrittenAndSaysWhatTheReaderFound) {
  const std::vector<std::uint8_t> whole = test::MadeJpeg(320, 240);
  // Only the first half of a complete JPEG is written, so the reader runs out of data partway.
  const std::vector<std::uint8_t> half(
      whole.begin(), whole.begin() + static_cast<std::ptrdiff_t>(whole.size() / 2));
  test::WriteBytes(dir_.path() / "cut.jpg", half);
  const ConvertResult damaged = ConvertOne(dir_ / "cut.jpg", dir_ / "cut.kvl", {});
  // A truncated JPEG is not a failure. The slide is written, damage holds the reader's message,
  // and one warning repeats it.
  EXPECT_FALSE(damaged.failure);
  EXPECT_EQ(damaged.damage, "Premature end of JPEG file");
  EXPECT_EQ(damaged.warnings,
            std::vector<std::string>{"the picture is damaged (Premature end of JPEG file); parts "
                                     "of the slide may be grey"});
  EXPECT_TRUE(std::filesystem::exists(dir_ / "cut.kvl"));

  test::WriteBytes(dir_.path() / "whole.jpg", whole);
  // The same JPEG written whole converts with no damage and no warnings.
  const ConvertResult intact = ConvertOne(dir_ / "whole.jpg", dir_ / "whole.kvl", {});
  EXPECT_FALSE(intact.failure);
  EXPECT_EQ(intact.damage, "");
  EXPECT_TRUE(intact.warnings.empty());
}

}  // namespace
}  // namespace kvl
