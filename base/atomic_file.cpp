#include "base/atomic_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <string>

#include "base/errors.h"
#include "base/file_io.h"

namespace kvl {

namespace {

// A stale temporary name (left by a process that died with our pid) is
// skipped by trying the next one; this many tries mean something else is wrong.
constexpr int kMaxTemporaryNameTries = 64;

std::atomic<unsigned> temporaryCounter{0};

// The temporary file lives in the target's folder so that the rename stays
// on one file system. Its name does not grow with the target's, so a target
// name near the file system's length limit does not fail on the temporary.
std::string TemporaryName(std::string_view folder) {
  return std::string(folder) + ".kvl-" + std::to_string(::getpid()) + "-" +
         std::to_string(temporaryCounter.fetch_add(1)) + ".tmp";
}

// Owns the temporary file until it has been renamed over the target: on any
// other way out it is closed and removed, so no partial file stays behind.
class TemporaryFile {
 public:
  explicit TemporaryFile(std::string_view folder) {
    for (int attempt = 0; attempt < kMaxTemporaryNameTries; ++attempt) {
      path_ = TemporaryName(folder);
      // Mode 0666 lets the umask (and any default ACL) give the slide the
      // permissions of any other new file.
      fd_ = ::open(path_.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
      if (fd_ >= 0) return;
      if (errno != EEXIST) throw EInOutError(IoCodeFromErrno(errno));
    }
    throw EInOutError(IoCodeFromErrno(EEXIST));
  }
  ~TemporaryFile() {
    if (fd_ >= 0) ::close(fd_);
    if (!path_.empty()) ::unlink(path_.c_str());
  }
  TemporaryFile(const TemporaryFile&) = delete;
  TemporaryFile& operator=(const TemporaryFile&) = delete;

  void WriteAll(std::span<const std::uint8_t> bytes) {
    const std::uint8_t* next = bytes.data();
    std::size_t left = bytes.size();
    while (left > 0) {
      const ssize_t written = ::write(fd_, next, left);
      if (written < 0) {
        if (errno == EINTR) continue;
        throw EInOutError(IoCodeFromErrno(errno));
      }
      // Storing nothing without an error is a full disk by another name.
      if (written == 0) throw EInOutError(io_code::kDiskFull);
      next += written;
      left -= static_cast<std::size_t>(written);
    }
  }

  void Sync() {
    if (::fsync(fd_) != 0) throw EInOutError(IoCodeFromErrno(errno));
  }

  // A failed close is the file layer's code 1, except when the system
  // reports a write it had deferred until now (network file systems do)
  // that ran out of space: that is still "Disk full". Linux releases the
  // descriptor even when close fails, so it is never closed twice.
  void Close() {
    const int fd = fd_;
    fd_ = -1;
    if (::close(fd) != 0) {
      const int err = errno;
      const bool outOfSpace = err == ENOSPC || err == EDQUOT || err == EFBIG;
      throw EInOutError(outOfSpace ? io_code::kDiskFull : io_code::kCloseFailed);
    }
  }

  void RenameOver(const std::string& target) {
    if (::rename(path_.c_str(), target.c_str()) != 0) throw EInOutError(IoCodeFromErrno(errno));
    path_.clear();
  }

 private:
  std::string path_;
  int fd_ = -1;
};

}  // namespace

void WriteFileAtomically(const std::string& path, std::span<const std::uint8_t> bytes) {
  // Renaming would quietly replace a read-only file; refuse it the way
  // opening it for writing would have.
  if (::access(path.c_str(), W_OK) != 0 && (errno == EACCES || errno == EROFS))
    throw EInOutError(IoCodeFromErrno(errno));

  TemporaryFile temporary(FolderOf(path));
  temporary.WriteAll(bytes);
  temporary.Sync();
  temporary.Close();
  temporary.RenameOver(path);
}

}  // namespace kvl
