/*
 * Implements the self-closing descriptor and the checked write and sync helpers. Every failure
 * becomes an EInOutError whose code comes from IoCodeFromErrno, except a failed close, which is
 * code 1 or "Disk full".
 */
#include "base/descriptor.h"

#include <unistd.h>

#include <cerrno>

#include "base/errors.h"

namespace kvl {

void Descriptor::Reset(int fd) {
  if (fd_ >= 0) ::close(fd_);
  fd_ = fd;
}

void Descriptor::Close() {
  // std::exchange sets fd_ to -1 before close runs, so even when this throws, the destructor's
  // Reset does not close the number a second time.
  if (::close(std::exchange(fd_, -1)) == 0) return;
  const bool outOfSpace = errno == ENOSPC || errno == EDQUOT || errno == EFBIG;
  throw EInOutError(outOfSpace ? io_code::kDiskFull : io_code::kCloseFailed);
}

void ThrowErrno(int err) { throw EInOutError(IoCodeFromErrno(err)); }

void WriteAllTo(int fd, std::span<const std::uint8_t> bytes) {
  const std::uint8_t* next = bytes.data();
  std::size_t left = bytes.size();
  while (left > 0) {
    const ssize_t written = ::write(fd, next, left);
    if (written < 0) {
      // A write cut short by a signal before storing anything is retried, not reported.
      if (errno == EINTR) continue;
      ThrowErrno(errno);
    }
    // Storing nothing without an error is a full disk by another name.
    if (written == 0) throw EInOutError(io_code::kDiskFull);
    next += written;
    left -= static_cast<std::size_t>(written);
  }
}

void CheckedSync(int fd) {
  if (::fsync(fd) != 0) ThrowErrno(errno);
}

}  // namespace kvl
