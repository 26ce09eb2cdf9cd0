#pragma once
// BatchRun: the conversion of many pictures behind the batch window, with
// no widget of its own. It walks what was given as `kvl convert -r` walks
// it, plans each picture's slide and its claim on it, and converts on every
// core through the one-picture conversion kvl runs, reporting each picture
// to the window's thread as it is done.

#include <atomic>
#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <QElapsedTimer>
#include <QObject>
#include <QString>
#include <QStringList>

#include "convert/convert_one.h"
#include "convert/picture_walk.h"
#include "convert/slide_claims.h"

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

// The pictures of a batch with their slides, as they stand for one set of
// options.
struct BatchPlan {
  std::vector<kvl::WalkItem> items;
  std::vector<std::string> slides;      // by item
  std::vector<kvl::SlideClaim> claims;  // by item
};

// The items of `operands` (local paths) walked as `kvl convert -r` walks
// them, with a picture named twice (the same file) kept once. Reads the
// disk: not for the window's thread.
std::vector<kvl::WalkItem> WalkBatch(const std::vector<std::string>& operands);
// Each item's slide under `options` and its claim on it. Looks at the disk
// (the slides' folders, the pictures' identities).
BatchPlan PlanBatch(std::vector<kvl::WalkItem> items, const kvl::ConvertOptions& options);
// True when the slide at `slide` was modified after the picture at
// `picture` (both exist).
bool SlideIsNewer(const std::string& picture, const std::string& slide);

class BatchRun : public QObject {
  Q_OBJECT

 public:
  explicit BatchRun(QObject* parent = nullptr);
  // Waits for the slides in hand; none is left half written.
  ~BatchRun() override;

  // Converts every picture of `plan` whose claim writes its slide, on
  // `workers` threads (0: every core), leaving a picture whose slide is
  // newer than it when `skipExisting`. A picture whose slide another one
  // of the run writes fails at once with the reason. Only one run at a time.
  void Start(BatchPlan plan, kvl::ConvertOptions options, bool skipExisting, unsigned workers = 0);
  // The pictures not begun stay as they are; those in hand are finished.
  void Cancel();
  bool Running() const { return running_; }
  bool Cancelled() const { return cancel_.load(); }

  const BatchPlan& Plan() const { return plan_; }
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
  struct Shared;
  void Take(std::size_t index, BatchOutcome outcome);
  void Join();

  BatchPlan plan_;
  std::vector<BatchOutcome> outcomes_;
  std::vector<std::jthread> workers_;
  std::atomic<bool> cancel_ = false;
  std::size_t done_ = 0;
  std::size_t total_ = 0;
  std::size_t workersLeft_ = 0;
  bool running_ = false;
  QElapsedTimer clock_;
};

// What a row says of `outcome`, in Polish.
QString OutcomeText(const BatchOutcome& outcome);
