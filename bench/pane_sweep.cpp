// The chooser's real preview pane swept over pictures that claim huge sizes:
// the highlight moves to the next file every HOLD_MS, as a user holding the
// down key does, and once it rests on the last the sweep waits until every
// preview's work has ended. Prints the peak resident memory, what is still
// resident afterwards, and the wall time.
//
//   pane_sweep HOLD_MS FILE...

#include <sys/resource.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>

#include <QApplication>
#include <QElapsedTimer>
#include <QThreadPool>

#include "ui/chooser/picture_preview_pane.h"
#include "ui/qt/preview_pool.h"

namespace {

double ResidentMiB() {
  std::ifstream statm("/proc/self/statm");
  long pages = 0, resident = 0;
  statm >> pages >> resident;
  return static_cast<double>(resident) * static_cast<double>(sysconf(_SC_PAGESIZE)) / 1048576.0;
}

// Runs the event loop for `ms`, so the pane takes what its work hands back.
void Hold(int ms) {
  QElapsedTimer held;
  held.start();
  while (held.elapsed() < ms) QApplication::processEvents(QEventLoop::AllEvents, 5);
}

}  // namespace

int main(int argc, char** argv) {
  qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  if (argc < 3) {
    std::fprintf(stderr, "usage: pane_sweep HOLD_MS FILE...\n");
    return 2;
  }
  const int holdMs = std::atoi(argv[1]);
  QElapsedTimer wall;
  wall.start();
  {
    PicturePreviewPane pane;
    pane.SetAutoOrient(true);
    for (int i = 2; i < argc; ++i) {
      pane.ShowPath(QString::fromLocal8Bit(argv[i]));
      Hold(holdMs);
    }
    while (pane.Busy()) Hold(10);
    ChooserPreviewThreads().waitForDone();
    Hold(10);
  }
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  std::printf("peak %.0f MiB, held afterwards %.0f MiB, wall %.2f s\n",
              static_cast<double>(usage.ru_maxrss) / 1024.0, ResidentMiB(),
              static_cast<double>(wall.elapsed()) / 1000.0);
  return 0;
}
