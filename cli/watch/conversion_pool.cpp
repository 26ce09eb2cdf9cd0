#include "cli/watch/conversion_pool.h"

#include <system_error>
#include <utility>

namespace kvl::cli {

ConversionPool::ConversionPool(unsigned workers, Convert convert, std::function<void()> finished)
    : convert_(std::move(convert)), finished_(std::move(finished)) {
  threads_.reserve(workers);
  try {
    while (threads_.size() < workers) threads_.emplace_back([this] { Work(); });
  } catch (const std::system_error&) {
    // Fewer threads to be had: those running take the jobs between them.
  }
  // Not even one: one more try, whose failure has nothing left to fall back on.
  if (threads_.empty()) threads_.emplace_back([this] { Work(); });
}

ConversionPool::~ConversionPool() {
  Stop();
  threads_.clear();  // joins
}

void ConversionPool::Add(WatchJob job) {
  {
    const std::lock_guard lock(mutex_);
    jobs_.emplace_back(added_, std::move(job));
  }
  ++added_;
  jobsWaiting_.notify_one();
}

std::optional<WatchOutcome> ConversionPool::Done() {
  const std::lock_guard lock(mutex_);
  const auto oldest = outcomes_.find(taken_);
  if (oldest == outcomes_.end()) return std::nullopt;
  WatchOutcome outcome = std::move(oldest->second);
  outcomes_.erase(oldest);
  ++taken_;
  return outcome;
}

void ConversionPool::Stop() {
  {
    const std::lock_guard lock(mutex_);
    stopping_ = true;
  }
  jobsWaiting_.notify_all();
}

void ConversionPool::Work() {
  for (;;) {
    std::unique_lock lock(mutex_);
    // Blocks, without a time-out, until there is a job or the pool stops.
    jobsWaiting_.wait(lock, [this] { return stopping_ || !jobs_.empty(); });
    if (jobs_.empty()) return;
    auto [order, job] = std::move(jobs_.front());
    jobs_.pop_front();
    const bool begin = !stopping_;
    lock.unlock();

    WatchOutcome outcome{std::move(job), std::nullopt};
    if (begin) outcome.result = convert_(outcome.job);
    lock.lock();
    outcomes_.emplace(order, std::move(outcome));
    lock.unlock();
    finished_();
  }
}

}  // namespace kvl::cli
