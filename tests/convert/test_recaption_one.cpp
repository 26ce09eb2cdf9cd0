// A slide recaptioned as every shell asks for it: what its result says, and
// what is kept of the slide.

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "convert/recaption_one.h"
#include "slide/slide.h"
#include "tests/support/test_support.h"

namespace kvl {
namespace {

class RecaptionOneResult : public ::testing::Test {
 protected:
  // Each call writes a.kvl in the scratch folder from a surface whose pixels vary with x and y. A
  // pixel comparison therefore catches any change to the picture.
  std::string MakeSlide(std::string_view description, TColor text, TColor background) {
    const std::string path = dir_ / "a.kvl";
    const Surface surface =
        test::SurfaceOf([](int x, int y) { return MakeColor(x & 0xFF, y, 0x40); });
    test::WriteBytes(path, EncodeSlide(surface, description, text, background));
    return path;
  }

  test::ScratchDir dir_;
};

TEST_F(RecaptionOneResult, ColoursAloneKeepTheDescriptionsBytes) {
  // Bytes the code page leaves unassigned, and a control character: kept as they are.
  const std::string bytes = "\x81\x83\x01 abc";
  const std::string slide = MakeSlide(bytes, MakeColor(255, 255, 0), clBlack);
  const std::vector<std::uint8_t> before = test::ReadBytes(slide);
  RecaptionOptions options;
  // Only the background is asked for. The description, the text colour's place and the pixels must
  // come through, and only the colours may change.
  options.backgroundColor = MakeColor(255, 0, 0);
  const RecaptionResult result = RecaptionOne(slide, options);
  EXPECT_FALSE(result.failure) << *result.failure;
  EXPECT_TRUE(result.rewritten);
  EXPECT_TRUE(result.warnings.empty());
  const Slide after = ReadSlideFile(slide);
  EXPECT_EQ(after.description, bytes);
  EXPECT_EQ(after.textColor, 0xFFE0);
  // The 16-bit red is 31<<11 = 0xF800.
  EXPECT_EQ(after.backgroundColor, 0xF800);
  // The pixels are compared with those parsed from the file's bytes before the recaption.
  EXPECT_EQ(after.pixels, ParseSlide(before).pixels);
}

TEST_F(RecaptionOneResult, ColoursOnASlideWithoutDescriptionChangeNothing) {
  // The slide has an empty description, so there is no text to colour.
  const std::string slide = MakeSlide("", clWhite, clBlack);
  const std::vector<std::uint8_t> before = test::ReadBytes(slide);
  RecaptionOptions options;
  options.textColor = MakeColor(255, 0, 0);
  const RecaptionResult result = RecaptionOne(slide, options);
  EXPECT_FALSE(result.failure);
  // Nothing is written: rewritten stays false, one warning explains why, and the file keeps its
  // bytes.
  EXPECT_FALSE(result.rewritten);
  EXPECT_EQ(result.warnings,
            std::vector<std::string>{"the slide has no description to colour; left as it was"});
  EXPECT_EQ(test::ReadBytes(slide), before);
}

TEST_F(RecaptionOneResult, AFileThatIsNoSlideFailsAndStays) {
  const std::string path = dir_ / "a.kvl";
  const std::vector<std::uint8_t> bytes = {'n', 'o', 't', ' ', 'a', ' ', 's', 'l', 'i', 'd', 'e'};
  test::WriteBytes(path, bytes);
  RecaptionOptions options;
  // Removing the text is asked of a file that is not a slide, so parsing must fail before anything
  // is written.
  options.text = RecaptionOptions::Text::kRemoved;
  const RecaptionResult result = RecaptionOne(path, options);
  ASSERT_TRUE(result.failure);
  // rfind from position 0 checks that the message starts with "Not a slide".
  EXPECT_EQ(result.failure->rfind("Not a slide", 0), 0u) << *result.failure;
  EXPECT_FALSE(result.rewritten);
  EXPECT_EQ(test::ReadBytes(path), bytes);
}

}  // namespace
}  // namespace kvl
