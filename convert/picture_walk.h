#pragma once
// The pictures of a batch: the operands as given, or with -r every picture
// below each folder among them.

#include <optional>
#include <string>
#include <vector>

namespace kvl {

// One picture to convert, or one folder the walk could not read.
struct WalkItem {
  std::string path;  // as the user named it, or the folder's operand joined with the path below it
  std::string subfolder;  // below the walked folder ("" or "a/b/"): where -o puts its slide
  std::optional<std::string> folderFailure;  // set: `path` is a folder that could not be read
  bool notPicture = false;  // `path` is a file below a walked folder that is no picture
};

// What a walk gives besides the pictures.
enum class WalkFinds {
  kPictures,                // the pictures and the folders that could not be read
  kPicturesAndNotPictures,  // also each file below a folder that is no picture, to be counted
};

// The operands in their order. Without `recursive` each is a picture; with
// it an operand that is a folder (or a link to one) gives every picture
// below it that LooksLikePicture takes, in the bytewise order of their
// paths. Hidden files and folders are passed over, and links to folders
// are not followed; links to files are pictures under the link's name.
// With kPicturesAndNotPictures a walk also gives, in the same order, each
// regular file (or link to one) that is no picture as a `notPicture` item;
// slides (".kvl", what a run writes beside its pictures) are not among them.
std::vector<WalkItem> PicturesOf(const std::vector<std::string>& operands, bool recursive,
                                 WalkFinds finds = WalkFinds::kPictures);

// True when `path` is a regular file whose first bytes are those of a
// picture kind kvl reads (what a folder's walk converts); false for every
// other file and for one that cannot be read.
bool LooksLikePicture(const std::string& path);

}  // namespace kvl
