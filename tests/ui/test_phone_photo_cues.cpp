// The window's cues for a phone's photo, none of which changes a slide by
// itself: the strip that says a photo is stored turned (with its one click
// to turn it), the corrections dialog beside the preview rather than over
// it, a damaged JPEG said as soon as it is shown, and the Polish line of
// advice under an English error message. The real TForm1 with the real
// core, its dialogs answered from a script.

#include <memory>
#include <optional>
#include <string>

#include <QAction>
#include <QApplication>
#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QScreen>
#include <QTemporaryDir>
#include <QtTest>

#include "base/errors.h"
#include "picture/reader_choice.h"
#include "tests/ui/own_home.h"
#include "tests/ui/scripted_dialogs.h"
#include "ui/desktop.h"
#include "ui/dialogs/corrections_dialog.h"
#include "ui/dialogs/error_advice.h"
#include "ui/dialogs/error_box.h"
#include "ui/qt/local_paths.h"
#include "ui/window/Converter_bin3.h"
#include "ui/window/notice_balloon.h"
#include "ui/window/turn_notice.h"

namespace {

// Appends the low 16 bits of value, high byte first; for example, 0x0112 becomes the bytes 0x01,
// 0x12, and bits above 16 are dropped by the char casts.
void PutBig16(QByteArray& out, unsigned value) {
  out.append(static_cast<char>(value >> 8));
  out.append(static_cast<char>(value & 0xFF));
}

// An APP1 segment whose big-endian EXIF block holds one entry: the
// orientation tag 0x0112, a SHORT of `value`.
QByteArray ExifSegment(unsigned value) {
  // "MM" marks a big-endian TIFF block, followed by the 12 words: 42 is the TIFF magic, the pair
  // 0, 8 is the 32-bit offset 8 of the first directory, 1 is its entry count, the entry is tag
  // 0x0112, type 3 (SHORT), count 0, 1 (32-bit 1), and the value with a zero pad fills its 4-byte
  // field, and the last pair is a zero next-directory offset; that makes 2 + 24 = 26 bytes.
  QByteArray tiff("MM");
  for (const unsigned word : {42u, 0u, 8u, 1u, 0x0112u, 3u, 0u, 1u, value, 0u, 0u, 0u})
    PutBig16(tiff, word);
  const QByteArray exif("Exif\0\0", 6);
  QByteArray segment("\xFF\xE1", 2);
  // The length field counts itself and the payload but not the 0xFFE1 marker: 2 + 6 + 26 = 34.
  PutBig16(segment, static_cast<unsigned>(2 + exif.size() + tiff.size()));
  return segment + exif + tiff;
}

// A 400 x 300 JPEG, its left half red and its right half blue, with an
// EXIF orientation unless `orientation` is 0.
QByteArray HalvesJpeg(int orientation) {
  // Red for x < 200 and blue from 200 on, so a quarter turn moves the colour boundary from a
  // vertical line to a horizontal one and the preview surfaces differ.
  QImage image(400, 300, QImage::Format_RGB32);
  for (int y = 0; y < image.height(); ++y)
    for (int x = 0; x < image.width(); ++x)
      image.setPixel(x, y, x < 200 ? qRgb(230, 20, 20) : qRgb(20, 20, 230));
  QByteArray jpeg;
  QBuffer buffer(&jpeg);
  buffer.open(QIODevice::WriteOnly);
  // An empty array means Qt could not write JPEG here.
  if (!image.save(&buffer, "JPG", 95)) return {};
  // Offset 2 is just past the two-byte start-of-image marker, so the EXIF segment comes before
  // every segment the writer produced; with orientation 0 the file has no EXIF block at all.
  if (orientation != 0) jpeg.insert(2, ExifSegment(static_cast<unsigned>(orientation)));
  return jpeg;
}

// Unlike the other files' helpers, this one aborts the whole run with qFatal on a failed or short
// write, so callers can use the returned path without checking it.
QString Write(const QTemporaryDir& dir, const QString& name, const QByteArray& bytes) {
  const QString path = dir.filePath(name);
  QFile file(path);
  if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size())
    qFatal("cannot write %s", qPrintable(path));
  return path;
}

// The core's own surface of `path` under the default choices, or with the
// EXIF turn applied.
kvl::Surface CoreSurface(const QString& path, bool autoOrient) {
  // A fresh PictureObjects and default ComposeOptions, with only autoOrient changed, give the
  // reference the window's PreviewSurface is compared with.
  kvl::PictureObjects pictures;
  kvl::ComposeOptions options;
  options.autoOrient = autoOrient;
  return *kvl::LoadAndCompose(LocalPath(path), pictures, options);
}

// The dialogs' script, also keeping the advice under each message.
class AdvisedDialogs : public ScriptedDialogs {
 public:
  // Advice strings are kept in call order, one per advised error; tests clear this list together
  // with errorTexts before each action.
  QStringList errorAdvice;
  // The advice is recorded first, then the call is forwarded to ShowError, so errorTexts and the
  // scripted answer behave as for an unadvised error.
  void ShowAdvisedError(QWidget* parent, const QString& text, const QString& advice,
                        const QString& file) override {
    errorAdvice << advice;
    ShowError(parent, text, file);
  }
};

// Members are built in declaration order, so dialogs exists before w takes its address and w is
// destroyed before dialogs.
struct Fixture {
  QTemporaryDir dir;
  AdvisedDialogs dialogs;
  TForm1 w{&dialogs};

  // The window is shown and made active because focus, Tab order and on-screen geometry are
  // checked against it.
  Fixture() {
    w.show();
    w.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&w));
  }
  // Queues path as the answer to the next picture dialog, then clicks Select, so the window opens
  // whatever the script hands it, a photo or a slide.
  void Choose(const QString& path) {
    dialogs.pictureAnswers.push_back(path);
    QTest::mouseClick(w.Select, Qt::LeftButton);
  }
};

// Puts the widget's rectangle in screen coordinates, the same space as a top-level dialog's
// frameGeometry.
QRect GlobalRect(const QWidget* widget) {
  return QRect(widget->mapToGlobal(QPoint(0, 0)), widget->size());
}

}  // namespace

class TestPhonePhotoCues : public QObject {
  Q_OBJECT

 public:
  static void initMain() { UseOwnHome(); }

 private slots:
  void storedTurnIsSaidOnlyWhereItApplies_data();
  void storedTurnIsSaidOnlyWhereItApplies();
  void oneClickTurnsThePhotoAndTicksTheEntry();
  void theTurnButtonWorksFromTheKeyboard();
  void correctionsDialogStandsBesideThePreview();
  void besidePlaceAvoidsThePreview_data();
  void besidePlaceAvoidsThePreview();
  void damagedJpegIsSaidWhenShown_data();
  void damagedJpegIsSaidWhenShown();
  void englishMessagesGetAPolishLineOfAdvice();
  void adviceFollowsTheCoreMessages_data();
  void adviceFollowsTheCoreMessages();
  void errorBoxShowsTheAdviceUnderTheMessage();
};

// Only a stored turn or mirror with the entry off is said; orientation 1, a missing block and the
// out-of-range 9 are all treated as nothing to say.
void TestPhonePhotoCues::storedTurnIsSaidOnlyWhereItApplies_data() {
  QTest::addColumn<int>("orientation");  // 0: no EXIF block at all
  QTest::addColumn<bool>("autoOrient");
  QTest::addColumn<bool>("said");
  QTest::newRow("turned a quarter, entry off") << 6 << false << true;
  QTest::newRow("mirrored, entry off") << 2 << false << true;
  QTest::newRow("upside down, entry off") << 3 << false << true;
  QTest::newRow("turned a quarter, entry on") << 6 << true << false;
  QTest::newRow("stored upright") << 1 << false << false;
  QTest::newRow("no EXIF block") << 0 << false << false;
  QTest::newRow("orientation out of range") << 9 << false << false;
}

void TestPhonePhotoCues::storedTurnIsSaidOnlyWhereItApplies() {
  QFETCH(int, orientation);
  QFETCH(bool, autoOrient);
  QFETCH(bool, said);
  Fixture f;
  // Ticking the entry before the photo is chosen means the photo is loaded already turned.
  if (autoOrient) f.w.Podglad->AutoOrientAction()->trigger();
  const QString photo = Write(f.dir, QStringLiteral("phone.jpg"), HalvesJpeg(orientation));
  f.Choose(photo);
  // A failed load would leave SourcePath unchanged and make the later checks meaningless, so no
  // error text may appear.
  QVERIFY2(f.dialogs.errorTexts.isEmpty(), qPrintable(f.dialogs.errorTexts.join(u'|')));
  QCOMPARE(f.w.SourcePath(), photo);
  TurnNotice* notice = f.w.StoredTurnNotice();
  QCOMPARE(notice->isVisible(), said);
  QCOMPARE(f.w.Podglad->AutoOrientAction()->isChecked(), autoOrient);
  // Saying so changes nothing: the preview is the core's slide as it stands.
  QVERIFY(*f.w.PreviewSurface() == CoreSurface(photo, autoOrient));
  // The remaining checks apply only to rows where the strip shows.
  if (!said) return;
  QCOMPARE(notice->Text()->text(), QString::fromUtf8("Zdjęcie jest zapisane obrócone."));
  QCOMPARE(notice->TurnButton()->text(), QString::fromUtf8("Obróć według EXIF"));
  // It lies on the preview, whole.
  QVERIFY(f.w.Podglad->geometry().contains(notice->geometry()));

  // The next picture, stored upright, takes it away; a slide too.
  const QString upright = Write(f.dir, QStringLiteral("upright.jpg"), HalvesJpeg(1));
  // An upright photo replaces the turned one, so the strip must go, and choosing the turned photo
  // again must bring it back.
  f.Choose(upright);
  QVERIFY(!notice->isVisible());
  f.Choose(photo);
  QVERIFY(notice->isVisible());
  // Convert writes phone.kvl beside the photo; choosing that file then shows a slide, which never
  // carries the strip.
  QTest::mouseClick(f.w.Convert, Qt::LeftButton);
  f.Choose(f.dir.filePath(QStringLiteral("phone.kvl")));
  QVERIFY(f.w.ShowsSlide());
  QVERIFY(!notice->isVisible());
  // A picture that fails to load leaves the shown one, and what is said of it.
  f.Choose(photo);
  QVERIFY(notice->isVisible());
  // Plain text under a .jpg name fails with exactly one error and must leave both the source and
  // the strip as they were.
  f.Choose(Write(f.dir, QStringLiteral("broken.jpg"), QByteArray("no picture")));
  QCOMPARE(f.dialogs.errorTexts.size(), 1);
  QCOMPARE(f.w.SourcePath(), photo);
  QVERIFY(notice->isVisible());
}

void TestPhonePhotoCues::oneClickTurnsThePhotoAndTicksTheEntry() {
  Fixture f;
  const QString photo = Write(f.dir, QStringLiteral("phone.jpg"), HalvesJpeg(6));
  f.Choose(photo);
  TurnNotice* notice = f.w.StoredTurnNotice();
  QVERIFY(notice->isVisible());
  // A copy of the surface is taken before the click, so it keeps the stored look after the preview
  // changes.
  const kvl::Surface asStored = *f.w.PreviewSurface();
  QTest::mouseClick(notice->TurnButton(), Qt::LeftButton);
  QVERIFY(f.w.Podglad->AutoOrientAction()->isChecked());
  QVERIFY(!notice->isVisible());
  const kvl::Surface upright = CoreSurface(photo, true);
  // Without this check, a turn that changed nothing would still pass the next comparison.
  QVERIFY(!(upright == asStored));
  QVERIFY(*f.w.PreviewSurface() == upright);
  // The slide is the turned one, and the entry stays ticked for the next photo.
  QTest::mouseClick(f.w.Convert, Qt::LeftButton);
  QVERIFY2(f.dialogs.errorTexts.isEmpty(), qPrintable(f.dialogs.errorTexts.join(u'|')));
  // Orientation 8 would be said on its own, but the entry left ticked by the click keeps the strip
  // hidden.
  const QString other = Write(f.dir, QStringLiteral("other.jpg"), HalvesJpeg(8));
  f.Choose(other);
  QVERIFY(!notice->isVisible());
  QVERIFY(*f.w.PreviewSurface() == CoreSurface(other, true));
  // Unticked again from the menu, the strip comes back for the shown photo.
  f.w.Podglad->AutoOrientAction()->trigger();
  QVERIFY(notice->isVisible());
  QVERIFY(*f.w.PreviewSurface() == CoreSurface(other, false));
}

// The button must sit right after Select in the Tab order while it is visible, and drop out once
// hidden.
void TestPhonePhotoCues::theTurnButtonWorksFromTheKeyboard() {
  Fixture f;
  f.Choose(Write(f.dir, QStringLiteral("phone.jpg"), HalvesJpeg(6)));
  QPushButton* turn = f.w.StoredTurnNotice()->TurnButton();
  QVERIFY(turn->isVisible());
  f.w.Select->setFocus();
  QTest::keyClick(f.w.Select, Qt::Key_Tab);
  // The cast is needed because QCOMPARE wants both sides of the same type.
  QCOMPARE(QApplication::focusWidget(), static_cast<QWidget*>(turn));
  QTest::keyClick(turn, Qt::Key_Return);
  QVERIFY(f.w.Podglad->AutoOrientAction()->isChecked());
  QVERIFY(!turn->isVisible());
  // Once it is gone, Tab from Select goes on as it always has.
  f.w.Select->setFocus();
  QTest::keyClick(f.w.Select, Qt::Key_Tab);
  QCOMPARE(QApplication::focusWidget(), static_cast<QWidget*>(f.w.Nazwa));
}

void TestPhonePhotoCues::correctionsDialogStandsBesideThePreview() {
  Fixture f;
  // A photo without EXIF, so no strip changes the preview's layout.
  f.Choose(Write(f.dir, QStringLiteral("phone.jpg"), HalvesJpeg(0)));
  emit f.w.Podglad->CorrectionsWanted();
  CorrectionsDialog* dialog = nullptr;
  // The dialog is looked up and waited for because it appears and may be placed after the event
  // loop runs.
  QTRY_VERIFY((dialog = f.w.findChild<CorrectionsDialog*>()) && dialog->isVisible());
  const QRect preview = GlobalRect(f.w.Podglad);
  QTRY_VERIFY2(!dialog->frameGeometry().intersects(preview),
               qPrintable(QStringLiteral("dialog %1,%2 %3x%4 over the preview %5,%6")
                              .arg(dialog->frameGeometry().x())
                              .arg(dialog->frameGeometry().y())
                              .arg(dialog->width())
                              .arg(dialog->height())
                              .arg(preview.x())
                              .arg(preview.y())));
  // Besides avoiding the preview, the dialog must stay inside the screen's available area and be
  // wide enough for its caption.
  QVERIFY(dialog->screen()->availableGeometry().contains(dialog->frameGeometry()));
  QVERIFY(dialog->width() >= WidthForCaption(dialog->windowTitle()));
  dialog->reject();
}

// Worked for the first row: the window's right edge is 400 + 430 = 830, so the dialog goes to 830
// + 8 = 838, level with the preview's top at 150, and 838 + 300 = 1138 fits in 1400.
void TestPhonePhotoCues::besidePlaceAvoidsThePreview_data() {
  QTest::addColumn<QRect>("available");
  QTest::addColumn<QPoint>("expected");
  // A window at 400,100 of 430 x 460 with its preview at 410,150 of 320 x
  // 240, and a dialog's frame of 300 x 200, 8 pixels from what it stands by.
  QTest::newRow("room on the right") << QRect(0, 0, 1400, 800) << QPoint(838, 150);
  // On the right, 1138 exceeds 1000, so the dialog goes left of the window: 400 − 8 − 300 = 92.
  QTest::newRow("room only on the left") << QRect(0, 0, 1000, 800) << QPoint(92, 150);
  // Right (1138 > 900) and left (92 < 300) both fail, so the dialog goes under the preview at 390
  // + 8 = 398, level with the window's left edge at 400.
  QTest::newRow("room under the preview only") << QRect(300, 0, 600, 800) << QPoint(400, 398);
  // At y 150 the bottom would be 350, past the screen's 300, so the dialog is lifted to 300 − 200
  // = 100.
  QTest::newRow("lifted onto a short screen") << QRect(0, 0, 1400, 300) << QPoint(838, 100);
  // Right, left and under all fail (under would end at 598, past 490), so the dialog stays on the
  // right and is pushed back in: 840 − 300 = 540.
  QTest::newRow("no room anywhere: kept on the screen")
      << QRect(380, 90, 460, 400) << QPoint(540, 150);
}

// Calls the placement function directly with fixed rectangles, so no real screen or window manager
// takes part.
void TestPhonePhotoCues::besidePlaceAvoidsThePreview() {
  QFETCH(QRect, available);
  QFETCH(QPoint, expected);
  const QRect window(400, 100, 430, 460);
  const QRect preview(410, 150, 320, 240);
  QCOMPARE(PlaceBesidePreview(QSize(300, 200), window, preview, available), expected);
}

void TestPhonePhotoCues::damagedJpegIsSaidWhenShown_data() {
  QTest::addColumn<QString>("damage");
  QTest::addColumn<bool>("photoSettings");
  QTest::newRow("end missing, default choices") << QStringLiteral("cut") << false;
  QTest::newRow("end missing, photo settings") << QStringLiteral("cut") << true;
  QTest::newRow("scan data overwritten, default choices") << QStringLiteral("garbled") << false;
  QTest::newRow("scan data overwritten, photo settings") << QStringLiteral("garbled") << true;
}

void TestPhonePhotoCues::damagedJpegIsSaidWhenShown() {
  QFETCH(QString, damage);
  QFETCH(bool, photoSettings);
  Fixture f;
  // The first entry of the preview's context menu stands for the rows' photo settings.
  if (photoSettings) f.w.Podglad->ContextMenu()->actions().front()->trigger();
  QByteArray jpeg = HalvesJpeg(0);
  if (damage == QLatin1String("cut")) {
    // Cutting the file in half drops the end marker and half the scan data.
    jpeg.truncate(jpeg.size() / 2);
  } else {
    // Markers in the middle of the scan: libjpeg finds data it cannot place.
    for (qsizetype i = jpeg.size() / 2; i < jpeg.size() / 2 + 64; i += 2) {
      // Overwrites 32 byte pairs starting in the middle of the file.
      jpeg[i] = '\xFF';
      jpeg[i + 1] = '\xD3';
    }
  }
  const QString path = Write(f.dir, QStringLiteral("damaged.jpg"), jpeg);
  f.Choose(path);
  QVERIFY2(f.dialogs.errorTexts.isEmpty(), qPrintable(f.dialogs.errorTexts.join(u'|')));
  QCOMPARE(f.w.SourcePath(), path);
  // Said at once, before anything is converted.
  QVERIFY(f.w.Notice()->isVisible());
  QVERIFY2(f.w.Notice()->text().startsWith(QStringLiteral("Obraz jest uszkodzony (")),
           qPrintable(f.w.Notice()->text()));
  // No slide file may exist: the damage is reported from showing the picture alone.
  QVERIFY(!QFile::exists(f.dir.filePath(QStringLiteral("damaged.kvl"))));
}

void TestPhonePhotoCues::englishMessagesGetAPolishLineOfAdvice() {
  Fixture f;
  // The advice is expected to name the menu entry as it is shown, so its text is read from the
  // window rather than written out here.
  const QString folderEntry = f.w.Podglad->SlidesFolderAction()->text();
  const struct {
    const char* name;
    std::function<void()> act;
    QString message;
    QString advice;
  } rows[] = {
      {"not a picture",
       [&] { f.Choose(Write(f.dir, QStringLiteral("text.jpg"), QByteArray("just some text"))); },
       QStringLiteral("JPEG error #53."),
       QString::fromUtf8("To nie jest obraz, który program umie odczytać.")},
      {"the slide's name is taken by a folder",
       [&] {
         // A folder named like the slide blocks the write, and the core reports it as access
         // denied.
         f.Choose(Write(f.dir, QStringLiteral("photo.jpg"), HalvesJpeg(0)));
         QDir(f.dir.path()).mkdir(QStringLiteral("photo.kvl"));
         QTest::mouseClick(f.w.Convert, Qt::LeftButton);
       },
       QStringLiteral("File access denied."),
       QString::fromUtf8("Nie można zapisać w tym folderze: wybierz inny w „%1”.")
           .arg(folderEntry)},
      {"the picture's folder is gone",
       [&] {
         // The picture is loaded, then its folder is removed before Convert, so only the save
         // finds the path gone.
         QDir(f.dir.path()).mkdir(QStringLiteral("gone"));
         f.Choose(Write(f.dir, QStringLiteral("gone/a.jpg"), HalvesJpeg(0)));
         QDir(f.dir.filePath(QStringLiteral("gone"))).removeRecursively();
         QTest::mouseClick(f.w.Convert, Qt::LeftButton);
       },
       QStringLiteral("Invalid filename."),
       QString::fromUtf8("Nie ma takiego folderu: wybierz inny w „%1”.").arg(folderEntry)},
  };
  QCOMPARE(folderEntry, QString::fromUtf8("Zapisuj slajdy w…"));
  for (const auto& row : rows) {
    // Both lists are cleared, so each row sees only its own messages.
    f.dialogs.errorTexts.clear();
    f.dialogs.errorAdvice.clear();
    row.act();
    // The message stays the core's, as it was; the advice comes with it.
    QVERIFY2(f.dialogs.errorTexts == QStringList{row.message},
             qPrintable(QStringLiteral("%1: %2").arg(row.name, f.dialogs.errorTexts.join(u'|'))));
    QCOMPARE(f.dialogs.errorAdvice, QStringList{row.advice});
  }
}

void TestPhonePhotoCues::adviceFollowsTheCoreMessages_data() {
  QTest::addColumn<QString>("message");
  QTest::addColumn<QString>("adviceStart");  // empty: no advice
  // Each row takes its message from the core's own error type, so the test follows the core's
  // wording rather than a copy of it.
  const auto row = [](const char* name, const kvl::Error& error, const char* start) {
    QTest::newRow(name) << QString::fromStdString(error.message()) << QString::fromUtf8(start);
  };
  row("no JPEG at all", kvl::EJPEG(53), "To nie jest obraz");
  row("no bitmap at all", kvl::EInvalidGraphic(), "To nie jest obraz");
  row("arithmetic-coded JPEG", kvl::EJPEG(1), "Obraz jest uszkodzony albo zapisany");
  row("a library's refusal", kvl::EPictureError("PNG", "IHDR: CRC error"),
      "Obraz jest uszkodzony albo zapisany");
  row("too large", kvl::EPictureError("TIFF", "the picture is too large (90000 x 90000 pixels)"),
      "Obraz jest za duży");
  row("cut short", kvl::EReadError(), "Plik się urywa");
  row("read past the end", kvl::EInOutError(kvl::io_code::kReadBeyondEnd), "Plik się urywa");
  row("not a slide", kvl::EInvalidSlide("Not a slide: 12 bytes"), "Ten plik nie jest całym");
  row("a slide cut short",
      kvl::EInvalidSlide("A slide with a description is at least 153610 bytes long, not 153604."),
      "Ten plik nie jest całym");
  row("out of memory", kvl::EOutOfMemory(), "Zabrakło pamięci");
  row("memory stream", kvl::EStreamError(), "Zabrakło pamięci");
  row("system resources", kvl::EOutOfResources(), "Zabrakło pamięci");
  row("cannot open", kvl::EFOpenError("/x/a.png", ENOENT), "Sprawdź, czy plik");
  row("access denied", kvl::EInOutError(kvl::io_code::kAccessDenied),
      "Nie można zapisać w tym folderze");
  row("no such folder", kvl::EInOutError(kvl::io_code::kPathNotFound), "Nie ma takiego folderu");
  row("disk full", kvl::EInOutError(kvl::io_code::kDiskFull), "Brak miejsca na dysku");
  row("too many files", kvl::EInOutError(kvl::io_code::kTooManyOpenFiles), "Zamknij kilka");
  row("other I/O error", kvl::EInOutError(1000 + EIO), "Nie udało się zapisać slajdu");
  row("linked slide", kvl::ELinkedFile(), "Nie udało się zapisać slajdu");
  row("slide over its picture", kvl::ESlideOverPicture("/x/a.kvl"), "Nie udało się zapisać slajdu");
  // A message of no known kind must get empty advice.
  QTest::newRow("a message of no known kind") << QStringLiteral("Oops!") << QString();
}

void TestPhonePhotoCues::adviceFollowsTheCoreMessages() {
  QFETCH(QString, message);
  QFETCH(QString, adviceStart);
  // The entry is passed with its '&' accelerator mark, which must not reach the advice.
  const QString advice =
      ErrorAdvice(message.toStdString(), QString::fromUtf8("&Zapisuj slajdy w…"));
  if (adviceStart.isEmpty()) {
    QVERIFY2(advice.isEmpty(), qPrintable(advice));
    return;
  }
  QVERIFY2(advice.startsWith(adviceStart), qPrintable(advice));
  // A full sentence; where it names the menu entry, by its shown name.
  QVERIFY(advice.endsWith(QLatin1Char('.')));
  QVERIFY(!advice.contains(QLatin1Char('&')));
}

// MakeErrorBox puts the message and the advice on separate lines of the main text and the file
// path in the informative text, and uses plain text so the path and advice are never read as
// markup.
void TestPhonePhotoCues::errorBoxShowsTheAdviceUnderTheMessage() {
  const QString advice = QString::fromUtf8("To nie jest obraz, który program umie odczytać.");
  const std::unique_ptr<QMessageBox> box =
      MakeErrorBox(nullptr, QStringLiteral("JPEG error #53."), QStringLiteral("/a/b.jpg"), advice);
  QCOMPARE(box->text(), QStringLiteral("JPEG error #53.\n") + advice);
  QCOMPARE(box->informativeText(), QStringLiteral("/a/b.jpg"));
  QCOMPARE(box->textFormat(), Qt::PlainText);
  // With no advice the box is what it always was.
  const std::unique_ptr<QMessageBox> plain = MakeErrorBox(nullptr, QStringLiteral("Disk full."));
  QCOMPARE(plain->text(), QStringLiteral("Disk full."));
}

QTEST_MAIN(TestPhonePhotoCues)
#include "test_phone_photo_cues.moc"
