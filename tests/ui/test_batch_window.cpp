// The batch window: the walked list with its previews and slide names, a
// run through the one-picture conversion (slides byte for byte as kvl's),
// the claims of a run, "Pomiń istniejące", Anuluj, the summary, the slides'
// folder, the drops and files that open it, its own choices of the slides'
// look and the show, kept when asked, and the kvl line it copies.

#include <sys/stat.h>
#include <utime.h>

#include <QBuffer>
#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMimeData>
#include <QProcess>
#include <QPushButton>
#include <QSignalSpy>
#include <QSlider>
#include <QTemporaryDir>
#include <QTreeWidget>
#include <QUrl>
#include <QtTest>

#include "convert/command_line.h"
#include "convert/convert_one.h"
#include "slide/cp1250.h"
#include "slide/slide.h"
#include "tests/ui/own_home.h"
#include "tests/ui/scripted_dialogs.h"
#include "ui/batch/batch_run.h"
#include "ui/batch/batch_window.h"
#include "ui/batch/slide_look_menu.h"
#include "ui/common/color_box.h"
#include "ui/common/slide_folder.h"
#include "ui/dialogs/corrections_dialog.h"
#include "ui/dialogs/error_box.h"
#include "ui/framing/framing_controller.h"
#include "ui/qt/local_paths.h"
#include "ui/window/Converter_bin3.h"
#include "ui/window/preview_image.h"
#include "ui/window/settings_store.h"

namespace {

// A picture whose colours tell its pixels apart, different for each seed.
QImage PatternImage(int width, int height, int seed) {
  // Each channel wraps at 256 through & 0xFF. For example, seed 2 at x = 40 gives red (280 + 80) &
  // 0xFF = 104, so two seeds rarely give the same pixel and a slide made from the wrong picture
  // shows.
  QImage image(width, height, QImage::Format_RGB32);
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x)
      image.setPixel(x, y,
                     qRgb((x * 7 + seed * 40) & 0xFF, (y * 5 + seed * 13) & 0xFF,
                          ((x + y) * 3 + seed * 70) & 0xFF));
  return image;
}

// An unreadable or missing file gives an empty array, so tests check !isEmpty() before comparing
// two slides, or two missing files would compare equal.
QByteArray Bytes(const QString& path) {
  QFile file(path);
  return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Sets a file's modification time `seconds` from now.
void Age(const QString& path, int seconds) {
  // Negative seconds set the time in the past. utime sets the access and modification times to the
  // same value.
  const time_t at = time(nullptr) + seconds;
  const utimbuf times{at, at};
  QVERIFY(utime(LocalPath(path).c_str(), &times) == 0);
}

// Only top-level rows are read, in list order, so whole columns can be compared as one
// QStringList.
QStringList Column(const QTreeWidget& list, int column) {
  QStringList texts;
  for (int n = 0; n < list.topLevelItemCount(); ++n) texts << list.topLevelItem(n)->text(column);
  return texts;
}

// High byte first, as the "MM" TIFF order needs. The char casts keep only the low 16 bits of
// `value`.
void PutBig16(QByteArray& out, unsigned value) {
  out.append(static_cast<char>(value >> 8));
  out.append(static_cast<char>(value & 0xFF));
}

// A 60 x 40 JPEG whose EXIF block (APP1, big-endian) holds one entry: the
// orientation tag 0x0112, a SHORT of `orientation`.
QByteArray TurnedJpeg(unsigned orientation) {
  // The picture is first written by Qt's JPEG writer into `jpeg`; the EXIF segment is spliced in
  // afterwards.
  QByteArray jpeg;
  QBuffer buffer(&jpeg);
  buffer.open(QIODevice::WriteOnly);
  // An empty result makes the caller's write return 0, which its QVERIFY(write > 0) rejects.
  if (!PatternImage(60, 40, 1).save(&buffer, "JPG", 90)) return {};
  QByteArray tiff("MM");
  // The words are: 42, the TIFF magic; 0 and 8, the 32-bit offset of the first directory; 1, the
  // entry count; tag 0x0112, type 3 (SHORT); 0 and 1, the 32-bit count; `orientation` and 0, the
  // 4-byte value field, left-aligned; then 0 and 0, no next directory. With "MM" that is 26 bytes.
  for (const unsigned word : {42u, 0u, 8u, 1u, 0x0112u, 3u, 0u, 1u, orientation, 0u, 0u, 0u})
    PutBig16(tiff, word);
  const QByteArray exif("Exif\0\0", 6);
  QByteArray segment("\xFF\xE1", 2);
  // The length counts its own two bytes: 2 + 6 + 26 = 34.
  PutBig16(segment, static_cast<unsigned>(2 + exif.size() + tiff.size()));
  // Offset 2 is just after the SOI marker, so this APP1 comes before every segment Qt wrote.
  jpeg.insert(2, segment + exif + tiff);
  return jpeg;
}

// The entry reached through the menus' texts, e.g. {"Wypełnienie", "Rozmyte"}.
QAction* Entry(QMenu* menu, const QStringList& path) {
  // The path is walked one menu level per text. When two actions share a text, the last one wins.
  // The result is null when a level lacks the text, or when a non-final entry has no submenu.
  QAction* found = nullptr;
  for (const QString& text : path) {
    if (menu == nullptr) return nullptr;
    found = nullptr;
    for (QAction* action : menu->actions())
      if (action->text() == text) found = action;
    if (found == nullptr) return nullptr;
    menu = found->menu();
  }
  return found;
}

// Separators are skipped, so menus can be compared as lists of entry texts.
QStringList Texts(const QMenu* menu) {
  QStringList texts;
  for (const QAction* action : menu->actions())
    if (!action->isSeparator()) texts << action->text();
  return texts;
}

// True when `wanted` are among `texts` in this order (others may stand between).
bool InOrder(const QStringList& texts, const QStringList& wanted) {
  // This is a greedy subsequence match. With texts {A, X, B} and wanted {A, B}, `at` reaches 2 and
  // the result is true. With wanted {B, A}, `at` stops at 0 because A is never matched after B. An
  // empty `wanted` is always true.
  qsizetype at = 0;
  for (const QString& text : texts)
    if (at < wanted.size() && text == wanted[at]) ++at;
  return at == wanted.size();
}

// The window's store in a file the test names.
std::unique_ptr<BatchChoiceStore> StoreAt(const QString& path) {
  // The tests pass a path inside their own temporary folder, so the kept choices are read from and
  // written to that file only.
  return std::make_unique<BatchChoicesFile>(path);
}

// The window is declared last, so it is destroyed first: before the dialogs, folder and compose
// options that were handed to its constructor.
struct Fixture {
  QTemporaryDir dir;
  ScriptedDialogs dialogs;
  SlideFolder folder;
  kvl::ComposeOptions compose;
  std::unique_ptr<BatchWindow> window;

  QString Path(const QString& name) const { return dir.filePath(name); }
  // Missing parent folders are made first. The format is BMP for a ".bmp" name and JPEG at quality
  // 90 otherwise. A failed save only warns, and the test's later checks catch it.
  QString Picture(const QString& name, int seed, int width = 40, int height = 30) {
    const QString path = Path(name);
    QDir().mkpath(QFileInfo(path).absolutePath());
    const char* format = name.endsWith(QLatin1String(".bmp")) ? "BMP" : "JPG";
    if (!PatternImage(width, height, seed).save(path, format, 90)) qWarning("not saved");
    return path;
  }
  // Assigning a new window destroys any window the fixture already held.
  // keptChoicesOpenTheNextWindow relies on this to open window after window.
  BatchWindow& Open(const QStringList& paths, unsigned workers = 0,
                    std::unique_ptr<BatchChoiceStore> store = {}) {
    window = std::make_unique<BatchWindow>(paths, dialogs, folder, compose, std::move(store));
    window->SetWorkers(workers);
    window->show();
    return *window;
  }
  // Converts and waits for the run's end.
  bool RunAll() {
    // The run is started only once the list is complete. The spy is made before the click, so a
    // RunFinished emitted during the click itself is still caught.
    if (!QTest::qWaitFor([&] { return window->Listed(); })) return false;
    QSignalSpy finished(window.get(), &BatchWindow::RunFinished);
    window->ConvertAll()->click();
    return finished.wait(60000);
  }
  bool Trigger(const QStringList& path) {
    // A missing or disabled entry returns false instead of crashing, so the caller's QVERIFY2 can
    // name the menu path.
    QAction* action = Entry(window->LookMenu(), path);
    if (action == nullptr || !action->isEnabled()) return false;
    action->trigger();
    return true;
  }
  // Each slide of `names` in the folder `where`, read and then removed.
  QList<QByteArray> TakeSlides(const QString& where, const QStringList& names) {
    // Each slide is removed after it is read, so a later conversion into the same place must write
    // it anew. A slide that is not there reads as an empty array.
    QList<QByteArray> slides;
    for (const QString& name : names) {
      const QString path = QDir(where).filePath(name);
      slides << Bytes(path);
      QFile::remove(path);
    }
    return slides;
  }
};

}  // namespace

// Each private slot is one test. A slot ending in _data supplies the rows that the slot of the
// same name reads with QFETCH.
class TestBatchWindow : public QObject {
  Q_OBJECT

 public:
  static void initMain() { UseOwnHome(); }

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
  void theLookStartsFromTheMainWindowsChoices();
  void theLookMenuOffersTheTablesChoices();
  void eachLookChoiceReachesTheSlides();
  void theShowsChoicesReachTheCopiedLine();
  void aShuffleCopiesTheSeedItsRunTakes();
  void copiedLineMakesTheWindowsSlides_data();
  void copiedLineMakesTheWindowsSlides();
  void keptChoicesOpenTheNextWindow();
  void everyChoiceIsReachedFromTheKeyboard();
  void previewsFollowTheExifTurn();
};

void TestBatchWindow::listsAFolderAsTheWalkDoesWithPreviewsAndSlides() {
  // The walk should list the BMP and JPEGs, including the one in "sub". It should skip the
  // dot-named picture and the text file.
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
  // The names come sorted, with c.jpg from the subfolder placed by its own name and not its
  // folder. notes.txt and .hidden.jpg do not appear.
  QCOMPARE(Column(*w.List(), BatchWindow::kPictureColumn),
           (QStringList{"a.bmp", "b.jpg", "c.jpg"}));
  // The slide column may fill in after the listing, hence the retrying compare.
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
  // While idle, only Convert is enabled. The cancel button stays off until a run starts.
  QVERIFY(w.ConvertAll()->isEnabled());
  QVERIFY(!w.CancelButton()->isEnabled());
}

void TestBatchWindow::runWritesTheSlidesKvlWrites() {
  Fixture f;
  // Three sizes and both formats pass through the run: 40 x 30 BMP, 640 x 480 JPEG and a tall 100
  // x 300 JPEG.
  const QStringList pictures{f.Picture("one.bmp", 1), f.Picture("two.jpg", 2, 640, 480),
                             f.Picture("three.jpg", 3, 100, 300)};
  f.compose.fit = kvl::Fit::kContain;
  f.compose.filter = kvl::Filter::kLanczos;
  BatchWindow& w = f.Open(pictures);
  // Doubled braces stand for a literal brace. The check below reads "one {x}" back from one.kvl.
  w.Description()->setText(QStringLiteral("{name} {{x}}"));
  w.TextColour()->SetSelected(kvl::MakeColor(255, 255, 0));
  w.BackgroundColour()->SetSelected(kvl::MakeColor(0, 0, 128));
  QVERIFY(f.RunAll());
  QVERIFY(f.dialogs.errorTexts.isEmpty());

  // The same conversion by the library kvl runs, into another folder.
  QTemporaryDir other;
  // The same options are given to kvl::ConvertOne, writing into a separate folder, and each window
  // slide must match its result byte for byte.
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
  // Three of three pictures are done, and the buttons are back in their idle state.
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
  // Three fates: fresh.bmp has no slide yet, again.jpg already has one, and broken.jpg holds no
  // JPEG data at all.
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
  // The expected error text comes from the library's own failure on the same file, passed through
  // ErrorBoxText, and is not written out by hand.
  const kvl::ConvertResult expected =
      kvl::ConvertOne(LocalPath(broken), LocalPath(f.Path("x.kvl")), {});
  QVERIFY(expected.failure);
  QCOMPARE(Column(*w.List(), BatchWindow::kStateColumn),
           (QStringList{"Zapisano", "Zastąpiono", ErrorBoxText(expected.failure->message)}));
  QVERIFY(w.Summary()->text().startsWith(
      QStringLiteral("Zapisano: 1, zastąpiono: 1, pominięto: 0, błędy: 1 (")));
  const kvl::Slide slide = kvl::ReadSlideFile(LocalPath(f.Path("fresh.kvl")));
  // "{name}" turns into the picture's base name, "fresh". Plain text is stored as given.
  QCOMPARE(QString::fromStdString(kvl::Cp1250ToUtf8(slide.description)),
           description == QLatin1String("{name}") ? QStringLiteral("fresh") : description);
}

void TestBatchWindow::laterPicturesOfOneSlideSayWhoWritesIt() {
  Fixture f;
  // a.2004.jpg, a.2005.jpg and a.bmp all claim the one slide a.kvl, as the expected state texts
  // show.
  const QString first = f.Picture("a.2004.jpg", 1);
  const QString second = f.Picture("a.2005.jpg", 2);
  const QString third = f.Picture("a.bmp", 3);
  // The first picture named twice is one picture.
  BatchWindow& w = f.Open({first, second, first, third});
  QVERIFY(f.RunAll());
  QCOMPARE(Column(*w.List(), BatchWindow::kPictureColumn),
           (QStringList{"a.2004.jpg", "a.2005.jpg", "a.bmp"}));
  // The first claimant writes a.kvl. The other two rows name it, and the summary counts them as
  // errors.
  QCOMPARE(Column(*w.List(), BatchWindow::kStateColumn),
           (QStringList{"Zapisano", "Jego slajd a.kvl zapisuje już a.2004.jpg",
                        "Jego slajd a.kvl zapisuje już a.2004.jpg"}));
  QTemporaryDir other;
  // This confirms that a.kvl holds the first picture's conversion and not a later one's.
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
    // Each QFile closes as it leaves scope at the end of the loop body, before Age below sets the
    // times.
    QVERIFY(file.open(QIODevice::WriteOnly) && file.write("slide from before") > 0);
  }
  // kept.kvl ends 50 s newer than kept.bmp, so it is skipped. redone.kvl ends 50 s older than
  // redone.bmp, so it is replaced. fresh.bmp has no slide, so one is written.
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
  // kept.kvl is still newer than its picture, but with the box unticked it is replaced all the
  // same.
  QCOMPARE(Column(*w.List(), BatchWindow::kStateColumn).value(0), QStringLiteral("Zastąpiono"));
}

void TestBatchWindow::cancelFinishesTheSlidesInHandAndLeavesTheRest() {
  Fixture f;
  QStringList pictures;
  // Forty 1600 x 1200 pictures, Lanczos and a single worker make the run long enough for the
  // cancel to land before the end.
  for (int n = 0; n < 40; ++n)
    pictures << f.Picture(QStringLiteral("big%1.jpg").arg(n, 2, 10, QLatin1Char('0')), n, 1600,
                          1200);
  f.compose.filter = kvl::Filter::kLanczos;
  BatchWindow& w = f.Open(pictures, 1);
  QTRY_VERIFY(w.Listed());
  QSignalSpy finished(&w, &BatchWindow::RunFinished);
  // Anuluj as soon as the first slide is reported.
  bool cancelled = false;
  // std::exchange lets only the first Reported signal cancel; later reports return at once.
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
  // Every row is either written or still waiting. An error or a half state would break the sum of
  // 40.
  QVERIFY2(written >= 1 && left >= 1 && written + left == 40, qPrintable(states.join(',')));
  // Every slide is whole or not there, and nothing else is left behind.
  for (int n = 0; n < 40; ++n) {
    const QString slide = f.Path(QStringLiteral("big%1.kvl").arg(n, 2, 10, QLatin1Char('0')));
    if (states[n] == QLatin1String("Zapisano"))
      QCOMPARE(Bytes(slide).size(), static_cast<qsizetype>(kvl::kSlideSizeWithoutDescription));
    else
      QVERIFY2(!QFileInfo::exists(slide), qPrintable(slide));
  }
  // The folder holds the 40 pictures plus one slide per written row, so no temporary or partial
  // file is left.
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
  // Until a folder is chosen, the label says the slides go beside the pictures.
  QCOMPARE(w.FolderLabel()->text(), QStringLiteral("obok obrazów"));
  QTRY_COMPARE(w.List()->topLevelItem(1)->toolTip(BatchWindow::kSlideColumn),
               f.Path("photos/trip/b.kvl"));
  // The scripted folder chooser answers with "card", and the shared SlideFolder takes it.
  f.dialogs.folderAnswers << f.Path("card");
  w.FolderButton()->click();
  QCOMPARE(f.folder.Folder(), f.Path("card"));
  QCOMPARE(w.FolderLabel()->text(), QDir::toNativeSeparators(f.Path("card")));
  // The subfolder "trip" below the walked folder is kept under the chosen folder.
  QTRY_COMPARE(w.List()->topLevelItem(1)->toolTip(BatchWindow::kSlideColumn),
               f.Path("card/trip/b.kvl"));
  QVERIFY(f.RunAll());
  QCOMPARE(Column(*w.List(), BatchWindow::kStateColumn), (QStringList{"Zapisano", "Zapisano"}));
  QVERIFY(QFileInfo::exists(f.Path("card/a.kvl")));
  QVERIFY(QFileInfo::exists(f.Path("card/trip/b.kvl")));
  // Nothing is written beside the pictures once a folder is chosen.
  QVERIFY(!QFileInfo::exists(f.Path("photos/a.kvl")));
  QVERIFY(!QFileInfo::exists(f.Path("photos/trip/b.kvl")));
}

void TestBatchWindow::aRefusedTemplateGoesToTheErrorBox() {
  Fixture f;
  const QString picture = f.Picture("a.bmp", 1);
  BatchWindow& w = f.Open({picture, f.Picture("b.bmp", 2)});
  QTRY_VERIFY(w.Listed());
  // "{place}" is a field the template refuses, and the refusal text names it.
  w.Description()->setText(QStringLiteral("{place}"));
  w.ConvertAll()->click();
  // The error box shows once and no run starts, so no slide appears.
  QCOMPARE(f.dialogs.errorTexts.size(), 1);
  QVERIFY2(f.dialogs.errorTexts.front().contains(QStringLiteral("place")),
           qPrintable(f.dialogs.errorTexts.front()));
  QVERIFY(!w.Run()->Running());
  QVERIFY(!QFileInfo::exists(f.Path("a.kvl")));
  QVERIFY(w.ConvertAll()->isEnabled());
  // Nor is a line copied that kvl would refuse.
  QGuiApplication::clipboard()->setText(QStringLiteral("before"));
  w.CopyCommand()->click();
  QCOMPARE(f.dialogs.errorTexts.size(), 2);
  // Copying the command gives the same refusal text as converting.
  QCOMPARE(f.dialogs.errorTexts.back(), f.dialogs.errorTexts.front());
  QCOMPARE(QGuiApplication::clipboard()->text(), QStringLiteral("before"));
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
  // "two" drops two files, "folder" drops their folder, and "start" hands the two paths to
  // OpenFiles as a start-up would.
  if (kind == "two") data.setUrls({QUrl::fromLocalFile(bmp), QUrl::fromLocalFile(jpg)});
  if (kind == "folder") data.setUrls({QUrl::fromLocalFile(f.Path("folder"))});
  if (kind == "start") {
    form.OpenFiles({bmp, jpg});
  } else {
    // Each drag enter is sent to the window itself and to the two child fields. Each must accept
    // and turn the offered Copy or Move into Copy.
    for (QWidget* target : std::initializer_list<QWidget*>{&form, form.Opis, form.Nazwa}) {
      QDragEnterEvent enter(target->rect().center(), Qt::CopyAction | Qt::MoveAction, &data,
                            Qt::LeftButton, Qt::NoModifier);
      // The event starts ignored, so acceptance can only come from the target's handler.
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
  // The files go to the batch window alone: no source path and no preview in the main window.
  QVERIFY(!form.Podglad->HasPicture());
  QVERIFY(f.dialogs.errorTexts.isEmpty());
}

void TestBatchWindow::theLookStartsFromTheMainWindowsChoices() {
  Fixture f;
  const QString a = f.Picture("a.bmp", 1), b = f.Picture("b.jpg", 2);
  TForm1 form(&f.dialogs);
  kvl::ComposeOptions look;
  // The main window's choices are set in two places: the preview's compose choices and the
  // framing's corrections. The batch window must take both together.
  look.fit = kvl::Fit::kCover;
  look.dither = kvl::Dither::kOrdered;
  look.autoOrient = true;
  look.fill = {kvl::Fill::Kind::kColour, kvl::MakeColor(0, 0, 128)};
  form.Podglad->SetChoices(look);
  look.corrections = {10, -20, 0, 1.5};
  form.Framing()->SetCorrections(look.corrections);
  form.show();
  form.OpenFiles({a, b});
  QTRY_VERIFY(form.Batch() != nullptr);
  BatchWindow& w = *form.Batch();
  // A new batch window starts with the main window's look and the default show choices, not ticked
  // to be kept.
  QVERIFY(w.Choices().compose == look);
  QVERIFY(w.Choices().show == kvl::ShowChoices{});
  QVERIFY(!w.Remember()->isChecked());
  // Changed here, the main window's stay as they were.
  w.LookMenu()->SetChoices({});
  QVERIFY(form.Podglad->ComposeChoices().fit == kvl::Fit::kCover);
  // Nothing is written unless the user asks.
  QVERIFY(!QFileInfo::exists(StoredBatchChoicesPath()));
}

void TestBatchWindow::theLookMenuOffersTheTablesChoices() {
  Fixture f;
  // Non-default choices are given, so each submenu's checked entry and the summary label can be
  // checked against them.
  f.compose.fit = kvl::Fit::kCover;
  f.compose.filter = kvl::Filter::kLanczos;
  f.compose.autoOrient = true;
  f.compose.fill = {kvl::Fill::Kind::kColour, kvl::MakeColor(0, 0, 128)};
  f.compose.corrections.brightness = 10;
  f.compose.corrections.gamma = 1.8;
  BatchWindow& w = f.Open({f.Picture("a.bmp", 1)});
  QMenu* menu = w.LookMenu();
  QCOMPARE(w.LookButton()->menu(), menu);
  QVERIFY2(InOrder(Texts(menu),
                   {"Ustawienia dla zdjęć", "Dopasowanie", "Wygładzanie", "Rozpraszanie kolorów",
                    "Obracaj według EXIF", "Położenie", "Wypełnienie", "Korekta obrazu…"}),
           qPrintable(Texts(menu).join('|')));
  // One picture's turns and zoom are not a batch's.
  for (const char* absent : {"Obróć w lewo", "Obróć w prawo", "Powiększ"})
    QVERIFY2(!Texts(menu).contains(QString::fromUtf8(absent)), absent);
  // The Położenie submenu holds exactly these six entries, in this order.
  QCOMPARE(Texts(Entry(menu, {"Położenie"})->menu()),
           (QStringList{"Na środku", "U góry", "U dołu", "Z lewej", "Z prawej", "Automatycznie"}));
  // The entries checked are the choices the window opened with, one in each submenu.
  const QStringList checked[] = {{"Dopasowanie", "Wypełnij i przytnij"},
                                 {"Wygładzanie", "Lanczos"},
                                 {"Rozpraszanie kolorów", "Brak"},
                                 {"Obracaj według EXIF"},
                                 {"Położenie", "Na środku"},
                                 {"Wypełnienie", "Kolor…"}};
  for (const QStringList& path : checked) {
    QAction* entry = Entry(menu, path);
    QVERIFY2(entry && entry->isChecked(), qPrintable(path.join('>')));
    // In a two-level path the submenu is exclusive: every other entry in it must be unchecked.
    if (path.size() == 2)
      for (QAction* other : Entry(menu, {path.front()})->menu()->actions())
        QVERIFY2(other == entry || !other->isChecked(), qPrintable(other->text()));
  }
  // Colour (0, 0, 128) prints as #000080, since 128 is 0x80. Gamma 1.8 prints with a decimal comma
  // and two places.
  QCOMPARE(w.LookLabel()->text(),
           QStringLiteral("wypełnij i przytnij, Lanczos, obrót według EXIF, wypełnienie: #000080, "
                          "jasność +10, gamma 1,80"));
}

void TestBatchWindow::eachLookChoiceReachesTheSlides() {
  Fixture f;
  const QStringList pictures{f.Picture("wide.jpg", 1, 320, 120), f.Picture("tall.bmp", 2, 90, 200)};
  BatchWindow& w = f.Open(pictures);
  // With no choices made, the label reads "bez zmian".
  QCOMPARE(w.LookLabel()->text(), QStringLiteral("bez zmian"));
  kvl::ComposeOptions expected;
  // Each step is made through the menu as a user makes it, on top of the last.
  struct Step {
    QStringList entry;
    void (*apply)(kvl::ComposeOptions&);
  };
  // The steps build on each other. Each one triggers a menu entry in the window and applies the
  // matching change to `expected`, and the two must agree after every step.
  const Step steps[] = {
      {{"Ustawienia dla zdjęć"},
       [](kvl::ComposeOptions& o) { kvl::ApplyPreset(kvl::ChoiceOf(kvl::ChoiceId::kPhoto), o); }},
      {{"Położenie", "Automatycznie"},
       [](kvl::ComposeOptions& o) { o.position.kind = kvl::Position::Kind::kAttention; }},
      {{"Dopasowanie", "Zmieść w całości"},
       [](kvl::ComposeOptions& o) { o.fit = kvl::Fit::kContain; }},
      {{"Wypełnienie", "Rozmyte"},
       [](kvl::ComposeOptions& o) { o.fill.kind = kvl::Fill::Kind::kBlur; }},
      {{"Obracaj według EXIF"}, [](kvl::ComposeOptions& o) { o.autoOrient = false; }},
  };
  for (const Step& step : steps) {
    QVERIFY2(f.Trigger(step.entry), qPrintable(step.entry.join('>')));
    step.apply(expected);
    QVERIFY2(w.Choices().compose == expected, qPrintable(step.entry.join('>')));
  }
  // "Kolor…" asks for the colour; cancelled, the fill stays as it was.
  QVERIFY(f.Trigger({"Wypełnienie", "Kolor…"}));
  QVERIFY(w.Choices().compose == expected);
  QVERIFY(Entry(w.LookMenu(), {"Wypełnienie", "Rozmyte"})->isChecked());
  QVERIFY(!Entry(w.LookMenu(), {"Wypełnienie", "Kolor…"})->isChecked());
  // Now the scripted dialog answers with a colour, so the fill becomes that colour.
  f.dialogs.colourAnswers.push_back(kvl::MakeColor(200, 30, 60));
  QVERIFY(f.Trigger({"Wypełnienie", "Kolor…"}));
  expected.fill = {kvl::Fill::Kind::kColour, kvl::MakeColor(200, 30, 60)};
  QVERIFY(w.Choices().compose == expected);
  // The corrections' dialog moves this window's corrections.
  QVERIFY(f.Trigger({"Korekta obrazu…"}));
  auto* dialog = w.findChild<CorrectionsDialog*>();
  QVERIFY(dialog);
  // The slider at index 0 moves brightness and the one at index 2 moves saturation, as `expected`
  // below records.
  dialog->Slider(0)->setValue(25);
  dialog->Slider(2)->setValue(-40);
  dialog->accept();
  expected.corrections.brightness = 25;
  expected.corrections.saturation = -40;
  QVERIFY(w.Choices().compose == expected);

  QVERIFY(f.RunAll());
  QVERIFY(f.dialogs.errorTexts.isEmpty());
  QTemporaryDir other;
  kvl::ConvertOptions options;
  options.compose = expected;
  for (const QString& picture : pictures) {
    const QString name = QFileInfo(picture).completeBaseName() + QStringLiteral(".kvl");
    // The window's slides must match the library's conversion with the same compose options.
    QVERIFY(!kvl::ConvertOne(LocalPath(picture), LocalPath(other.filePath(name)), options).failure);
    QVERIFY2(Bytes(f.Path(name)) == Bytes(other.filePath(name)), qPrintable(name));
    // The choices made a slide of their own: not the default one.
    QVERIFY(!kvl::ConvertOne(LocalPath(picture), LocalPath(other.filePath(name)), {}).failure);
    QVERIFY2(Bytes(f.Path(name)) != Bytes(other.filePath(name)), qPrintable(name));
  }
}

void TestBatchWindow::theShowsChoicesReachTheCopiedLine() {
  Fixture f;
  f.Picture("photos/a.jpg", 1);
  const QString single = f.Picture("one more.bmp", 2);
  QVERIFY(QDir().mkpath(f.Path("card")));
  f.folder.Set(f.Path("card"));
  BatchWindow& w = f.Open({f.Path("photos"), single});
  QTRY_VERIFY(w.Listed());
  // The order box holds four entries and starts at "Jak na liście".
  QCOMPARE(w.Order()->count(), 4);
  QCOMPARE(w.Order()->currentText(), QStringLiteral("Jak na liście"));
  for (const char* field : {"{n}", "{name}", "{date}", "{folder}", "{title}", "{description}"})
    QVERIFY2(w.NameTemplate()->toolTip().contains(QLatin1String(field)), field);
  // The expected lines quote paths with kvl::ShellQuoted, as the window's copied line does.
  const std::string photos = kvl::ShellQuoted(LocalPath(f.Path("photos")));
  const std::string rest = " -r " + photos + " " + kvl::ShellQuoted(LocalPath(single));
  const std::string card = kvl::ShellQuoted(LocalPath(f.Path("card")));
  // The rows are cumulative: each change is made on top of the previous rows'. The last row turns
  // pairs off again, while the order and name template carry over.
  const struct {
    const char* name;
    std::function<void()> change;
    std::string line;
  } rows[] = {
      {"as it opens", [] {}, "kvl convert -o " + card + rest},
      {"pairs", [&] { w.Pair()->setChecked(true); }, "kvl convert -o " + card + " --pair" + rest},
      {"by date, named",
       [&] {
         w.Order()->setCurrentText(QStringLiteral("Według daty"));
         w.NameTemplate()->setText(QStringLiteral("{n}-{name}"));
       },
       "kvl convert -o " + card + " --pair --order date --name '{n}-{name}'" + rest},
      {"by name, repeats passed over, newer slides left",
       [&] {
         w.Order()->setCurrentText(QStringLiteral("Według nazwy"));
         w.SkipDuplicates()->setChecked(true);
         w.SkipExisting()->setChecked(true);
         w.Pair()->setChecked(false);
       },
       "kvl convert -o " + card + " -u --order name --name '{n}-{name}' --skip-duplicates" + rest},
  };
  for (const auto& row : rows) {
    row.change();
    QGuiApplication::clipboard()->clear();
    w.CopyCommand()->click();
    QCOMPARE(QGuiApplication::clipboard()->text().toStdString(), row.line);
  }
  // After a copy, the progress line reports the copy.
  QCOMPARE(w.ProgressLine()->text(), QStringLiteral("Skopiowano polecenie kvl"));
  const kvl::ShowChoices show = w.Choices().show;
  QVERIFY(show.skipDuplicates && !show.pair && show.order == kvl::ShowChoices::Order::kName);
  QCOMPARE(show.nameTemplate, std::string("{n}-{name}"));
}

void TestBatchWindow::aShuffleCopiesTheSeedItsRunTakes() {
  Fixture f;
  const QString a = f.Picture("a.bmp", 1), b = f.Picture("b.bmp", 2);
  BatchWindow& w = f.Open({a, b});
  QTRY_VERIFY(w.Listed());
  w.Order()->setCurrentText(QStringLiteral("Losowo"));
  // Each copy clears the clipboard first, so an empty result means nothing was copied.
  const auto copied = [&] {
    QGuiApplication::clipboard()->clear();
    w.CopyCommand()->click();
    return QGuiApplication::clipboard()->text();
  };
  // The seed is the word after "--seed". The result is empty when the flag is missing or is the
  // last word.
  const auto seedIn = [](const QString& line) {
    const QStringList words = line.split(u' ');
    const qsizetype at = words.indexOf(QStringLiteral("--seed"));
    return at < 0 || at + 1 >= words.size() ? QString() : words[at + 1];
  };
  const QString first = copied();
  const QString seed = seedIn(first);
  QVERIFY2(!seed.isEmpty(), qPrintable(first));
  // With no slide folder set and only files given, the line has neither "-o" nor "-r".
  QCOMPARE(first, QStringLiteral("kvl convert --order shuffle --seed %1 %2 %3")
                      .arg(seed, QString::fromStdString(kvl::ShellQuoted(LocalPath(a))),
                           QString::fromStdString(kvl::ShellQuoted(LocalPath(b)))));
  // Copying again before a run keeps the same seed.
  QCOMPARE(copied(), first);
  // The next run shuffles as the copied line does, and a line copied after
  // it says that run's seed.
  QVERIFY(f.RunAll());
  // The run takes the copied seed, and a line copied afterwards still shows it.
  QCOMPARE(QString::number(*w.Choices().show.seed), seed);
  QCOMPARE(copied(), first);
  // A later run draws its own.
  QVERIFY(f.RunAll());
  const QString second = seedIn(copied());
  QCOMPARE(QString::number(*w.Choices().show.seed), second);
  QVERIFY2(second != seed, qPrintable(second));
  for (QLabel* label : w.findChildren<QLabel*>())
    QVERIFY2(!label->text().contains(second), qPrintable(label->text()));
}

void TestBatchWindow::copiedLineMakesTheWindowsSlides_data() {
  QTest::addColumn<QString>("description");
  QTest::addColumn<bool>("toCard");
  QTest::addColumn<QStringList>("look");
  QTest::newRow("as it opens") << QString() << false << QStringList();
  // The rows try a description with fields and literal braces, one with a dash, an emoji and an
  // apostrophe, and folder and file names with spaces. These exercise the shell quoting and the
  // encoding of the copied line.
  QTest::newRow("fields, into a card, for photos")
      << QStringLiteral("{name} – {folder} {{1}}") << true
      << QStringList{"Ustawienia dla zdjęć", "Położenie|Automatycznie"};
  QTest::newRow("plain text beside, contained and blurred")
      << QString::fromUtf8("Zakątek ☺ it's") << false
      << QStringList{"Dopasowanie|Zmieść w całości", "Wypełnienie|Rozmyte",
                     "Rozpraszanie kolorów|Uporządkowane"};
}

void TestBatchWindow::copiedLineMakesTheWindowsSlides() {
  QFETCH(QString, description);
  QFETCH(bool, toCard);
  QFETCH(QStringList, look);
  Fixture f;
  f.Picture("my photos/a.jpg", 1, 300, 200);
  f.Picture("my photos/trip/b.bmp", 2, 90, 160);
  const QString single = f.Picture("c d.jpg", 3, 200, 200);
  const QString card = f.Path("card");
  QVERIFY(QDir().mkpath(card));
  if (toCard) f.folder.Set(card);
  BatchWindow& w = f.Open({f.Path("my photos"), single});
  w.Description()->setText(description);
  w.TextColour()->SetSelected(kvl::MakeColor(255, 255, 0));
  // Each look entry is a menu path written with "|" between the levels.
  for (const QString& entry : look) QVERIFY2(f.Trigger(entry.split(u'|')), qPrintable(entry));
  QVERIFY(f.RunAll());
  QVERIFY2(f.dialogs.errorTexts.isEmpty(), qPrintable(f.dialogs.errorTexts.join(u'|')));
  // The walked folder's slides go under the card or beside their pictures. The single file's slide
  // goes to the card or to the fixture's root.
  const QString photos = toCard ? card : f.Path("my photos");
  const QString beside = toCard ? card : f.dir.path();
  const auto take = [&] {
    return f.TakeSlides(photos, {"a.kvl", "trip/b.kvl"}) + f.TakeSlides(beside, {"c d.kvl"});
  };
  // Taking the slides also removes them, so the copied line must write every one of them anew.
  const QList<QByteArray> fromWindow = take();
  for (const QByteArray& slide : fromWindow) QVERIFY(!slide.isEmpty());

  w.CopyCommand()->click();
  const QString command = QGuiApplication::clipboard()->text();
  QVERIFY2(command.startsWith(QStringLiteral("kvl convert ")), qPrintable(command));
  // The very line, with this build's kvl in place of the installed one.
  const QString run = QStringLiteral("'" KVL_BINARY "'") + command.mid(3);
  // The line runs through /bin/sh, so its quoting is tested as a shell reads it.
  QCOMPARE(QProcess::execute(QStringLiteral("/bin/sh"), {QStringLiteral("-c"), run}), 0);
  const QList<QByteArray> fromKvl = take();
  for (int n = 0; n < fromWindow.size(); ++n)
    QVERIFY2(fromKvl[n] == fromWindow[n], qPrintable(QString::number(n) + ": " + command));
}

void TestBatchWindow::keptChoicesOpenTheNextWindow() {
  Fixture f;
  const QString kept = f.Path("config/batch.conf");
  const QString picture = f.Picture("a.bmp", 1);
  f.compose.filter = kvl::Filter::kArea;
  // The window gets a store file whose folder does not exist yet. The file must not appear until
  // the box is ticked.
  BatchWindow* w = &f.Open({picture}, 0, StoreAt(kept));
  QVERIFY(w->Remember()->isVisible());
  QVERIFY(!w->Remember()->isChecked());
  QVERIFY(f.Trigger({"Dopasowanie", "Wypełnij i przytnij"}));
  QVERIFY(f.Trigger({"Położenie", "Automatycznie"}));
  QVERIFY(!QFileInfo::exists(kept));
  w->Remember()->setChecked(true);
  // Ticking writes the current choices at once.
  QVERIFY(QFileInfo::exists(kept));
  // Each change after the tick is kept as it is made.
  w->Pair()->setChecked(true);
  w->Order()->setCurrentText(QStringLiteral("Losowo"));
  w->NameTemplate()->setText(QStringLiteral("{n} {title|name}"));
  w->SkipDuplicates()->setChecked(true);
  f.dialogs.colourAnswers.push_back(kvl::MakeColor(1, 2, 3));
  QVERIFY(f.Trigger({"Wypełnienie", "Kolor…"}));
  // The seed drawn by this copy is kept out of the file, so `expected` drops it below.
  w->CopyCommand()->click();  // draws a seed, which is not kept
  const BatchChoices before = w->Choices();
  w->close();

  // The next window opens with them, whatever the main window's are.
  f.compose = {};
  w = &f.Open({picture}, 0, StoreAt(kept));
  QVERIFY(w->Remember()->isChecked());
  BatchChoices expected = before;
  expected.show.seed.reset();
  QVERIFY(w->Choices().compose == expected.compose);
  QVERIFY(w->Choices().show == expected.show);
  QCOMPARE(w->Order()->currentText(), QStringLiteral("Losowo"));

  // Unticked, the file goes and the next window starts from the main window's.
  w->Remember()->setChecked(false);
  QVERIFY(!QFileInfo::exists(kept));
  f.compose.dither = kvl::Dither::kOrdered;
  w = &f.Open({picture}, 0, StoreAt(kept));
  QVERIFY(!w->Remember()->isChecked());
  QVERIFY(w->Choices().compose == f.compose);
  QVERIFY(w->Choices().show == kvl::ShowChoices{});
  // Without a store there is nothing to tick.
  w = &f.Open({picture});
  QVERIFY(!w->Remember()->isVisible());
}

void TestBatchWindow::everyChoiceIsReachedFromTheKeyboard() {
  Fixture f;
  BatchWindow& w = f.Open({f.Picture("a.bmp", 1)});
  QTRY_VERIFY(w.Listed());
  w.activateWindow();
  QVERIFY(QTest::qWaitForWindowActive(&w));
  // Tab walks every choice in the window's order, and each label's key
  // leads to its control.
  QList<QWidget*> chain;
  QWidget* at = w.List();
  // The loop walks the focus chain from the list until it comes back. The cap of 400 ends the loop
  // if the chain never closes.
  for (int n = 0; n < 400 && (chain.isEmpty() || at != w.List()); ++n) {
    chain << at;
    at = at->nextInFocusChain();
  }
  const QList<QWidget*> wanted{w.Description(),    w.LookButton(),   w.Order(),
                               w.NameTemplate(),   w.SkipExisting(), w.Pair(),
                               w.SkipDuplicates(), w.CopyCommand(),  w.ConvertAll()};
  qsizetype last = -1;
  // Each wanted widget must stand later in the chain than the one before. A widget missing from
  // the chain gets -1 and fails the first comparison, since last starts at -1.
  for (QWidget* widget : wanted) {
    const qsizetype place = chain.indexOf(widget);
    QVERIFY2(place > last, qPrintable(widget->metaObject()->className()));
    last = place;
  }
  const struct {
    Qt::Key key;
    QWidget* control;
  } keys[] = {{Qt::Key_N, w.Order()}, {Qt::Key_J, w.NameTemplate()}};
  for (const auto& k : keys) {
    QTest::keyClick(&w, k.key, Qt::AltModifier);
    QCOMPARE(QApplication::focusWidget(), k.control);
  }
  // The check boxes tick by their keys (a button's key clicks it a moment later).
  QTest::keyClick(&w, Qt::Key_C, Qt::AltModifier);
  QTRY_VERIFY(w.Pair()->isChecked());
  QTest::keyClick(&w, Qt::Key_E, Qt::AltModifier);
  QTRY_VERIFY(w.SkipDuplicates()->isChecked());
  // Arrows in "Kolejność" pick the order.
  w.Order()->setFocus();
  // Down from "Jak na liście" selects "Według nazwy", and the choices follow at once.
  QTest::keyClick(w.Order(), Qt::Key_Down);
  QCOMPARE(w.Order()->currentText(), QStringLiteral("Według nazwy"));
  QVERIFY(w.Choices().show.order == kvl::ShowChoices::Order::kName);
}

void TestBatchWindow::previewsFollowTheExifTurn() {
  Fixture f;
  const QString turned = f.Path("turned.jpg");
  QFile file(turned);
  // Orientation 6 asks for a quarter turn, so the 60 x 40 picture stands 40 x 60 once turned.
  QVERIFY(file.open(QIODevice::WriteOnly) && file.write(TurnedJpeg(6)) > 0);
  file.close();
  const QString plain = f.Picture("plain.bmp", 2, 60, 40);
  BatchWindow& w = f.Open({turned, plain});
  QTRY_COMPARE(w.PreviewsDone(), 2);
  const auto sizes = [&w] {
    QList<QSize> shown;
    for (int n = 0; n < 2; ++n)
      shown
          << w.List()->topLevelItem(n)->icon(BatchWindow::kPictureColumn).availableSizes().value(0);
    return shown;
  };
  // While EXIF turning is off, both previews show 60 x 40 whole.
  QCOMPARE(sizes(), (QList<QSize>{{60, 40}, {60, 40}}));
  // Turned upright, the first stands 40 x 60 and fits the box's height.
  QVERIFY(f.Trigger({"Obracaj według EXIF"}));
  QTRY_COMPARE(w.PreviewsDone(), 2);
  // Upright, the turned picture is 40 x 60 and is scaled to the box's 48-pixel height: 48 / 60 =
  // 0.8, and 40 × 0.8 = 32. The BMP carries no EXIF and stays as it was.
  QTRY_COMPARE(sizes(), (QList<QSize>{{32, 48}, {60, 40}}));
  // Triggering the entry again turns EXIF turning off, and the first preview returns to 60 x 40.
  QVERIFY(f.Trigger({"Obracaj według EXIF"}));
  QTRY_COMPARE(sizes(), (QList<QSize>{{60, 40}, {60, 40}}));
}

QTEST_MAIN(TestBatchWindow)
#include "test_batch_window.moc"
