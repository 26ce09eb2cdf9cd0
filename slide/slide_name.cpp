#include <filesystem>
#include <string>
#include <string_view>
#include <system_error>

#include "base/file_io.h"
#include "slide/slide.h"

namespace kvl {

namespace {

constexpr std::string_view kSlideExtension = ".kvl";

}  // namespace

// Only the file name is cut: a dot in a folder name ("/Holiday.2004/beach.jpg")
// must not send the slide up into the parent folder, and a name without any
// dot keeps its folder instead of becoming a bare ".kvl".
std::string SlidePathFor(std::string_view picturePath) {
  const std::string_view folder = FolderOf(picturePath);
  const std::string_view name = FileNameOf(picturePath);

  // A hidden file's leading dot is part of its stem: ".hidden.jpg" gives
  // ".hidden.kvl", and ".hidden" itself gives ".hidden.kvl".
  const std::size_t searchFrom = name.starts_with('.') ? 1 : 0;
  const std::size_t firstDot = name.find('.', searchFrom);
  const std::string_view stem = name.substr(0, firstDot);

  std::string slidePath;
  slidePath.reserve(folder.size() + stem.size() + kSlideExtension.size());
  slidePath.append(folder).append(stem).append(kSlideExtension);
  return slidePath;
}

std::string CanonicalSlidePath(std::string_view slidePath) {
  namespace fs = std::filesystem;
  const std::string_view folder = FolderOf(slidePath);
  const fs::path spelled = folder.empty() ? fs::path(".") : fs::path(folder);
  std::error_code error;
  fs::path resolved = fs::canonical(spelled, error);
  if (error) {
    resolved = fs::absolute(spelled, error).lexically_normal();
    if (error) resolved = spelled.lexically_normal();
  }
  return (resolved / FileNameOf(slidePath)).string();
}

}  // namespace kvl
