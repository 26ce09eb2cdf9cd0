// The batch engine's workers: outcomes in the order the jobs were handed in
// however the conversions overtake each other (or as each is done, when
// asked), a stop that converts nothing more than the jobs in hand, and the
// fallback when threads cannot be made. The conversions are stand-ins that
// the test holds and lets go, so every interleaving is made on purpose.

#include <algorithm>
#include <condition_variable>
#include <future>
#include <mutex>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "convert/batch_pool.h"
#include "tests/support/event_count.h"

namespace kvl {
namespace {

// A stand-in conversion whose only output names its picture.
ConvertResult Named(const std::string& picture) {
  ConvertResult result;
  result.warnings.push_back(picture);
  return result;
}

struct Job {
  std::string picture;
  std::thread::id convertedOn;  // filled in by the conversion
};

using Pool = BatchPool<Job>;

// The pictures of the outcomes there are now, in the order Done gives them.
std::vector<std::string> TakeAll(Pool& pool) {
  std::vector<std::string> pictures;
  while (std::optional<Pool::Outcome> outcome = pool.Done()) {
    EXPECT_TRUE(outcome->result) << outcome->job.picture;
    pictures.push_back(outcome->job.picture);
  }
  return pictures;
}

// A maker that gives `count` threads and then none.
ThreadMaker RunningOutAfter(unsigned count) {
  return [made = 0u, count](std::function<void()> work) mutable {
    if (made == count)
      throw std::system_error(std::make_error_code(std::errc::resource_unavailable_try_again));
    ++made;
    return std::jthread(std::move(work));
  };
}

TEST(BatchPool, OutcomesComeInTheOrderHandedInWhenLaterOnesFinishFirst) {
  std::promise<void> release;
  const std::shared_future<void> released = release.get_future().share();
  test::EventCount finishes;
  Pool pool(
      4,
      [&](Job& job) -> std::optional<ConvertResult> {
        if (job.picture == "first") released.wait();
        return Named(job.picture);
      },
      finishes.Callback());
  ASSERT_EQ(pool.Workers(), 4u);
  for (const char* picture : {"first", "second", "third", "fourth"}) pool.Add({picture, {}});
  EXPECT_EQ(pool.Outstanding(), 4u);

  finishes.WaitFor(3);  // all but the first
  EXPECT_FALSE(pool.Done()) << "an outcome overtook the first one";
  release.set_value();
  finishes.WaitFor(4);
  for (const char* picture : {"first", "second", "third", "fourth"}) {
    std::optional<Pool::Outcome> outcome = pool.Done();
    ASSERT_TRUE(outcome) << picture;
    EXPECT_EQ(outcome->job.picture, picture);
    ASSERT_TRUE(outcome->result) << picture;
    EXPECT_EQ(outcome->result->warnings, std::vector<std::string>{picture});
  }
  EXPECT_FALSE(pool.Done());
  EXPECT_EQ(pool.Outstanding(), 0u);
}

TEST(BatchPool, NextWaitsForTheOldestOutcome) {
  std::promise<void> release;
  const std::shared_future<void> released = release.get_future().share();
  Pool pool(2, [&](Job& job) -> std::optional<ConvertResult> {
    // The quick one lets the slow one go: the slow one, handed in first, ends last.
    if (job.picture == "slow") released.wait();
    if (job.picture == "quick") release.set_value();
    return Named(job.picture);
  });
  pool.Add({"slow", {}});
  pool.Add({"quick", {}});
  EXPECT_EQ(pool.Next().job.picture, "slow");
  EXPECT_EQ(pool.Next().job.picture, "quick");
  EXPECT_EQ(pool.Outstanding(), 0u);
}

TEST(BatchPool, AsDoneHandsOutEachOutcomeWhenItIsDone) {
  std::promise<void> release;
  const std::shared_future<void> released = release.get_future().share();
  test::EventCount finishes;
  Pool pool(
      3,
      [&](Job& job) -> std::optional<ConvertResult> {
        if (job.picture == "first") released.wait();
        return Named(job.picture);
      },
      finishes.Callback(), OutcomeOrder::kAsDone);
  for (const char* picture : {"first", "second", "third"}) pool.Add({picture, {}});
  finishes.WaitFor(2);
  std::vector<std::string> early = TakeAll(pool);
  std::sort(early.begin(), early.end());  // the two may finish in either order
  EXPECT_EQ(early, (std::vector<std::string>{"second", "third"}));
  EXPECT_EQ(pool.Outstanding(), 1u);
  release.set_value();
  finishes.WaitFor(3);
  EXPECT_EQ(TakeAll(pool), std::vector<std::string>{"first"});
}

TEST(BatchPool, AStopFinishesThePictureInHandAndBeginsNoOther) {
  std::promise<void> started, release;
  const std::shared_future<void> released = release.get_future().share();
  test::EventCount finishes;
  std::vector<std::string> converted;  // on the one worker only
  Pool pool(
      1,
      [&](Job& job) -> std::optional<ConvertResult> {
        converted.push_back(job.picture);
        if (job.picture == "in hand") {
          started.set_value();
          released.wait();
        }
        return Named(job.picture);
      },
      finishes.Callback());
  pool.Add({"in hand", {}});
  started.get_future().wait();
  pool.Add({"waiting", {}});
  pool.Add({"last", {}});
  pool.Stop();
  release.set_value();
  finishes.WaitFor(3);

  std::optional<Pool::Outcome> inHand = pool.Done();
  ASSERT_TRUE(inHand && inHand->result);
  EXPECT_EQ(inHand->job.picture, "in hand");
  for (const char* picture : {"waiting", "last"}) {
    std::optional<Pool::Outcome> outcome = pool.Done();
    ASSERT_TRUE(outcome) << picture;
    EXPECT_EQ(outcome->job.picture, picture);
    EXPECT_FALSE(outcome->result) << picture << " was converted after the stop";
  }
  EXPECT_EQ(converted, std::vector<std::string>{"in hand"});
}

TEST(BatchPool, TheThreadsThatCouldBeMadeTakeEveryJob) {
  test::EventCount finishes;
  Pool pool(
      8,
      [](Job& job) -> std::optional<ConvertResult> {
        job.convertedOn = std::this_thread::get_id();
        return Named(job.picture);
      },
      finishes.Callback(), OutcomeOrder::kAsHandedIn, RunningOutAfter(2));
  EXPECT_EQ(pool.Workers(), 2u);
  for (const char* picture : {"a", "b", "c", "d", "e"}) pool.Add({picture, {}});
  finishes.WaitFor(5);
  for (const char* picture : {"a", "b", "c", "d", "e"}) {
    std::optional<Pool::Outcome> outcome = pool.Done();
    ASSERT_TRUE(outcome && outcome->result) << picture;
    EXPECT_EQ(outcome->job.picture, picture);
    EXPECT_NE(outcome->job.convertedOn, std::this_thread::get_id()) << picture;
  }
}

TEST(BatchPool, WithNoThreadAtAllTheCallingThreadConverts) {
  int finished = 0;
  Pool pool(
      4,
      [](Job& job) -> std::optional<ConvertResult> {
        job.convertedOn = std::this_thread::get_id();
        return Named(job.picture);
      },
      [&] { ++finished; }, OutcomeOrder::kAsHandedIn, RunningOutAfter(0));
  EXPECT_EQ(pool.Workers(), 0u);
  pool.Add({"a", {}});
  EXPECT_EQ(finished, 1) << "converted as it was handed in";
  pool.Add({"b", {}});
  for (const char* picture : {"a", "b"}) {
    const Pool::Outcome outcome = pool.Next();
    EXPECT_EQ(outcome.job.picture, picture);
    ASSERT_TRUE(outcome.result);
    EXPECT_EQ(outcome.job.convertedOn, std::this_thread::get_id());
  }
  pool.Stop();
  pool.Add({"after the stop", {}});
  const std::optional<Pool::Outcome> after = pool.Done();
  ASSERT_TRUE(after);
  EXPECT_FALSE(after->result);
}

}  // namespace
}  // namespace kvl
