#include "base/temporary_names.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <charconv>
#include <cstdint>
#include <cstdio>
#include <ctime>
#include <mutex>
#include <random>
#include <set>
#include <string_view>

#include "base/folder_listing.h"

namespace kvl {

namespace {

constexpr std::string_view kPrefix = ".kvl-";
constexpr std::string_view kSuffix = ".tmp";
// No write holds a name this long; an older one is left over whatever its pid says.
constexpr std::time_t kStaleAfterSeconds = 60 * 60;
// ".kvl-", a pid, "-", 16 hex digits, ".tmp" and the terminating zero.
constexpr std::size_t kNameCapacity = 48;

}  // namespace

// Slots are never freed, so the signal handler may walk them at any moment;
// there are as many as names were ever held at once.
struct HeldNameSlot {
  std::atomic<bool> taken{true};
  std::atomic<bool> ready{false};
  int folder = -1;
  char name[kNameCapacity] = {};
  HeldNameSlot* next = nullptr;
};

namespace {

std::atomic<HeldNameSlot*> slots{nullptr};
// Set by a stop signal; the names being made at that moment.
std::atomic<bool> stopping{false};
std::atomic<int> making{0};
// How long a stop waits for a name being made: a link or an open takes far
// less; the bound keeps a signal that lands on the making thread itself from
// waiting for that thread.
constexpr int kMakingWaits = 2000;
constexpr long kMakingWaitNanoseconds = 50'000;

void RemoveAllNames() {
  stopping.store(true);
  for (int wait = 0; making.load() != 0 && wait < kMakingWaits; ++wait) {
    const timespec pause{0, kMakingWaitNanoseconds};
    ::nanosleep(&pause, nullptr);
  }
  for (HeldNameSlot* s = slots.load(std::memory_order_acquire); s != nullptr; s = s->next)
    if (s->ready.load(std::memory_order_acquire)) ::unlinkat(s->folder, s->name, 0);
}

extern "C" void RemoveNamesAndStop(int signal) {
  const int interruptedErrno = errno;
  RemoveAllNames();
  // SA_RESETHAND has put back the default action, SA_NODEFER lets it through.
  ::raise(signal);
  // Reached only where the raised signal is delivered after the handler
  // returns (ThreadSanitizer defers signals so): the interrupted code gets
  // back the errno an unlinkat may have changed.
  errno = interruptedErrno;
}

// Only signals still at their default action get the handler: a program
// that ignores one (nohup) or handles it itself keeps its own choice.
void InstallStopHandlers() {
  static std::once_flag once;
  std::call_once(once, [] {
    for (const int signal : {SIGINT, SIGTERM, SIGHUP}) {
      struct sigaction current {};
      if (::sigaction(signal, nullptr, &current) != 0 || current.sa_handler != SIG_DFL ||
          (current.sa_flags & SA_SIGINFO) != 0)
        continue;
      struct sigaction action {};
      action.sa_handler = RemoveNamesAndStop;
      sigemptyset(&action.sa_mask);
      action.sa_flags = SA_RESETHAND | SA_NODEFER;
      ::sigaction(signal, &action, nullptr);
    }
  });
}

HeldNameSlot* TakeSlot() {
  for (HeldNameSlot* s = slots.load(std::memory_order_acquire); s != nullptr; s = s->next) {
    bool expected = false;
    if (s->taken.compare_exchange_strong(expected, true, std::memory_order_acq_rel)) return s;
  }
  auto* slot = new HeldNameSlot;
  slot->next = slots.load(std::memory_order_relaxed);
  while (!slots.compare_exchange_weak(slot->next, slot, std::memory_order_acq_rel)) {
  }
  return slot;
}

bool IsStale(int folder, std::string_view name) {
  if (!name.starts_with(kPrefix) || !name.ends_with(kSuffix)) return false;
  const char* digits = name.data() + kPrefix.size();
  pid_t pid = 0;
  const auto [end, error] = std::from_chars(digits, name.data() + name.size(), pid);
  if (error != std::errc() || end == digits || *end != '-' || pid <= 0) return false;
  if (::kill(pid, 0) != 0 && errno == ESRCH) return true;
  struct stat info {};
  return ::fstatat(folder, name.data(), &info, AT_SYMLINK_NOFOLLOW) == 0 &&
         info.st_mtime < std::time(nullptr) - kStaleAfterSeconds;
}

}  // namespace

HeldName::HeldName(int folder) : slot_(TakeSlot()) {
  InstallStopHandlers();
  thread_local std::mt19937_64 random{std::random_device{}()};
  slot_->folder = folder;
  std::snprintf(slot_->name, sizeof slot_->name, "%.*s%ld-%016llx%.*s",
                static_cast<int>(kPrefix.size()), kPrefix.data(), static_cast<long>(::getpid()),
                static_cast<unsigned long long>(random()), static_cast<int>(kSuffix.size()),
                kSuffix.data());
  slot_->ready.store(true, std::memory_order_release);
}

HeldName::~HeldName() {
  slot_->ready.store(false, std::memory_order_release);
  slot_->taken.store(false, std::memory_order_release);
}

const char* HeldName::name() const { return slot_->name; }

bool BeginMakingName() {
  making.fetch_add(1);
  if (!stopping.load()) return true;
  making.fetch_sub(1);
  return false;
}

void EndMakingName() { making.fetch_sub(1); }

void RemoveHeldNamesNow() { RemoveAllNames(); }

namespace {

// False when the listing could not be read to its end.
bool Sweep(int folder) {
  FolderListing listing = FolderListing::Of(folder);
  while (const std::optional<FolderEntry> entry = listing.Next())
    if (IsStale(folder, entry->name)) ::unlinkat(folder, entry->name, 0);
  return listing.error() == 0;
}

// A folder as the kernel knows it. The birth time tells a new folder from
// a removed one whose inode number it was given; a file system that keeps
// none gives 0 for it.
struct FolderIdentity {
  std::uint64_t device = 0;
  std::uint64_t inode = 0;
  std::int64_t bornSeconds = 0;
  std::uint32_t bornNanoseconds = 0;
  auto operator<=>(const FolderIdentity&) const = default;
};

bool IdentityOf(int folder, FolderIdentity& identity) {
  struct statx info {};
  if (::statx(folder, "", AT_EMPTY_PATH | AT_STATX_DONT_SYNC, STATX_INO | STATX_BTIME, &info) != 0)
    return false;
  identity.device = makedev(info.stx_dev_major, info.stx_dev_minor);
  identity.inode = info.stx_ino;
  if ((info.stx_mask & STATX_BTIME) != 0) {
    identity.bornSeconds = info.stx_btime.tv_sec;
    identity.bornNanoseconds = info.stx_btime.tv_nsec;
  }
  return true;
}

// The folders this process has swept. A child made by fork starts a run of
// its own, so it starts with none.
class SweptFolders {
 public:
  // True for the first caller that names `folder` in this process.
  bool Claim(const FolderIdentity& folder) {
    const std::lock_guard lock(mutex_);
    if (owner_ != ::getpid()) {
      swept_.clear();
      owner_ = ::getpid();
    }
    return swept_.insert(folder).second;
  }
  // A sweep that could not list its folder leaves it to the next write.
  void Release(const FolderIdentity& folder) {
    const std::lock_guard lock(mutex_);
    swept_.erase(folder);
  }

 private:
  std::mutex mutex_;
  pid_t owner_ = 0;
  std::set<FolderIdentity> swept_;
};

SweptFolders& Swept() {
  static SweptFolders swept;
  return swept;
}

}  // namespace

void RemoveStaleTemporaries(int folder) {
  FolderIdentity identity;
  if (!IdentityOf(folder, identity)) {
    Sweep(folder);
    return;
  }
  // Another thread that meets the folder meanwhile goes on writing: a sweep
  // never takes a name of a process that runs.
  if (Swept().Claim(identity) && !Sweep(folder)) Swept().Release(identity);
}

}  // namespace kvl
