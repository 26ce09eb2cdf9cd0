/*
 * Reads slide files back. ReadSlideFile screens the path with stat, finishes any interrupted
 * rewrite, reads the whole file and hands it to ParseSlide. ValidateLayout checks the header, the
 * flag, and that the total size agrees with the flag and the stored description length. Because of
 * that check, ParseSlide's fixed-offset reads never run past the end. WidenedSlideRgb expands a
 * parsed slide into three bytes per pixel, row by row.
 */
#include <sys/stat.h>

#include <algorithm>
#include <cstdio>
#include <string>

#include "base/errors.h"
#include "base/file_io.h"
#include "base/rewrite_journal.h"
#include "slide/slide.h"

namespace kvl {

namespace {

// The longest slide there is: a 32-character description. A larger file is
// refused before it is read into memory.
constexpr std::size_t kMaxSlideSize =
    kSlideSizeWithoutDescription + kDescriptionBlockHeader + kMaxDescriptionLength;

// Combines two bytes high byte first, so 0x12 0x34 gives 0x1234; the caller must make sure that
// offset + 1 is in range.
std::uint16_t WordAt(std::span<const std::uint8_t> bytes, std::size_t offset) {
  return static_cast<std::uint16_t>((bytes[offset] << 8) | bytes[offset + 1]);
}

// Formats each byte as two uppercase hex digits separated by single spaces, so {0x01, 0xAB} gives
// "01 AB". The four-char buffer fits a space, two digits and the terminator.
std::string HexBytes(std::span<const std::uint8_t> bytes) {
  std::string text;
  for (std::uint8_t b : bytes) {
    char hex[4];
    std::snprintf(hex, sizeof hex, "%s%02X", text.empty() ? "" : " ", b);
    text += hex;
  }
  return text;
}

// Checks the layout as a whole before anything is taken from it.
void ValidateLayout(std::span<const std::uint8_t> bytes) {
  if (bytes.size() < kSlideHeaderSize)
    throw EInvalidSlide("Not a slide: " + std::to_string(bytes.size()) +
                        " bytes, too short for the slide header");
  const std::uint8_t flag = bytes[0];
  if ((flag != kFlagDescription && flag != kFlagNoDescription) ||
      !std::equal(std::begin(kSlideHeaderTail), std::end(kSlideHeaderTail), bytes.begin() + 1))
    throw EInvalidSlide("Not a slide: the header is " + HexBytes(bytes.first(kSlideHeaderSize)) +
                        ", not 01 40 00 F0 or 81 40 00 F0");

  if (flag == kFlagNoDescription) {
    if (bytes.size() != kSlideSizeWithoutDescription)
      throw EInvalidSlide("A slide without a description is " +
                          std::to_string(kSlideSizeWithoutDescription) + " bytes long, not " +
                          std::to_string(bytes.size()));
    return;
  }

  constexpr std::size_t kTextStart = kSlideSizeWithoutDescription + kDescriptionBlockHeader;
  // A described slide needs at least one text byte after its block header, since a length of zero
  // is rejected below.
  if (bytes.size() <= kTextStart)
    throw EInvalidSlide("A slide with a description is at least " + std::to_string(kTextStart + 1) +
                        " bytes long, not " + std::to_string(bytes.size()));
  // The length byte is the first byte after the pixels.
  const std::size_t length = bytes[kSlideSizeWithoutDescription];
  if (length == 0 || length > kMaxDescriptionLength)
    throw EInvalidSlide("The description length " + std::to_string(length) + " is outside 1 to " +
                        std::to_string(kMaxDescriptionLength));
  // The length must account for every remaining byte, so trailing bytes are refused: a length of 5
  // needs exactly kTextStart + 5 bytes.
  if (length != bytes.size() - kTextStart)
    throw EInvalidSlide("The description length " + std::to_string(length) +
                        " does not match the " + std::to_string(bytes.size() - kTextStart) +
                        " bytes that follow its colours");
}

}  // namespace

Slide ParseSlide(std::span<const std::uint8_t> bytes) {
  ValidateLayout(bytes);

  Slide slide;
  slide.pixels.resize(std::size_t{kSlideWidth} * kSlideHeight);
  for (std::size_t i = 0; i < slide.pixels.size(); ++i)
    slide.pixels[i] = WordAt(bytes, kSlideHeaderSize + 2 * i);

  slide.hasDescription = bytes[0] == kFlagDescription;
  if (slide.hasDescription) {
    constexpr std::size_t kBlock = kSlideSizeWithoutDescription;
    slide.textColor = WordAt(bytes, kBlock + 1);
    slide.backgroundColor = WordAt(bytes, kBlock + 3);
    // The rest of the file is exactly the text, because ValidateLayout matched it to the length
    // byte.
    const auto text = bytes.subspan(kBlock + kDescriptionBlockHeader);
    slide.description.assign(text.begin(), text.end());
  }
  return slide;
}

std::vector<std::uint8_t> WidenedSlideRgb(const Slide& slide) {
  constexpr std::size_t kRowBytes = std::size_t{kSlideWidth} * 3;
  std::vector<std::uint8_t> rgb(kRowBytes * kSlideHeight);
  for (int y = 0; y < kSlideHeight; ++y)
    for (int x = 0; x < kSlideWidth; ++x) {
      const TColor c = WidenRgb565(slide.PixelAt(x, y));
      // Each pixel's three bytes sit at y * kRowBytes + x * 3, in red, green, blue order.
      std::uint8_t* p = &rgb[static_cast<std::size_t>(y) * kRowBytes + std::size_t(x) * 3];
      p[0] = RedOf(c);
      p[1] = GreenOf(c);
      p[2] = BlueOf(c);
    }
  return rgb;
}

Slide ReadSlideFile(const std::string& path) {
  // Sizes are checked before reading, and a device or pipe is not read at
  // all, so that no file can make the reader hold more than one slide.
  struct stat info {};
  // If stat fails, the checks are skipped and ReadWholeFile reports the failure when it opens the
  // file.
  if (::stat(path.c_str(), &info) == 0) {
    if (S_ISREG(info.st_mode) && static_cast<std::uint64_t>(info.st_size) > kMaxSlideSize)
      throw EInvalidSlide("Not a slide: " + std::to_string(info.st_size) +
                          " bytes, longer than any slide (" + std::to_string(kMaxSlideSize) + ")");
    // Directories pass through so that ReadWholeFile's open gives its own error for them.
    if (!S_ISREG(info.st_mode) && !S_ISDIR(info.st_mode))
      throw EInvalidSlide("Not a slide: not a regular file");
  }
  // A rewrite in place a kill cut short is finished before the slide is read.
  if (S_ISREG(info.st_mode)) FinishInterruptedRewrite(path);
  const FileBytes bytes = ReadWholeFile(path);
  return ParseSlide(bytes);
}

}  // namespace kvl
