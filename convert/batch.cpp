#include "convert/batch.h"

#include <algorithm>
#include <utility>

#include "convert/slide_place.h"
#include "slide/slide.h"

namespace kvl {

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

std::size_t BatchPlan::Pictures() const {
  return static_cast<std::size_t>(
      std::count_if(entries.begin(), entries.end(), [](const PlannedSlide& entry) {
        return entry.state != PlannedSlide::State::kFolderFailure &&
               entry.state != PlannedSlide::State::kNotPicture;
      }));
}

BatchPlan PlanBatch(std::vector<WalkItem> items, const ConvertOptions& options,
                    const PlanRules& rules) {
  using State = PlannedSlide::State;
  BatchPlan plan;
  plan.items = std::move(items);
  plan.entries.resize(plan.items.size());
  // Files that are no picture write nothing and claim no slide.
  std::vector<std::size_t> claiming;
  std::vector<std::string> pictures, slides;
  for (std::size_t n = 0; n < plan.items.size(); ++n) {
    const WalkItem& item = plan.items[n];
    PlannedSlide& entry = plan.entries[n];
    entry.sources = {n};
    if (item.notPicture) {
      entry.state = State::kNotPicture;
      continue;
    }
    entry.slide = SlidePathOf(item.path, options, item.subfolder);
    claiming.push_back(n);
    pictures.push_back(item.path);
    slides.push_back(entry.slide);
  }
  const std::vector<SlideClaim> claims = ClaimSlides(pictures, slides);
  for (std::size_t i = 0; i < claiming.size(); ++i)
    plan.entries[claiming[i]].claim = {claims[i].kind, claiming[claims[i].first]};

  const std::string* madeSubfolder = nullptr;  // the last made: a walk lists folder by folder
  for (std::size_t n = 0; n < plan.items.size(); ++n) {
    const WalkItem& item = plan.items[n];
    PlannedSlide& entry = plan.entries[n];
    if (entry.state == State::kNotPicture) continue;
    if (item.folderFailure) {
      entry.state = State::kFolderFailure;
      continue;
    }
    if (entry.claim.kind != SlideClaim::Kind::kWrites) {
      entry.state =
          entry.claim.kind == SlideClaim::Kind::kSameFile ? State::kSameFile : State::kTaken;
      continue;
    }
    // A left picture still holds its slide against the later ones.
    if (rules.leaveNewer && HasNewerSlide(item.path, entry.slide)) {
      entry.state = State::kLeft;
      continue;
    }
    entry.state = State::kConverts;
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
  const std::vector<SlideClaim> claims = ClaimSlides(pictures, slides);
  std::vector<WalkItem> items;
  for (std::size_t n = 0; n < walked.size(); ++n)
    if (walked[n].folderFailure || claims[n].kind != SlideClaim::Kind::kSameFile)
      items.push_back(std::move(walked[n]));
  return items;
}

EntryConversion ConvertEntries(ConvertOptions options) {
  return [options = std::move(options)](const BatchPlan& plan, const PlannedSlide& entry) {
    return ConvertOne(plan.SourceOf(entry).path, entry.slide, options);
  };
}

BatchRunner::BatchRunner(const BatchPlan& plan, EntryConversion convert, RunChoices choices,
                         std::function<void()> ready)
    : plan_(plan),
      convert_(std::move(convert)),
      leaveNewer_(choices.leaveNewer),
      pool_(
          choices.workers,
          [this](Job& job) -> std::optional<ConvertResult> {
            const PlannedSlide& entry = plan_.entries[job.entry];
            if (leaveNewer_ && HasNewerSlide(plan_.SourceOf(entry).path, entry.slide)) {
              job.left = true;
              return std::nullopt;
            }
            return convert_(plan_, entry);
          },
          std::move(ready), choices.order, choices.makeThread) {
  for (std::size_t n = 0; n < plan_.entries.size(); ++n)
    if (plan_.entries[n].state == PlannedSlide::State::kConverts) pool_.Add({n, false});
}

EntryOutcome BatchRunner::OutcomeOf(Pool::Outcome outcome) {
  return {outcome.job.entry, std::move(outcome.result), outcome.job.left};
}

std::optional<EntryOutcome> BatchRunner::Done() {
  std::optional<Pool::Outcome> outcome = pool_.Done();
  if (!outcome) return std::nullopt;
  return OutcomeOf(std::move(*outcome));
}

EntryOutcome BatchRunner::Next() { return OutcomeOf(pool_.Next()); }

}  // namespace kvl
