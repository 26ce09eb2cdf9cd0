#include "slide/slide.h"

#include "base/atomic_file.h"

namespace kvl {

void WriteSlide(const std::string& picturePath, const Surface& surface,
                std::string_view description, TColor textColor, TColor backgroundColor) {
  // Encoding first: a description that cannot be stored fails before any
  // file is touched.
  const std::vector<std::uint8_t> bytes =
      EncodeSlide(surface, description, textColor, backgroundColor);
  WriteFileAtomically(SlidePathFor(picturePath), bytes);
}

}  // namespace kvl
