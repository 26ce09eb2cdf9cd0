// The window on a small, scaled screen: a laptop's 1366 x 768 at 150 %. Run
// offscreen it makes that screen itself; on X11 it takes the screen it is
// given (CI starts Xvfb at that size with QT_SCALE_FACTOR=1.5).

#include <cstdlib>

#include <QApplication>
#include <QFile>
#include <QGuiApplication>
#include <QPushButton>
#include <QScreen>
#include <QTemporaryDir>
#include <QWindow>
#include <QtTest>

#include "tests/ui/own_home.h"
#include "ui/desktop.h"
#include "ui/dialogs/corrections_dialog.h"
#include "ui/dialogs/dialogs.h"
#include "ui/window/Converter_bin3.h"
#include "ui/window/preview_image.h"

namespace {

class NoDialogs : public WindowDialogs {
 public:
  std::optional<QString> ChoosePicture(QWidget*) override { return std::nullopt; }
  std::optional<kvl::TColor> ChooseColor(QWidget*, kvl::TColor) override { return std::nullopt; }
  void ShowError(QWidget*, const QString&, const QString&) override {}
};

const QPoint kDesigned(395, 147);

}  // namespace

class TestWindowPlacement : public QObject {
  Q_OBJECT

 public:
  static void initMain() { UseOwnHome(); }

 private slots:
  void windowMovesOntoASmallScreen();
  void layoutStaysInDeviceIndependentPixels();
  void correctionsDialogLeavesThePreviewInSight();
};

void TestWindowPlacement::windowMovesOntoASmallScreen() {
  NoDialogs dialogs;
  TForm1 w(&dialogs);
  QCOMPARE(w.pos(), kDesigned);
  w.show();
  QVERIFY(QTest::qWaitForWindowExposed(&w));
  QScreen* screen = w.screen();
  QVERIFY(screen);
  const QRect available = screen->availableGeometry();
  QVERIFY2(available.height() < 147 + 433,
           qPrintable(QStringLiteral("the screen is not small: %1 x %2")
                          .arg(available.width())
                          .arg(available.height())));
  // A window manager, where there is one, frames and places the window after
  // it is shown: each check waits until its placement has arrived.
  QTRY_VERIFY2(available.contains(w.frameGeometry()),
               qPrintable(QStringLiteral("frame %1,%2 %3x%4 outside %5x%6")
                              .arg(w.frameGeometry().x())
                              .arg(w.frameGeometry().y())
                              .arg(w.frameGeometry().width())
                              .arg(w.frameGeometry().height())
                              .arg(available.width())
                              .arg(available.height())));
  // Moved only as far as needed: it fits across, so it keeps its left edge
  // (a window manager reads it back from device pixels, rounded).
  QTRY_VERIFY2(std::abs(w.x() - kDesigned.x()) <= 1, qPrintable(QString::number(w.x())));
  QVERIFY(w.y() < kDesigned.y());
}

void TestWindowPlacement::layoutStaysInDeviceIndependentPixels() {
  NoDialogs dialogs;
  TForm1 w(&dialogs);
  w.show();
  QVERIFY(QTest::qWaitForWindowExposed(&w));
  QCOMPARE(w.size(), QSize(428, 433));
  QCOMPARE(w.Convert->geometry(), QRect(336, 390, 75, 25));
  // Qt's scaling: on the device, half as large again.
  QCOMPARE(w.windowHandle()->devicePixelRatio(), 1.5);
}

// The laptop's screen has no room beside the window on its right: the
// dialog goes where the preview stays in sight, its title bar wide enough
// for its whole title.
void TestWindowPlacement::correctionsDialogLeavesThePreviewInSight() {
  NoDialogs dialogs;
  TForm1 w(&dialogs);
  w.show();
  QVERIFY(QTest::qWaitForWindowExposed(&w));
  QTRY_VERIFY(w.screen()->availableGeometry().contains(w.frameGeometry()));
  emit w.Podglad->CorrectionsWanted();
  CorrectionsDialog* dialog = nullptr;
  QTRY_VERIFY((dialog = w.findChild<CorrectionsDialog*>()) && dialog->isVisible());
  const QRect preview(w.Podglad->mapToGlobal(QPoint(0, 0)), w.Podglad->size());
  const QRect available = w.screen()->availableGeometry();
  const auto where = [&] {
    const QRect f = dialog->frameGeometry();
    return QStringLiteral("dialog %1,%2 %3x%4, preview %5,%6 %7x%8, screen %9x%10")
        .arg(f.x())
        .arg(f.y())
        .arg(f.width())
        .arg(f.height())
        .arg(preview.x())
        .arg(preview.y())
        .arg(preview.width())
        .arg(preview.height())
        .arg(available.width())
        .arg(available.height());
  };
  QTRY_VERIFY2(!dialog->frameGeometry().intersects(preview), qPrintable(where()));
  QVERIFY2(available.contains(dialog->frameGeometry()), qPrintable(where()));
  QVERIFY(dialog->width() >= WidthForCaption(dialog->windowTitle()));
  dialog->reject();
}

int main(int argc, char** argv) {
  QTemporaryDir dir;
  const QByteArray platform = qgetenv("QT_QPA_PLATFORM");
  if (platform.isEmpty() || platform == "offscreen") {
    const QString config = dir.filePath(QStringLiteral("screen.json"));
    QFile file(config);
    if (!file.open(QIODevice::WriteOnly)) qFatal("cannot write %s", qPrintable(config));
    file.write(R"({"windowFrameMargins": true, "screens": [{"name": "laptop", "x": 0, "y": 0,
      "width": 1366, "height": 768, "logicalDpi": 96, "logicalBaseDpi": 96, "dpr": 1}]})");
    file.close();
    qputenv("QT_QPA_PLATFORM", "offscreen:configfile=" + QFile::encodeName(config));
  }
  qputenv("QT_SCALE_FACTOR", "1.5");
  QApplication app(argc, argv);
  TestWindowPlacement test;
  return QTest::qExec(&test, argc, argv);
}

#include "test_window_placement.moc"
