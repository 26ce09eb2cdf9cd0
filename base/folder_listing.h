#pragma once
// A folder's names, read through a listing that closes itself.

#include <dirent.h>

#include <optional>
#include <string>

namespace kvl {

// One name of a listing, valid until the next call of Next(), with its
// type where the file system gives it (DT_DIR, DT_REG, ...), else DT_UNKNOWN.
struct FolderEntry {
  const char* name;
  unsigned char type;
};

// The listing of one folder, open for as long as this lives. "." and ".."
// are left out; every other name comes once, in the file system's order.
class FolderListing {
 public:
  // The folder at `path`; when it cannot be opened, error() says why and
  // Next() has nothing.
  explicit FolderListing(const std::string& path);
  // The folder open as the descriptor `folder`, which stays its owner's:
  // the listing reads through a descriptor of its own.
  static FolderListing Of(int folder);

  ~FolderListing();
  FolderListing(FolderListing&& other) noexcept;
  FolderListing& operator=(FolderListing&& other) noexcept;
  FolderListing(const FolderListing&) = delete;
  FolderListing& operator=(const FolderListing&) = delete;

  // The next name, or nothing at the end and when reading fails: error()
  // tells the two apart.
  std::optional<FolderEntry> Next();

  // The errno that stopped opening or reading the folder, 0 while none did.
  int error() const { return error_; }

 private:
  FolderListing(DIR* listing, int error) : listing_(listing), error_(error) {}

  DIR* listing_;
  int error_;
};

}  // namespace kvl
