#pragma once
// The workers of a batch: a fixed set of threads that convert the jobs
// handed to them, the oldest first, and hand each outcome back in the order
// the jobs were handed in (so a command's lines keep that order however
// many convert at once) or as each is done.

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <thread>
#include <utility>
#include <vector>

#include "convert/convert_one.h"

namespace kvl {

// Makes one thread running `work`; std::system_error when the system has
// none to give. Tests hand in one that runs out.
using ThreadMaker = std::function<std::jthread(std::function<void()> work)>;

// std::jthread's own.
ThreadMaker SystemThreads();

// Up to `count` threads made by `make`, each running `work`: as many as
// there are to be had when the maker runs out (those made take the work
// between them); none when it gives not even one.
std::vector<std::jthread> StartWorkers(unsigned count, const std::function<void()>& work,
                                       const ThreadMaker& make);

enum class OutcomeOrder {
  kAsHandedIn,  // the outcome of the oldest job not taken yet, once it is done
  kAsDone,      // each outcome as soon as it is done
};

// `Job` is what a worker is handed and gives back: the conversion may
// fill it in (what it read, why it did not convert).
template <typename Job>
class BatchPool {
 public:
  // Nothing when the job was not converted: the conversion said so, or the
  // pool was stopped before it began.
  using Convert = std::function<std::optional<ConvertResult>(Job&)>;

  struct Outcome {
    Job job;
    std::optional<ConvertResult> result;
  };

  // `workers` threads made by `make` running `convert` (fewer when the
  // system has no more to give; with none, Add converts each job on the
  // calling thread). `finished` is called after each job, on the thread
  // that converted it, to wake whoever waits for Done().
  BatchPool(unsigned workers, Convert convert, std::function<void()> finished = {},
            OutcomeOrder order = OutcomeOrder::kAsHandedIn,
            const ThreadMaker& make = SystemThreads())
      : convert_(std::move(convert)), finished_(std::move(finished)), order_(order) {
    threads_ = StartWorkers(
        workers, [this] { Work(); }, make);
  }
  // Stops (see Stop) and waits for the jobs in hand.
  ~BatchPool() {
    Stop();
    threads_.clear();  // joins
  }
  BatchPool(const BatchPool&) = delete;
  BatchPool& operator=(const BatchPool&) = delete;

  // The threads there are; 0: the calling thread converts.
  unsigned Workers() const { return static_cast<unsigned>(threads_.size()); }

  // On the calling thread only, as are Outstanding, Done and Next.
  void Add(Job job) {
    const std::uint64_t order = added_++;
    if (threads_.empty()) {
      Finish(order, Converted(std::move(job), !stopping_));
      return;
    }
    {
      const std::lock_guard lock(mutex_);
      jobs_.emplace_back(order, std::move(job));
    }
    jobsWaiting_.notify_one();
  }

  // The jobs handed in whose outcome has not been taken.
  std::size_t Outstanding() const { return added_ - taken_; }

  // The next outcome (see OutcomeOrder), when it is there.
  std::optional<Outcome> Done() {
    const std::lock_guard lock(mutex_);
    return TakeNext();
  }

  // The next outcome, once it is there; there must be one outstanding.
  Outcome Next() {
    std::unique_lock lock(mutex_);
    std::optional<Outcome> outcome;
    outcomeReady_.wait(lock, [&] { return (outcome = TakeNext()).has_value(); });
    return std::move(*outcome);
  }

  // Jobs not begun yet are not converted (their outcomes come empty); those
  // in hand finish.
  void Stop() {
    {
      const std::lock_guard lock(mutex_);
      stopping_ = true;
    }
    jobsWaiting_.notify_all();
  }

 private:
  Outcome Converted(Job job, bool begin) {
    Outcome outcome{std::move(job), std::nullopt};
    if (begin) outcome.result = convert_(outcome.job);
    return outcome;
  }

  void Finish(std::uint64_t order, Outcome outcome) {
    {
      const std::lock_guard lock(mutex_);
      // Done in order of their being done: the key is the count of those
      // done before.
      outcomes_.emplace(order_ == OutcomeOrder::kAsHandedIn ? order : done_, std::move(outcome));
      ++done_;
    }
    outcomeReady_.notify_all();
    if (finished_) finished_();
  }

  // With the mutex held.
  std::optional<Outcome> TakeNext() {
    const auto next = outcomes_.find(taken_);
    if (next == outcomes_.end()) return std::nullopt;
    Outcome outcome = std::move(next->second);
    outcomes_.erase(next);
    ++taken_;
    return outcome;
  }

  void Work() {
    for (;;) {
      std::unique_lock lock(mutex_);
      // Blocks, without a time-out, until there is a job or the pool stops.
      jobsWaiting_.wait(lock, [this] { return stopping_ || !jobs_.empty(); });
      if (jobs_.empty()) return;
      auto [order, job] = std::move(jobs_.front());
      jobs_.pop_front();
      const bool begin = !stopping_;
      lock.unlock();
      Finish(order, Converted(std::move(job), begin));
    }
  }

  const Convert convert_;
  const std::function<void()> finished_;
  const OutcomeOrder order_;
  std::mutex mutex_;
  std::condition_variable jobsWaiting_;
  std::condition_variable outcomeReady_;
  std::deque<std::pair<std::uint64_t, Job>> jobs_;  // not begun, oldest first
  std::map<std::uint64_t, Outcome> outcomes_;       // done and not taken, by OutcomeOrder
  std::uint64_t done_ = 0;                          // with the mutex held
  std::uint64_t added_ = 0;                         // on the calling thread only
  std::uint64_t taken_ = 0;                         // with the mutex held
  bool stopping_ = false;
  std::vector<std::jthread> threads_;  // last: they end before the rest goes
};

}  // namespace kvl
