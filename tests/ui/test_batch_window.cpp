// The batch window: the walked list with its previews and slide names, a
// run through the one-picture conversion (slides byte for byte as kvl's),
// the claims of a run, "Pomiń istniejące", Anuluj, the summary, the slides'
// folder, and the drops and files that open it.

#include <sys/stat.h>
#include <utime.h>

#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QMimeData>
#include <QPushButton>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTreeWidget>
#include <QUrl>
#include <QtTest>

#include "convert/convert_one.h"
#include "slide/cp1250.h"
#include "slide/slide.h"
#include "tests/ui/scripted_dialogs.h"
#include "ui/batch/batch_run.h"
#include "ui/batch/batch_window.h"
#include "ui/common/color_box.h"
#include "ui/common/slide_folder.h"
#include "ui/dialogs/error_box.h"
#include "ui/qt/local_paths.h"
#include "ui/window/Converter_bin3.h"

namespace {

// A picture whose colours tell its pixels apart, different for each seed.
QImage PatternImage(int width, int height, int seed) {
  QImage image(width, height, QImage::Format_RGB32);
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x)
      image.setPixel(x, y,
                     qRgb((x * 7 + seed * 40) & 0xFF, (y * 5 + seed * 13) & 0xFF,
                          ((x + y) * 3 + seed * 70) & 0xFF));
  return image;
}

QByteArray Bytes(const QString& path) {
  QFile file(path);
  return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Sets a file's modification time `seconds` from now.
void Age(const QString& path, int seconds) {
  const time_t at = time(nullptr) + seconds;
  const utimbuf times{at, at};
  QVERIFY(utime(LocalPath(path).c_str(), &times) == 0);
}

QStringList Column(const QTreeWidget& list, int column) {
  QStringList texts;
  for (int n = 0; n < list.topLevelItemCount(); ++n) texts << list.topLevelItem(n)->text(column);
  return texts;
}

struct Fixture {
  QTemporaryDir dir;
  ScriptedDialogs dialogs;
  SlideFolder folder;
  kvl::ComposeOptions compose;
  std::unique_ptr<BatchWindow> window;

  QString Path(const QString& name) const { return dir.filePath(name); }
  QString Picture(const QString& name, int seed, int width = 40, int height = 30) {
    const QString path = Path(name);
    QDir().mkpath(QFileInfo(path).absolutePath());
    const char* format = name.endsWith(QLatin1String(".bmp")) ? "BMP" : "JPG";
    if (!PatternImage(width, height, seed).save(path, format, 90)) qWarning("not saved");
    return path;
  }
  BatchWindow& Open(const QStringList& paths, unsigned workers = 0) {
    window = std::make_unique<BatchWindow>(paths, dialogs, folder, [this] { return compose; });
    window->SetWorkers(workers);
    window->show();
    return *window;
  }
  // Converts and waits for the run's end.
  bool RunAll() {
    if (!QTest::qWaitFor([&] { return window->Listed(); })) return false;
    QSignalSpy finished(window.get(), &BatchWindow::RunFinished);
    window->ConvertAll()->click();
    return finished.wait(60000);
  }
};

}  // namespace

class TestBatchWindow : public QObject {
  Q_OBJECT

 private slots:
  void listsAFolderAsTheWalkDoesWithPreviewsAndSlides();
  void runWritesTheSlidesKvlWrites();
  void rowsSayWhatBecameOfEachPicture_data();
  void rowsSayWhatBecameOfEachPicture();
  void laterPicturesOfOneSlideSayWhoWritesIt();
  void skipExistingLeavesNewerSlides();
  void cancelFinishesTheSlidesInHandAndLeavesTheRest();
  void slidesGoIntoTheChosenFolderBelowTheWalkedFolders();
  void aRefusedTemplateGoesToTheErrorBox();
  void dropsOfManyOrAFolderOpenTheBatchWindow_data();
  void dropsOfManyOrAFolderOpenTheBatchWindow();
};

void TestBatchWindow::listsAFolderAsTheWalkDoesWithPreviewsAndSlides() {
  Fixture f;
  f.Picture("photos/b.jpg", 1);
  f.Picture("photos/a.bmp", 2);
  f.Picture("photos/sub/c.jpg", 3);
  f.Picture("photos/.hidden.jpg", 4);
  QFile notes(f.Path("photos/notes.txt"));
  QVERIFY(notes.open(QIODevice::WriteOnly) && notes.write("not a picture") > 0);
  notes.close();
  BatchWindow& w = f.Open({f.Path("photos")});
  QCOMPARE(w.windowTitle(), QStringLiteral("Konwersja wielu obrazów"));
  QTRY_VERIFY(w.Listed());
  QCOMPARE(Column(*w.List(), BatchWindow::kPictureColumn),
           (QStringList{"a.bmp", "b.jpg", "c.jpg"}));
  QTRY_COMPARE(Column(*w.List(), BatchWindow::kSlideColumn),
               (QStringList{"a.kvl", "b.kvl", "c.kvl"}));
  QCOMPARE(Column(*w.List(), BatchWindow::kStateColumn), (QStringList{"Czeka", "Czeka", "Czeka"}));
  QTRY_COMPARE(w.PreviewsDone(), 3);
  for (int n = 0; n < 3; ++n) {
    const QIcon icon = w.List()->topLevelItem(n)->icon(BatchWindow::kPictureColumn);
    QVERIFY2(!icon.isNull(), qPrintable(QString::number(n)));
    // 40 x 30 fits the preview box whole.
    QCOMPARE(icon.availableSizes().value(0), QSize(40, 30));
  }
  QVERIFY(w.ConvertAll()->isEnabled());
  QVERIFY(!w.CancelButton()->isEnabled());
}

void TestBatchWindow::runWritesTheSlidesKvlWrites() {
  Fixture f;
  const QStringList pictures{f.Picture("one.bmp", 1), f.Picture("two.jpg", 2, 640, 480),
                             f.Picture("three.jpg", 3, 100, 300)};
  f.compose.fit = kvl::Fit::kContain;
  f.compose.filter = kvl::Filter::kLanczos;
  BatchWindow& w = f.Open(pictures);
  w.Description()->setText(QStringLiteral("{name} {{x}}"));
  w.TextColour()->SetSelected(kvl::MakeColor(255, 255, 0));
  w.BackgroundColour()->SetSelected(kvl::MakeColor(0, 0, 128));
  QVERIFY(f.RunAll());
  QVERIFY(f.dialogs.errorTexts.isEmpty());

  // The same conversion by the library kvl runs, into another folder.
  QTemporaryDir other;
  kvl::ConvertOptions options;
  options.caption = kvl::CaptionTemplate::Parse("{name} {{x}}");
  options.textColor = kvl::MakeColor(255, 255, 0);
  options.backgroundColor = kvl::MakeColor(0, 0, 128);
  options.compose = f.compose;
  for (const QString& picture : pictures) {
    const QString name = QFileInfo(picture).completeBaseName() + QStringLiteral(".kvl");
    const kvl::ConvertResult result =
        kvl::ConvertOne(LocalPath(picture), LocalPath(other.filePath(name)), options);
    QVERIFY(!result.failure);
    const QByteArray written = Bytes(f.Path(name));
    QVERIFY2(!written.isEmpty(), qPrintable(name));
    QVERIFY2(written == Bytes(other.filePath(name)), qPrintable(name));
  }
  const kvl::Slide one = kvl::ReadSlideFile(LocalPath(f.Path("one.kvl")));
  QCOMPARE(QString::fromStdString(kvl::Cp1250ToUtf8(one.description)), QStringLiteral("one {x}"));
  QCOMPARE(w.Progress()->value(), 3);
  QVERIFY(w.ProgressLine()->text().startsWith(QStringLiteral("3 z 3")));
  QVERIFY(w.ConvertAll()->isEnabled());
  QVERIFY(!w.CancelButton()->isEnabled());
}

void TestBatchWindow::rowsSayWhatBecameOfEachPicture_data() {
  QTest::addColumn<QString>("description");
  QTest::newRow("plain text") << QStringLiteral("Wakacje");
  QTest::newRow("a template") << QStringLiteral("{name}");
}

void TestBatchWindow::rowsSayWhatBecameOfEachPicture() {
  QFETCH(QString, description);
  Fixture f;
  const QString fresh = f.Picture("fresh.bmp", 1);
  const QString again = f.Picture("again.jpg", 2);
  QFile old(f.Path("again.kvl"));
  QVERIFY(old.open(QIODevice::WriteOnly) && old.write("an older slide") > 0);
  old.close();
  const QString broken = f.Path("broken.jpg");
  QFile brokenFile(broken);
  QVERIFY(brokenFile.open(QIODevice::WriteOnly) && brokenFile.write("no JPEG at all") > 0);
  brokenFile.close();
  BatchWindow& w = f.Open({fresh, again, broken});
  w.Description()->setText(description);
  QVERIFY(f.RunAll());
  const kvl::ConvertResult expected =
      kvl::ConvertOne(LocalPath(broken), LocalPath(f.Path("x.kvl")), {});
  QVERIFY(expected.failure);
  QCOMPARE(Column(*w.List(), BatchWindow::kStateColumn),
           (QStringList{"Zapisano", "Zastąpiono", ErrorBoxText(expected.failure->message)}));
  QVERIFY(w.Summary()->text().startsWith(
      QStringLiteral("Zapisano: 1, zastąpiono: 1, pominięto: 0, błędy: 1 (")));
  const kvl::Slide slide = kvl::ReadSlideFile(LocalPath(f.Path("fresh.kvl")));
  QCOMPARE(QString::fromStdString(kvl::Cp1250ToUtf8(slide.description)),
           description == QLatin1String("{name}") ? QStringLiteral("fresh") : description);
}

void TestBatchWindow::laterPicturesOfOneSlideSayWhoWritesIt() {
  Fixture f;
  const QString first = f.Picture("a.2004.jpg", 1);
  const QString second = f.Picture("a.2005.jpg", 2);
  const QString third = f.Picture("a.bmp", 3);
  // The first picture named twice is one picture.
  BatchWindow& w = f.Open({first, second, first, third});
  QVERIFY(f.RunAll());
  QCOMPARE(Column(*w.List(), BatchWindow::kPictureColumn),
           (QStringList{"a.2004.jpg", "a.2005.jpg", "a.bmp"}));
  QCOMPARE(Column(*w.List(), BatchWindow::kStateColumn),
           (QStringList{"Zapisano", "Jego slajd a.kvl zapisuje już a.2004.jpg",
                        "Jego slajd a.kvl zapisuje już a.2004.jpg"}));
  QTemporaryDir other;
  QVERIFY(!kvl::ConvertOne(LocalPath(first), LocalPath(other.filePath("a.kvl")), {}).failure);
  QCOMPARE(Bytes(f.Path("a.kvl")), Bytes(other.filePath("a.kvl")));
  QVERIFY(w.Summary()->text().contains(QStringLiteral("błędy: 2")));
}

void TestBatchWindow::skipExistingLeavesNewerSlides() {
  Fixture f;
  const QString kept = f.Picture("kept.bmp", 1);
  const QString redone = f.Picture("redone.bmp", 2);
  const QString fresh = f.Picture("fresh.bmp", 3);
  for (const QString& slide : {f.Path("kept.kvl"), f.Path("redone.kvl")}) {
    QFile file(slide);
    QVERIFY(file.open(QIODevice::WriteOnly) && file.write("slide from before") > 0);
  }
  Age(kept, -100);
  Age(f.Path("kept.kvl"), -50);  // newer than its picture
  Age(f.Path("redone.kvl"), -100);
  Age(redone, -50);  // the picture changed after its slide was made
  BatchWindow& w = f.Open({kept, redone, fresh});
  w.SkipExisting()->setChecked(true);
  QVERIFY(f.RunAll());
  QCOMPARE(Column(*w.List(), BatchWindow::kStateColumn),
           (QStringList{"Pominięto", "Zastąpiono", "Zapisano"}));
  QCOMPARE(Bytes(f.Path("kept.kvl")), QByteArray("slide from before"));
  QCOMPARE(Bytes(f.Path("redone.kvl")).size(),
           static_cast<qsizetype>(kvl::kSlideSizeWithoutDescription));
  QVERIFY(w.Summary()->text().startsWith(
      QStringLiteral("Zapisano: 1, zastąpiono: 1, pominięto: 1, błędy: 0")));

  // Unticked, the same slide is written again.
  w.SkipExisting()->setChecked(false);
  QVERIFY(f.RunAll());
  QCOMPARE(Column(*w.List(), BatchWindow::kStateColumn).value(0), QStringLiteral("Zastąpiono"));
}

void TestBatchWindow::cancelFinishesTheSlidesInHandAndLeavesTheRest() {
  Fixture f;
  QStringList pictures;
  for (int n = 0; n < 40; ++n)
    pictures << f.Picture(QStringLiteral("big%1.jpg").arg(n, 2, 10, QLatin1Char('0')), n, 1600,
                          1200);
  f.compose.filter = kvl::Filter::kLanczos;
  BatchWindow& w = f.Open(pictures, 1);
  QTRY_VERIFY(w.Listed());
  QSignalSpy finished(&w, &BatchWindow::RunFinished);
  // Anuluj as soon as the first slide is reported.
  bool cancelled = false;
  connect(w.Run(), &BatchRun::Reported, &w, [&] {
    if (std::exchange(cancelled, true)) return;
    QVERIFY(w.CancelButton()->isEnabled());
    w.CancelButton()->click();
    // It answers at once, before the slide in hand is done.
    QVERIFY(!w.CancelButton()->isEnabled());
    QVERIFY(w.ProgressLine()->text().startsWith(QStringLiteral("Anulowanie")));
  });
  w.ConvertAll()->click();
  QVERIFY(finished.wait(120000));
  QVERIFY(cancelled);
  const QStringList states = Column(*w.List(), BatchWindow::kStateColumn);
  const qsizetype written = states.count(QStringLiteral("Zapisano"));
  const qsizetype left = states.count(QStringLiteral("Czeka"));
  QVERIFY2(written >= 1 && left >= 1 && written + left == 40, qPrintable(states.join(',')));
  // Every slide is whole or not there, and nothing else is left behind.
  for (int n = 0; n < 40; ++n) {
    const QString slide = f.Path(QStringLiteral("big%1.kvl").arg(n, 2, 10, QLatin1Char('0')));
    if (states[n] == QLatin1String("Zapisano"))
      QCOMPARE(Bytes(slide).size(), static_cast<qsizetype>(kvl::kSlideSizeWithoutDescription));
    else
      QVERIFY2(!QFileInfo::exists(slide), qPrintable(slide));
  }
  QCOMPARE(QDir(f.dir.path()).entryList(QDir::Files).size(), 40 + written);
  QVERIFY2(w.Summary()->text().contains(QStringLiteral("anulowano, bez zmian: %1").arg(left)),
           qPrintable(w.Summary()->text()));
  QVERIFY(w.ConvertAll()->isEnabled());
}

void TestBatchWindow::slidesGoIntoTheChosenFolderBelowTheWalkedFolders() {
  Fixture f;
  f.Picture("photos/a.bmp", 1);
  f.Picture("photos/trip/b.jpg", 2);
  QVERIFY(QDir().mkpath(f.Path("card")));
  BatchWindow& w = f.Open({f.Path("photos")});
  QTRY_VERIFY(w.Listed());
  QCOMPARE(w.FolderLabel()->text(), QStringLiteral("obok obrazów"));
  QTRY_COMPARE(w.List()->topLevelItem(1)->toolTip(BatchWindow::kSlideColumn),
               f.Path("photos/trip/b.kvl"));
  f.dialogs.folderAnswers << f.Path("card");
  w.FolderButton()->click();
  QCOMPARE(f.folder.Folder(), f.Path("card"));
  QCOMPARE(w.FolderLabel()->text(), QDir::toNativeSeparators(f.Path("card")));
  QTRY_COMPARE(w.List()->topLevelItem(1)->toolTip(BatchWindow::kSlideColumn),
               f.Path("card/trip/b.kvl"));
  QVERIFY(f.RunAll());
  QCOMPARE(Column(*w.List(), BatchWindow::kStateColumn), (QStringList{"Zapisano", "Zapisano"}));
  QVERIFY(QFileInfo::exists(f.Path("card/a.kvl")));
  QVERIFY(QFileInfo::exists(f.Path("card/trip/b.kvl")));
  QVERIFY(!QFileInfo::exists(f.Path("photos/a.kvl")));
  QVERIFY(!QFileInfo::exists(f.Path("photos/trip/b.kvl")));
}

void TestBatchWindow::aRefusedTemplateGoesToTheErrorBox() {
  Fixture f;
  const QString picture = f.Picture("a.bmp", 1);
  BatchWindow& w = f.Open({picture, f.Picture("b.bmp", 2)});
  QTRY_VERIFY(w.Listed());
  w.Description()->setText(QStringLiteral("{place}"));
  w.ConvertAll()->click();
  QCOMPARE(f.dialogs.errorTexts.size(), 1);
  QVERIFY2(f.dialogs.errorTexts.front().contains(QStringLiteral("place")),
           qPrintable(f.dialogs.errorTexts.front()));
  QVERIFY(!w.Run()->Running());
  QVERIFY(!QFileInfo::exists(f.Path("a.kvl")));
  QVERIFY(w.ConvertAll()->isEnabled());
}

void TestBatchWindow::dropsOfManyOrAFolderOpenTheBatchWindow_data() {
  QTest::addColumn<QString>("kind");
  QTest::newRow("two files") << "two";
  QTest::newRow("a folder") << "folder";
  QTest::newRow("two files given at start") << "start";
}

void TestBatchWindow::dropsOfManyOrAFolderOpenTheBatchWindow() {
  QFETCH(QString, kind);
  Fixture f;
  const QString bmp = f.Picture("folder/dropped.bmp", 1);
  const QString jpg = f.Picture("folder/dropped2.jpg", 2);
  TForm1 form(&f.dialogs);
  form.show();
  QMimeData data;
  if (kind == "two") data.setUrls({QUrl::fromLocalFile(bmp), QUrl::fromLocalFile(jpg)});
  if (kind == "folder") data.setUrls({QUrl::fromLocalFile(f.Path("folder"))});
  if (kind == "start") {
    form.OpenFiles({bmp, jpg});
  } else {
    for (QWidget* target : std::initializer_list<QWidget*>{&form, form.Opis, form.Nazwa}) {
      QDragEnterEvent enter(target->rect().center(), Qt::CopyAction | Qt::MoveAction, &data,
                            Qt::LeftButton, Qt::NoModifier);
      enter.ignore();
      QApplication::sendEvent(target, &enter);
      QVERIFY2(enter.isAccepted(), qPrintable(target->objectName()));
      QCOMPARE(enter.dropAction(), Qt::CopyAction);
    }
    QDropEvent drop(QPointF(200, 200), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    drop.ignore();
    QApplication::sendEvent(&form, &drop);
    QVERIFY(drop.isAccepted());
  }
  QTRY_VERIFY(form.Batch() != nullptr);
  BatchWindow& w = *form.Batch();
  QVERIFY(w.isVisible());
  QTRY_VERIFY(w.Listed());
  QCOMPARE(Column(*w.List(), BatchWindow::kPictureColumn),
           (QStringList{"dropped.bmp", "dropped2.jpg"}));
  // The main window loaded nothing.
  QVERIFY(form.SourcePath().isEmpty());
  QVERIFY(!form.Podglad->HasPicture());
  QVERIFY(f.dialogs.errorTexts.isEmpty());
}

QTEST_MAIN(TestBatchWindow)
#include "test_batch_window.moc"
