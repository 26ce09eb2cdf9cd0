// The batch engine's plan and run: each entry's claim on its slide, -u's
// left slides, -o's folders, outcomes by entry in the plan's order however
// the workers finish, the stop, the run with no thread to be had, and the
// worker count under the limit of open files. Conversions are stand-ins
// the test holds and lets go; no test waits on a clock.

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <condition_variable>
#include <filesystem>
#include <future>
#include <mutex>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "convert/batch.h"
#include "convert/worker_count.h"
#include "tests/support/event_count.h"
#include "tests/support/test_support.h"

namespace kvl {
namespace {

namespace fs = std::filesystem;
using State = PlannedSlide::State;

// Sets the modification time of `path` to `seconds` past the epoch.
void SetModified(const std::string& path, time_t seconds) {
  // The first timespec is the access time and the second the modification time; both get the same
  // whole second, with nanoseconds zero, so the values the tests compare, such as 1000 against
  // 2000, are exact.
  const timespec times[2] = {{seconds, 0}, {seconds, 0}};
  // An ASSERT in a void helper returns only from the helper, not from the calling test, but gtest
  // still records the failure and the path it names.
  ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), times, 0), 0) << path;
}

// Lists the entries' states in plan order, so a whole plan can be checked against one expected
// vector.
std::vector<State> StatesOf(const BatchPlan& plan) {
  std::vector<State> states;
  for (const PlannedSlide& entry : plan.entries) states.push_back(entry.state);
  return states;
}

// One row of the claims table. Its name becomes the test's suffix through the instantiation's
// lambda and PrintTo.
struct PlanCase {
  const char* name;
  // In the scratch folder: a.jpg, b.jpg and trip/a.jpg are distinct files,
  // link.jpg a hard link to a.jpg; "-" a folder the walk could not read,
  // "?" a file that is no picture.
  std::vector<std::string> items;
  // There is one expected state per item, because every entry here has a single source, as the
  // loop below checks.
  std::vector<State> states;
  // Only rows whose state is kSameFile or kTaken are read; the values on other rows are never
  // looked at.
  std::vector<std::size_t> firsts;  // each entry's claim.first, where it names an earlier entry
};
// Makes gtest print the case's name on a failure, in place of the struct's raw bytes.
void PrintTo(const PlanCase& c, std::ostream* os) { *os << c.name; }

class PlanClaims : public ::testing::TestWithParam<PlanCase> {};

TEST_P(PlanClaims, TheFirstEntryToNameASlideWritesIt) {
  const PlanCase& c = GetParam();
  const test::ScratchDir dir;
  fs::create_directories(dir.path() / "trip");
  test::WriteBytes(dir.path() / "a.jpg", {1});
  test::WriteBytes(dir.path() / "b.jpg", {2});
  test::WriteBytes(dir.path() / "trip/a.jpg", {3});
  // The hard link gives a second name to a.jpg's file. The ASSERT ends the test if the scratch
  // folder cannot hold one.
  ASSERT_EQ(::link((dir / "a.jpg").c_str(), (dir / "link.jpg").c_str()), 0);
  std::vector<WalkItem> items;
  // Turns the table's names into WalkItems. The third field carries a folder failure's message,
  // and the fourth field marks an item that is no picture.
  for (const std::string& name : c.items) {
    if (name == "-")
      items.push_back({dir / "a", "", "cannot read the folder", false});
    else if (name == "?")
      items.push_back({dir / "notes.txt", "", std::nullopt, true});
    else
      items.push_back({dir / name, "", std::nullopt, false});
  }
  ConvertOptions options;
  options.outputDir = dir / "out";  // one folder for every slide: a.kvl and trip/a.jpg's meet
  // Planned with no run choices, so neither the -u nor the -o options take part.
  const BatchPlan plan = PlanBatch(items, options);
  EXPECT_EQ(StatesOf(plan), c.states);
  ASSERT_EQ(plan.entries.size(), c.firsts.size());
  for (std::size_t n = 0; n < plan.entries.size(); ++n) {
    // Each item gets its own entry, in order, so entry n's only source is item n.
    EXPECT_EQ(plan.entries[n].sources, std::vector<std::size_t>{n});
    // claim.first names the earlier entry that holds this entry's slide. It is only checked where
    // the state says another entry holds it.
    if (c.states[n] == State::kSameFile || c.states[n] == State::kTaken) {
      EXPECT_EQ(plan.entries[n].claim.first, c.firsts[n]) << n;
    }
    // A non-picture gets an empty slide and claims nothing. So in not_pictures_claim_nothing,
    // trip/a.jpg is taken by a.jpg's entry at index 1, not by the "?" at index 0.
    if (c.states[n] == State::kNotPicture) {
      EXPECT_EQ(plan.entries[n].slide, "") << n;
    }
  }
}

// In one_file_named_twice, a.jpg is items 1 and 2. Entry 2 is kSameFile with claim.first 1, while
// b.jpg at 0 converts on its own.
INSTANTIATE_TEST_SUITE_P(
    Table, PlanClaims,
    ::testing::Values(
        PlanCase{"each_its_own", {"a.jpg", "b.jpg"}, {State::kConverts, State::kConverts}, {0, 0}},
        PlanCase{"two_files_one_slide",
                 {"a.jpg", "trip/a.jpg"},
                 {State::kConverts, State::kTaken},
                 {0, 0}},
        PlanCase{"one_file_named_twice",
                 {"b.jpg", "a.jpg", "a.jpg"},
                 {State::kConverts, State::kConverts, State::kSameFile},
                 {0, 0, 1}},
        PlanCase{"not_pictures_claim_nothing",
                 {"?", "a.jpg", "?", "trip/a.jpg"},
                 {State::kNotPicture, State::kConverts, State::kNotPicture, State::kTaken},
                 {0, 0, 0, 1}},
        // The folder "a" would make a.kvl: it holds the slide as a picture would.
        PlanCase{"an_unread_folder_claims_its_name",
                 {"-", "a.jpg"},
                 {State::kFolderFailure, State::kTaken},
                 {0, 0}}),
    [](const ::testing::TestParamInfo<PlanCase>& info) { return std::string(info.param.name); });

// a.kvl (2000) is newer than a.jpg (1000), so a.jpg is left. b.kvl equals b.jpg, so b converts.
// trip/a.jpg is still kTaken, because the left entry keeps its claim on a.kvl.
TEST(PlanBatch, LeavesAPictureWhoseSlideIsNewerAndItStillHoldsTheSlide) {
  const test::ScratchDir dir;
  fs::create_directories(dir.path() / "trip");
  for (const char* name : {"a.jpg", "b.jpg", "trip/a.jpg"})
    test::WriteBytes(dir.path() / name, {1});
  test::WriteBytes(dir.path() / "a.kvl", {0});
  test::WriteBytes(dir.path() / "b.kvl", {0});
  SetModified(dir / "a.jpg", 1000);
  SetModified(dir / "a.kvl", 2000);  // newer than its picture
  SetModified(dir / "b.jpg", 2000);
  SetModified(dir / "b.kvl", 2000);  // as old as it: made again
  const std::vector<WalkItem> items = {
      {dir / "a.jpg", "", std::nullopt, false},
      {dir / "b.jpg", "", std::nullopt, false},
      {dir / "trip/a.jpg", "", std::nullopt, false},
  };
  ConvertOptions options;
  // Slides go straight into the scratch folder, so a.kvl and b.kvl written there are the slides
  // the plan names.
  options.outputDir = dir.path().string();
  EXPECT_EQ(StatesOf(PlanBatch(items, options, {.leaveNewer = true})),
            (std::vector<State>{State::kLeft, State::kConverts, State::kTaken}));
  // Without leaveNewer the modification times play no part and both pictures convert.
  EXPECT_EQ(StatesOf(PlanBatch(items, options)),
            (std::vector<State>{State::kConverts, State::kConverts, State::kTaken}));
}

TEST(PlanBatch, MakesTheFoldersBelowTheOutputFolderOnlyWhenAsked) {
  const test::ScratchDir dir;
  fs::create_directories(dir.path() / "out");
  // The second field is the item's subfolder, which is placed under outputDir; spaces in it are
  // kept as they are.
  const std::vector<WalkItem> items = {
      {dir / "photos/trip/a.jpg", "trip/", std::nullopt, false},
      {dir / "photos/trip/day 2/b.jpg", "trip/day 2/", std::nullopt, false},
  };
  ConvertOptions options;
  options.outputDir = dir / "out";
  const BatchPlan names = PlanBatch(items, options);
  EXPECT_EQ(names.Slides(),
            (std::vector<std::string>{dir / "out/trip/a.kvl", dir / "out/trip/day 2/b.kvl"}));
  // Naming the slides alone creates no folder on disk.
  EXPECT_FALSE(fs::exists(dir.path() / "out/trip"));
  // The plan is discarded; only what it made on disk is checked.
  PlanBatch(items, options, {.makeSubfolders = true});
  EXPECT_TRUE(fs::is_directory(dir.path() / "out/trip/day 2"));
}

// A plan of `count` pictures that each convert, named p0, p1, ...
BatchPlan PlanOf(std::size_t count) {
  // Built by hand, not by PlanBatch, so no file is read or made. Each entry keeps PlannedSlide's
  // default state, which the runner tests below convert.
  BatchPlan plan;
  for (std::size_t n = 0; n < count; ++n) {
    plan.items.push_back({"p" + std::to_string(n), "", std::nullopt, false});
    PlannedSlide entry;
    entry.sources = {n};
    entry.slide = "p" + std::to_string(n) + ".kvl";
    plan.entries.push_back(entry);
  }
  return plan;
}

// Stand-in conversions that each wait until the test lets their picture go.
class HeldConversions {
 public:
  EntryConversion Conversion() {
    // The lambda captures this, so the HeldConversions must outlive every conversion the runner
    // starts.
    return [this](const BatchPlan& plan, const PlannedSlide& entry) {
      const std::string picture = plan.SourceOf(entry).path;
      std::unique_lock lock(mutex_);
      begun_.push_back(picture);
      // Wakes WaitUntilBegun. The same condition variable serves the beginnings and the lets,
      // hence notify_all.
      changed_.notify_all();
      // Blocks this worker until Let names its picture. Other conversions keep their own waits on
      // the shared lock.
      changed_.wait(lock, [&] { return std::count(let_.begin(), let_.end(), picture) > 0; });
      ConvertResult result;
      // The warning names the picture, so each outcome can be matched to its entry.
      result.warnings.push_back(picture);
      return result;
    };
  }
  void Let(const std::string& picture) {
    {
      const std::lock_guard lock(mutex_);
      let_.push_back(picture);
    }
    // Notified after the lock is dropped, so woken conversions can take the lock at once.
    changed_.notify_all();
  }
  void WaitUntilBegun(std::size_t count) {
    std::unique_lock lock(mutex_);
    // Returns once at least count conversions have started, whatever their order.
    changed_.wait(lock, [&] { return begun_.size() >= count; });
  }
  std::vector<std::string> Begun() {
    const std::lock_guard lock(mutex_);
    // Returns a copy taken under the lock, since workers may still be appending.
    return begun_;
  }

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  std::vector<std::string> begun_, let_;
};

TEST(BatchRunner, OutcomesComeInThePlansOrderWhenLaterEntriesFinishFirst) {
  BatchPlan plan = PlanOf(4);
  // Three outstanding: entries 0, 2 and 3. With three workers, all three begin at once.
  plan.entries[1].state = State::kTaken;  // not converted: no outcome of its own
  HeldConversions held;
  test::EventCount readies;
  BatchRunner run(plan, held.Conversion(), {.workers = 3}, readies.Callback());
  EXPECT_EQ(run.Outstanding(), 3u);
  held.WaitUntilBegun(3);
  held.Let("p3");
  held.Let("p2");
  // Both later entries are ready, yet Done stays empty until p0's outcome, the first in the plan's
  // order, is there.
  readies.WaitFor(2);
  EXPECT_FALSE(run.Done()) << "an outcome overtook the first entry's";
  held.Let("p0");
  // Next blocks until each outcome in turn is ready; entry 1, taken, never appears.
  for (const std::size_t entry : {0u, 2u, 3u}) {
    const EntryOutcome outcome = run.Next();
    EXPECT_EQ(outcome.entry, entry);
    ASSERT_TRUE(outcome.result);
    EXPECT_EQ(outcome.result->warnings, std::vector<std::string>{"p" + std::to_string(entry)});
  }
  EXPECT_EQ(run.Outstanding(), 0u);
}

TEST(BatchRunner, AsDoneGivesEachEntryWhenItIsDone) {
  const BatchPlan plan = PlanOf(3);
  HeldConversions held;
  test::EventCount readies;
  // kAsDone hands out outcomes as they finish, not in the plan's order.
  BatchRunner run(plan, held.Conversion(), {.workers = 3, .order = OutcomeOrder::kAsDone},
                  readies.Callback());
  held.WaitUntilBegun(3);
  held.Let("p2");
  readies.WaitFor(1);
  std::optional<EntryOutcome> first = run.Done();
  ASSERT_TRUE(first);
  EXPECT_EQ(first->entry, 2u);
  held.Let("p0");
  readies.WaitFor(2);
  std::optional<EntryOutcome> second = run.Done();
  ASSERT_TRUE(second);
  EXPECT_EQ(second->entry, 0u);
  // p1 is let go so no conversion is left waiting when the test ends.
  held.Let("p1");
}

TEST(BatchRunner, AStopFinishesTheEntryInHandAndLeavesTheRest) {
  const BatchPlan plan = PlanOf(3);
  HeldConversions held;
  BatchRunner run(plan, held.Conversion(), {.workers = 1});
  held.WaitUntilBegun(1);
  // The stop comes while p0 is in hand on the one worker.
  run.Stop();
  held.Let("p0");
  const EntryOutcome inHand = run.Next();
  EXPECT_EQ(inHand.entry, 0u);
  EXPECT_TRUE(inHand.result);
  for (const std::size_t entry : {1u, 2u}) {
    const EntryOutcome outcome = run.Next();
    EXPECT_EQ(outcome.entry, entry);
    // An entry skipped by the stop has no result and, as the next line checks, is not marked left
    // either.
    EXPECT_FALSE(outcome.result) << entry << " was converted after the stop";
    EXPECT_FALSE(outcome.left);
  }
  EXPECT_EQ(held.Begun(), std::vector<std::string>{"p0"});
}

// The plan from PlanOf converts both entries. The newer slide for p1 only appears mid-run, so
// leaveNewer has to be judged when the entry's turn comes.
TEST(BatchRunner, LeavesANewerSlideWhenItsTurnComes) {
  const test::ScratchDir dir;
  BatchPlan plan = PlanOf(2);
  for (std::size_t n = 0; n < 2; ++n) {
    plan.items[n].path = dir / ("p" + std::to_string(n) + ".jpg");
    plan.entries[n].slide = dir / ("p" + std::to_string(n) + ".kvl");
    test::WriteBytes(plan.items[n].path, {1});
    SetModified(plan.items[n].path, 1000);
  }
  std::promise<void> firstBegun, release;
  std::shared_future<void> released = release.get_future().share();
  std::vector<std::string> converted;  // on the one worker only
  BatchRunner run(plan,
                  [&](const BatchPlan& p, const PlannedSlide& entry) {
                    converted.push_back(p.SourceOf(entry).path);
                    // Only the first conversion blocks. It holds the one worker while the test
                    // writes p1's slide.
                    if (converted.size() == 1) {
                      firstBegun.set_value();
                      released.wait();
                    }
                    return ConvertResult{};
                  },
                  {.workers = 1, .leaveNewer = true});
  firstBegun.get_future().wait();
  // Written while the run goes on, after the plan was made.
  test::WriteBytes(plan.entries[1].slide, {0});
  SetModified(plan.entries[1].slide, 2000);
  release.set_value();
  // The first Next waits for p0, now released, and p0 is converted.
  EXPECT_TRUE(run.Next().result);
  const EntryOutcome second = run.Next();
  // left with no result: the slide written at 2000 is newer than p1.jpg at 1000.
  EXPECT_TRUE(second.left);
  EXPECT_FALSE(second.result);
  EXPECT_EQ(converted, std::vector<std::string>{plan.items[0].path});
}

struct NoThreadCase {
  const char* name;
  RunChoices choices;
};
void PrintTo(const NoThreadCase& c, std::ostream* os) { *os << c.name; }

class NoThread : public ::testing::TestWithParam<NoThreadCase> {};

TEST_P(NoThread, TheCallingThreadConvertsEveryEntryAsTheRunBegins) {
  const BatchPlan plan = PlanOf(3);
  std::vector<std::thread::id> threads;
  BatchRunner run(
      plan,
      [&](const BatchPlan&, const PlannedSlide&) {
        threads.push_back(std::this_thread::get_id());
        return ConvertResult{};
      },
      GetParam().choices);
  EXPECT_EQ(run.Workers(), 0u);
  // Checked before any Next call, so all three conversions ran on this thread inside the
  // constructor.
  EXPECT_EQ(threads, std::vector<std::thread::id>(3, std::this_thread::get_id()));
  for (const std::size_t entry : {0u, 1u, 2u}) EXPECT_EQ(run.Next().entry, entry);
}

INSTANTIATE_TEST_SUITE_P(
    Table, NoThread,
    ::testing::Values(NoThreadCase{"none_asked", {.workers = 0}},
                      NoThreadCase{"none_to_be_had",
                                   {.workers = 4,
                                    .makeThread = [](std::function<void()>) -> std::jthread {
                                      // std::thread reports that no thread can be created with
                                      // this same system_error, so the runner falls back as it
                                      // would then.
                                      throw std::system_error(std::make_error_code(
                                          std::errc::resource_unavailable_try_again));
                                    }}}),
    [](const ::testing::TestParamInfo<NoThreadCase>& info) {
      return std::string(info.param.name);
    });

TEST(BatchRunner, ConvertsEachEntrysPictureIntoItsSlide) {
  const test::ScratchDir dir;
  BatchPlan plan = PlanOf(1);
  plan.items[0].path = dir / "missing.jpg";
  plan.entries[0].slide = dir / "missing.kvl";
  // The real conversion with default options: a missing picture gives a result that holds a
  // failure, and no slide is left behind.
  BatchRunner run(plan, ConvertEntries({}), {.workers = 1});
  const EntryOutcome outcome = run.Next();
  ASSERT_TRUE(outcome.result && outcome.result->failure);
  EXPECT_FALSE(fs::exists(dir.path() / "missing.kvl"));
}

struct CountCase {
  const char* name;
  unsigned asked;
  std::size_t most;
  unsigned long openFileLimit;  // 0: none
  // The expected count: room_for_all's limit fits 10 plus 4 jobs' descriptors, so 4 workers;
  // one_past_the_room asks 5 and is lowered to 4.
  unsigned workers;
  bool lowered;
};
void PrintTo(const CountCase& c, std::ostream* os) { *os << c.name; }

class WorkerCounts : public ::testing::TestWithParam<CountCase> {};

TEST_P(WorkerCounts, StayWithinTheLimitOfOpenFiles) {
  const CountCase& c = GetParam();
  // The 10 is the shell's own descriptors. at_least_one keeps one worker below that limit,
  // lowered. no_more_than_pictures caps 8 at 3 pictures without counting as lowered, and asking 0
  // gets 1 worker, also not lowered.
  const WorkerCount count = CountWorkers(c.asked, c.most, 10, c.openFileLimit);
  EXPECT_EQ(count.workers, c.workers);
  EXPECT_EQ(count.lowered, c.lowered);
}

// Beside 10 descriptors of the shell's, each worker needs kDescriptorsPerJob.
INSTANTIATE_TEST_SUITE_P(
    Table, WorkerCounts,
    ::testing::Values(CountCase{"room_for_all", 4, 100, 10 + 4 * kDescriptorsPerJob, 4, false},
                      CountCase{"one_past_the_room", 5, 100, 10 + 4 * kDescriptorsPerJob, 4, true},
                      CountCase{"no_more_than_pictures", 8, 3, 0, 3, false},
                      CountCase{"at_least_one", 4, 100, 5, 1, true},
                      CountCase{"every_core_is_not_said", 0, 100, 10 + kDescriptorsPerJob, 1,
                                false},
                      CountCase{"no_more_than_the_most", 1000, 100000, 0, kMaxWorkers, false}),
    [](const ::testing::TestParamInfo<CountCase>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace kvl
