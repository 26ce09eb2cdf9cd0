/*
 * BatchRun runs a batch conversion and keeps one outcome per plan entry. Start records the entries
 * the plan has already settled, such as folder failures, skips and taken slides. It then hands the
 * rest to a BatchRunner, whose ready callback queues TakeReady onto this object. TakeReady drains
 * the finished outcomes and calls Finish once none are outstanding, which emits Finished. Take
 * stores each outcome by its entry index, counts it and emits Reported.
 */
#include "ui/batch/batch_run.h"

#include <string>
#include <utility>

#include <QMetaObject>

#include "convert/worker_count.h"
#include "ui/dialogs/error_box.h"
#include "ui/qt/local_paths.h"

namespace {

// With no failure the slide counts as written or replaced; a failure's text is prefixed with its
// slide's shown name whenever the failure names a slide.
BatchOutcome OutcomeOf(const kvl::ConvertResult& result) {
  if (!result.failure)
    return {result.replaced ? BatchOutcome::Kind::kReplaced : BatchOutcome::Kind::kWritten, {}};
  QString message = ErrorBoxText(result.failure->message);
  if (!result.failure->slide.empty())
    message = ShownName(result.failure->slide) + QStringLiteral(": ") + message;
  return {BatchOutcome::Kind::kFailed, message};
}

}  // namespace

BatchRun::BatchRun(QObject* parent) : QObject(parent) {}

// The runner goes first, while the rest of this object still stands, since its callback refers to
// this.
BatchRun::~BatchRun() { runner_.reset(); }

void BatchRun::Start(kvl::BatchPlan plan, kvl::ConvertOptions options, bool skipExisting,
                     unsigned workers) {
  using State = kvl::PlannedSlide::State;
  // A Start while a run is going is ignored.
  if (running_) return;
  runner_.reset();
  plan_ = std::move(plan);
  // One outcome per plan entry, indexed like plan_.entries; Take writes by that index.
  outcomes_.assign(plan_.entries.size(), BatchOutcome{});
  cancelled_ = false;
  done_ = 0;
  total_ = plan_.entries.size();
  running_ = true;
  clock_.start();

  // Entries the plan already decided are reported here, before any conversion; only kConverts
  // entries are left to the runner.
  for (std::size_t n = 0; n < plan_.entries.size(); ++n) {
    const kvl::PlannedSlide& entry = plan_.entries[n];
    switch (entry.state) {
      case State::kConverts: break;
      case State::kFolderFailure:
        Take(n, {BatchOutcome::Kind::kFailed, ErrorBoxText(*plan_.SourceOf(entry).folderFailure)});
        break;
      // Two names of one file: the second adds nothing.
      case State::kSameFile:
        Take(n, {BatchOutcome::Kind::kSkipped, QStringLiteral("ten sam plik co wyżej")});
        break;
      // The bytes of an earlier picture: its slide would be the same.
      case State::kRepeat:
        Take(n, {BatchOutcome::Kind::kSkipped,
                 QStringLiteral("to samo zdjęcie co %1")
                     .arg(ShownName(plan_.SourceOf(plan_.entries[entry.repeatOf]).path))});
        break;
      // Another file whose slide an earlier one writes: it says whose.
      case State::kTaken:
        Take(n, {BatchOutcome::Kind::kFailed,
                 QStringLiteral("Jego slajd %1 zapisuje już %2")
                     .arg(ShownName(entry.slide),
                          ShownName(plan_.SourceOf(plan_.entries[entry.claim.first]).path))});
        break;
      case State::kLeft:
      case State::kNotPicture: Take(n, {BatchOutcome::Kind::kSkipped, {}}); break;
    }
  }

  const std::size_t converting = plan_.Converting();
  runner_ = std::make_unique<kvl::BatchRunner>(
      plan_, kvl::ConvertEntries(std::move(options)),
      kvl::RunChoices{
          .workers = kvl::CountWorkers(workers, converting, kvl::OpenDescriptors()).workers,
          .order = kvl::OutcomeOrder::kAsDone,
          .leaveNewer = skipExisting,
      },
      [this] {
        // Queued, so TakeReady runs from this object's event loop rather than inside whoever calls
        // the callback.
        QMetaObject::invokeMethod(
            this, [this] { TakeReady(); }, Qt::QueuedConnection);
      });
  // With nothing to convert, Finish is still queued, so Finished arrives after Start returns
  // rather than within it.
  if (converting == 0)
    QMetaObject::invokeMethod(
        this, [this] { Finish(); }, Qt::QueuedConnection);
}

void BatchRun::Cancel() {
  cancelled_ = true;
  if (runner_) runner_->Stop();
}

void BatchRun::TakeReady() {
  if (!running_ || !runner_) return;
  // Drains every outcome ready now; one that is neither left nor carries a result is not reported.
  while (std::optional<kvl::EntryOutcome> outcome = runner_->Done()) {
    if (outcome->left)
      Take(outcome->entry, {BatchOutcome::Kind::kSkipped, {}});
    else if (outcome->result)
      Take(outcome->entry, OutcomeOf(*outcome->result));
  }
  if (runner_->Outstanding() == 0) Finish();
}

void BatchRun::Finish() {
  // Guarded, so a late TakeReady or the queued call cannot emit Finished twice.
  if (!running_) return;
  running_ = false;
  emit Finished();
}

void BatchRun::Take(std::size_t index, BatchOutcome outcome) {
  outcomes_[index] = std::move(outcome);
  ++done_;
  emit Reported(static_cast<int>(index));
}

// A failure shows only its message; a skip adds its reason after the word when it has one.
QString OutcomeText(const BatchOutcome& outcome) {
  switch (outcome.kind) {
    case BatchOutcome::Kind::kWaiting: return QStringLiteral("Czeka");
    case BatchOutcome::Kind::kWritten: return QStringLiteral("Zapisano");
    case BatchOutcome::Kind::kReplaced: return QStringLiteral("Zastąpiono");
    case BatchOutcome::Kind::kSkipped:
      return outcome.message.isEmpty() ? QStringLiteral("Pominięto")
                                       : QStringLiteral("Pominięto: ") + outcome.message;
    case BatchOutcome::Kind::kFailed: return outcome.message;
  }
  return {};
}
