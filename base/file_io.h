#pragma once
// Reading picture and slide files, and taking paths apart, for every folder
// of the core.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <new>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/descriptor.h"

namespace kvl {

// Storage of at least kLargeFileBuffer bytes comes straight from the system
// in huge pages where it has them: a camera's JPEG is read into a handful of
// pages instead of a thousand faults of 4 KiB each. std::bad_alloc when it
// cannot be had.
// Not under AddressSanitizer, which watches only the storage it hands out.
#if defined(__SANITIZE_ADDRESS__)
inline constexpr std::size_t kLargeFileBuffer = std::size_t(-1);
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
inline constexpr std::size_t kLargeFileBuffer = std::size_t(-1);
#else
inline constexpr std::size_t kLargeFileBuffer = std::size_t{2} << 20;
#endif
#else
inline constexpr std::size_t kLargeFileBuffer = std::size_t{2} << 20;
#endif
void* AllocateLargeBuffer(std::size_t bytes);
void FreeLargeBuffer(void* storage, std::size_t bytes) noexcept;

// An allocator whose elements start uninitialised: storage that a read
// overwrites at once need not be cleared first (for a camera's JPEG that is
// megabytes of page faults and stores before the first byte is read).
template <typename T>
struct UninitialisedAllocator : std::allocator<T> {
  T* allocate(std::size_t n) {
    if (n < kLargeFileBuffer / sizeof(T)) return std::allocator<T>::allocate(n);
    if (n > std::size_t(-1) / sizeof(T)) throw std::bad_alloc();
    return static_cast<T*>(AllocateLargeBuffer(n * sizeof(T)));
  }
  void deallocate(T* p, std::size_t n) noexcept {
    if (n < kLargeFileBuffer / sizeof(T))
      std::allocator<T>::deallocate(p, n);
    else
      FreeLargeBuffer(p, n * sizeof(T));
  }
  template <typename U>
  struct rebind {
    using other = UninitialisedAllocator<U>;
  };
  UninitialisedAllocator() = default;
  template <typename U>
  UninitialisedAllocator(const UninitialisedAllocator<U>&) noexcept {}
  template <typename U>
  void construct(U* p) noexcept {
    ::new (static_cast<void*>(p)) U;
  }
  template <typename U, typename... Args>
  void construct(U* p, Args&&... args) {
    ::new (static_cast<void*>(p)) U(std::forward<Args>(args)...);
  }
};

// A whole file's bytes.
using FileBytes = std::vector<std::uint8_t, UninitialisedAllocator<std::uint8_t>>;

// A file opened for reading. Opening never blocks (a FIFO nobody writes to
// is refused at once instead of hanging), and only a regular file is
// accepted: a device such as /dev/zero would never end.
class InputFile {
 public:
  // EFOpenError when the file cannot be opened or is not a regular file.
  explicit InputFile(const std::string& path);

  // The size when the file was opened.
  std::uint64_t Size() const { return size_; }

  // Reads up to `into.size()` bytes at `offset`; fewer only where the file
  // ends first. Returns how many were read. EReadError when reading fails.
  std::size_t ReadAt(std::uint64_t offset, std::span<std::uint8_t> into) const;

  // The whole file, in one buffer of its size (EStreamError when that cannot
  // be had). A file that grew since it was opened is read to its new end.
  FileBytes ReadAll() const;

  // Whether the file now has another size or modification time than when it
  // was opened (or can no longer be asked): written to since, so that bytes
  // read now may not belong with those read then.
  bool ChangedSinceOpen() const;

 private:
  Descriptor fd_;
  std::uint64_t size_ = 0;
  std::int64_t modifiedSeconds_ = 0;
  long modifiedNanoseconds_ = 0;
};

// InputFile(path).ReadAll().
FileBytes ReadWholeFile(const std::string& path);

// The part of `path` after its last "/", or all of it when there is none.
std::string_view FileNameOf(std::string_view path);

// The part of `path` up to and including its last "/", or empty for a bare name.
std::string_view FolderOf(std::string_view path);

// `name` inside `folder`: joined by one "/" (none added when the folder
// ends in one).
std::string InFolder(std::string_view folder, std::string_view name);

}  // namespace kvl
