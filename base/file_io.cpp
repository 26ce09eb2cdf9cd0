#include "base/file_io.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <new>
#include <stdexcept>
#include <utility>

#include "base/errors.h"

namespace kvl {

namespace {

constexpr std::string_view kNotARegularFile = "It is not a regular file";

// What is read past the size seen at open, a chunk at a time: a file that
// grows while it is read is still read whole, as a sequential reader would.
constexpr std::size_t kGrowthChunk = std::size_t{1} << 16;

// Whole huge pages (2 MiB, the size the kernel aligns such a mapping to):
// what mmap hands out and munmap takes back.
std::size_t InPages(std::size_t bytes) {
  constexpr std::size_t kHugePage = std::size_t{2} << 20;
  return (bytes + kHugePage - 1) / kHugePage * kHugePage;
}

}  // namespace

void* AllocateLargeBuffer(std::size_t bytes) {
  void* storage =
      ::mmap(nullptr, InPages(bytes), PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (storage == MAP_FAILED) throw std::bad_alloc();
  // A hint only: without huge pages the storage works the same.
  ::madvise(storage, InPages(bytes), MADV_HUGEPAGE);
  return storage;
}

void FreeLargeBuffer(void* storage, std::size_t bytes) noexcept {
  ::munmap(storage, InPages(bytes));
}

InputFile::InputFile(const std::string& path) {
  // O_NONBLOCK: opening a FIFO for reading would otherwise wait for a writer.
  fd_.Reset(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY));
  if (fd_.get() < 0) throw EFOpenError(path, errno);
  struct stat info {};
  if (::fstat(fd_.get(), &info) != 0) throw EFOpenError(path, errno);
  if (S_ISDIR(info.st_mode)) throw EFOpenError(path, EISDIR);
  if (!S_ISREG(info.st_mode)) throw EFOpenError(path, kNotARegularFile);
  size_ = static_cast<std::uint64_t>(info.st_size);
  modifiedSeconds_ = info.st_mtim.tv_sec;
  modifiedNanoseconds_ = info.st_mtim.tv_nsec;
}

bool InputFile::ChangedSinceOpen() const {
  struct stat info {};
  if (::fstat(fd_.get(), &info) != 0) return true;
  return static_cast<std::uint64_t>(info.st_size) != size_ ||
         info.st_mtim.tv_sec != modifiedSeconds_ || info.st_mtim.tv_nsec != modifiedNanoseconds_;
}

std::size_t InputFile::ReadAt(std::uint64_t offset, std::span<std::uint8_t> into) const {
  std::size_t done = 0;
  while (done < into.size()) {
    const ssize_t got = ::pread(fd_.get(), into.data() + done, into.size() - done,
                                static_cast<off_t>(offset + done));
    if (got < 0) {
      if (errno == EINTR) continue;
      throw EReadError();
    }
    if (got == 0) break;  // the end of the file
    done += static_cast<std::size_t>(got);
  }
  return done;
}

FileBytes InputFile::ReadAll() const {
  FileBytes bytes;
  try {
    bytes.resize(static_cast<std::size_t>(size_));
    std::size_t have = ReadAt(0, bytes);
    if (have == bytes.size()) {
      // Grown since it was opened: read on to its new end. The look past
      // the end goes into a chunk of its own, so a file of the size seen at
      // open (the usual case) is never moved to a larger buffer.
      FileBytes chunk(kGrowthChunk);
      for (;;) {
        const std::size_t got = ReadAt(have, chunk);
        bytes.insert(bytes.end(), chunk.begin(), chunk.begin() + static_cast<std::ptrdiff_t>(got));
        have += got;
        if (got < kGrowthChunk) break;
      }
    }
    bytes.resize(have);  // shrunk since it was opened
  } catch (const std::bad_alloc&) {
    throw EStreamError();
  } catch (const std::length_error&) {
    throw EStreamError();
  }
  return bytes;
}

FileBytes ReadWholeFile(const std::string& path) { return InputFile(path).ReadAll(); }

std::string_view FileNameOf(std::string_view path) {
  const std::size_t slash = path.rfind('/');
  return slash == std::string_view::npos ? path : path.substr(slash + 1);
}

std::string InFolder(std::string_view folder, std::string_view name) {
  std::string path(folder);
  if (!path.ends_with('/')) path += '/';
  return path.append(name);
}

std::string_view FolderOf(std::string_view path) {
  const std::size_t slash = path.rfind('/');
  return slash == std::string_view::npos ? std::string_view() : path.substr(0, slash + 1);
}

}  // namespace kvl
