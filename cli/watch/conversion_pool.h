#pragma once
// The workers of `kvl watch`: a fixed set of threads that convert the
// pictures handed to them, their outcomes handed back in the order the
// pictures were handed in, so that the watch's lines keep the order in
// which pictures became ready however many convert at once.

#include <condition_variable>
#include <cstdint>
#include <ctime>
#include <deque>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "convert/convert_one.h"

namespace kvl::cli {

// One picture to convert, and how the watch found it.
struct WatchJob {
  std::string picture;
  std::string subfolder;  // below the watched folder ("" or "a/b/"): where -o puts its slide
  std::string slide;
  bool closed = false;  // its writer's close (or its move in) was just reported
  // Set by the conversion: the picture's status change time as it was read,
  // which tells a later event for the same unchanged file from a new write.
  std::optional<timespec> readAt;
};

// A job and what came of it: nothing when it was not converted (still
// being written, no picture, gone, or the pool stopping before it began).
struct WatchOutcome {
  WatchJob job;
  std::optional<ConvertResult> result;
};

class ConversionPool {
 public:
  using Convert = std::function<std::optional<ConvertResult>(WatchJob&)>;

  // `workers` threads (at least one, fewer when the system has no more to
  // give) running `convert`; `finished` is called on a worker after each
  // job, to wake whoever waits for Done().
  ConversionPool(unsigned workers, Convert convert, std::function<void()> finished);
  // Stops (see Stop) and waits for the jobs in hand.
  ~ConversionPool();
  ConversionPool(const ConversionPool&) = delete;
  ConversionPool& operator=(const ConversionPool&) = delete;

  unsigned Workers() const { return static_cast<unsigned>(threads_.size()); }
  void Add(WatchJob job);
  // The jobs handed in whose outcome has not been taken by Done().
  std::size_t Outstanding() const { return added_ - taken_; }
  // The outcome of the oldest job not taken yet, once it is there.
  std::optional<WatchOutcome> Done();
  // Jobs not begun yet are not converted (their outcomes come empty); those
  // in hand finish.
  void Stop();

 private:
  void Work();

  const Convert convert_;
  const std::function<void()> finished_;
  std::mutex mutex_;
  std::condition_variable jobsWaiting_;
  std::deque<std::pair<std::uint64_t, WatchJob>> jobs_;  // not begun, oldest first
  std::map<std::uint64_t, WatchOutcome> outcomes_;       // by the order handed in
  std::uint64_t added_ = 0;                              // on the calling thread only
  std::uint64_t taken_ = 0;                              // on the calling thread only
  bool stopping_ = false;
  std::vector<std::jthread> threads_;  // last: they end before the rest goes
};

}  // namespace kvl::cli
