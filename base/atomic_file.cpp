#include "base/atomic_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <optional>
#include <string>
#include <vector>

#include "base/descriptor.h"
#include "base/errors.h"
#include "base/file_io.h"
#include "base/rewrite_journal.h"
#include "base/temporary_names.h"

namespace kvl {

namespace {

// A rewrite in place keeps the old content to put it back on failure; a
// slide is far smaller. A larger old file is emptied instead.
constexpr std::size_t kMaxRestorableBytes = std::size_t{1} << 20;

std::string SelfPath(int fd) { return "/proc/self/fd/" + std::to_string(fd); }

// ---------------------------------------------------------------------------
// The output as the kernel finds it, decided on one descriptor.

struct Target {
  Descriptor file;  // O_PATH; for a regular file, open for writing
  struct stat info {};
  bool exists = false;
  bool readable = false;   // the old bytes can be read back
  bool madeEmpty = false;  // an empty file the kernel made through a dangling link
  std::string name;        // the name to replace: the path, or where its link leads
};

void Fstat(Target& target) {
  if (::fstat(target.file.get(), &target.info) != 0) ThrowErrno(errno);
}

// Opens the file `target` holds once more, whatever has become of its name.
int Reopen(const Target& target, int flags) {
  return ::open(SelfPath(target.file.get()).c_str(), flags | O_CLOEXEC | O_NOCTTY);
}

// The kernel follows every link, with its own rules for links in shared
// folders (fs.protected_symlinks), and whatever it refuses is refused here.
Target FindTarget(const std::string& path) {
  Target target;
  target.name = path;
  target.file.Reset(::open(path.c_str(), O_PATH | O_NOFOLLOW | O_CLOEXEC));
  if (target.file.get() < 0) {
    if (errno == ENOENT) return target;
    ThrowErrno(errno);
  }
  Fstat(target);
  if (S_ISLNK(target.info.st_mode)) {
    target.file.Reset(::open(path.c_str(), O_PATH | O_CLOEXEC));
    if (target.file.get() < 0 && errno == ENOENT) {
      target.file.Reset(
          ::open(path.c_str(), O_WRONLY | O_CREAT | O_NONBLOCK | O_CLOEXEC | O_NOCTTY, 0666));
      target.madeEmpty = true;
    }
    if (target.file.get() < 0) ThrowErrno(errno);
    Fstat(target);
    target.madeEmpty = target.madeEmpty && target.info.st_size == 0;
    if (S_ISREG(target.info.st_mode)) {
      char name[PATH_MAX];
      const ssize_t length = ::readlink(SelfPath(target.file.get()).c_str(), name, sizeof name);
      if (length <= 0 || length == sizeof name) ThrowErrno(length < 0 ? errno : ENAMETOOLONG);
      target.name.assign(name, static_cast<std::size_t>(length));
    }
  }
  target.exists = true;
  if (S_ISDIR(target.info.st_mode)) ThrowErrno(EISDIR);
  if (!S_ISREG(target.info.st_mode) || target.madeEmpty) return target;
  // Opening it for writing asks the system whether we may; renaming would
  // quietly replace a read-only file. Reading too, where allowed, so a
  // rewrite in place can put the old bytes back.
  int fd = Reopen(target, O_RDWR);
  target.readable = fd >= 0;
  if (fd < 0 && errno == EACCES) fd = Reopen(target, O_WRONLY);
  if (fd < 0) ThrowErrno(errno);
  target.file.Reset(fd);
  // A rewrite in place a kill cut short is finished first, so that what is
  // read back below as the old bytes is a whole file.
  if (target.readable) FinishInterruptedRewrite(fd);
  if (target.readable && ::fstat(fd, &target.info) != 0) ThrowErrno(errno);
  return target;
}

// How long a FIFO may go without a reader before it is refused: long
// enough for a reader that is just starting, short enough that a FIFO
// nobody reads (one another user planted under the slide's name) fails the
// write rather than holding it for ever.
constexpr int kReaderWaits = 200;
constexpr long kReaderWaitNanoseconds = 10'000'000;

// In a sticky folder, a FIFO or device of another user is not written, as
// the kernel's fs.protected_fifos has it for opens by name: opening it again
// through /proc is not such an open.
void CheckSpecialInSharedFolder(const Target& target) {
  const std::string_view folderPart = FolderOf(target.name);
  const std::string folderName = folderPart.empty() ? "." : std::string(folderPart);
  struct stat folder {};
  if (::stat(folderName.c_str(), &folder) != 0) return;  // the open decides
  const uid_t user = ::geteuid();
  if ((folder.st_mode & S_ISVTX) != 0 && target.info.st_uid != user &&
      target.info.st_uid != folder.st_uid)
    ThrowErrno(EACCES);
}

// Opens a device or a FIFO for writing without waiting on it: a FIFO that
// finds no reader within the waits above is not a regular file to write.
Descriptor OpenSpecialForWriting(const Target& target) {
  for (int wait = 0;; ++wait) {
    const int fd = Reopen(target, O_WRONLY | O_NONBLOCK);
    if (fd >= 0) {
      // Written as any file is, each write taken whole.
      const int flags = ::fcntl(fd, F_GETFL);
      if (flags >= 0) ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
      return Descriptor(fd);
    }
    if (errno != ENXIO) ThrowErrno(errno);
    if (wait == kReaderWaits) throw ENotRegularFile();
    const timespec pause{0, kReaderWaitNanoseconds};
    ::nanosleep(&pause, nullptr);
  }
}

// A device or a FIFO takes the bytes as they come: nothing to replace or
// sync. Our own standard output (/dev/stdout) takes them on the descriptor
// we hold: reopening a pipe is checked against its owner, and a socket
// cannot be reopened at all.
void WriteThrough(const Target& target, std::span<const std::uint8_t> bytes) {
  struct stat output {};
  if (::fstat(STDOUT_FILENO, &output) == 0 && output.st_dev == target.info.st_dev &&
      output.st_ino == target.info.st_ino) {
    WriteAllTo(STDOUT_FILENO, bytes);
    return;
  }
  CheckSpecialInSharedFolder(target);
  Descriptor file = OpenSpecialForWriting(target);
  WriteAllTo(file.get(), bytes);
  file.Close();
}

// The new file takes over what the user set on the old one. The owner
// first: changing it clears the set-id bits, which the mode then restores
// only where the owner could be kept. None of it can fail the write.
void CarryOver(int fd, const struct stat& old) {
  mode_t mode = old.st_mode & 07777;
  if (::fchown(fd, old.st_uid, old.st_gid) != 0) {
    mode &= ~mode_t{S_ISUID};
    if (::fchown(fd, static_cast<uid_t>(-1), old.st_gid) != 0) mode &= ~mode_t{S_ISGID};
  }
  ::fchmod(fd, mode);
}

bool PutBack(int fd, const std::vector<std::uint8_t>& old) {
  if (::lseek(fd, 0, SEEK_SET) != 0) return false;
  try {
    WriteAllTo(fd, old);
  } catch (const EInOutError&) {
    return false;
  }
  return ::ftruncate(fd, static_cast<off_t>(old.size())) == 0 && ::fsync(fd) == 0;
}

// For a slide we may write where no replace is possible: the whole file in
// one write from its start, the old tail cut off, fsync. Any failure puts
// the old bytes back or, where that fails too, empties the file, so it never
// holds a mix of two files.
void RewriteInPlace(Target& target, std::span<const std::uint8_t> bytes) {
  const int fd = target.file.get();
  std::vector<std::uint8_t> old;
  bool restorable = target.readable && target.info.st_size >= 0 &&
                    static_cast<std::uint64_t>(target.info.st_size) <= kMaxRestorableBytes;
  if (restorable) {
    old.resize(static_cast<std::size_t>(target.info.st_size));
    restorable = ::pread(fd, old.data(), old.size(), 0) == static_cast<ssize_t>(old.size());
  }
  // A kill while the bytes go in would leave a mix of two files: the
  // journal lets the next writer or reader of the file finish the rewrite.
  std::optional<RewriteJournal> journal;
  if (restorable) journal = RewriteJournal::Begin(target.info, old, bytes);
  try {
    WriteAllTo(fd, bytes);
    if (::ftruncate(fd, static_cast<off_t>(bytes.size())) != 0) ThrowErrno(errno);
    CheckedSync(fd);
  } catch (...) {
    if (!restorable || !PutBack(fd, old)) {
      [[maybe_unused]] const int emptied = ::ftruncate(fd, 0);
      ::fsync(fd);
    }
    if (journal) journal->End();
    throw;
  }
  if (journal) journal->End();
  target.file.Close();
}

// The folder that holds the name to replace.
struct TargetFolder {
  Descriptor folder;      // O_RDONLY where we may read it, else O_PATH
  bool readable = false;  // it can be synced and cleaned
};

TargetFolder OpenFolderOf(const Target& target) {
  const std::string_view folderPart = FolderOf(target.name);
  const std::string folderName = folderPart.empty() ? "." : std::string(folderPart);
  // Read access lets us sync and clean the folder; a replace needs only
  // search and write access.
  TargetFolder opened;
  opened.folder.Reset(::open(folderName.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  opened.readable = opened.folder.get() >= 0;
  if (!opened.readable)
    opened.folder.Reset(::open(folderName.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
  if (opened.folder.get() < 0) ThrowErrno(errno);
  return opened;
}

// Opening the file through /proc is not opening it by its name, so the
// kernel's rule for existing files in shared folders (fs.protected_regular)
// never meets a rewrite in place; it is applied here instead. In a sticky
// folder another user's file is theirs to write: only the file's owner and
// the folder's owner may write into it. And a file with more than one name
// is never rewritten, since that would change it under every other name.
void CheckRewriteInPlace(const Target& target, int folder) {
  struct stat folderInfo {};
  struct stat fileInfo {};
  if (::fstat(folder, &folderInfo) != 0 || ::fstat(target.file.get(), &fileInfo) != 0)
    ThrowErrno(errno);
  const uid_t user = ::geteuid();
  if ((folderInfo.st_mode & S_ISVTX) != 0 && fileInfo.st_uid != user &&
      fileInfo.st_uid != folderInfo.st_uid)
    ThrowErrno(EACCES);
  if (fileInfo.st_nlink > 1) throw ELinkedFile();
}

// The standard idiom: the data in a file of its own in the target's folder
// (unnamed where the file system can), every write checked, fsync; a new
// file is linked to its name, an existing one replaced by a rename from a
// temporary name; the folder is synced. False when the folder takes no new
// file, or its sticky bit keeps us from replacing the old one.
bool Replace(const Target& target, const TargetFolder& opened,
             std::span<const std::uint8_t> bytes) {
  const Descriptor& folder = opened.folder;
  const bool readable = opened.readable;
  const std::string leaf(FileNameOf(target.name));
  if (readable) RemoveStaleTemporaries(folder.get());

  std::optional<HeldName> temporary;
  Descriptor file(::openat(folder.get(), ".", O_TMPFILE | O_WRONLY | O_CLOEXEC, 0666));
  const bool unnamed = file.get() >= 0;
  if (!unnamed) {
    int err = errno;
    // A file system without unnamed files: a named one. Mode 0666 lets the
    // umask (and any default ACL) decide, as for any new file.
    if (err == EOPNOTSUPP || err == EISDIR || err == EINVAL)
      err = TakeTemporaryName(folder.get(), temporary, [&](const char* name) {
        file.Reset(::openat(folder.get(), name, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666));
        return file.get() >= 0;
      });
    if (err == EACCES || err == EPERM) return false;
    if (err != 0) ThrowErrno(err);
  }
  try {
    WriteAllTo(file.get(), bytes);
    if (target.exists) CarryOver(file.get(), target.info);
    CheckedSync(file.get());
    if (unnamed) {
      // linkat through /proc needs no privilege.
      const std::string self = SelfPath(file.get());
      const auto linkTo = [&](const char* name) {
        return ::linkat(AT_FDCWD, self.c_str(), folder.get(), name, AT_SYMLINK_FOLLOW) == 0;
      };
      // EEXIST: someone made the file meanwhile; it is replaced like any other.
      if (target.exists || !linkTo(leaf.c_str())) {
        if (!target.exists && errno != EEXIST) ThrowErrno(errno);
        if (const int err = TakeTemporaryName(folder.get(), temporary, linkTo)) ThrowErrno(err);
      }
    } else {
      file.Close();
    }
    if (temporary && ::renameat(folder.get(), temporary->name(), folder.get(), leaf.c_str()) != 0) {
      const int err = errno;
      ::unlinkat(folder.get(), temporary->name(), 0);
      temporary.reset();
      if (err == EPERM && target.exists) return false;
      ThrowErrno(err);
    }
  } catch (...) {
    if (temporary) ::unlinkat(folder.get(), temporary->name(), 0);
    throw;
  }
  if (unnamed) file.Close();
  // Without it a crash soon after may bring back the old name. A file
  // system that does not sync folders leaves that to its own flushing.
  if (readable && ::fsync(folder.get()) != 0 && errno != EINVAL && errno != EROFS)
    ThrowErrno(errno);
  return true;
}

}  // namespace

void WriteFileAtomically(const std::string& path, std::span<const std::uint8_t> bytes) {
  Target target = FindTarget(path);
  if (target.exists && !S_ISREG(target.info.st_mode)) {
    WriteThrough(target, bytes);
    return;
  }
  // A file without a name (one reached through /proc after its removal)
  // can only be rewritten.
  if (target.exists && target.info.st_nlink == 0) {
    RewriteInPlace(target, bytes);
    return;
  }
  TargetFolder folder;
  bool replaced = false;
  try {
    folder = OpenFolderOf(target);
    replaced = Replace(target, folder, bytes);
    // The old file's journal, if a kill left one, has nothing left to finish.
    if (replaced && target.exists) DropRewriteJournal(target.info);
  } catch (...) {
    if (target.madeEmpty) ::unlink(target.name.c_str());
    throw;
  }
  if (replaced) return;
  if (target.madeEmpty) ::unlink(target.name.c_str());
  if (!target.exists || target.madeEmpty) ThrowErrno(EACCES);
  CheckRewriteInPlace(target, folder.folder.get());
  RewriteInPlace(target, bytes);
}

}  // namespace kvl
