// The picture chooser's dialog, shown without a modal loop: its settings,
// what it remembers after a confirmation and after a cancel, and what the
// preview pane shows for real and broken pictures.

#include <array>
#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <vector>

#include <QBuffer>
#include <QDeadlineTimer>
#include <QDialogButtonBox>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileSystemModel>
#include <QGridLayout>
#include <QGuiApplication>
#include <QImage>
#include <QLineEdit>
#include <QListView>
#include <QMutex>
#include <QMutexLocker>
#include <QProcess>
#include <QPushButton>
#include <QScreen>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>
#include <QToolButton>

#include "tests/ui/own_home.h"
#include "ui/chooser/picture_dialog.h"
#include "ui/chooser/picture_preview_pane.h"

namespace {

void PutLe(std::vector<std::uint8_t>& out, std::uint32_t value, int bytes) {
  for (int i = 0; i < bytes; ++i) out.push_back(static_cast<std::uint8_t>(value >> (8 * i)));
}

// The colour of pixel (x, y) of the generated pictures: every pixel tells
// where it is.
QRgb GradientAt(int x, int y) { return qRgb((x * 40) & 0xFF, (y * 60) & 0xFF, 0x80); }

// A bottom-up 24-bit BMP of width x height pixels, header field by field.
std::vector<std::uint8_t> MakeBmp(int width, int height) {
  constexpr int kHeaderSize = 14 + 40;
  const int stride = (width * 3 + 3) / 4 * 4;
  std::vector<std::uint8_t> bmp;
  bmp.push_back('B');
  bmp.push_back('M');
  PutLe(bmp, static_cast<std::uint32_t>(kHeaderSize + stride * height), 4);  // file size
  PutLe(bmp, 0, 4);                                                          // reserved
  PutLe(bmp, kHeaderSize, 4);                                                // pixel data offset
  PutLe(bmp, 40, 4);                                                         // info header size
  PutLe(bmp, static_cast<std::uint32_t>(width), 4);
  PutLe(bmp, static_cast<std::uint32_t>(height), 4);  // positive: bottom-up
  PutLe(bmp, 1, 2);                                   // planes
  PutLe(bmp, 24, 2);                                  // bits per pixel
  PutLe(bmp, 0, 4);                                   // BI_RGB
  PutLe(bmp, static_cast<std::uint32_t>(stride * height), 4);
  PutLe(bmp, 2835, 4);  // 72 dpi
  PutLe(bmp, 2835, 4);
  PutLe(bmp, 0, 4);  // colours used
  PutLe(bmp, 0, 4);  // important colours
  if (bmp.size() != kHeaderSize) qFatal("BMP header is %zu bytes", bmp.size());
  for (int y = height - 1; y >= 0; --y) {
    for (int x = 0; x < width; ++x) {
      const QRgb c = GradientAt(x, y);
      bmp.push_back(static_cast<std::uint8_t>(qBlue(c)));
      bmp.push_back(static_cast<std::uint8_t>(qGreen(c)));
      bmp.push_back(static_cast<std::uint8_t>(qRed(c)));
    }
    for (int pad = width * 3; pad < stride; ++pad) bmp.push_back(0);
  }
  return bmp;
}

void WriteFile(const QString& path, const QByteArray& bytes) {
  QFile file(path);
  QVERIFY2(file.open(QIODevice::WriteOnly), qPrintable(path));
  QCOMPARE(file.write(bytes), bytes.size());
}

QByteArray Bytes(const std::vector<std::uint8_t>& data) {
  return QByteArray(reinterpret_cast<const char*>(data.data()),
                    static_cast<qsizetype>(data.size()));
}

QByteArray MakeJpeg(int width, int height) {
  QImage image(width, height, QImage::Format_RGB32);
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) image.setPixel(x, y, GradientAt(x, y));
  QByteArray jpeg;
  QBuffer buffer(&jpeg);
  buffer.open(QIODevice::WriteOnly);
  if (!image.save(&buffer, "JPG", 95)) return {};
  return jpeg;
}

void ClickButton(QFileDialog& dialog, QDialogButtonBox::StandardButton which) {
  auto* buttons = dialog.findChild<QDialogButtonBox*>("buttonBox");
  QVERIFY(buttons && buttons->button(which));
  QTest::mouseClick(buttons->button(which), Qt::LeftButton);
}

PicturePreviewPane* PaneOf(QFileDialog& dialog) { return dialog.findChild<PicturePreviewPane*>(); }

}  // namespace

class TestPictureDialog : public QObject {
  Q_OBJECT

 public:
  static void initMain() { UseOwnHome(); }

 private:
  QTemporaryDir folder_;

  QString Path(const QString& name) const { return folder_.filePath(name); }

 private slots:
  void initTestCase() {
    QVERIFY(folder_.isValid());
    WriteFile(Path("tiny.bmp"), Bytes(MakeBmp(3, 2)));
    WriteFile(Path("wide.bmp"), Bytes(MakeBmp(3000, 4)));
    const QByteArray jpeg = MakeJpeg(40, 30);
    QVERIFY2(!jpeg.isEmpty(), "Qt cannot write JPEG here");
    WriteFile(Path("photo.jpg"), jpeg);
    WriteFile(Path("PHOTO2.JPEG"), jpeg);
    // The same picture marked arithmetic-coded (SOF0 0xFFC0 -> SOF9 0xFFC9):
    // its header loads, its decoding is refused.
    QByteArray arithmetic = jpeg;
    const qsizetype sof = arithmetic.indexOf(QByteArray("\xFF\xC0", 2));
    QVERIFY(sof > 0);
    arithmetic[sof + 1] = char(0xC9);
    WriteFile(Path("arithmetic.jpg"), arithmetic);
    WriteFile(Path("bitmap.jpg"), Bytes(MakeBmp(3, 2)));
    WriteFile(Path("photo.bmp"), jpeg);
    WriteFile(Path("photo.png"), jpeg);
    WriteFile(Path("photo.dat"), jpeg);
    QVERIFY(QDir(folder_.path()).mkdir("folder.bmp"));
  }

  void settingsOfFirstShowing() {
    OpenPictureDialog chooser;
    QVERIFY(
        chooser.Filter().startsWith(QStringLiteral("Bitmaps (*.bmp)|*.bmp|Jpeg (*.jpg)|*.jpg|")));
    QCOMPARE(chooser.FilterIndex(), 1);
    QVERIFY(chooser.FileName().isEmpty());

    const std::unique_ptr<QFileDialog> dialog = chooser.CreateDialog(nullptr);
    QCOMPARE(dialog->nameFilters(),
             (QStringList{"Bitmaps (*.bmp)", "Jpeg (*.jpg)",
                          "Wszystkie obrazy (*.bmp *.jpg *.jpeg *.png *.gif *.webp *.tif *.tiff "
                          "*.heic *.heif *.avif *.BMP *.JPG *.JPEG *.PNG *.GIF *.WEBP *.TIF "
                          "*.TIFF *.HEIC *.HEIF *.AVIF)",
                          "Slajdy KVL (*.kvl)"}));
    QCOMPARE(dialog->selectedNameFilter(), QStringLiteral("Bitmaps (*.bmp)"));
    QVERIFY(dialog->testOption(QFileDialog::DontUseNativeDialog));
    QCOMPARE(dialog->fileMode(), QFileDialog::AnyFile);
    QCOMPARE(dialog->acceptMode(), QFileDialog::AcceptOpen);
    QVERIFY(dialog->defaultSuffix().isEmpty());
    QVERIFY(dialog->isModal());
    QVERIFY(dialog->isSizeGripEnabled());

    // The pane sits in a column of its own at the right of the dialog.
    PicturePreviewPane* pane = PaneOf(*dialog);
    QVERIFY(pane);
    auto* grid = qobject_cast<QGridLayout*>(dialog->layout());
    QVERIFY(grid);
    int row = 0, column = 0, rowSpan = 0, columnSpan = 0;
    grid->getItemPosition(grid->indexOf(pane), &row, &column, &rowSpan, &columnSpan);
    QCOMPARE(column, grid->columnCount() - 1);
    QCOMPARE(rowSpan, grid->rowCount());
    QCOMPARE(pane->SizeText(), QStringLiteral("Picture:"));
    QCOMPARE(pane->AreaText(), QStringLiteral("(None)"));
    QVERIFY(!pane->PreviewEnabled());
    QCOMPARE(pane->PreviewButton()->toolTip(), QStringLiteral("Preview"));
    QCOMPARE(pane->PreviewButton()->iconSize(), QSize(16, 16));
  }

  void confirmedNameIsRememberedAlsoForMissingFile() {
    OpenPictureDialog chooser;
    const std::unique_ptr<QFileDialog> dialog = chooser.CreateDialog(nullptr);
    dialog->setDirectory(folder_.path());
    dialog->show();
    dialog->selectNameFilter("Jpeg (*.jpg)");
    auto* nameBox = dialog->findChild<QLineEdit*>("fileNameEdit");
    QVERIFY(nameBox);
    QTest::keyClicks(nameBox, "missing.jpg");
    QSignalSpy accepted(dialog.get(), &QDialog::accepted);
    QTest::keyClick(nameBox, Qt::Key_Return);
    QCOMPARE(accepted.count(), 1);  // no existence check, no question

    QVERIFY(chooser.Conclude(*dialog, dialog->result()));
    const QString expected = QFileInfo(Path("missing.jpg")).absoluteFilePath();
    QCOMPARE(chooser.FileName(), expected);
    QCOMPARE(chooser.FilterIndex(), 2);

    // The next showing opens on that folder, name and filter entry.
    const std::unique_ptr<QFileDialog> next = chooser.CreateDialog(nullptr);
    QCOMPARE(QFileInfo(next->directory().absolutePath()), QFileInfo(folder_.path()));
    QCOMPARE(next->selectedFiles(), QStringList{expected});
    QCOMPARE(next->selectedNameFilter(), QStringLiteral("Jpeg (*.jpg)"));
    QCOMPARE(next->findChild<QLineEdit*>("fileNameEdit")->text(), QStringLiteral("missing.jpg"));
  }

  void cancelChangesNothing() {
    OpenPictureDialog chooser;
    {
      const std::unique_ptr<QFileDialog> dialog = chooser.CreateDialog(nullptr);
      dialog->setDirectory(folder_.path());
      dialog->selectFile(Path("tiny.bmp"));
      dialog->show();
      ClickButton(*dialog, QDialogButtonBox::Open);
      QVERIFY(chooser.Conclude(*dialog, dialog->result()));
    }
    const QString remembered = chooser.FileName();

    const std::unique_ptr<QFileDialog> dialog = chooser.CreateDialog(nullptr);
    dialog->show();
    dialog->selectNameFilter("Jpeg (*.jpg)");
    dialog->selectFile(Path("photo.jpg"));
    ClickButton(*dialog, QDialogButtonBox::Cancel);
    QCOMPARE(dialog->result(), int(QDialog::Rejected));
    QVERIFY(!chooser.Conclude(*dialog, dialog->result()));
    QCOMPARE(chooser.FileName(), remembered);
    QCOMPARE(chooser.FilterIndex(), 1);
  }

  void paneFollowsSelection_data() {
    const QString none = QStringLiteral("(None)");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("sizeText");
    QTest::addColumn<QString>("areaText");  // empty while a picture is shown
    QTest::newRow("24-bit bitmap") << "tiny.bmp"
                                   << " (3x2)" << QString();
    QTest::newRow("JPEG picture") << "photo.jpg"
                                  << " (40x30)" << QString();
    QTest::newRow("JPEG with upper-case .JPEG") << "PHOTO2.JPEG"
                                                << " (40x30)" << QString();
    QTest::newRow("bitmap wider than the preview") << "wide.bmp"
                                                   << " (3000x4)" << QString();
    QTest::newRow("loads, but decoding is refused") << "arithmetic.jpg"
                                                    << " (40x30)"
                                                    << "Invalid image";
    // The pane loads as the window does: a file its named reader refuses is
    // read as the kind its content shows.
    QTest::newRow("bitmap named .jpg") << "bitmap.jpg"
                                       << " (3x2)" << QString();
    QTest::newRow("JPEG named .bmp") << "photo.bmp"
                                     << " (40x30)" << QString();
    QTest::newRow("JPEG named .png") << "photo.png"
                                     << " (40x30)" << QString();
    QTest::newRow("extension the chooser does not offer") << "photo.dat"
                                                          << "Picture:" << none;
    QTest::newRow("missing file") << "missing.bmp"
                                  << "Picture:" << none;
    QTest::newRow("folder") << "folder.bmp"
                            << "Picture:" << none;
  }
  void paneFollowsSelection() {
    QFETCH(QString, name);
    QFETCH(QString, sizeText);
    QFETCH(QString, areaText);
    OpenPictureDialog chooser;
    const std::unique_ptr<QFileDialog> dialog = chooser.CreateDialog(nullptr);
    dialog->show();
    PicturePreviewPane* pane = PaneOf(*dialog);
    emit dialog->currentChanged(Path("tiny.bmp"));  // something shown before
    QTRY_VERIFY(!pane->Busy());
    emit dialog->currentChanged(Path(name));
    QTRY_VERIFY(!pane->Busy());
    const bool shown = areaText.isEmpty();
    QCOMPARE(pane->SizeText(), sizeText);
    QCOMPARE(pane->AreaText(), areaText);
    QCOMPARE(pane->PreviewEnabled(), shown);
    QCOMPARE(pane->Image().isNull(), !shown);
    if (shown) {
      QVERIFY(pane->Image().width() <= kMaxPreviewSide);
      QVERIFY(pane->Image().height() <= kMaxPreviewSide);
    }
  }

  void paneDrawsOffTheUiThreadAndDropsStaleWork() {
    PicturePreviewPane pane;
    // photo.jpg is drawn only once the test lets it, whole even when its
    // work was dropped, so a dropped work surely hands back a late result;
    // the counts say when works have begun and ended.
    struct Gate {
      std::atomic<bool> holdPhoto{false};
      std::atomic<int> begun{0};
      std::atomic<int> ended{0};
    };
    const auto gate = std::make_shared<Gate>();
    const auto gated = [gate](const QString& path, const PreviewCancelled&) {
      ++gate->begun;
      const QDeadlineTimer patience(30000);
      while (path.endsWith(QLatin1String("photo.jpg")) && gate->holdPhoto && !patience.hasExpired())
        QThread::msleep(1);
      PreviewPicture picture = LoadPreviewPicture(path);
      ++gate->ended;
      return picture;
    };
    pane.SetLoader(gated);
    pane.ShowPath(Path("wide.bmp"));
    QTRY_VERIFY(!pane.Busy());
    QCOMPARE(pane.SizeText(), QStringLiteral(" (3000x4)"));
    // Nothing is drawn before control returns to the event loop: until
    // then the pane shows no picture, not the previous one.
    gate->holdPhoto = true;
    pane.ShowPath(Path("photo.jpg"));
    QVERIFY(pane.Busy());
    QCOMPARE(pane.SizeText(), QStringLiteral("Picture:"));
    QCOMPARE(pane.AreaText(), QStringLiteral("(None)"));
    QVERIFY(!pane.PreviewEnabled());
    QTRY_COMPARE(gate->begun.load(), 2);
    // Moving on before it is ready: only the last picture ever shows, also
    // when the dropped one ends after it.
    pane.ShowPath(Path("tiny.bmp"));
    QTRY_VERIFY(!pane.Busy());
    QCOMPARE(pane.SizeText(), QStringLiteral(" (3x2)"));
    QCOMPARE(pane.Image().size(), QSize(3, 2));
    gate->holdPhoto = false;
    QTRY_COMPARE(gate->ended.load(), 3);
    QCoreApplication::processEvents();
    QCOMPARE(pane.SizeText(), QStringLiteral(" (3x2)"));
    // Clearing drops the work too.
    gate->holdPhoto = true;
    pane.ShowPath(Path("photo.jpg"));
    QTRY_COMPARE(gate->begun.load(), 4);
    pane.Clear();
    QVERIFY(!pane.Busy());
    gate->holdPhoto = false;
    QTRY_COMPARE(gate->ended.load(), 4);
    QCoreApplication::processEvents();
    QCOMPARE(pane.SizeText(), QStringLiteral("Picture:"));
    // A pane closed while its picture is drawn: the work ends on its own and
    // hands its result to nobody.
    auto closed = std::make_unique<PicturePreviewPane>();
    closed->SetLoader(gated);
    gate->holdPhoto = true;
    closed->ShowPath(Path("photo.jpg"));
    QTRY_COMPARE(gate->begun.load(), 5);
    closed.reset();
    gate->holdPhoto = false;
    QTRY_COMPARE(gate->ended.load(), 5);
    QCoreApplication::processEvents();
  }

  void sweepingDecodesOnePictureAtATime() {
    PicturePreviewPane pane;
    // Each picture but the last decodes until the pane gives it up; the
    // counts say how many decode at once, at most, and which began.
    struct Sweep {
      std::atomic<int> running{0};
      std::atomic<int> most{0};
      std::atomic<int> begun{0};
      std::atomic<bool> deafToStop{false};
      std::atomic<bool> release{false};
      QMutex mutex;
      QStringList begunPaths;
    };
    const auto sweep = std::make_shared<Sweep>();
    const QString last = Path("tiny.bmp");
    pane.SetLoader([sweep, last](const QString& path, const PreviewCancelled& cancelled) {
      const int now = ++sweep->running;
      for (int most = sweep->most; now > most && !sweep->most.compare_exchange_weak(most, now);) {
      }
      {
        const QMutexLocker lock(&sweep->mutex);
        sweep->begunPaths << path;
      }
      ++sweep->begun;
      const QDeadlineTimer patience(30000);
      while (path != last && !patience.hasExpired() &&
             (sweep->deafToStop ? !sweep->release.load() : !cancelled()))
        QThread::msleep(1);
      --sweep->running;
      return path == last ? LoadPreviewPicture(path) : PreviewPicture{};
    });
    // A quick sweep: each picture is given up for the next once it has begun.
    const QStringList swept{Path("wide.bmp"),  Path("photo.jpg"), Path("PHOTO2.JPEG"),
                            Path("photo.bmp"), Path("photo.png"), last};
    for (int i = 0; i < swept.size(); ++i) {
      pane.ShowPath(swept[i]);
      QTRY_COMPARE(sweep->begun.load(), i + 1);
    }
    QTRY_VERIFY(!pane.Busy());
    QCOMPARE(pane.SizeText(), QStringLiteral(" (3x2)"));
    QTRY_COMPARE(sweep->running.load(), 0);
    QCOMPARE(sweep->most.load(), 1);

    // A picture passed over while it waits for its turn is never begun; one
    // stuck deaf to its stop holds the next back no longer than its patience.
    sweep->deafToStop = true;
    sweep->begunPaths.clear();
    sweep->begun = 0;
    pane.ShowPath(Path("wide.bmp"));
    QTRY_COMPARE(sweep->begun.load(), 1);
    pane.ShowPath(Path("photo.jpg"));
    pane.ShowPath(last);
    QTRY_VERIFY(!pane.Busy());
    QCOMPARE(pane.SizeText(), QStringLiteral(" (3x2)"));
    sweep->release = true;
    QTRY_COMPARE(sweep->running.load(), 0);
    const QMutexLocker lock(&sweep->mutex);
    QCOMPARE(sweep->begunPaths, (QStringList{Path("wide.bmp"), last}));
  }

  void closingThePaneNeverWaitsAndCancelsTheWork() {
    // A picture that takes until the test lets it end (or half a minute,
    // should closing the pane wait for it), then tells whether its work was
    // cancelled meanwhile.
    struct Probe {
      std::atomic<bool> started{false};
      std::atomic<bool> release{false};
      std::atomic<bool> sawCancel{false};
      std::atomic<bool> ended{false};
    };
    const auto probe = std::make_shared<Probe>();
    auto pane = std::make_unique<PicturePreviewPane>();
    pane->SetLoader([probe](const QString&, const PreviewCancelled& cancelled) {
      probe->started = true;
      const QDeadlineTimer patience(30000);
      while (!probe->release && !patience.hasExpired()) QThread::msleep(1);
      probe->sawCancel = cancelled();
      probe->ended = true;
      return PreviewPicture{};
    });
    pane->ShowPath(Path("photo.jpg"));
    QTRY_VERIFY(probe->started.load());
    pane.reset();  // the chooser closes
    // The pane is gone while its work still runs: nothing waited for it.
    QVERIFY(!probe->ended.load());
    probe->release = true;
    QTRY_VERIFY(probe->ended.load());
    QVERIFY(probe->sawCancel.load());
  }

  void programEndsWhileAPictureIsStillDrawn() {
    // The probe leaves its pane's work blocked for good (as the library's
    // reading of a hostile file's scans can be) and ends: a pool that the
    // end of the program waited for would keep it alive.
    QProcess probe;
    probe.start(QStringLiteral(KVL_PANE_EXIT_PROBE), {Path("photo.jpg")});
    QVERIFY2(probe.waitForFinished(60000), "the program stayed alive after its window closed");
    QCOMPARE(probe.exitStatus(), QProcess::NormalExit);
    QCOMPARE(probe.exitCode(), 0);
    QCOMPARE(QString::fromUtf8(probe.readAllStandardOutput()), QStringLiteral("closed\n"));
  }

  void largeJpegIsDecodedAtAReducedScale() {
    // 4000 x 100: the preview of 2048 x 51 is sampled from the library's
    // decoding at 5/8 (2500 x 63); its blue channel, 0x80 all over the
    // picture, survives that.
    const QByteArray jpeg = MakeJpeg(4000, 100);
    QVERIFY(!jpeg.isEmpty());
    WriteFile(Path("long.jpg"), jpeg);
    const PreviewPicture picture = LoadPreviewPicture(Path("long.jpg"));
    QCOMPARE(picture.state, PreviewPicture::State::kShown);
    QCOMPARE(picture.width, 4000);
    QCOMPARE(picture.image.size(), QSize(kMaxPreviewSide, 51));  // 100 * 2048 / 4000, rounded down
    for (int x : {0, 700, 1500, kMaxPreviewSide - 1})
      QVERIFY2(std::abs(qBlue(picture.image.pixel(x, 25)) - 0x80) < 24,
               qPrintable(QString::number(x)));
    // A load dropped at any step gives nothing: before the file is read,
    // between the file's blocks and the header, or between rows.
    for (const int answeredNo : {0, 1, 2, 10}) {
      int asked = 0;
      const PreviewCancelled cancelled = [&asked, answeredNo] { return asked++ >= answeredNo; };
      QCOMPARE(LoadPreviewPicture(Path("long.jpg"), cancelled).state, PreviewPicture::State::kNone);
      QVERIFY2(asked > answeredNo, qPrintable(QString::number(answeredNo)));
    }
  }

  void bitmapRowsLandTopDown() {
    const PreviewPicture picture = LoadPreviewPicture(Path("tiny.bmp"));
    QCOMPARE(picture.state, PreviewPicture::State::kShown);
    QCOMPARE(picture.image.size(), QSize(3, 2));
    for (int y = 0; y < 2; ++y)
      for (int x = 0; x < 3; ++x) QCOMPARE(picture.image.pixel(x, y), GradientAt(x, y));
  }

  void largeBitmapIsSampledWhileDecoding() {
    const PreviewPicture picture = LoadPreviewPicture(Path("wide.bmp"));
    QCOMPARE(picture.state, PreviewPicture::State::kShown);
    QCOMPARE(picture.width, 3000);
    QCOMPARE(picture.image.width(), kMaxPreviewSide);
    QCOMPARE(picture.image.height(), 2);  // 4 * 2048 / 3000, rounded down
    // Each kept column is the picture column under its centre.
    for (int x : {0, 1000, kMaxPreviewSide - 1}) {
      const int source = static_cast<int>((2LL * x + 1) * 3000 / (2LL * kMaxPreviewSide));
      QCOMPARE(picture.image.pixel(x, 0), GradientAt(source, 1));
    }
  }

  void clickInFileListReachesPane() {
    OpenPictureDialog chooser;
    const std::unique_ptr<QFileDialog> dialog = chooser.CreateDialog(nullptr);
    dialog->setDirectory(folder_.path());
    dialog->show();
    PicturePreviewPane* pane = PaneOf(*dialog);
    QCOMPARE(pane->AreaText(), QStringLiteral("(None)"));
    auto* list = dialog->findChild<QListView*>("listView");
    auto* model = dialog->findChild<QFileSystemModel*>();
    QVERIFY(list && model);
    // The dialog lists the folder in the background; click once it shows.
    const auto clickOn = [&](const QString& name) {
      const QModelIndex index = model->index(Path(name));
      QTRY_VERIFY(list->visualRect(index).isValid());
      QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualRect(index).center());
    };
    clickOn("tiny.bmp");
    QTRY_VERIFY(!pane->Busy());
    QCOMPARE(pane->SizeText(), QStringLiteral(" (3x2)"));
    QVERIFY(pane->PreviewEnabled());
    clickOn("photo.bmp");  // a JPEG named .bmp, read by its content
    QTRY_VERIFY(!pane->Busy());
    QCOMPARE(pane->SizeText(), QStringLiteral(" (40x30)"));
    QVERIFY(pane->PreviewEnabled());
  }

  void fitKeepsProportionsAndCentres_data() {
    QTest::addColumn<QSize>("picture");
    QTest::addColumn<QRect>("area");
    QTest::addColumn<QRect>("fitted");
    QTest::newRow("small picture enlarged")
        << QSize(3, 2) << QRect(0, 0, 300, 300) << QRect(0, 50, 300, 200);
    QTest::newRow("tall picture in wide area")
        << QSize(100, 400) << QRect(10, 10, 200, 100) << QRect(97, 10, 25, 100);
    QTest::newRow("same proportions fill")
        << QSize(640, 480) << QRect(0, 0, 320, 240) << QRect(0, 0, 320, 240);
  }
  void fitKeepsProportionsAndCentres() {
    QFETCH(QSize, picture);
    QFETCH(QRect, area);
    QFETCH(QRect, fitted);
    QCOMPARE(FitCentred(picture, area), fitted);
  }

  void previewWindowFitsThreeQuartersOfScreen() {
    PicturePreviewPane pane;
    pane.ShowPath(Path("wide.bmp"));
    QTRY_VERIFY(!pane.Busy());
    QVERIFY(pane.PreviewEnabled());
    const std::unique_ptr<QDialog> window = pane.CreatePreviewWindow(nullptr);
    QCOMPARE(window->windowTitle(), QStringLiteral("Preview"));
    QVERIFY(window->isModal());
    QVERIFY(window->windowFlags().testFlag(Qt::Tool));
    const QRect screen = QGuiApplication::primaryScreen()->geometry();
    QVERIFY(window->width() <= screen.width() * 3 / 4);
    QVERIFY(window->height() <= screen.height() * 3 / 4);
    QCOMPARE(window->maximumSize(), screen.size() * 3 / 4);
    QCOMPARE(window->geometry().center().x(), screen.center().x());

    window->show();
    QVERIFY(QTest::qWaitForWindowExposed(window.get()));
    QTest::keyClick(window.get(), Qt::Key_Escape);
    QVERIFY(!window->isVisible());
  }
};

QTEST_MAIN(TestPictureDialog)
#include "test_picture_dialog.moc"
