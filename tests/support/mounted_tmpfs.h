#pragma once
// A small tmpfs mounted for a test, to fill a file system; only root may
// mount one, and a test skips when it cannot.

#include <sys/mount.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <string>

namespace kvl::test {

class MountedTmpfs {
 public:
  MountedTmpfs(const std::filesystem::path& where, std::size_t bytes) : where_(where) {
    std::filesystem::create_directory(where_);
    const std::string options = "size=" + std::to_string(bytes);
    if (mount("tmpfs", where_.c_str(), "tmpfs", 0, options.c_str()) == 0)
      mounted_ = true;
    else
      error_ = std::strerror(errno);
  }
  ~MountedTmpfs() {
    if (mounted_ && umount(where_.c_str()) != 0) umount2(where_.c_str(), MNT_DETACH);
  }
  MountedTmpfs(const MountedTmpfs&) = delete;
  MountedTmpfs& operator=(const MountedTmpfs&) = delete;

  bool mounted() const { return mounted_; }
  const std::string& error() const { return error_; }

 private:
  std::filesystem::path where_;
  bool mounted_ = false;
  std::string error_;
};

}  // namespace kvl::test
