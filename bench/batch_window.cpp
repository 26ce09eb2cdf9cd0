// The batch window's conversion speed: opens "Konwersja wielu obrazów"
// offscreen on the pictures given, waits for the list and its previews,
// then times "Konwertuj wszystkie" to the run's end and prints the
// pictures, the seconds and the slides a second on one line. bench/batch_window.sh runs it beside
// `kvl convert -j`.
//
//   batch_window PICTURE_OR_FOLDER...

#include "ui/batch/batch_window.h"

#include <cstdio>
#include <cstdlib>

#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QPushButton>
#include <QTreeWidget>

#include "ui/batch/batch_run.h"
#include "ui/common/slide_folder.h"
#include "ui/dialogs/dialogs.h"

namespace {

// Nothing is asked; an error box would end the measurement.
class NoDialogs : public WindowDialogs {
 public:
  std::optional<QString> ChoosePicture(QWidget*) override { return std::nullopt; }
  std::optional<kvl::TColor> ChooseColor(QWidget*, kvl::TColor) override { return std::nullopt; }
  void ShowError(QWidget*, const QString& text, const QString&) override {
    std::fprintf(stderr, "batch_window: %s\n", qPrintable(text));
    std::exit(EXIT_FAILURE);
  }
};

// Runs the event loop until `done` holds.
template <typename Condition>
void WaitFor(Condition done) {
  while (!done()) QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: batch_window PICTURE_OR_FOLDER...\n");
    return 2;
  }
  qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  QStringList paths = QCoreApplication::arguments().mid(1);
  NoDialogs dialogs;
  SlideFolder folder;
  BatchWindow window(paths, dialogs, folder, kvl::ComposeOptions{});
  window.show();
  WaitFor([&] { return window.Listed(); });
  const int rows = window.List()->topLevelItemCount();
  // The previews are drawn as the list shows; the user converts after that.
  WaitFor([&] { return window.PreviewsDone() >= rows; });

  QElapsedTimer clock;
  bool finished = false;
  QObject::connect(&window, &BatchWindow::RunFinished, [&] { finished = true; });
  clock.start();
  window.ConvertAll()->click();
  WaitFor([&] { return finished; });
  const double seconds = static_cast<double>(clock.nsecsElapsed()) / 1e9;
  int failed = 0;
  for (const BatchOutcome& outcome : window.Run()->Outcomes())
    if (outcome.kind == BatchOutcome::Kind::kFailed || outcome.kind == BatchOutcome::Kind::kWaiting)
      ++failed;
  std::printf("%d %.3f %.1f\n", rows, seconds, rows / seconds);
  return failed == 0 ? EXIT_SUCCESS : EXIT_FAILURE;
}
