#include "slide/slide.h"

#include <sys/stat.h>

#include "base/atomic_file.h"
#include "base/errors.h"

namespace kvl {

void WriteSlide(const std::string& picturePath, const Surface& surface,
                std::string_view description, TColor textColor, TColor backgroundColor) {
  WriteSlideTo(picturePath, SlidePathFor(picturePath), surface, description, textColor,
               backgroundColor);
}

void WriteSlideTo(const std::string& picturePath, const std::string& slidePath,
                  const Surface& surface, std::string_view description, TColor textColor,
                  TColor backgroundColor) {
  // Encoding first: a description that cannot be stored fails before any
  // file is touched.
  const std::vector<std::uint8_t> bytes =
      EncodeSlide(surface, description, textColor, backgroundColor);
  RefuseSlideOverPicture(picturePath, slidePath);
  WriteFileAtomically(slidePath, bytes);
}

void RefuseSlideOverPicture(const std::string& picturePath, const std::string& slidePath) {
  // A picture named like its own slide ("x.kvl" holding a JPEG), or a slide
  // name linked to the picture, would be replaced by its slide. Names are no
  // guide here; the file's identity is.
  struct stat picture {
  }, slide{};
  if (::stat(picturePath.c_str(), &picture) == 0 && ::stat(slidePath.c_str(), &slide) == 0 &&
      picture.st_dev == slide.st_dev && picture.st_ino == slide.st_ino)
    throw ESlideOverPicture(slidePath);
}

}  // namespace kvl
