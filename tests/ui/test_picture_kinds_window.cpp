// The window with a picture of a library-decoded kind (PNG, made by Qt's own
// writer): chosen in the chooser, shown in the chooser's pane, dropped, and
// opened with the program.

#include <deque>
#include <memory>
#include <optional>

#include <QApplication>
#include <QDropEvent>
#include <QMimeData>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QUrl>

#include "tests/ui/own_home.h"
#include "tests/ui/scripted_dialogs.h"
#include "ui/chooser/picture_preview_pane.h"
#include "ui/dialogs/dialogs.h"
#include "ui/window/Converter_bin3.h"

namespace {

// Each channel comes from the pixel's place, masked to 8 bits because `*` binds tighter than `&`:
// (7, 5) gives red 35, green 35, blue 35, and (39, 29) gives 195, 203 and 1131 & 0xFF = 107.
QRgb PatternPixel(int x, int y) { return qRgb(x * 5 & 0xFF, y * 7 & 0xFF, (x * y) & 0xFF); }

// A 40 x 30 picture whose pixels tell their place, with a half-transparent
// column at x = 0 that must come out over black.
QImage PatternImage() {
  // ARGB32 keeps the alpha channel, so the PNG writer stores the column below with its
  // transparency.
  QImage image(40, 30, QImage::Format_ARGB32);
  for (int y = 0; y < 30; ++y)
    for (int x = 0; x < 40; ++x) image.setPixel(x, y, PatternPixel(x, y));
  // Alpha is 0 here, so the 200, 100, 50 colour must not reach the output; both the window checks
  // and the pane checks expect black at x = 0.
  for (int y = 0; y < 30; ++y) image.setPixel(0, y, qRgba(200, 100, 50, 0));
  return image;
}

// Where the centred 40 x 30 picture's (x, y) lands on the preview surface.
kvl::TColor SurfacePixel(const kvl::Surface& surface, int x, int y) {
  // The offsets use integer division, so an odd leftover on either axis puts the extra pixel on
  // the right or bottom.
  return surface.Pixel((kvl::Surface::kWidth - 40) / 2 + x, (kvl::Surface::kHeight - 30) / 2 + y);
}

// Alpha is dropped, so only the red, green and blue of a pattern pixel are compared with the
// surface.
kvl::TColor ToTColor(QRgb rgb) {
  return kvl::MakeColor(static_cast<std::uint8_t>(qRed(rgb)),
                        static_cast<std::uint8_t>(qGreen(rgb)),
                        static_cast<std::uint8_t>(qBlue(rgb)));
}

}  // namespace

class TestPictureKindsWindow : public QObject {
  Q_OBJECT

 public:
  // QTest calls initMain before the application object is built, so UseOwnHome is in place before
  // any window or settings exist.
  static void initMain() { UseOwnHome(); }

 private slots:
  void init() {
    // Each test and each data row gets a fresh directory, so files written by one row never reach
    // the next.
    dir = std::make_unique<QTemporaryDir>();
    // Saved as PNG under both a PNG name and a JPEG name.
    png = dir->filePath("screen.png");
    QVERIFY(PatternImage().save(png, "PNG"));
    pngAsJpg = dir->filePath("screen.jpg");
    // A byte copy: the .jpg file holds PNG data, so the rows using it show that loading goes by
    // content, not by name.
    QVERIFY(QFile::copy(png, pngAsJpg));
    // The window gets the scripted dialogs, so chooser answers come from pictureAnswers and error
    // messages collect in errorTexts.
    window = std::make_unique<TForm1>(&dialogs);
    window->show();
    QVERIFY(QTest::qWaitForWindowExposed(window.get()));
  }
  // The window goes before the directory, so it lets go of the picture before its file is deleted;
  // dialogs lives across tests, so its errors are cleared here.
  void cleanup() {
    window.reset();
    dialogs.errorTexts.clear();
    dir.reset();
  }

  void chosenPngIsComposed_data() {
    QTest::addColumn<QString>("name");
    QTest::newRow("png") << "screen.png";
    QTest::newRow("png named .jpg") << "screen.jpg";
  }
  void chosenPngIsComposed() {
    QFETCH(QString, name);
    const QString path = dir->filePath(name);
    // The queued answer is taken by the chooser that the Select click opens.
    dialogs.pictureAnswers << path;
    QTest::mouseClick(window->Select, Qt::LeftButton);
    QCOMPARE(dialogs.errorTexts, QStringList());
    QCOMPARE(window->SourcePath(), path);
    QVERIFY(window->Convert->isEnabled());
    ExpectPicture();
  }

  void droppedPngIsComposed() {
    QMimeData data;
    data.setUrls({QUrl::fromLocalFile(png)});
    QDragEnterEvent enter(window->rect().center(), Qt::CopyAction, &data, Qt::LeftButton,
                          Qt::NoModifier);
    // Events start out accepted, so ignoring first makes isAccepted report only what the window
    // itself did.
    enter.ignore();
    QApplication::sendEvent(window.get(), &enter);
    QVERIFY(enter.isAccepted());
    QDropEvent drop(QPointF(200, 200), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    drop.ignore();
    QApplication::sendEvent(window.get(), &drop);
    QVERIFY(drop.isAccepted());
    // The drop ends first; the picture loads once the event loop runs.
    QTRY_COMPARE(window->SourcePath(), png);
    QCOMPARE(dialogs.errorTexts, QStringList());
    ExpectPicture();
  }

  void openedWithPngIsComposed() {
    window->OpenPicture(pngAsJpg);
    QCOMPARE(dialogs.errorTexts, QStringList());
    QCOMPARE(window->SourcePath(), pngAsJpg);
    ExpectPicture();
  }

  void brokenPngShowsItsMessageAndKeepsThePicture() {
    window->OpenPicture(png);
    QFile broken(dir->filePath("broken.png"));
    QVERIFY(broken.open(QIODevice::WriteOnly));
    QFile whole(png);
    QVERIFY(whole.open(QIODevice::ReadOnly));
    // Keeps at most the first 60 bytes, cutting the file off before its image data is complete.
    broken.write(whole.readAll().left(60));  // the header, then nothing
    broken.close();
    window->OpenPicture(broken.fileName());
    // Exactly one message, and the earlier picture stays loaded and shown.
    QCOMPARE(dialogs.errorTexts.size(), 1);
    QVERIFY2(dialogs.errorTexts.front().startsWith("PNG error: "),
             qPrintable(dialogs.errorTexts.front()));
    QCOMPARE(window->SourcePath(), png);
    ExpectPicture();
  }

  void paneShowsEveryOfferedKind_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("shown");
    QTest::newRow("png") << "screen.png" << true;
    QTest::newRow("PNG in capitals") << "SCREEN.PNG" << true;
    QTest::newRow("png named .jpg") << "screen.jpg" << true;
    QTest::newRow("png under a name not offered") << "screen.dat" << false;
  }
  void paneShowsEveryOfferedKind() {
    QFETCH(QString, name);
    QFETCH(bool, shown);
    const QString path = dir->filePath(name);
    // SCREEN.PNG and screen.dat are made here; on a case-blind file system SCREEN.PNG already
    // exists as screen.png and the copy is skipped.
    if (!QFileInfo::exists(path)) QVERIFY(QFile::copy(png, path));
    const PreviewPicture picture = LoadPreviewPicture(path);
    if (!shown) {
      QCOMPARE(picture.state, PreviewPicture::State::kNone);
      return;
    }
    QCOMPARE(picture.state, PreviewPicture::State::kShown);
    QCOMPARE(picture.width, 40);
    QCOMPARE(picture.height, 30);
    QCOMPARE(picture.image.pixel(7, 5), PatternPixel(7, 5));
    QCOMPARE(picture.image.pixel(0, 5), qRgb(0, 0, 0));  // transparent: black
  }

 private:
  // Samples an inner pixel, the far corner (39, 29), which catches a shifted or cropped placement,
  // and the transparent column.
  void ExpectPicture() {
    const kvl::Surface* surface = window->PreviewSurface();
    QVERIFY(surface);
    QCOMPARE(SurfacePixel(*surface, 7, 5), ToTColor(PatternPixel(7, 5)));
    QCOMPARE(SurfacePixel(*surface, 39, 29), ToTColor(PatternPixel(39, 29)));
    QCOMPARE(SurfacePixel(*surface, 0, 3), kvl::clBlack);
  }

  std::unique_ptr<QTemporaryDir> dir;
  QString png;
  QString pngAsJpg;
  // Declared before window, so it is destroyed after the window that holds its address.
  ScriptedDialogs dialogs;
  std::unique_ptr<TForm1> window;
};

QTEST_MAIN(TestPictureKindsWindow)
#include "test_picture_kinds_window.moc"
