#include "convert/picture_walk.h"

#include <dirent.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstring>

#include "base/errors.h"
#include "base/file_io.h"
#include "base/folder_listing.h"
#include "picture/kinds.h"

namespace kvl {

namespace {

// What an entry of a listing is, without following a link.
enum class EntryKind { kFolder, kOther, kGone };

EntryKind KindOf(const std::string& path, unsigned char listedType) {
  if (listedType == DT_DIR) return EntryKind::kFolder;
  if (listedType != DT_UNKNOWN) return EntryKind::kOther;
  // Some file systems leave the type out of the listing.
  struct stat status {};
  if (::lstat(path.c_str(), &status) != 0) return EntryKind::kGone;
  return S_ISDIR(status.st_mode) ? EntryKind::kFolder : EntryKind::kOther;
}

// Every picture below `top`, with the folders that could not be read, in
// no particular order. Folders wait on a list rather than on the call
// stack, so no depth of folders can exhaust it.
bool IsRegularFile(const std::string& path) {
  struct stat status {};
  return ::stat(path.c_str(), &status) == 0 && S_ISREG(status.st_mode);
}

void Walk(const std::string& top, WalkFinds finds, std::vector<WalkItem>& found) {
  struct Pending {
    std::string path;
    std::string subfolder;
  };
  std::vector<Pending> folders = {{top, ""}};
  while (!folders.empty()) {
    const Pending folder = std::move(folders.back());
    folders.pop_back();
    FolderListing listing(folder.path);
    while (const std::optional<FolderEntry> entry = listing.Next()) {
      if (entry->name[0] == '.') continue;  // hidden
      std::string path = InFolder(folder.path, entry->name);
      switch (KindOf(path, entry->type)) {
        case EntryKind::kFolder:
          folders.push_back({std::move(path), folder.subfolder + entry->name + "/"});
          break;
        case EntryKind::kOther:
          // A link to a folder is no picture either: stat follows it and
          // LooksLikePicture takes regular files only.
          if (LooksLikePicture(path))
            found.push_back({std::move(path), folder.subfolder, {}});
          else if (finds == WalkFinds::kPicturesAndNotPictures && !path.ends_with(".kvl") &&
                   IsRegularFile(path))
            found.push_back({std::move(path), folder.subfolder, {}, true});
          break;
        case EntryKind::kGone: break;
      }
    }
    if (listing.error() != 0)
      found.push_back({folder.path, folder.subfolder, std::strerror(listing.error())});
  }
}

bool IsFolder(const std::string& path) {
  struct stat status {};
  return ::stat(path.c_str(), &status) == 0 && S_ISDIR(status.st_mode);
}

}  // namespace

std::vector<WalkItem> PicturesOf(const std::vector<std::string>& operands, bool recursive,
                                 WalkFinds finds) {
  std::vector<WalkItem> items;
  items.reserve(operands.size());
  for (const std::string& operand : operands) {
    if (!recursive || !IsFolder(operand)) {
      items.push_back({operand, "", {}});
      continue;
    }
    const std::size_t first = items.size();
    Walk(operand, finds, items);
    std::sort(items.begin() + static_cast<std::ptrdiff_t>(first), items.end(),
              [](const WalkItem& a, const WalkItem& b) { return a.path < b.path; });
  }
  return items;
}

bool LooksLikePicture(const std::string& path) {
  struct stat status {};
  if (::stat(path.c_str(), &status) != 0 || !S_ISREG(status.st_mode)) return false;
  try {
    return SniffFileKind(path) != nullptr;
  } catch (const Error&) {
    return false;
  }
}

}  // namespace kvl
