#include "base/temporary_names.h"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <charconv>
#include <cstdio>
#include <ctime>
#include <mutex>
#include <random>
#include <string_view>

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

extern "C" void RemoveNamesAndStop(int signal) {
  const int interruptedErrno = errno;
  for (HeldNameSlot* s = slots.load(std::memory_order_acquire); s != nullptr; s = s->next)
    if (s->ready.load(std::memory_order_acquire)) ::unlinkat(s->folder, s->name, 0);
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

void RemoveStaleTemporaries(int folder) {
  const int fd = ::openat(folder, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return;
  DIR* dir = ::fdopendir(fd);
  if (dir == nullptr) {
    ::close(fd);
    return;
  }
  while (const dirent* entry = ::readdir(dir))
    if (IsStale(folder, entry->d_name)) ::unlinkat(folder, entry->d_name, 0);
  ::closedir(dir);
}

}  // namespace kvl
