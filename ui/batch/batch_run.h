#pragma once
// BatchRun: the batch window's face of the batch engine (convert/batch.h),
// with no widget of its own. It starts a planned run on the workers the
// engine allows and posts each entry's outcome to the window's thread as
// it is done, in Polish.

#include <cstddef>
#include <memory>
#include <optional>
#include <vector>

#include <QElapsedTimer>
#include <QObject>
#include <QString>

#include "convert/batch.h"
#include "convert/convert_one.h"

// What became of one picture of a batch.
struct BatchOutcome {
  enum class Kind {
    kWaiting,   // not converted (yet, or the run was cancelled before it)
    kWritten,   // "Zapisano"
    kReplaced,  // "Zastąpiono"
    kSkipped,   // "Pominięto": its slide was newer than it
    kFailed,    // its message in `message`
  };
  Kind kind = Kind::kWaiting;
  QString message;  // for kFailed: one line
};

class BatchRun : public QObject {
  Q_OBJECT

 public:
  explicit BatchRun(QObject* parent = nullptr);
  // Waits for the slides in hand; none is left half written.
  ~BatchRun() override;

  // Converts every entry of `plan` that converts, on `workers` threads (0:
  // every core) within the limit of open files, leaving a picture whose
  // slide is newer than it when `skipExisting`. An entry whose slide
  // another one of the run writes fails at once with the reason. Only one
  // run at a time.
  void Start(kvl::BatchPlan plan, kvl::ConvertOptions options, bool skipExisting,
             unsigned workers = 0);
  // The pictures not begun stay as they are; those in hand are finished.
  void Cancel();
  bool Running() const { return running_; }
  bool Cancelled() const { return cancelled_; }

  const kvl::BatchPlan& Plan() const { return plan_; }
  // By entry.
  const std::vector<BatchOutcome>& Outcomes() const { return outcomes_; }
  // Pictures reported so far and those the run has to report in all.
  std::size_t Done() const { return done_; }
  std::size_t Total() const { return total_; }
  double Seconds() const { return clock_.isValid() ? clock_.elapsed() / 1000.0 : 0.0; }

 signals:
  void Reported(int index);
  // Every worker has stopped: all done, or cancelled.
  void Finished();

 private:
  void Take(std::size_t index, BatchOutcome outcome);
  // Takes the engine's outcomes that are there; on the window's thread.
  void TakeReady();
  void Finish();

  kvl::BatchPlan plan_;
  std::vector<BatchOutcome> outcomes_;
  bool cancelled_ = false;
  std::size_t done_ = 0;
  std::size_t total_ = 0;
  bool running_ = false;
  QElapsedTimer clock_;
  std::unique_ptr<kvl::BatchRunner> runner_;  // last: its workers end before the plan goes
};

// What a row says of `outcome`, in Polish.
QString OutcomeText(const BatchOutcome& outcome);
