/*
 * Keeps one process-wide count of reserved bytes in a lazily made Budget guarded by its mutex.
 * Each reservation waits on the condition variable until what is held plus its own request fits in
 * the total. It then adds its bytes, and Release subtracts them and wakes every waiter to test
 * again. For example, with 1 GiB total and 800 MiB held, a 300 MiB request waits until at least
 * 100 MiB has been released. The static counters are read under the same lock, so they agree with
 * the waits.
 */
#include "base/memory_budget.h"

#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <utility>

namespace kvl {

namespace {

// Constructed on first use, so nothing runs at static initialisation.
struct Budget {
  // held is the sum of live reservations, mostHeld its high mark, waiting the number of
  // constructors inside their wait.
  std::mutex mutex;
  std::condition_variable released;
  std::size_t held = 0;
  std::size_t mostHeld = 0;
  std::size_t waiting = 0;
};

Budget& TheBudget() {
  static Budget budget;
  return budget;
}

std::size_t PhysicalMemory() {
  const long pages = sysconf(_SC_PHYS_PAGES);
  const long pageSize = sysconf(_SC_PAGESIZE);
  // sysconf gives -1 when it cannot tell, and 0 here means unknown to the caller.
  if (pages <= 0 || pageSize <= 0) return 0;
  return static_cast<std::size_t>(pages) * static_cast<std::size_t>(pageSize);
}

}  // namespace

std::size_t ProcessMemoryBudget() {
  // Worked once, on first call. On 16 GiB a quarter is 4 GiB, so the budget is 1 GiB. On 2 GiB it
  // is 512 MiB.
  static const std::size_t budget = [] {
    const std::size_t physical = PhysicalMemory();
    // Unknown: the machine is taken to have room for the full budget.
    if (physical == 0) return kMaxProcessBudgetBytes;
    return std::min(kMaxProcessBudgetBytes, physical / 4);
  }();
  return budget;
}

namespace {
std::atomic<std::size_t> loweredCap{kMaxPictureBytes};
}  // namespace

std::size_t PictureMemoryCap() {
  return std::min({kMaxPictureBytes, ProcessMemoryBudget(), loweredCap.load()});
}

void LowerPictureMemoryCap(std::size_t bytes) {
  std::size_t now = loweredCap.load();
  // On failure compare_exchange_weak reloads now. The loop ends once the store lands or another
  // thread has already set something no larger, so the cap only falls.
  while (bytes < now && !loweredCap.compare_exchange_weak(now, bytes)) {
  }
}

MemoryReservation::MemoryReservation(std::size_t bytes)
    : MemoryReservation(bytes, ProcessMemoryBudget()) {}

MemoryReservation::MemoryReservation(std::size_t bytes, std::size_t total) {
  // Nothing is taken and nothing waits: bytes_ stays 0. A request above total could never fit.
  if (bytes == 0 || bytes > total) return;
  Budget& budget = TheBudget();
  std::unique_lock lock(budget.mutex);
  ++budget.waiting;
  // The predicate is tested under the lock, first at once and again after each notify_all from
  // Release.
  budget.released.wait(lock, [&] { return budget.held + bytes <= total; });
  --budget.waiting;
  budget.held += bytes;
  budget.mostHeld = std::max(budget.mostHeld, budget.held);
  bytes_ = bytes;
}

MemoryReservation::MemoryReservation(std::size_t bytes, const std::function<bool()>& giveUp) {
  const std::size_t total = ProcessMemoryBudget();
  if (bytes == 0 || bytes > total) return;
  Budget& budget = TheBudget();
  std::unique_lock lock(budget.mutex);
  const auto fits = [&] { return budget.held + bytes <= total; };
  ++budget.waiting;
  // Returns false only after 50 ms with still no room, so giveUp is asked about twenty times a
  // second.
  while (!budget.released.wait_for(lock, std::chrono::milliseconds(50), fits)) {
    // Asked without the lock: it is the caller's code.
    lock.unlock();
    const bool stop = giveUp && giveUp();
    lock.lock();
    // Room may have come while giveUp ran unlocked. Then the reservation is taken even though stop
    // is true.
    if (stop && !fits()) {
      --budget.waiting;
      givenUp_ = true;
      return;
    }
  }
  --budget.waiting;
  budget.held += bytes;
  budget.mostHeld = std::max(budget.mostHeld, budget.held);
  bytes_ = bytes;
}

MemoryReservation::~MemoryReservation() { Release(); }

// The source keeps 0 bytes, so its destructor releases nothing.
MemoryReservation::MemoryReservation(MemoryReservation&& other) noexcept
    : bytes_(std::exchange(other.bytes_, 0)), givenUp_(other.givenUp_) {}

MemoryReservation& MemoryReservation::operator=(MemoryReservation&& other) noexcept {
  if (this != &other) {
    // The bytes this one holds go back to the budget first; overwriting bytes_ would leave them
    // counted in held forever.
    Release();
    bytes_ = std::exchange(other.bytes_, 0);
    givenUp_ = other.givenUp_;
  }
  return *this;
}

void MemoryReservation::Release() {
  if (bytes_ == 0) return;
  Budget& budget = TheBudget();
  {
    std::lock_guard lock(budget.mutex);
    budget.held -= bytes_;
  }
  bytes_ = 0;
  // Notified after unlocking, so woken waiters need not block at once on the mutex.
  budget.released.notify_all();
}

std::size_t MemoryReservation::HeldInProcess() {
  Budget& budget = TheBudget();
  std::lock_guard lock(budget.mutex);
  return budget.held;
}

std::size_t MemoryReservation::MostHeldInProcess() {
  Budget& budget = TheBudget();
  std::lock_guard lock(budget.mutex);
  return budget.mostHeld;
}

void MemoryReservation::ResetMostHeldInProcess() {
  Budget& budget = TheBudget();
  std::lock_guard lock(budget.mutex);
  // Starts from what is held, not 0, so the mark is never below held.
  budget.mostHeld = budget.held;
}

std::size_t MemoryReservation::WaitingInProcess() {
  Budget& budget = TheBudget();
  std::lock_guard lock(budget.mutex);
  return budget.waiting;
}

}  // namespace kvl
