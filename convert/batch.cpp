/*
 * Plans and runs a batch of conversions. PlanBatch puts the walked items in show order, gives each
 * picture a slide path and a claim on it through ClaimSlides, and may mark byte-identical repeats
 * and merge portrait pairs or rename slides. It then settles each entry's final state and makes
 * output subfolders. BatchRunner hands the kConverts entries to a pool and turns its outcomes into
 * EntryOutcome by entry index. Entries point at items through `sources` and at other entries
 * through `repeatOf` and `claim.first`, so every step that reorders entries must remap those
 * indices.
 */
#include "convert/batch.h"

#include <algorithm>
#include <numeric>
#include <utility>

#include "base/file_io.h"
#include "convert/convert_pair.h"
#include "convert/repeated_pictures.h"
#include "convert/show_order.h"
#include "convert/slide_name_template.h"
#include "convert/slide_place.h"
#include "picture/compose/pair.h"
#include "picture/reader_choice.h"
#include "slide/slide.h"

namespace kvl {

// Gives one slide path per entry, whatever the entry's state, so that positions match `entries`.
std::vector<std::string> BatchPlan::Slides() const {
  std::vector<std::string> slides;
  slides.reserve(entries.size());
  for (const PlannedSlide& entry : entries) slides.push_back(entry.slide);
  return slides;
}

std::size_t BatchPlan::Converting() const {
  return static_cast<std::size_t>(std::count_if(
      entries.begin(), entries.end(),
      [](const PlannedSlide& entry) { return entry.state == PlannedSlide::State::kConverts; }));
}

// Counts sources, so a pair counts two pictures. Repeats, taken and left entries count too; only
// failed folders and non-pictures count none.
std::size_t BatchPlan::Pictures() const {
  std::size_t pictures = 0;
  for (const PlannedSlide& entry : entries)
    if (entry.state != PlannedSlide::State::kFolderFailure &&
        entry.state != PlannedSlide::State::kNotPicture)
      pictures += entry.sources.size();
  return pictures;
}

namespace {

using State = PlannedSlide::State;

// Only a picture that loads has a shape; one that does not is left single,
// to fail with its own message when its turn comes.
bool IsPortraitFile(const std::string& path, const ComposeOptions& compose) {
  // Any std::exception from loading makes the picture count as not portrait, so it is never
  // paired.
  try {
    PictureObjects pictures;
    return IsShownPortrait(LoadPicture(path, pictures), compose);
  } catch (const std::exception&) {
    return false;
  }
}

// The folder part of `slide`, its final "/" kept.
std::string FolderOfSlide(const std::string& slide) {
  // Assuming FileNameOf gives the part after the last "/", "out/a/b.kvl" gives "out/a/" and a bare
  // "b.kvl" gives an empty string.
  return slide.substr(0, slide.size() - FileNameOf(slide).size());
}

constexpr std::string_view kSlideExtension = ".kvl";

std::string WithoutSlideExtension(std::string_view name) {
  // The last four characters are dropped whatever they are, so `name` must end in the extension.
  return std::string(name.substr(0, name.size() - kSlideExtension.size()));
}

// Marks kRepeat each picture with the bytes of an earlier one.
void PassOverRepeats(BatchPlan& plan) {
  // Non-pictures, entries of failed folders and entries naming an earlier file again are not
  // compared. `candidates` maps each compared path back to its entry.
  std::vector<std::size_t> candidates;
  std::vector<std::string> paths;
  for (std::size_t n = 0; n < plan.entries.size(); ++n) {
    const PlannedSlide& entry = plan.entries[n];
    if (entry.state == State::kNotPicture || plan.SourceOf(entry).folderFailure ||
        entry.claim.kind == SlideClaim::Kind::kSameFile)
      continue;
    candidates.push_back(n);
    paths.push_back(plan.SourceOf(entry).path);
  }
  // Each result is an index into `paths` and is translated back through `candidates`. With
  // candidates {0, 2, 5} and repeats {none, none, 0}, entry 5 becomes a kRepeat of entry 0.
  const std::vector<std::optional<std::size_t>> repeats = SameBytesAsEarlier(paths);
  for (std::size_t i = 0; i < candidates.size(); ++i) {
    if (!repeats[i]) continue;
    PlannedSlide& entry = plan.entries[candidates[i]];
    entry.state = State::kRepeat;
    entry.repeatOf = candidates[*repeats[i]];
    // A repeat writes nothing, so it loses its claim on a slide name.
    entry.claim = {};
  }
}

// The slides of the pictures and pairs, their names made anew, and their
// claims made on those names; a file named twice stays passed over.
void ShapeShow(BatchPlan& plan, const ConvertOptions& options, const ShowChoices& show) {
  // Selects the entries that will write a slide of their own. It is used both for pairing and for
  // the template's total count.
  const auto isSlide = [&plan](const PlannedSlide& entry) {
    return entry.state != State::kNotPicture && entry.state != State::kRepeat &&
           !plan.SourceOf(entry).folderFailure && entry.claim.kind != SlideClaim::Kind::kSameFile;
  };
  std::vector<PlannedSlide> shaped;
  std::vector<std::size_t> shapedIndex(plan.entries.size());
  // The portrait that waits for the next one, as an index of `shaped`.
  std::size_t waitingEntry = 0;
  bool isWaiting = false;
  for (std::size_t n = 0; n < plan.entries.size(); ++n) {
    PlannedSlide& entry = plan.entries[n];
    if (show.pair && isSlide(entry) && IsPortraitFile(plan.SourceOf(entry).path, options.compose)) {
      if (isWaiting) {
        shaped[waitingEntry].sources.push_back(entry.sources.front());
        shapedIndex[n] = waitingEntry;
        isWaiting = false;
        continue;
      }
      isWaiting = true;
      waitingEntry = shaped.size();
    }
    shapedIndex[n] = shaped.size();
    shaped.push_back(std::move(entry));
  }
  // repeatOf and claim.first still hold old entry indices, so they are moved to positions in
  // `shaped`. A repeat of the second picture of a pair then points at the pair's entry.
  for (PlannedSlide& entry : shaped) {
    if (entry.state == State::kRepeat)
      entry.repeatOf = shapedIndex[entry.repeatOf];
    else if (entry.claim.kind == SlideClaim::Kind::kSameFile)
      entry.claim.first = shapedIndex[entry.claim.first];
  }
  plan.entries = std::move(shaped);

  // An empty template keeps the picture-derived names. `count` is the number of slide-writing
  // entries, which the template can use as the total.
  const SlideNameTemplate names =
      show.nameTemplate.empty() ? SlideNameTemplate() : SlideNameTemplate::Parse(show.nameTemplate);
  const std::size_t count =
      static_cast<std::size_t>(std::count_if(plan.entries.begin(), plan.entries.end(), isSlide));
  std::size_t place = 0;
  std::vector<std::size_t> claiming;
  std::vector<std::string> pictures, slides;
  for (std::size_t n = 0; n < plan.entries.size(); ++n) {
    PlannedSlide& entry = plan.entries[n];
    if (entry.state == State::kNotPicture || entry.state == State::kRepeat ||
        entry.claim.kind == SlideClaim::Kind::kSameFile)
      continue;
    const WalkItem& first = plan.SourceOf(entry);
    if (!first.folderFailure) {
      // Places are numbered from 1 and skip entries of failed folders, which keep their old slide
      // name.
      ++place;
      if (!names.Empty()) {
        entry.slide = FolderOfSlide(entry.slide) + names.NameFor({first.path, place, count});
      } else if (entry.sources.size() == 2) {
        const std::string second = SlidePathFor(plan.items[entry.sources[1]].path);
        entry.slide = WithoutSlideExtension(entry.slide) + "+" + std::string(FileNameOf(second));
      }
    }
    claiming.push_back(n);
    pictures.push_back(first.path);
    slides.push_back(entry.slide);
  }
  // Names changed, so claims are made again. claims[i].first indexes `claiming` and is mapped back
  // to an entry index.
  const std::vector<SlideClaim> claims = ClaimSlides(pictures, slides);
  for (std::size_t i = 0; i < claiming.size(); ++i)
    plan.entries[claiming[i]].claim = {claims[i].kind, claiming[claims[i].first]};
}

}  // namespace

bool HasNewerSlide(const BatchPlan& plan, const PlannedSlide& entry) {
  // True only when the slide is newer for each source, so both pictures of a pair must have it.
  return std::all_of(entry.sources.begin(), entry.sources.end(), [&](std::size_t source) {
    return HasNewerSlide(plan.items[source].path, entry.slide);
  });
}

std::size_t PairsOf(const BatchPlan& plan) {
  return static_cast<std::size_t>(
      std::count_if(plan.entries.begin(), plan.entries.end(),
                    [](const PlannedSlide& entry) { return entry.sources.size() == 2; }));
}

BatchPlan PlanBatch(std::vector<WalkItem> items, const ConvertOptions& options,
                    const PlanRules& rules) {
  const ShowChoices& show = rules.show;
  BatchPlan plan;
  plan.items = std::move(items);
  std::vector<std::size_t> sequence;
  // kAsWalked keeps walk order. Other orders put non-pictures and failed folders first, in walk
  // order, and then the pictures in ShowOrder's order.
  if (show.order == ShowChoices::Order::kAsWalked) {
    sequence.resize(plan.items.size());
    std::iota(sequence.begin(), sequence.end(), std::size_t{0});
  } else {
    std::vector<std::size_t> pictureItems;
    std::vector<std::string> paths;
    for (std::size_t n = 0; n < plan.items.size(); ++n) {
      const WalkItem& item = plan.items[n];
      if (item.notPicture || item.folderFailure) {
        sequence.push_back(n);
      } else {
        pictureItems.push_back(n);
        paths.push_back(item.path);
      }
    }
    std::uint64_t seed = 0;
    if (show.order == ShowChoices::Order::kShuffle) {
      // The seed is used only for shuffling; the given seed or a fresh one is recorded in
      // `shuffleSeed`.
      seed = show.seed ? *show.seed : FreshSeed();
      plan.shuffleSeed = seed;
    }
    for (const std::size_t i : ShowOrder(paths, show.order, seed))
      sequence.push_back(pictureItems[i]);
  }
  // There is one entry per item at this point; ShapeShow may later merge two entries into a pair.
  plan.entries.resize(sequence.size());
  // Files that are no picture write nothing and claim no slide.
  std::vector<std::size_t> claiming;
  std::vector<std::string> pictures, slides;
  for (std::size_t n = 0; n < sequence.size(); ++n) {
    const WalkItem& item = plan.items[sequence[n]];
    PlannedSlide& entry = plan.entries[n];
    entry.sources = {sequence[n]};
    if (item.notPicture) {
      entry.state = State::kNotPicture;
      continue;
    }
    entry.slide = SlidePathOf(item.path, options, item.subfolder);
    claiming.push_back(n);
    pictures.push_back(item.path);
    slides.push_back(entry.slide);
  }
  // Only pictures take part. claims[i].first is a position among them and is mapped back to an
  // entry, so a kSameFile or taken entry points at its earlier holder.
  const std::vector<SlideClaim> claims = ClaimSlides(pictures, slides);
  for (std::size_t i = 0; i < claiming.size(); ++i)
    plan.entries[claiming[i]].claim = {claims[i].kind, claiming[claims[i].first]};
  if (show.skipDuplicates) PassOverRepeats(plan);
  // With the default show choices, names and claims from above stand and no pairs are made.
  if (!(show == ShowChoices{})) ShapeShow(plan, options, show);

  // Only the last subfolder made is remembered, so MakeSubfolders runs again whenever the
  // subfolder differs from the previous converting entry's.
  const std::string* madeSubfolder = nullptr;  // the last made: a walk lists folder by folder
  for (PlannedSlide& entry : plan.entries) {
    const WalkItem& item = plan.SourceOf(entry);
    if (entry.state == State::kNotPicture || entry.state == State::kRepeat) continue;
    if (item.folderFailure) {
      entry.state = State::kFolderFailure;
      continue;
    }
    // Any claim kind other than kWrites or kSameFile becomes kTaken.
    if (entry.claim.kind != SlideClaim::Kind::kWrites) {
      entry.state =
          entry.claim.kind == SlideClaim::Kind::kSameFile ? State::kSameFile : State::kTaken;
      continue;
    }
    // A left picture still holds its slide against the later ones.
    if (rules.leaveNewer && HasNewerSlide(plan, entry)) {
      entry.state = State::kLeft;
      continue;
    }
    entry.state = State::kConverts;
    // Subfolders are made only when writing into an output folder, and only for items found below
    // the walked folder.
    if (rules.makeSubfolders && !options.outputDir.empty() && !item.subfolder.empty() &&
        (!madeSubfolder || *madeSubfolder != item.subfolder)) {
      MakeSubfolders(options.outputDir, item.subfolder);
      madeSubfolder = &item.subfolder;
    }
  }
  return plan;
}

std::vector<WalkItem> WalkEachFileOnce(const std::vector<std::string>& operands) {
  std::vector<WalkItem> walked = PicturesOf(operands, /*recursive=*/true);
  // Compared by the slides beside them, whatever folder a run writes into.
  std::vector<std::string> pictures, slides;
  for (const WalkItem& item : walked) {
    pictures.push_back(item.path);
    slides.push_back(SlidePathFor(item.path));
  }
  // The slide beside each file is the key, so a file reached through two operands is kSameFile the
  // second time and dropped. Entries of failed folders are always kept.
  const std::vector<SlideClaim> claims = ClaimSlides(pictures, slides);
  std::vector<WalkItem> items;
  for (std::size_t n = 0; n < walked.size(); ++n)
    if (walked[n].folderFailure || claims[n].kind != SlideClaim::Kind::kSameFile)
      items.push_back(std::move(walked[n]));
  return items;
}

EntryConversion ConvertEntries(ConvertOptions options) {
  // `options` is moved into the returned function and lives as long as it does.
  return [options = std::move(options)](const BatchPlan& plan, const PlannedSlide& entry) {
    if (entry.sources.size() == 2)
      return ConvertPair(plan.items[entry.sources[0]].path, plan.items[entry.sources[1]].path,
                         entry.slide, options);
    return ConvertOne(plan.SourceOf(entry).path, entry.slide, options);
  };
}

// The newer-slide test is repeated just before each conversion on a worker, since a slide may be
// written after planning. A job found that way comes back with `left` set and no result.
BatchRunner::BatchRunner(const BatchPlan& plan, EntryConversion convert, RunChoices choices,
                         std::function<void()> ready)
    : plan_(plan),
      convert_(std::move(convert)),
      leaveNewer_(choices.leaveNewer),
      pool_(
          choices.workers,
          [this](Job& job) -> std::optional<ConvertResult> {
            const PlannedSlide& entry = plan_.entries[job.entry];
            if (leaveNewer_ && HasNewerSlide(plan_, entry)) {
              job.left = true;
              return std::nullopt;
            }
            return convert_(plan_, entry);
          },
          std::move(ready), choices.order, choices.makeThread) {
  // Only kConverts entries are queued, in entry order; each job holds its entry index.
  for (std::size_t n = 0; n < plan_.entries.size(); ++n)
    if (plan_.entries[n].state == PlannedSlide::State::kConverts) pool_.Add({n, false});
}

EntryOutcome BatchRunner::OutcomeOf(Pool::Outcome outcome) {
  return {outcome.job.entry, std::move(outcome.result), outcome.job.left};
}

std::optional<EntryOutcome> BatchRunner::Done() {
  // Gives nothing while the pool has no outcome to hand back.
  std::optional<Pool::Outcome> outcome = pool_.Done();
  if (!outcome) return std::nullopt;
  return OutcomeOf(std::move(*outcome));
}

EntryOutcome BatchRunner::Next() { return OutcomeOf(pool_.Next()); }

}  // namespace kvl
