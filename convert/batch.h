#pragma once
// A batch of pictures, as kvl convert and the batch window run it, in
// stages that are steps of their own, so that a shell can stand between
// them (list the pictures, show the slides' names, say a lowered count):
//
//   walk      PicturesOf (picture_walk.h), or WalkEachFileOnce: the operands,
//             or with -r the pictures below them
//   plan      PlanBatch: an entry for each slide to make, with its pictures,
//             its slide, its claim on it and what the run does with it;
//             -u's newer slides left and -o's folders made when asked
//   run       BatchRunner: the entries that convert, on the workers
//             CountWorkers allows (worker_count.h), a stop finishing the
//             slides in hand and leaving the rest
//   outcomes  by entry, in the plan's order (a command's lines) or as each
//             is done (a window's rows); the shell prints or shows them
//
// An entry lists its pictures so that a slide made of more than one, or
// entries named in an order of their own, stay one entry each.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "convert/batch_pool.h"
#include "convert/convert_one.h"
#include "convert/picture_walk.h"
#include "convert/show_choices.h"
#include "convert/slide_claims.h"

namespace kvl {

// One slide of a batch and what the run does with it.
struct PlannedSlide {
  enum class State {
    kConverts,       // its picture is converted into its slide
    kLeft,           // -u: its slide was newer than its picture, and is left as it is
    kSameFile,       // the file of entry `claim.first` named again: passed over in silence
    kTaken,          // another file whose slide entry `claim.first` writes: it fails
    kFolderFailure,  // a folder the walk could not read (its item's folderFailure says why)
    kNotPicture,     // a file below a walked folder that is no picture: it writes nothing
    kRepeat,         // --skip-duplicates: the same bytes as entry `repeatOf`'s picture: passed over
  };
  State state = State::kConverts;
  std::vector<std::size_t> sources;  // its pictures, as indices into the plan's items
  std::string slide;                 // where it goes; empty for kNotPicture
  // Its claim on `slide`, `first` an entry of the plan. A folder that could
  // not be read claims the slide its name would make, as a picture would.
  SlideClaim claim;
  std::size_t repeatOf = 0;  // kRepeat: the entry whose picture this one repeats
};

struct BatchPlan {
  std::vector<WalkItem> items;        // as walked
  std::vector<PlannedSlide> entries;  // in the order their outcomes are told
  // The seed a shuffled run's order was drawn from, given or fresh.
  std::optional<std::uint64_t> shuffleSeed;

  // The first picture of `entry`.
  const WalkItem& SourceOf(const PlannedSlide& entry) const { return items[entry.sources.front()]; }
  // Each entry's slide, by entry.
  std::vector<std::string> Slides() const;
  // The entries that convert.
  std::size_t Converting() const;
  // The pictures of the entries that are pictures (neither a folder's
  // failure nor a file that is no picture): two for a pair.
  std::size_t Pictures() const;
};

struct PlanRules {
  bool leaveNewer = false;      // -u: an entry whose slide is newer than its pictures is left
  bool makeSubfolders = false;  // the folders below -o that the converting entries' slides go into
  ShowChoices show = {};        // the order, names and pairs of the slides
};

// The plan of `items` for slides made under `options`: by default one entry
// per item, in their order. With `show`:
//  - an order other than kAsWalked puts the pictures in that order
//    (ShowOrder), after the folders that could not be read and the files
//    that are no picture, in their walk's order;
//  - `pair`: a picture that is taller than wide as it is shown (after the
//    turns of `options`) is one entry with the next such picture of the
//    order, at the first one's place; the last one left alone is single;
//  - each picture's or pair's slide is named by `nameTemplate` ({n} counts
//    the slides), else after its picture, a pair "FIRST+SECOND.kvl" beside
//    the first; the claims are made on those names.
//  - `skipDuplicates`: a picture with the bytes of an earlier one of the
//    order is kRepeat, before the pairs, the names and the claims, which it
//    takes no part in.
// A file named twice is passed over before any of this. Looks at the disk
// (the pictures' identities and sizes, -u's times, the dates) and, with
// `makeSubfolders`, makes folders: not for a window's thread. A template
// that cannot be read is a Refusal.
BatchPlan PlanBatch(std::vector<WalkItem> items, const ConvertOptions& options,
                    const PlanRules& rules = {});

// The items of `operands` walked as `kvl convert -r` walks them, with a
// picture named twice (the same file) kept once.
std::vector<WalkItem> WalkEachFileOnce(const std::vector<std::string>& operands);

// True when the slide of `entry` exists and is newer than each of its pictures.
bool HasNewerSlide(const BatchPlan& plan, const PlannedSlide& entry);

// The entries of `plan` made of two pictures.
std::size_t PairsOf(const BatchPlan& plan);

// What became of one converting entry.
struct EntryOutcome {
  std::size_t entry = 0;
  std::optional<ConvertResult> result;  // nothing: not converted (left, or the run stopped first)
  bool left = false;  // not converted: its slide was newer than its picture when its turn came
};

// Makes one entry's slide, on a worker.
using EntryConversion =
    std::function<ConvertResult(const BatchPlan& plan, const PlannedSlide& entry)>;

// ConvertOne of the entry's picture into its slide under `options`, or
// ConvertPair of its two.
EntryConversion ConvertEntries(ConvertOptions options);

struct RunChoices {
  unsigned workers = 1;  // threads; 0: the calling thread converts every entry as the run begins
  OutcomeOrder order = OutcomeOrder::kAsHandedIn;  // kAsHandedIn: the plan's order
  // Checked as each entry begins, not when planning: the window's "Pomiń
  // istniejące" leaves a slide written while its run goes on.
  bool leaveNewer = false;
  ThreadMaker makeThread = SystemThreads();
};

// Runs the converting entries of a plan: every one is handed to the workers
// as the runner is made. The plan must outlive the runner.
class BatchRunner {
 public:
  // `ready` is called after each entry, on the thread that converted it.
  BatchRunner(const BatchPlan& plan, EntryConversion convert, RunChoices choices,
              std::function<void()> ready = {});
  BatchRunner(const BatchRunner&) = delete;
  BatchRunner& operator=(const BatchRunner&) = delete;

  unsigned Workers() const { return pool_.Workers(); }
  // On the thread that made the runner only, as are Done, Next and Stop:
  // the entries whose outcome has not been taken.
  std::size_t Outstanding() const { return pool_.Outstanding(); }
  // The next outcome (see RunChoices::order), when it is there.
  std::optional<EntryOutcome> Done();
  // The next outcome, once it is there; there must be one outstanding.
  EntryOutcome Next();
  // The entries not begun are not converted (their outcomes come empty);
  // those in hand finish.
  void Stop() { pool_.Stop(); }

 private:
  struct Job {
    std::size_t entry = 0;
    bool left = false;
  };
  using Pool = BatchPool<Job>;
  static EntryOutcome OutcomeOf(Pool::Outcome outcome);

  const BatchPlan& plan_;
  const EntryConversion convert_;
  const bool leaveNewer_;
  Pool pool_;  // last: its workers end before the rest goes
};

}  // namespace kvl
