#include "base/folder_listing.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <utility>

namespace kvl {

FolderListing::FolderListing(const std::string& path)
    : listing_(::opendir(path.c_str())), error_(listing_ == nullptr ? errno : 0) {}

FolderListing FolderListing::Of(int folder) {
  // readdir moves the descriptor's offset, so it reads through one of its
  // own, not through the one its owner keeps using.
  const int fd = ::openat(folder, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return FolderListing(nullptr, errno);
  DIR* listing = ::fdopendir(fd);
  if (listing == nullptr) {
    const int error = errno;
    ::close(fd);
    return FolderListing(nullptr, error);
  }
  return FolderListing(listing, 0);
}

FolderListing::~FolderListing() {
  if (listing_ != nullptr) ::closedir(listing_);
}

FolderListing::FolderListing(FolderListing&& other) noexcept
    : listing_(std::exchange(other.listing_, nullptr)), error_(other.error_) {}

FolderListing& FolderListing::operator=(FolderListing&& other) noexcept {
  if (this != &other) {
    if (listing_ != nullptr) ::closedir(listing_);
    listing_ = std::exchange(other.listing_, nullptr);
    error_ = other.error_;
  }
  return *this;
}

std::optional<FolderEntry> FolderListing::Next() {
  if (listing_ == nullptr || error_ != 0) return std::nullopt;
  for (;;) {
    // readdir tells its end from a failure only through errno.
    errno = 0;
    const dirent* entry = ::readdir(listing_);
    if (entry == nullptr) {
      error_ = errno;
      return std::nullopt;
    }
    if (std::strcmp(entry->d_name, ".") == 0 || std::strcmp(entry->d_name, "..") == 0) continue;
    return FolderEntry{entry->d_name, entry->d_type};
  }
}

}  // namespace kvl
