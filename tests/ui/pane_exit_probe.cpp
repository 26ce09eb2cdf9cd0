// A program that closes a picture chooser's preview pane while the pane's
// work is blocked for good, then ends as the converter does: returning from
// main. Its test expects it to end at once.

#include <atomic>
#include <cstdio>
#include <memory>

#include <QApplication>
#include <QThread>

#include "ui/chooser/picture_preview_pane.h"

int main(int argc, char** argv) {
  qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  if (argc != 2) return 2;
  static std::atomic<bool> started{false};
  auto pane = std::make_unique<PicturePreviewPane>();
  pane->SetLoader([](const QString&, const PreviewCancelled&) {
    started = true;
    for (;;) QThread::sleep(1);  // deaf to the cancel, like a decoder deep in a file
    return PreviewPicture{};
  });
  pane->ShowPath(QString::fromLocal8Bit(argv[1]));
  while (!started) QThread::msleep(1);
  pane.reset();
  std::puts("closed");
  return 0;
}
