#pragma once
// An open file descriptor that closes itself, and the checked writes and
// syncs every writer of the core makes through one.

#include <cstdint>
#include <span>
#include <utility>

namespace kvl {

// Closes on every way out that has not closed it already.
class Descriptor {
 public:
  explicit Descriptor(int fd = -1) : fd_(fd) {}
  ~Descriptor() { Reset(); }
  Descriptor(Descriptor&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}
  Descriptor& operator=(Descriptor&& other) noexcept {
    if (this != &other) Reset(std::exchange(other.fd_, -1));
    return *this;
  }
  Descriptor(const Descriptor&) = delete;
  Descriptor& operator=(const Descriptor&) = delete;

  int get() const { return fd_; }
  // Closes the one held, if any, without a word, and holds `fd`.
  void Reset(int fd = -1);
  // Closes it and says how that went: a failed close is the file layer's
  // code 1 (EInOutError), except when the system reports a deferred write
  // that ran out of space (network file systems do): that is still "Disk
  // full". Linux releases the descriptor anyway.
  void Close();

 private:
  int fd_;
};

// Raises the EInOutError of the system error `err`.
[[noreturn]] void ThrowErrno(int err);

// Writes all of `bytes` to the open descriptor `fd`, retrying short writes.
// EInOutError when a write fails or stores nothing.
void WriteAllTo(int fd, std::span<const std::uint8_t> bytes);

// fsync, EInOutError when it fails.
void CheckedSync(int fd);

}  // namespace kvl
