#pragma once
// A count of events that other threads report, and a wait for a number of
// them: how a test knows that workers have got so far, without sleeping.

#include <condition_variable>
#include <functional>
#include <mutex>

namespace kvl::test {

class EventCount {
 public:
  void Count() {
    {
      const std::lock_guard lock(mutex_);
      ++count_;
    }
    changed_.notify_all();
  }
  // Count, as a callback to hand to the code under test.
  std::function<void()> Callback() {
    return [this] { Count(); };
  }
  void WaitFor(int count) {
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [&] { return count_ >= count; });
  }

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  int count_ = 0;
};

}  // namespace kvl::test
