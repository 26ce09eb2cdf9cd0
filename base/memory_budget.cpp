#include "base/memory_budget.h"

#include <condition_variable>
#include <mutex>
#include <utility>

namespace kvl {

namespace {

// Constructed on first use, so nothing runs at static initialisation.
struct Budget {
  std::mutex mutex;
  std::condition_variable released;
  std::size_t held = 0;
};

Budget& TheBudget() {
  static Budget budget;
  return budget;
}

}  // namespace

MemoryReservation::MemoryReservation(std::size_t bytes, std::size_t total) {
  if (bytes == 0 || bytes > total) return;
  Budget& budget = TheBudget();
  std::unique_lock lock(budget.mutex);
  budget.released.wait(lock, [&] { return budget.held + bytes <= total; });
  budget.held += bytes;
  bytes_ = bytes;
}

MemoryReservation::~MemoryReservation() { Release(); }

MemoryReservation::MemoryReservation(MemoryReservation&& other) noexcept
    : bytes_(std::exchange(other.bytes_, 0)) {}

MemoryReservation& MemoryReservation::operator=(MemoryReservation&& other) noexcept {
  if (this != &other) {
    Release();
    bytes_ = std::exchange(other.bytes_, 0);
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
  budget.released.notify_all();
}

std::size_t MemoryReservation::HeldInProcess() {
  Budget& budget = TheBudget();
  std::lock_guard lock(budget.mutex);
  return budget.held;
}

}  // namespace kvl
