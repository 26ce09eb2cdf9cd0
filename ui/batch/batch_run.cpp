#include "ui/batch/batch_run.h"

#include <sys/stat.h>

#include <algorithm>
#include <utility>

#include <QMetaObject>
#include <QThread>

#include "convert/slide_place.h"
#include "slide/slide.h"
#include "ui/dialogs/error_box.h"
#include "ui/qt/local_paths.h"

std::vector<kvl::WalkItem> WalkBatch(const std::vector<std::string>& operands) {
  std::vector<kvl::WalkItem> walked = kvl::PicturesOf(operands, /*recursive=*/true);
  // One file named twice is one picture, as kvl converts it once.
  std::vector<std::string> pictures;
  std::vector<std::string> slides;
  for (const kvl::WalkItem& item : walked) {
    pictures.push_back(item.path);
    slides.push_back(kvl::SlidePathFor(item.path));
  }
  const std::vector<kvl::SlideClaim> claims = kvl::ClaimSlides(pictures, slides);
  std::vector<kvl::WalkItem> items;
  for (std::size_t n = 0; n < walked.size(); ++n)
    if (walked[n].folderFailure || claims[n].kind != kvl::SlideClaim::Kind::kSameFile)
      items.push_back(std::move(walked[n]));
  return items;
}

BatchPlan PlanBatch(std::vector<kvl::WalkItem> items, const kvl::ConvertOptions& options) {
  BatchPlan plan;
  plan.items = std::move(items);
  std::vector<std::string> pictures;
  for (const kvl::WalkItem& item : plan.items) {
    pictures.push_back(item.path);
    plan.slides.push_back(kvl::SlidePathOf(item.path, options, item.subfolder));
  }
  plan.claims = kvl::ClaimSlides(pictures, plan.slides);
  return plan;
}

bool SlideIsNewer(const std::string& picture, const std::string& slide) {
  struct stat pictureStatus {};
  struct stat slideStatus {};
  if (::stat(picture.c_str(), &pictureStatus) != 0 || ::stat(slide.c_str(), &slideStatus) != 0)
    return false;
  const timespec& p = pictureStatus.st_mtim;
  const timespec& s = slideStatus.st_mtim;
  return s.tv_sec > p.tv_sec || (s.tv_sec == p.tv_sec && s.tv_nsec > p.tv_nsec);
}

// What the workers share: the pictures to convert in order, and the next
// one to take.
struct BatchRun::Shared {
  BatchPlan plan;
  kvl::ConvertOptions options;
  bool skipExisting = false;
  std::vector<std::size_t> toConvert;
  std::atomic<std::size_t> next = 0;
};

BatchRun::BatchRun(QObject* parent) : QObject(parent) {}

BatchRun::~BatchRun() {
  cancel_ = true;
  Join();
}

void BatchRun::Join() {
  for (std::jthread& worker : workers_)
    if (worker.joinable()) worker.join();
  workers_.clear();
}

void BatchRun::Start(BatchPlan plan, kvl::ConvertOptions options, bool skipExisting,
                     unsigned workers) {
  if (running_) return;
  Join();
  plan_ = std::move(plan);
  outcomes_.assign(plan_.items.size(), BatchOutcome{});
  cancel_ = false;
  done_ = 0;
  total_ = plan_.items.size();
  running_ = true;
  clock_.start();

  auto shared = std::make_shared<Shared>();
  shared->plan = plan_;
  shared->options = std::move(options);
  shared->skipExisting = skipExisting;
  const std::string* madeSubfolder = nullptr;  // a walk lists folder by folder
  for (std::size_t n = 0; n < plan_.items.size(); ++n) {
    const kvl::WalkItem& item = plan_.items[n];
    if (item.folderFailure) {
      Take(n, {BatchOutcome::Kind::kFailed, ErrorBoxText(*item.folderFailure)});
      continue;
    }
    const kvl::SlideClaim& claim = plan_.claims[n];
    if (claim.kind == kvl::SlideClaim::Kind::kWrites) {
      shared->toConvert.push_back(n);
      const std::string& outputDir = shared->options.outputDir;
      if (!outputDir.empty() && !item.subfolder.empty() &&
          (!madeSubfolder || *madeSubfolder != item.subfolder)) {
        kvl::MakeSubfolders(outputDir, item.subfolder);
        madeSubfolder = &item.subfolder;
      }
      continue;
    }
    // Two names of one file: the second adds nothing. Another file whose
    // slide an earlier one writes: it says whose.
    if (claim.kind == kvl::SlideClaim::Kind::kSameFile) {
      Take(n, {BatchOutcome::Kind::kSkipped, QStringLiteral("ten sam plik co wyżej")});
      continue;
    }
    Take(n, {BatchOutcome::Kind::kFailed,
             QStringLiteral("Jego slajd %1 zapisuje już %2")
                 .arg(ShownName(plan_.slides[n]), ShownName(plan_.items[claim.first].path))});
  }

  unsigned wanted = workers != 0 ? workers : static_cast<unsigned>(QThread::idealThreadCount());
  wanted =
      std::max(1u, std::min<unsigned>(wanted, static_cast<unsigned>(shared->toConvert.size())));
  if (shared->toConvert.empty()) wanted = 0;
  workersLeft_ = wanted;
  for (unsigned w = 0; w < wanted; ++w) {
    workers_.emplace_back([this, shared] {
      for (std::size_t next;
           !cancel_.load() && (next = shared->next.fetch_add(1)) < shared->toConvert.size();) {
        const std::size_t n = shared->toConvert[next];
        const std::string& picture = shared->plan.items[n].path;
        const std::string& slide = shared->plan.slides[n];
        BatchOutcome outcome;
        if (shared->skipExisting && SlideIsNewer(picture, slide)) {
          outcome.kind = BatchOutcome::Kind::kSkipped;
        } else {
          const kvl::ConvertResult result = kvl::ConvertOne(picture, slide, shared->options);
          if (result.failure) {
            outcome.kind = BatchOutcome::Kind::kFailed;
            outcome.message = ErrorBoxText(result.failure->message);
            if (!result.failure->slide.empty())
              outcome.message =
                  ShownName(result.failure->slide) + QStringLiteral(": ") + outcome.message;
          } else {
            outcome.kind =
                result.replaced ? BatchOutcome::Kind::kReplaced : BatchOutcome::Kind::kWritten;
          }
        }
        QMetaObject::invokeMethod(
            this, [this, n, outcome] { Take(n, outcome); }, Qt::QueuedConnection);
      }
      QMetaObject::invokeMethod(
          this,
          [this] {
            if (--workersLeft_ != 0) return;
            running_ = false;
            emit Finished();
          },
          Qt::QueuedConnection);
    });
  }
  if (wanted == 0) {
    QMetaObject::invokeMethod(
        this,
        [this] {
          running_ = false;
          emit Finished();
        },
        Qt::QueuedConnection);
  }
}

void BatchRun::Cancel() { cancel_ = true; }

void BatchRun::Take(std::size_t index, BatchOutcome outcome) {
  outcomes_[index] = std::move(outcome);
  ++done_;
  emit Reported(static_cast<int>(index));
}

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
