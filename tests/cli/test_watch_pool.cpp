// kvl watch's workers: outcomes in the order the pictures were handed in,
// however the conversions overtake each other, and a stop that converts
// nothing more than the pictures in hand. The conversions are stand-ins
// that the test holds and lets go, so every interleaving is made on purpose.

#include <condition_variable>
#include <future>
#include <mutex>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "cli/watch/conversion_pool.h"

namespace kvl::cli {
namespace {

// Counts the workers' "finished" calls, and waits for a number of them.
class Finishes {
 public:
  void Count() {
    {
      const std::lock_guard lock(mutex_);
      ++count_;
    }
    changed_.notify_all();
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

// A stand-in conversion whose only output names its picture.
ConvertResult Named(const std::string& picture) {
  ConvertResult result;
  result.warnings.push_back(picture);
  return result;
}

WatchJob Job(const std::string& picture) {
  return {picture, "", picture + ".kvl", true, std::nullopt};
}

TEST(WatchPool, OutcomesComeInTheOrderHandedInWhenLaterOnesFinishFirst) {
  std::promise<void> release;
  const std::shared_future<void> released = release.get_future().share();
  Finishes finishes;
  ConversionPool pool(
      4,
      [&](WatchJob& job) -> std::optional<ConvertResult> {
        if (job.picture == "first") released.wait();
        return Named(job.picture);
      },
      [&] { finishes.Count(); });
  ASSERT_EQ(pool.Workers(), 4u);
  for (const char* picture : {"first", "second", "third", "fourth"}) pool.Add(Job(picture));
  EXPECT_EQ(pool.Outstanding(), 4u);

  finishes.WaitFor(3);  // all but the first
  EXPECT_FALSE(pool.Done()) << "an outcome overtook the first one";
  release.set_value();
  finishes.WaitFor(4);
  for (const char* picture : {"first", "second", "third", "fourth"}) {
    std::optional<WatchOutcome> outcome = pool.Done();
    ASSERT_TRUE(outcome) << picture;
    EXPECT_EQ(outcome->job.picture, picture);
    EXPECT_EQ(outcome->job.slide, std::string(picture) + ".kvl");
    ASSERT_TRUE(outcome->result) << picture;
    EXPECT_EQ(outcome->result->warnings, std::vector<std::string>{picture});
  }
  EXPECT_FALSE(pool.Done());
  EXPECT_EQ(pool.Outstanding(), 0u);
}

TEST(WatchPool, AStopFinishesThePictureInHandAndBeginsNoOther) {
  std::promise<void> started, release;
  const std::shared_future<void> released = release.get_future().share();
  Finishes finishes;
  std::vector<std::string> converted;  // on the one worker only
  ConversionPool pool(
      1,
      [&](WatchJob& job) -> std::optional<ConvertResult> {
        converted.push_back(job.picture);
        if (job.picture == "in hand") {
          started.set_value();
          released.wait();
        }
        return Named(job.picture);
      },
      [&] { finishes.Count(); });
  pool.Add(Job("in hand"));
  started.get_future().wait();
  pool.Add(Job("waiting"));
  pool.Add(Job("last"));
  pool.Stop();
  release.set_value();
  finishes.WaitFor(3);

  std::optional<WatchOutcome> inHand = pool.Done();
  ASSERT_TRUE(inHand && inHand->result);
  EXPECT_EQ(inHand->job.picture, "in hand");
  for (const char* picture : {"waiting", "last"}) {
    std::optional<WatchOutcome> outcome = pool.Done();
    ASSERT_TRUE(outcome) << picture;
    EXPECT_EQ(outcome->job.picture, picture);
    EXPECT_FALSE(outcome->result) << picture << " was converted after the stop";
  }
  EXPECT_EQ(converted, std::vector<std::string>{"in hand"});
}

}  // namespace
}  // namespace kvl::cli
