#include "base/atomic_file.h"

#include <fcntl.h>
#include <limits.h>
#include <pthread.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <mutex>
#include <new>
#include <string>
#include <utility>

#include "base/errors.h"
#include "base/file_io.h"

namespace kvl {

namespace {

// A stale temporary name (left by a process that died with our pid) is
// skipped by trying the next one; this many tries mean something else is wrong.
constexpr int kMaxTemporaryNameTries = 64;

// The kernel's own limit on symbolic links met while resolving one path.
constexpr int kMaxLinkHops = 40;

std::atomic<unsigned> temporaryCounter{0};

// The temporary file lives in the target's folder so that the rename stays
// on one file system. Its name does not grow with the target's, so a target
// name near the file system's length limit does not fail on the temporary.
std::string TemporaryName(std::string_view folder) {
  return std::string(folder) + ".kvl-" + std::to_string(::getpid()) + "-" +
         std::to_string(temporaryCounter.fetch_add(1)) + ".tmp";
}

[[noreturn]] void ThrowErrno(int err) { throw EInOutError(IoCodeFromErrno(err)); }

bool SameFile(const struct stat& a, const struct stat& b) {
  return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

// ---------------------------------------------------------------------------
// Named temporaries removed when the process is told to stop.
//
// Each writer (there may be several threads) holds a slot while its
// temporary has a name. The handler only reads slots that are complete,
// calls unlink (async-signal-safe), and then lets the signal do what it
// would have done without us.

constexpr std::size_t kSignalSlots = 64;
constexpr int kStopSignals[] = {SIGINT, SIGTERM, SIGHUP};

struct SignalSlot {
  enum : int { kFree, kFilling, kReady };
  std::atomic<int> state{kFree};
  char path[PATH_MAX] = {};
};

std::array<SignalSlot, kSignalSlots> signalSlots;

extern "C" void RemoveTemporariesAndStop(int signal) {
  for (SignalSlot& slot : signalSlots)
    if (slot.state.load(std::memory_order_acquire) == SignalSlot::kReady) ::unlink(slot.path);
  // SA_RESETHAND has put back the default action, and SA_NODEFER lets the
  // signal through at once.
  ::raise(signal);
}

// Only signals still at their default action get the handler: a program
// that ignores a signal (nohup) or handles it itself keeps its own choice.
void InstallStopHandlers() {
  static std::once_flag once;
  std::call_once(once, [] {
    for (const int signal : kStopSignals) {
      struct sigaction current {};
      if (::sigaction(signal, nullptr, &current) != 0 || current.sa_handler != SIG_DFL ||
          (current.sa_flags & SA_SIGINFO) != 0)
        continue;
      struct sigaction action {};
      action.sa_handler = RemoveTemporariesAndStop;
      sigemptyset(&action.sa_mask);
      action.sa_flags = SA_RESETHAND | SA_NODEFER;
      ::sigaction(signal, &action, nullptr);
    }
  });
}

// Holds one name in the handler's list for as long as it lives. A name that
// does not fit, or no free slot, leaves it unregistered: the writer still
// works, only a stop signal could then leave the file behind.
class RegisteredName {
 public:
  explicit RegisteredName(const std::string& path) {
    if (path.size() >= PATH_MAX) return;
    for (SignalSlot& slot : signalSlots) {
      int expected = SignalSlot::kFree;
      if (!slot.state.compare_exchange_strong(expected, SignalSlot::kFilling)) continue;
      std::memcpy(slot.path, path.c_str(), path.size() + 1);
      slot.state.store(SignalSlot::kReady, std::memory_order_release);
      slot_ = &slot;
      return;
    }
  }
  ~RegisteredName() {
    if (slot_ != nullptr) slot_->state.store(SignalSlot::kFree, std::memory_order_release);
  }
  RegisteredName(const RegisteredName&) = delete;
  RegisteredName& operator=(const RegisteredName&) = delete;

 private:
  SignalSlot* slot_ = nullptr;
};

// ---------------------------------------------------------------------------
// The output as it stands before the write.

struct Target {
  std::string path;  // the file to write: the end of any chain of links
  bool exists = false;
  struct stat info {};
};

// Follows symbolic links from `path` to the name that is to be replaced,
// so the link itself stays. A dangling link names the file it would create.
Target ResolveTarget(const std::string& path) {
  Target target;
  target.path = path;
  for (int hop = 0; hop <= kMaxLinkHops; ++hop) {
    struct stat info {};
    if (::lstat(target.path.c_str(), &info) != 0) {
      if (errno == ENOENT) return target;
      ThrowErrno(errno);
    }
    if (!S_ISLNK(info.st_mode)) {
      target.exists = true;
      target.info = info;
      return target;
    }
    std::string link(static_cast<std::size_t>(info.st_size > 0 ? info.st_size : PATH_MAX) + 1,
                     '\0');
    const ssize_t length = ::readlink(target.path.c_str(), link.data(), link.size());
    if (length < 0) ThrowErrno(errno);
    link.resize(static_cast<std::size_t>(length));
    target.path = link.front() == '/' ? link : std::string(FolderOf(target.path)) + link;
  }
  ThrowErrno(ELOOP);
}

// ---------------------------------------------------------------------------
// Descriptors whose failures carry the writer's codes.

// A failed close is the file layer's code 1, except when the system reports
// a write it had deferred until now (network file systems do) that ran out
// of space: that is still "Disk full". Linux releases the descriptor even
// when close fails, so it is never closed twice.
void CheckedClose(int fd) {
  if (::close(fd) != 0) {
    const int err = errno;
    const bool outOfSpace = err == ENOSPC || err == EDQUOT || err == EFBIG;
    throw EInOutError(outOfSpace ? io_code::kDiskFull : io_code::kCloseFailed);
  }
}

void CheckedSync(int fd) {
  if (::fsync(fd) != 0) ThrowErrno(errno);
}

// Closes on every way out that has not closed it already.
class Descriptor {
 public:
  explicit Descriptor(int fd = -1) : fd_(fd) {}
  ~Descriptor() {
    if (fd_ >= 0) ::close(fd_);
  }
  Descriptor(const Descriptor&) = delete;
  Descriptor& operator=(const Descriptor&) = delete;
  int get() const { return fd_; }
  void Close() { CheckedClose(std::exchange(fd_, -1)); }

 private:
  int fd_;
};

// The new file takes over what the user set on the old one. The owner
// first: changing it clears the set-id bits, which the mode then restores
// only where the owner could be kept. None of it can fail the write: a
// file system without owners or modes still takes the slide.
void CarryOver(int fd, const struct stat& old) {
  mode_t mode = old.st_mode & 07777;
  if (::fchown(fd, old.st_uid, old.st_gid) != 0) {
    mode &= ~mode_t{S_ISUID};
    if (::fchown(fd, static_cast<uid_t>(-1), old.st_gid) != 0) mode &= ~mode_t{S_ISGID};
  }
  ::fchmod(fd, mode);
}

// Without a synced folder, a crash soon after the rename may bring back the
// old name. A folder that cannot be opened for reading, or a file system
// that does not sync folders, leaves that to the system's own flushing.
void SyncFolder(std::string_view folder) {
  const std::string name = folder.empty() ? std::string(".") : std::string(folder);
  const int fd = ::open(name.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return;
  const int result = ::fsync(fd);
  const int err = errno;
  ::close(fd);
  if (result != 0 && err != EINVAL && err != EROFS) ThrowErrno(err);
}

bool IsRefusedTmpfile(int err) { return err == EOPNOTSUPP || err == EISDIR || err == EINVAL; }

// A folder we may not create files in.
bool IsNoRoomForATemporary(int err) { return err == EACCES || err == EPERM; }

// What the caller is to do when the file could not be made.
enum class Made { kYes, kUnsupported, kRefused };

// How the last two steps of a replace went: which failed, with what errno.
struct Finished {
  enum : int { kDone, kLink, kRename };
  int step = kDone;
  int err = 0;
};

Finished LinkAndRenameHere(const std::string& self, const std::string& name,
                           const std::string& target) {
  if (::linkat(AT_FDCWD, self.c_str(), AT_FDCWD, name.c_str(), AT_SYMLINK_FOLLOW) != 0)
    return {Finished::kLink, errno};
  if (::rename(name.c_str(), target.c_str()) != 0) {
    const int err = errno;
    ::unlink(name.c_str());
    return {Finished::kRename, err};
  }
  return {};
}

// Gives the complete unnamed file a temporary name and renames it over the
// target. Between those two calls the file has a name that a kill -9 would
// leave behind, so both run in a child process with every signal blocked:
// killing the writer then no longer stops them, and the child goes on to
// put the new file in place. The child does nothing but these system calls,
// which is safe after fork even in a process with threads. Without a
// child (fork refused) they run here.
Finished LinkAndRename(const std::string& self, const std::string& name,
                       const std::string& target) {
  void* page =
      ::mmap(nullptr, sizeof(Finished), PROT_READ | PROT_WRITE, MAP_SHARED | MAP_ANONYMOUS, -1, 0);
  if (page == MAP_FAILED) return LinkAndRenameHere(self, name, target);
  auto* shared = new (page) Finished{Finished::kRename, EINTR};
  sigset_t all, previous;
  sigfillset(&all);
  ::pthread_sigmask(SIG_SETMASK, &all, &previous);
  const pid_t child = ::fork();
  if (child == 0) {
    *shared = LinkAndRenameHere(self, name, target);
    ::_exit(0);
  }
  ::pthread_sigmask(SIG_SETMASK, &previous, nullptr);
  Finished finished;
  if (child < 0) {
    finished = LinkAndRenameHere(self, name, target);
  } else {
    int status = 0;
    while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
    finished = *shared;
    // A child killed part way may have left the name; the target is
    // either the old file or the new one.
    if (!WIFEXITED(status)) ::unlink(name.c_str());
  }
  ::munmap(page, sizeof(Finished));
  return finished;
}

// The unnamed-file writer: the data has no name until it is complete, so
// no kill at any moment can leave it behind. It gets a name only to be
// renamed over an existing target, for the moment between two system calls.
Made ReplaceThroughUnnamedFile(const Target& target, std::string_view folder,
                               std::span<const std::uint8_t> bytes) {
  const std::string folderName = folder.empty() ? std::string(".") : std::string(folder);
  Descriptor file(::open(folderName.c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0666));
  if (file.get() < 0) {
    const int err = errno;
    if (IsRefusedTmpfile(err)) return Made::kUnsupported;
    if (IsNoRoomForATemporary(err)) return Made::kRefused;
    ThrowErrno(err);
  }
  WriteAllTo(file.get(), bytes);
  if (target.exists) CarryOver(file.get(), target.info);
  CheckedSync(file.get());

  // linkat through /proc needs no privilege; without /proc mounted the
  // named temporary takes over.
  const std::string self = "/proc/self/fd/" + std::to_string(file.get());
  const auto linkTo = [&](const std::string& name) {
    return ::linkat(AT_FDCWD, self.c_str(), AT_FDCWD, name.c_str(), AT_SYMLINK_FOLLOW);
  };
  if (!target.exists) {
    if (linkTo(target.path) == 0) {
      file.Close();
      return Made::kYes;
    }
    if (errno == ENOENT && ::access(self.c_str(), F_OK) != 0) return Made::kUnsupported;
    // EEXIST: someone made the file meanwhile; replace it like any other.
    if (errno != EEXIST) ThrowErrno(errno);
  }
  for (int attempt = 0; attempt < kMaxTemporaryNameTries; ++attempt) {
    const std::string name = TemporaryName(folder);
    const RegisteredName registered(name);
    const Finished finished = LinkAndRename(self, name, target.path);
    if (finished.step == Finished::kLink) {
      if (finished.err == EEXIST) continue;
      if (finished.err == ENOENT && ::access(self.c_str(), F_OK) != 0) return Made::kUnsupported;
      ThrowErrno(finished.err);
    }
    if (finished.step == Finished::kRename) ThrowErrno(finished.err);
    file.Close();
    return Made::kYes;
  }
  ThrowErrno(EEXIST);
}

// Today's file systems without unnamed files: a named temporary, removed on
// any failure and on a stop signal.
Made ReplaceThroughNamedFile(const Target& target, std::string_view folder,
                             std::span<const std::uint8_t> bytes) {
  for (int attempt = 0; attempt < kMaxTemporaryNameTries; ++attempt) {
    const std::string name = TemporaryName(folder);
    // Registered before it exists, so no moment has it unregistered.
    const RegisteredName registered(name);
    // Mode 0666 lets the umask (and any default ACL) give a new file the
    // permissions of any other new file.
    Descriptor file(::open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666));
    if (file.get() < 0) {
      const int err = errno;
      if (err == EEXIST) continue;
      if (IsNoRoomForATemporary(err)) return Made::kRefused;
      ThrowErrno(err);
    }
    try {
      WriteAllTo(file.get(), bytes);
      if (target.exists) CarryOver(file.get(), target.info);
      CheckedSync(file.get());
      file.Close();
      if (::rename(name.c_str(), target.path.c_str()) != 0) ThrowErrno(errno);
    } catch (...) {
      ::unlink(name.c_str());
      throw;
    }
    return Made::kYes;
  }
  ThrowErrno(EEXIST);
}

// The old writer's way, for a writable file in a folder that takes no new
// file: the whole file in one checked write from its start, the old tail
// cut off, then a checked fsync and close. The old bytes are overwritten
// rather than freed first, so a full disk still has their room.
void RewriteInPlace(const Target& target, std::span<const std::uint8_t> bytes) {
  Descriptor file(::open(target.path.c_str(), O_WRONLY | O_CLOEXEC | O_NOCTTY));
  if (file.get() < 0) ThrowErrno(errno);
  WriteAllTo(file.get(), bytes);
  if (::ftruncate(file.get(), static_cast<off_t>(bytes.size())) != 0) ThrowErrno(errno);
  CheckedSync(file.get());
  file.Close();
}

// A device or a FIFO takes the bytes as they come; there is nothing to
// replace and nothing to sync.
void WriteDirectly(const std::string& path, std::span<const std::uint8_t> bytes) {
  Descriptor file(::open(path.c_str(), O_WRONLY | O_CLOEXEC | O_NOCTTY));
  if (file.get() < 0) ThrowErrno(errno);
  WriteAllTo(file.get(), bytes);
  file.Close();
}

}  // namespace

void WriteAllTo(int fd, std::span<const std::uint8_t> bytes) {
  const std::uint8_t* next = bytes.data();
  std::size_t left = bytes.size();
  while (left > 0) {
    const ssize_t written = ::write(fd, next, left);
    if (written < 0) {
      if (errno == EINTR) continue;
      ThrowErrno(errno);
    }
    // Storing nothing without an error is a full disk by another name.
    if (written == 0) throw EInOutError(io_code::kDiskFull);
    next += written;
    left -= static_cast<std::size_t>(written);
  }
}

void WriteFileAtomically(const std::string& path, std::span<const std::uint8_t> bytes) {
  // What the name leads to, links followed by the system (which also knows
  // /dev/stdout's links into /proc): anything but a regular file or a
  // folder is written as it stands.
  struct stat followed {};
  if (::stat(path.c_str(), &followed) == 0 && !S_ISREG(followed.st_mode) &&
      !S_ISDIR(followed.st_mode)) {
    // Our own standard output (/dev/stdout, /dev/fd/1) takes the bytes on
    // the descriptor we hold: reopening a pipe through /proc is checked
    // against the pipe's owner, and a socket cannot be reopened at all.
    struct stat output {};
    if (::fstat(STDOUT_FILENO, &output) == 0 && SameFile(output, followed))
      WriteAllTo(STDOUT_FILENO, bytes);
    else
      WriteDirectly(path, bytes);
    return;
  }

  const Target target = ResolveTarget(path);
  // A chain of links that leads elsewhere than the system's own resolution
  // (a link into /proc naming a deleted file) is not ours to replace.
  if (target.exists && S_ISREG(target.info.st_mode) && !SameFile(target.info, followed)) {
    WriteDirectly(path, bytes);
    return;
  }
  if (target.exists && S_ISDIR(target.info.st_mode)) ThrowErrno(EISDIR);
  // Renaming would quietly replace a read-only file; refuse it the way
  // opening it for writing would have.
  if (target.exists && ::access(target.path.c_str(), W_OK) != 0 &&
      (errno == EACCES || errno == EROFS))
    ThrowErrno(errno);

  InstallStopHandlers();
  const std::string_view folder = FolderOf(target.path);
  Made made = ReplaceThroughUnnamedFile(target, folder, bytes);
  if (made == Made::kUnsupported) made = ReplaceThroughNamedFile(target, folder, bytes);
  if (made == Made::kRefused) {
    if (!target.exists) ThrowErrno(EACCES);
    RewriteInPlace(target, bytes);
    return;
  }
  SyncFolder(folder);
}

}  // namespace kvl
