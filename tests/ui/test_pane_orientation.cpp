// The chooser's preview pane under the window's "Obracaj według EXIF": a
// JPEG whose EXIF block records an orientation is shown upright, with its
// upright size; without the choice, or for a picture without the block, as
// stored.

#include <cstdint>
#include <vector>

#include <QAction>
#include <QBuffer>
#include <QFile>
#include <QFileDialog>
#include <QImage>
#include <QMenu>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>

#include "tests/ui/own_home.h"
#include "tests/ui/scripted_dialogs.h"
#include "ui/chooser/picture_dialog.h"
#include "ui/chooser/picture_preview_pane.h"
#include "ui/window/Converter_bin3.h"

namespace {

void PutBig16(QByteArray& out, unsigned value) {
  out.append(static_cast<char>(value >> 8));
  out.append(static_cast<char>(value & 0xFF));
}

// An APP1 segment whose big-endian EXIF block holds one entry: the
// orientation tag 0x0112, a SHORT of `value`.
QByteArray ExifSegment(unsigned value) {
  QByteArray tiff("MM");
  for (const unsigned word : {42u, 0u, 8u, 1u, 0x0112u, 3u, 0u, 1u, value, 0u, 0u, 0u})
    PutBig16(tiff, word);
  const QByteArray exif("Exif\0\0", 6);
  QByteArray segment("\xFF\xE1", 2);
  PutBig16(segment, static_cast<unsigned>(2 + exif.size() + tiff.size()));
  return segment + exif + tiff;
}

// The stored picture: 60 x 40, its quarters flat red, green, blue and white
// (top left, top right, bottom left, bottom right).
const QRgb kTopLeft = qRgb(255, 0, 0), kTopRight = qRgb(0, 255, 0), kBottomLeft = qRgb(0, 0, 255),
           kBottomRight = qRgb(255, 255, 255);

QByteArray QuartersJpeg(int orientation) {
  QImage image(60, 40, QImage::Format_RGB32);
  for (int y = 0; y < image.height(); ++y)
    for (int x = 0; x < image.width(); ++x)
      image.setPixel(
          x, y, y < 20 ? (x < 30 ? kTopLeft : kTopRight) : (x < 30 ? kBottomLeft : kBottomRight));
  QByteArray jpeg;
  QBuffer buffer(&jpeg);
  buffer.open(QIODevice::WriteOnly);
  if (!image.save(&buffer, "JPG", 95)) return {};
  if (orientation != 0) jpeg.insert(2, ExifSegment(static_cast<unsigned>(orientation)));
  return jpeg;
}

bool Near(QRgb a, QRgb b) {
  return std::abs(qRed(a) - qRed(b)) <= 40 && std::abs(qGreen(a) - qGreen(b)) <= 40 &&
         std::abs(qBlue(a) - qBlue(b)) <= 40;
}

// The colours well inside the image's quarters: top left, top right, bottom
// left, bottom right.
std::vector<QRgb> Quarters(const QImage& image) {
  const int left = image.width() / 4, right = image.width() * 3 / 4;
  const int top = image.height() / 4, bottom = image.height() * 3 / 4;
  return {image.pixel(left, top), image.pixel(right, top), image.pixel(left, bottom),
          image.pixel(right, bottom)};
}

}  // namespace

class TestPaneOrientation : public QObject {
  Q_OBJECT

 public:
  static void initMain() { UseOwnHome(); }

 private:
  QTemporaryDir dir_;

  QString Write(const QString& name, const QByteArray& bytes) {
    const QString path = dir_.filePath(name);
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size()) return {};
    return path;
  }

 private slots:
  void shownAsTheExifSays_data() {
    QTest::addColumn<int>("orientation");  // 0: no EXIF block
    QTest::addColumn<bool>("autoOrient");
    QTest::addColumn<QSize>("size");
    QTest::addColumn<std::vector<QRgb>>("quarters");
    const QSize stored(60, 40), turned(40, 60);
    QTest::newRow("6 without the choice")
        << 6 << false << stored
        << std::vector<QRgb>{kTopLeft, kTopRight, kBottomLeft, kBottomRight};
    QTest::newRow("no EXIF block")
        << 0 << true << stored << std::vector<QRgb>{kTopLeft, kTopRight, kBottomLeft, kBottomRight};
    // A quarter turn clockwise: the stored left column becomes the top row.
    QTest::newRow("6, turned clockwise")
        << 6 << true << turned << std::vector<QRgb>{kBottomLeft, kTopLeft, kBottomRight, kTopRight};
    QTest::newRow("3, turned half round")
        << 3 << true << stored << std::vector<QRgb>{kBottomRight, kBottomLeft, kTopRight, kTopLeft};
    QTest::newRow("8, turned anticlockwise")
        << 8 << true << turned << std::vector<QRgb>{kTopRight, kBottomRight, kTopLeft, kBottomLeft};
    QTest::newRow("5, mirrored along the main diagonal")
        << 5 << true << turned << std::vector<QRgb>{kTopLeft, kBottomLeft, kTopRight, kBottomRight};
  }

  void shownAsTheExifSays() {
    QFETCH(int, orientation);
    QFETCH(bool, autoOrient);
    QFETCH(QSize, size);
    QFETCH(std::vector<QRgb>, quarters);
    const QByteArray jpeg = QuartersJpeg(orientation);
    QVERIFY(!jpeg.isEmpty());
    const QString path = Write(QStringLiteral("photo.jpg"), jpeg);
    QVERIFY(!path.isEmpty());

    const PreviewPicture picture = LoadPreviewPicture(path, {}, autoOrient);
    QCOMPARE(picture.state, PreviewPicture::State::kShown);
    QCOMPARE(QSize(picture.width, picture.height), size);
    QCOMPARE(picture.image.size(), size);
    const std::vector<QRgb> seen = Quarters(picture.image);
    for (std::size_t i = 0; i < quarters.size(); ++i)
      QVERIFY2(Near(seen[i], quarters[i]), qPrintable(QStringLiteral("quarter %1: %2, expected %3")
                                                          .arg(i)
                                                          .arg(seen[i], 6, 16)
                                                          .arg(quarters[i], 6, 16)));
  }

  // The chooser hands the window's choice to its pane, which draws the
  // picture upright on its worker and names the upright size.
  void chooserPaneFollowsTheWindowsChoice() {
    const QString path = Write(QStringLiteral("phone.jpg"), QuartersJpeg(6));
    QVERIFY(!path.isEmpty());
    for (const bool autoOrient : {true, false}) {
      OpenPictureDialog chooser;
      chooser.SetAutoOrient(autoOrient);
      const std::unique_ptr<QFileDialog> dialog = chooser.CreateDialog(nullptr);
      auto* pane = dialog->findChild<PicturePreviewPane*>();
      QVERIFY(pane);
      pane->ShowPath(path);
      QTRY_VERIFY_WITH_TIMEOUT(!pane->Busy(), 10000);
      QCOMPARE(pane->SizeText(),
               autoOrient ? QStringLiteral(" (40x60)") : QStringLiteral(" (60x40)"));
      QCOMPARE(pane->Image().size(), autoOrient ? QSize(40, 60) : QSize(60, 40));
      QVERIFY(Near(Quarters(pane->Image())[0], autoOrient ? kBottomLeft : kTopLeft));
    }
  }

  // "Wybierz" opens the chooser with the preview menu's choice as it
  // stands then.
  void windowGivesItsChoiceToTheChooser() {
    const QString path = Write(QStringLiteral("phone.jpg"), QuartersJpeg(6));
    QVERIFY(!path.isEmpty());
    ScriptedDialogs dialogs;  // the chooser is cancelled each time
    TForm1 window(&dialogs);
    QAction* exif = nullptr;
    for (QAction* action : window.Podglad->ContextMenu()->actions())
      if (action->text() == QStringLiteral("Obracaj według EXIF")) exif = action;
    QVERIFY(exif);
    for (const bool autoOrient : {true, false}) {
      if (exif->isChecked() != autoOrient) exif->trigger();
      QTest::mouseClick(window.Select, Qt::LeftButton);
      const std::unique_ptr<QFileDialog> dialog = window.OpenPictureDialog1->CreateDialog(nullptr);
      auto* pane = dialog->findChild<PicturePreviewPane*>();
      QVERIFY(pane);
      pane->ShowPath(path);
      QTRY_VERIFY_WITH_TIMEOUT(!pane->Busy(), 10000);
      QCOMPARE(pane->SizeText(),
               autoOrient ? QStringLiteral(" (40x60)") : QStringLiteral(" (60x40)"));
    }
  }
};

QTEST_MAIN(TestPaneOrientation)
#include "test_pane_orientation.moc"
