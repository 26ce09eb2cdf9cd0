#include "base/atomic_file.h"
#include "slide/slide.h"

namespace kvl {

std::vector<std::uint8_t> RecaptionSlide(const Slide& slide, std::string_view description,
                                         TColor textColor, TColor backgroundColor) {
  // The pixels go back exactly as they were read: nothing is recomposed.
  return SlideBytes(slide.pixels, description, textColor, backgroundColor);
}

void RecaptionSlideFile(const std::string& slidePath, std::string_view description,
                        TColor textColor, TColor backgroundColor) {
  const Slide slide = ReadSlideFile(slidePath);
  WriteFileAtomically(slidePath, RecaptionSlide(slide, description, textColor, backgroundColor));
}

}  // namespace kvl
