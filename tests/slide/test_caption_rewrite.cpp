// A slide given another description: its pixels kept word for word.

#include <cstdint>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "base/errors.h"
#include "base/surface.h"
#include "slide/slide.h"
#include "tests/support/test_support.h"

namespace kvl {
namespace {

// Each channel is derived from the coordinates and cast down to 8 bits, so the pixels vary across
// the surface and a pixel that the rewrite moved or changed would alter the encoded bytes.
Surface Pattern() {
  return test::SurfaceOf([](int x, int y) {
    return MakeColor(static_cast<std::uint8_t>(x * 5 + y), static_cast<std::uint8_t>(y * 3),
                     static_cast<std::uint8_t>(x ^ y));
  });
}

// The old slide uses different colours from the new one, so matching a fresh encoding proves that
// the colours and the description block were replaced and that the pixel words were kept.
TEST(Recaption, GivesTheBytesOfTheSamePixelsWithTheNewBlock) {
  const Surface surface = Pattern();
  const struct {
    const char* name;
    std::string before, after;
  } rows[] = {
      {"a description changed", "Stary opis", "Nowy"},
      {"a description added", "", "Dodany opis"},
      {"the description taken away", "Usuwany", ""},
      {"32 characters", "x", std::string(kMaxDescriptionLength, 'a')},
  };
  // These are the colours that the recaption must write in place of the old slide's colours.
  const TColor text = MakeColor(255, 255, 0), background = MakeColor(0, 0, 128);
  for (const auto& row : rows) {
    const std::vector<std::uint8_t> old =
        EncodeSlide(surface, row.before, MakeColor(1, 2, 3), MakeColor(4, 5, 6));
    const std::vector<std::uint8_t> got =
        RecaptionSlide(ParseSlide(old), row.after, text, background);
    // What the encoder makes of the same surface with the new description.
    EXPECT_EQ(got, EncodeSlide(surface, row.after, text, background)) << row.name;
  }
}

// The length kMaxDescriptionLength + 1 ties the expected message to that constant, which is 32.
TEST(Recaption, RefusesADescriptionTooLongForASlide) {
  const Slide slide = ParseSlide(EncodeSlide(Pattern(), "", clWhite, clBlack));
  const auto error = test::RaisedError<EInvalidSlide>([&] {
    RecaptionSlide(slide, std::string(kMaxDescriptionLength + 1, 'a'), clWhite, clBlack);
  });
  ASSERT_TRUE(error);
  EXPECT_EQ(std::string(error->what()),
            "The description is 33 characters long; a slide holds at most 32");
}

TEST(RecaptionFile, ReplacesTheSlideAndLeavesItAsItWasOnFailure) {
  test::ScratchDir dir;
  const std::string slidePath = dir / "beach.kvl";
  // The literal is split because a hex escape takes in every hex digit that follows it, so "\xBFa"
  // would read as a single escape. WriteSlide gets the picture's path, and the test reads the
  // slide from the ".kvl" path beside it.
  WriteSlide(dir / "beach.jpg", Pattern(),
             "Pla\xBF"
             "a",
             clWhite, clBlack);
  // These are the bytes before the rewrite, kept so that the new slide's pixels can be compared
  // against them.
  const std::vector<std::uint8_t> before = test::ReadBytes(slidePath);

  RecaptionSlideFile(slidePath, "Wakacje 2004", MakeColor(255, 255, 0), MakeColor(0, 0, 128));
  const Slide after = ReadSlideFile(slidePath);
  EXPECT_EQ(after.pixels, ParseSlide(before).pixels);
  EXPECT_EQ(after.description, "Wakacje 2004");
  EXPECT_EQ(after.textColor, PackRgb565(MakeColor(255, 255, 0)));
  EXPECT_EQ(after.backgroundColor, PackRgb565(MakeColor(0, 0, 128)));

  const std::vector<std::uint8_t> good = test::ReadBytes(slidePath);
  // A 40-character description is over the limit, so the rewrite must throw before it touches the
  // file, and the file must still match the bytes of the successful rewrite.
  EXPECT_TRUE(test::RaisedError<EInvalidSlide>(
      [&] { RecaptionSlideFile(slidePath, std::string(40, 'z'), clWhite, clBlack); }));
  EXPECT_EQ(test::ReadBytes(slidePath), good);
}

TEST(RecaptionFile, RefusesWhatIsNoSlide) {
  test::ScratchDir dir;
  const std::string path = dir / "not.kvl";
  // The text is 18 bytes long, which is the size checked afterwards to show the refused file was
  // not rewritten or truncated.
  std::ofstream(path, std::ios::binary) << "not a slide at all";
  EXPECT_TRUE(
      test::RaisedError<EInvalidSlide>([&] { RecaptionSlideFile(path, "x", clWhite, clBlack); }));
  EXPECT_EQ(test::ReadBytes(path).size(), 18u);
}

}  // namespace
}  // namespace kvl
