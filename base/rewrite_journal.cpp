/*
 * A journal file is a Header, then the new bytes, then the old bytes, then an 8-byte FNV-1a hash
 * of everything before it. Begin writes it under a dot-prefixed name, syncs it, renames it into
 * place and syncs the folder. A later reader thus finds the journal whole or not at all. The
 * journal is named by the file's device and inode, so every path to the same file finds it.
 * FinishInterruptedRewrite checks it and compares the file with it; where the file is old, new or
 * a mix, it writes the new bytes and then drops the journal.
 */
#include "base/rewrite_journal.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "base/descriptor.h"
#include "base/errors.h"

namespace kvl {

namespace {

constexpr char kMagic[8] = {'K', 'V', 'L', 'R', 'J', '0', '1', '\n'};

// A journal holds two files of at most this size (what the writer keeps to
// put an old file back); anything larger is not one of ours.
constexpr std::uint64_t kMaxJournalled = std::uint64_t{1} << 20;

// Five fields of 8 bytes, 40 in all, stored in the machine's own byte order.
struct Header {
  char magic[8];
  std::uint64_t device;
  std::uint64_t inode;
  std::uint64_t newSize;
  std::uint64_t oldSize;
};

// FNV-1a: a torn or foreign journal is told from a whole one.
std::uint64_t Hash(std::span<const std::uint8_t> bytes,
                   std::uint64_t hash = 14695981039346656037u) {
  for (const std::uint8_t b : bytes) {
    hash ^= b;
    hash *= 1099511628211u;
  }
  return hash;
}

std::span<const std::uint8_t> BytesOf(const void* p, std::size_t n) {
  return {static_cast<const std::uint8_t*>(p), n};
}

// "rewrite-", two hex numbers of at most 16 digits each and a dash fit well inside 64.
std::string JournalName(const struct stat& info) {
  char name[64];
  std::snprintf(name, sizeof name, "rewrite-%llx-%llx",
                static_cast<unsigned long long>(info.st_dev),
                static_cast<unsigned long long>(info.st_ino));
  return name;
}

// Makes `path` and its missing parents, private to the user as the state
// folder should be.
bool MakeFolders(const std::string& path) {
  struct stat info {};
  // A path that exists counts only when it is a folder.
  if (::stat(path.c_str(), &info) == 0) return S_ISDIR(info.st_mode);
  const std::size_t slash = path.find_last_of('/');
  // slash > 0 ends the recursion at the root.
  if (slash != std::string::npos && slash > 0 && !MakeFolders(path.substr(0, slash))) return false;
  // EEXIST accepts a folder that another process made between the stat and the mkdir.
  return ::mkdir(path.c_str(), 0700) == 0 || errno == EEXIST;
}

// Turns WriteAllTo's exception into false, so that Begin and the finisher can chain writes with
// &&.
bool WriteAll(int fd, std::span<const std::uint8_t> bytes) {
  try {
    WriteAllTo(fd, bytes);
    return true;
  } catch (const EInOutError&) {
    return false;
  }
}

struct Journal {
  Header header{};
  std::vector<std::uint8_t> newBytes;
  std::vector<std::uint8_t> oldBytes;
};

std::optional<Journal> ReadJournal(const std::string& path, const struct stat& file) {
  Descriptor fd(::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOFOLLOW | O_CLOEXEC | O_NOCTTY));
  struct stat info {};
  if (fd.get() < 0 || ::fstat(fd.get(), &info) != 0 || !S_ISREG(info.st_mode)) return std::nullopt;
  const std::uint64_t size = static_cast<std::uint64_t>(info.st_size);
  // Bounds checked before allocating: at least a header and a hash, at most both files at
  // kMaxJournalled.
  if (size < sizeof(Header) + 8 || size > sizeof(Header) + 8 + 2 * kMaxJournalled)
    return std::nullopt;
  std::vector<std::uint8_t> all(size);
  if (::pread(fd.get(), all.data(), all.size(), 0) != static_cast<ssize_t>(all.size()))
    return std::nullopt;
  Journal journal;
  std::memcpy(&journal.header, all.data(), sizeof(Header));
  const Header& h = journal.header;
  // Each size is at most 1 MiB, so their sum cannot overflow, and it must account for the file's
  // size exactly.
  if (std::memcmp(h.magic, kMagic, sizeof kMagic) != 0 || h.newSize > kMaxJournalled ||
      h.oldSize > kMaxJournalled || size != sizeof(Header) + h.newSize + h.oldSize + 8)
    return std::nullopt;
  std::uint64_t stored = 0;
  std::memcpy(&stored, all.data() + size - 8, 8);
  // Begin chains the hash over header, new and old in file order. In FNV-1a that equals one hash
  // over their concatenation, which is what is computed here.
  if (Hash(BytesOf(all.data(), size - 8)) != stored) return std::nullopt;
  if (h.device != static_cast<std::uint64_t>(file.st_dev) ||
      h.inode != static_cast<std::uint64_t>(file.st_ino))
    return std::nullopt;
  const auto* data = all.data() + sizeof(Header);
  journal.newBytes.assign(data, data + h.newSize);
  journal.oldBytes.assign(data + h.newSize, data + h.newSize + h.oldSize);
  return journal;
}

// Whether `now` is what a rewrite from `old` to `next` can leave: each byte
// the old one or the new one at its place, as long as either file or any
// length between (the new bytes are written from the start, then the old
// tail is cut off).
bool IsMix(std::span<const std::uint8_t> now, std::span<const std::uint8_t> old,
           std::span<const std::uint8_t> next) {
  // With old "abcd" and next "xy", a length of 2 to 4 passes, and so do "xyc" and "xbcd". "zb"
  // fails at its first byte.
  const std::size_t shortest = std::min(old.size(), next.size());
  const std::size_t longest = std::max(old.size(), next.size());
  if (now.size() < shortest || now.size() > longest) return false;
  for (std::size_t i = 0; i < now.size(); ++i) {
    const bool isNew = i < next.size() && now[i] == next[i];
    const bool isOld = i < old.size() && now[i] == old[i];
    if (!isNew && !isOld) return false;
  }
  return true;
}

void SyncFolder(const std::string& folder) {
  Descriptor fd(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  // Makes the rename into the folder durable.
  if (fd.get() >= 0) ::fsync(fd.get());
}

}  // namespace

std::string JournalFolder() {
  const char* state = std::getenv("XDG_STATE_HOME");
  if (state != nullptr && state[0] == '/') return std::string(state) + "/kvl";
  const char* home = std::getenv("HOME");
  if (home != nullptr && home[0] == '/') return std::string(home) + "/.local/state/kvl";
  return {};
}

std::optional<RewriteJournal> RewriteJournal::Begin(const struct stat& info,
                                                    std::span<const std::uint8_t> old,
                                                    std::span<const std::uint8_t> bytes) {
  const std::string folder = JournalFolder();
  // A file too large for a journal is rewritten without one.
  if (folder.empty() || old.size() > kMaxJournalled || bytes.size() > kMaxJournalled ||
      !MakeFolders(folder))
    return std::nullopt;
  const std::string name = JournalName(info);
  const std::string path = folder + "/" + name;
  const std::string partial = folder + "/." + name;

  Header header{};
  std::memcpy(header.magic, kMagic, sizeof kMagic);
  header.device = static_cast<std::uint64_t>(info.st_dev);
  header.inode = static_cast<std::uint64_t>(info.st_ino);
  header.newSize = bytes.size();
  header.oldSize = old.size();
  const std::uint64_t hash = Hash(old, Hash(bytes, Hash(BytesOf(&header, sizeof header))));

  // O_TRUNC clears a partial left by an earlier Begin that failed.
  Descriptor fd(
      ::open(partial.c_str(),
             O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC | O_NOCTTY, 0600));
  struct stat made {};
  if (fd.get() < 0) return std::nullopt;
  // Short-circuits at the first failure. The fsync comes before the rename so that the visible
  // journal already holds its bytes.
  const bool written = ::fstat(fd.get(), &made) == 0 && S_ISREG(made.st_mode) &&
                       WriteAll(fd.get(), BytesOf(&header, sizeof header)) &&
                       WriteAll(fd.get(), bytes) && WriteAll(fd.get(), old) &&
                       WriteAll(fd.get(), BytesOf(&hash, sizeof hash)) && ::fsync(fd.get()) == 0;
  fd.Reset();
  if (!written || ::rename(partial.c_str(), path.c_str()) != 0) {
    ::unlink(partial.c_str());
    return std::nullopt;
  }
  SyncFolder(folder);
  return RewriteJournal(path);
}

void RewriteJournal::End() {
  // An ended journal ends again as nothing.
  if (path_.empty()) return;
  ::unlink(path_.c_str());
  path_.clear();
}

void FinishInterruptedRewrite(int fd) {
  struct stat info {};
  if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) return;
  const std::string folder = JournalFolder();
  if (folder.empty()) return;
  const std::string path = folder + "/" + JournalName(info);
  struct stat journalInfo {};
  // An lstat first, so a file with no journal costs no open or read.
  if (::lstat(path.c_str(), &journalInfo) != 0) return;  // the usual case: none
  const std::optional<Journal> journal = ReadJournal(path, info);
  if (!journal) {
    ::unlink(path.c_str());
    return;
  }
  const std::uint64_t size = static_cast<std::uint64_t>(info.st_size);
  // A file larger than any journalled one cannot be a mix, so the journal is stale.
  if (size > kMaxJournalled) {
    ::unlink(path.c_str());
    return;
  }
  std::vector<std::uint8_t> now(static_cast<std::size_t>(size));
  // A short read leaves the journal for another try.
  if (::pread(fd, now.data(), now.size(), 0) != static_cast<ssize_t>(now.size())) return;
  // Equal to the new bytes: the rewrite had finished and only the journal is left to go.
  if (now != journal->newBytes) {
    if (!IsMix(now, journal->oldBytes, journal->newBytes)) {
      ::unlink(path.c_str());
      return;
    }
    const auto& next = journal->newBytes;
    // The new bytes are written from offset 0, then the old tail is cut and the file synced, as
    // the rewrite itself would. Any failure keeps the journal.
    if (::lseek(fd, 0, SEEK_SET) != 0 || !WriteAll(fd, next) ||
        ::ftruncate(fd, static_cast<off_t>(next.size())) != 0 || ::fsync(fd) != 0)
      return;  // the journal stays for another try
  }
  ::unlink(path.c_str());
}

void FinishInterruptedRewrite(const std::string& path) {
  const std::string folder = JournalFolder();
  if (folder.empty()) return;
  struct stat info {};
  // The stat and lstat come first, so a file without a journal is never opened for writing.
  if (::stat(path.c_str(), &info) != 0 || !S_ISREG(info.st_mode)) return;
  struct stat journalInfo {};
  if (::lstat((folder + "/" + JournalName(info)).c_str(), &journalInfo) != 0) return;
  // Opened for writing because finishing rewrites the file. Where it cannot be opened, nothing is
  // done.
  Descriptor fd(::open(path.c_str(), O_RDWR | O_NONBLOCK | O_CLOEXEC | O_NOCTTY));
  if (fd.get() >= 0) FinishInterruptedRewrite(fd.get());
}

void DropRewriteJournal(const struct stat& info) {
  const std::string folder = JournalFolder();
  if (!folder.empty()) ::unlink((folder + "/" + JournalName(info)).c_str());
}

}  // namespace kvl
