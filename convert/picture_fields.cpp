/*
 * Looks up the parts of a picture's name: the file name without its extension, the last name of
 * its folder, and when it was taken. PictureDateTimeOf reads the file's head through PictureHeadOf
 * and looks for an EXIF date there. It falls back to the file's modification time.
 */
#include "convert/picture_fields.h"

#include <sys/stat.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <ctime>
#include <filesystem>
#include <system_error>
#include <vector>

#include "base/errors.h"
#include "base/file_io.h"
#include "picture/exif/exif_date.h"

namespace kvl {

// The EXIF block sits among a JPEG file's first segments, at most 64 KiB;
// twice that finds it in any camera's file without reading the picture.
constexpr std::size_t kExifSearchBytes = 128 * 1024;

std::vector<std::uint8_t> PictureHeadOf(const std::string& picture) {
  try {
    const InputFile file(picture);
    // The buffer's size is the file size capped at kExifSearchBytes, then trimmed to what ReadAt
    // gives back. A read that fails gives an empty head.
    std::vector<std::uint8_t> bytes(
        static_cast<std::size_t>(std::min<std::uint64_t>(file.Size(), kExifSearchBytes)));
    bytes.resize(file.ReadAt(0, bytes));
    return bytes;
  } catch (const Error&) {
    return {};
  }
}

std::string PictureNameOf(const std::string& picture) {
  const std::string_view name = FileNameOf(picture);
  const std::size_t dot = name.rfind('.');
  // For example, "IMG.final.jpg" gives "IMG.final", ".profile" stays whole because its dot is at
  // 0, and "photo" stays whole.
  return std::string(dot == std::string_view::npos || dot == 0 ? name : name.substr(0, dot));
}

std::string PictureFolderOf(const std::string& picture) {
  std::filesystem::path folder = std::filesystem::path(picture).parent_path();
  if (folder.empty()) folder = ".";
  std::error_code error;
  // For example, "a.jpg" has an empty parent, which becomes "." and then the current folder.
  // lexically_normal folds ".." away but may leave a trailing "/", which the next step climbs
  // past.
  folder = std::filesystem::absolute(folder, error).lexically_normal();
  if (error) return {};
  if (!folder.has_filename()) folder = folder.parent_path();
  const std::string name = folder.filename().string();
  return name.empty() ? "/" : name;
}

std::string PictureDateTimeOf(const std::string& picture) {
  try {
    if (auto taken = ExifDateTimeTaken(PictureHeadOf(picture))) return std::move(*taken);
  } catch (const Error&) {
    // Without libexif the file's own time still orders the run.
  }
  struct stat status {};
  std::tm local{};
  if (::stat(picture.c_str(), &status) != 0 || localtime_r(&status.st_mtime, &local) == nullptr)
    return {};
  std::array<char, 32> text{};
  // The format needs 19 characters, so 32 holds it.
  const std::size_t length = std::strftime(text.data(), text.size(), "%Y-%m-%d %H:%M:%S", &local);
  return std::string(text.data(), length);
}

}  // namespace kvl
