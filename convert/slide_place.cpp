/*
 * Decides where a picture's slide goes and checks the output side: whether an existing slide is
 * newer than its picture, creating output subfolders, and refusing a bad output folder.
 */
#include "convert/slide_place.h"

#include <sys/stat.h>

#include "base/file_io.h"
#include "convert/refusal.h"
#include "slide/slide.h"

namespace kvl {

std::string SlidePathOf(const std::string& picture, const ConvertOptions& options,
                        std::string_view subfolder) {
  const std::string beside = SlidePathFor(picture);
  // With an output folder, only the file name of the path beside the picture is kept, placed under
  // that folder and the subfolder.
  if (options.outputDir.empty()) return beside;
  return InFolder(options.outputDir, subfolder) + std::string(FileNameOf(beside));
}

namespace {

// Seconds are compared first, then nanoseconds. Equal times give false, so a slide stamped at the
// same instant is not newer.
bool ModifiedBefore(const struct stat& earlier, const struct stat& later) {
  if (earlier.st_mtim.tv_sec != later.st_mtim.tv_sec)
    return earlier.st_mtim.tv_sec < later.st_mtim.tv_sec;
  return earlier.st_mtim.tv_nsec < later.st_mtim.tv_nsec;
}

}  // namespace

bool HasNewerSlide(const std::string& picture, const std::string& slide) {
  struct stat pictureStatus {
  }, slideStatus{};
  // False when either file cannot be stat'ed, so a missing slide never counts as newer.
  return ::stat(picture.c_str(), &pictureStatus) == 0 && ::stat(slide.c_str(), &slideStatus) == 0 &&
         ModifiedBefore(pictureStatus, slideStatus);
}

void MakeSubfolders(const std::string& outputDir, std::string_view subfolder) {
  std::string path = InFolder(outputDir, "");
  // Only components ending in '/' are made, each parent before its child; mkdir's result is
  // ignored.
  for (std::size_t from = 0, slash; (slash = subfolder.find('/', from)) != std::string_view::npos;
       from = slash + 1) {
    path.append(subfolder.substr(from, slash + 1 - from));
    ::mkdir(path.c_str(), 0777);  // EEXIST is the usual answer
  }
}

void CheckOutputFolder(const std::string& given, const std::string& folder) {
  struct stat status {};
  if (folder.empty()) throw Refusal("option '" + given + "' needs a folder");
  if (::stat(folder.c_str(), &status) != 0)
    throw Refusal("output folder '" + folder + "' of " + given + " does not exist");
  if (!S_ISDIR(status.st_mode))
    throw Refusal("output folder '" + folder + "' of " + given + " is not a folder");
}

}  // namespace kvl
