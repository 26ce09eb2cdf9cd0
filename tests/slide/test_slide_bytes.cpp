// The one writer of a slide's layout, met through its pixel words.

#include <cstdint>
#include <stdexcept>
#include <vector>

#include <gtest/gtest.h>

#include "slide/slide.h"

namespace kvl {
namespace {

// Each word tells its own place, so a word out of order or byte-swapped shows.
std::vector<std::uint16_t> PlaceWords() {
  std::vector<std::uint16_t> words(std::size_t{kSlideWidth} * kSlideHeight);
  for (std::size_t i = 0; i < words.size(); ++i)
    words[i] = static_cast<std::uint16_t>(i * 40503u + 7u);
  return words;
}

TEST(SlideBytes, StoresEachWordHighByteFirstAfterTheHeader) {
  const std::vector<std::uint16_t> words = PlaceWords();
  const std::vector<std::uint8_t> bytes = SlideBytes(words, "", clWhite, clBlack);
  ASSERT_EQ(bytes.size(), kSlideSizeWithoutDescription);
  EXPECT_EQ(bytes[0], kFlagNoDescription);
  for (std::size_t i = 0; i < words.size(); ++i) {
    ASSERT_EQ(bytes[kSlideHeaderSize + 2 * i], words[i] >> 8) << "word " << i;
    ASSERT_EQ(bytes[kSlideHeaderSize + 2 * i + 1], words[i] & 0xFF) << "word " << i;
  }
  EXPECT_EQ(
      ParseSlide(SlideBytes(words, "Opis", MakeColor(255, 255, 0), MakeColor(0, 0, 128))).pixels,
      words);
}

TEST(SlideBytes, RefusesAnyOtherNumberOfPixels) {
  std::vector<std::uint16_t> words = PlaceWords();
  words.pop_back();
  EXPECT_THROW(SlideBytes(words, "", clWhite, clBlack), std::logic_error);
}

}  // namespace
}  // namespace kvl
