#include "convert/batch_pool.h"

#include <system_error>

namespace kvl {

ThreadMaker SystemThreads() {
  return [](std::function<void()> work) { return std::jthread(std::move(work)); };
}

std::vector<std::jthread> StartWorkers(unsigned count, const std::function<void()>& work,
                                       const ThreadMaker& make) {
  std::vector<std::jthread> threads;
  threads.reserve(count);
  try {
    while (threads.size() < count) threads.push_back(make(work));
  } catch (const std::system_error&) {
    // Fewer threads to be had: those running take the work between them.
  }
  return threads;
}

}  // namespace kvl
