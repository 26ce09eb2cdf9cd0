// The main window driven offscreen: the real TForm1 with the real core, and
// its dialogs answered through a scripted WindowDialogs.

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QDir>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFile>
#include <QFontInfo>
#include <QFontMetrics>
#include <QGroupBox>
#include <QImage>
#include <QInputMethodEvent>
#include <QLineEdit>
#include <QMenu>
#include <QMimeData>
#include <QPainter>
#include <QPushButton>
#include <QSignalSpy>
#include <QStyleOptionComboBox>
#include <QTemporaryDir>
#include <QUrl>
#include <QtTest>

#include "base/color.h"
#include "base/errors.h"
#include "base/named_colors.h"
#include "slide/slide.h"
#include "tests/ui/own_home.h"
#include "ui/common/color_box.h"
#include "ui/dialogs/dialogs.h"
#include "ui/qt/local_paths.h"
#include "ui/window/Converter_bin3.h"
#include "ui/window/notice_balloon.h"

namespace {

// Answers the window's dialogs from a script and records the error boxes.
class ScriptedDialogs : public WindowDialogs {
 public:
  // The chooser's answers in turn; a null string is a cancel.
  QStringList pictureAnswers;
  // Each entry answers one colour request in turn; an empty optional in the queue acts as a
  // cancel, and an empty queue also answers with a cancel.
  std::deque<std::optional<kvl::TColor>> colorAnswers;
  QStringList errorTexts;
  QStringList errorFiles;  // the informative line of each box
  // Counts every call to ChoosePicture, including the ones answered from an empty script, so tests
  // can tell whether the window asked at all.
  int pictureRequests = 0;
  // Runs while an error box is "open", as a real modal box takes the focus.
  std::function<void()> whileErrorShown;

  // Every request is counted before the script is read. An empty script and a null entry both give
  // std::nullopt, which the window takes as a cancelled chooser.
  std::optional<QString> ChoosePicture(QWidget*) override {
    ++pictureRequests;
    if (pictureAnswers.isEmpty()) return std::nullopt;
    const QString answer = pictureAnswers.takeFirst();
    if (answer.isNull()) return std::nullopt;
    return answer;
  }
  // The current colour passed in is ignored; the front answer is removed and returned as it
  // stands, so a queued empty optional cancels just like an empty queue.
  std::optional<kvl::TColor> ChooseColor(QWidget*, kvl::TColor) override {
    if (colorAnswers.empty()) return std::nullopt;
    std::optional<kvl::TColor> answer = colorAnswers.front();
    colorAnswers.pop_front();
    return answer;
  }
  // Text and file are appended together, so the same index in both lists always belongs to the
  // same box. The hook runs before this returns, as a modal box would block the caller.
  void ShowError(QWidget*, const QString& text, const QString& file) override {
    errorTexts << text;
    errorFiles << file;
    if (whileErrorShown) whileErrorShown();
  }
};

// The colour of a generated picture's pixel: every pixel tells its place.
QRgb PatternPixel(int x, int y, int seed) {
  // Each channel mixes the place with the seed and is masked to 8 bits, so neighbouring pixels
  // differ. For example, (2, 3) with seed 0 gives (10, 21, 6), and with seed 1 it gives (11, 23,
  // 9).
  return qRgb((x * 5 + seed) & 0xFF, (y * 7 + 2 * seed) & 0xFF, (x * y + 3 * seed) & 0xFF);
}

// RGB32 keeps each channel exact, so a picture saved as BMP reads back pixel for pixel and tests
// can compare colours exactly rather than within a tolerance.
QImage PatternImage(int width, int height, int seed) {
  QImage image(width, height, QImage::Format_RGB32);
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) image.setPixel(x, y, PatternPixel(x, y, seed));
  return image;
}

// Drops the alpha of a Qt pixel and builds a kvl colour from its red, green and blue bytes, so Qt
// images and kvl surfaces can be compared directly.
kvl::TColor ToTColor(QRgb rgb) {
  return kvl::MakeColor(static_cast<std::uint8_t>(qRed(rgb)),
                        static_cast<std::uint8_t>(qGreen(rgb)),
                        static_cast<std::uint8_t>(qBlue(rgb)));
}

// A picture smaller than the preview both ways sits centred on black.
kvl::TColor CentredPixel(int x, int y, int width, int height, int seed) {
  // Integer division puts any odd spare pixel to the right or bottom. With a 320 by 240 surface, a
  // 40 by 30 picture starts at left 140 and top 105, so (160, 120) takes pattern pixel (20, 15).
  const int left = (kvl::Surface::kWidth - width) / 2;
  const int top = (kvl::Surface::kHeight - height) / 2;
  // The right and bottom edges are exclusive. For the 40 by 30 case above, columns 140 to 179 and
  // rows 105 to 134 show the picture, and every other pixel is black.
  if (x < left || y < top || x >= left + width || y >= top + height) return kvl::clBlack;
  return ToTColor(PatternPixel(x - left, y - top, seed));
}

// An unreadable file gives an empty vector, so a missing file compares equal to an empty one;
// callers check the size first when that matters.
std::vector<char> FileBytes(const QString& path) {
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly)) return {};
  const QByteArray bytes = file.readAll();
  return {bytes.begin(), bytes.end()};
}

// One window with its script and a scratch folder; the script outlives the window.
struct Fixture {
  // Declared first, so it is destroyed last: the scratch files stay in place for as long as the
  // window can still refer to them.
  QTemporaryDir dir;
  ScriptedDialogs dialogs;
  // Declared after the script, so it is destroyed before it; the window holds a pointer to the
  // dialogs and must never outlive them.
  std::unique_ptr<TForm1> window;

  // A bare X server has no window manager to activate a new window, so
  // the fixture asks for it.
  Fixture() : window(std::make_unique<TForm1>(&dialogs)) {
    window->show();
    window->activateWindow();
    // Without an active window the focus checks below would fail, because
    // QApplication::focusWidget stays null until the window is activated.
    QVERIFY(QTest::qWaitForWindowActive(window.get()));
  }
  TForm1& w() { return *window; }

  // Writes a centred-pattern BMP of this size and returns its path.
  QString Picture(const QString& name, int width = 40, int height = 30, int seed = 0) {
    // The file goes into the scratch folder, so every fixture starts from its own empty folder.
    const QString path = dir.filePath(name);
    if (!PatternImage(width, height, seed).save(path, "BMP"))
      qFatal("cannot write %s", qPrintable(path));
    return path;
  }
  // Selects `path` through "Wybierz" as the user would, with the chooser confirming it.
  void Choose(const QString& path) {
    // The answer must be queued before the click, because the click calls ChoosePicture
    // synchronously and that call takes the first queued answer.
    dialogs.pictureAnswers.push_back(path);
    QTest::mouseClick(window->Select, Qt::LeftButton);
  }
};

}  // namespace

// QTest runs each private slot as a test in the order declared; a slot named with "_data" supplies
// the rows of the test of the same name.
class TestMainWindow : public QObject {
  Q_OBJECT

 public:
  // QTEST_MAIN calls this before the QApplication exists, so UseOwnHome takes effect before any
  // window or setting is created.
  static void initMain() { UseOwnHome(); }

 private slots:
  void startState();
  void layoutMatchesTheTable_data();
  void layoutMatchesTheTable();
  void windowFrameAndTabChain();
  void tabMovesThroughEnabledControls();
  void buttonsAnswerEnterOnlyWithFocus();
  void cancelChangesNothing();
  void firstPictureShowsPathLabelAndPreview();
  void jpegPictureLoads();
  void previewIsDrawnOneToOneUnderTheLabel();
  void letterThenBackspaceLeavesNarrowStrip();
  void newPictureClearsNonEmptyDescription();
  void equalTextRaisesNoChange();
  void keyFilter();
  void typedCharacterBeyondLimitIsRefused();
  void longPasteIsCutToFit();
  void descriptionGoesToSlideInWindows1250();
  void colorChosenBeforeFirstPictureReachesSlide();
  void failedLoadChangesNothing();
  void failedConversionShowsErrorWithFullStop();
  void twoConversionsWriteTheSameFile();
  void conversionTellsWhichSlideItWrote();
  void windowRepaintsBeforeThePictureLoads();
  void dropEndsBeforeThePictureLoads();
  void closeIsAlwaysGranted();
  void uiFontIsTheMeasuredStandIn();
  void colorNamesShowWholeWhenClosed();
  void openPictureLoadsAsAChoiceWould();
  void openPictureThatFailsShowsTheBoxOverTheEmptyWindow();
  void dragsAreAcceptedOnlyForOneLocalFile_data();
  void dragsAreAcceptedOnlyForOneLocalFile();
  void busyCursorWhileLoading();
  void contextMenuPromisesNoRefusedShortcut();
  void damagedJpegIsConvertedAndSaidSo();
};

// Before any picture is chosen, only the choosing controls work: Opis and Convert are disabled,
// and the Tekst label is hidden but already carries its caption and the colours the two colour
// boxes start with.
void TestMainWindow::startState() {
  Fixture f;
  TForm1& w = f.w();
  QCOMPARE(QApplication::focusWidget(), static_cast<QWidget*>(w.Select));
  QVERIFY(!w.Convert->isEnabled());
  QVERIFY(!w.Opis->isEnabled());
  QVERIFY(w.Opis->text().isEmpty());
  QVERIFY(w.Tekst->isHidden());
  QCOMPARE(w.Tekst->Caption(), QStringLiteral("Opis"));
  QCOMPARE(w.Tekst->FontColor(), kvl::clWhite);
  QCOMPARE(w.Tekst->BackgroundColor(), kvl::clBlack);
  QVERIFY(w.ColorBox1->isEnabled());
  QVERIFY(w.ColorBox2->isEnabled());
  QCOMPARE(w.ColorBox1->Selected(), kvl::clWhite);
  QCOMPARE(w.ColorBox2->Selected(), kvl::clBlack);
  QVERIFY(w.Select->isEnabled());
  QVERIFY(w.Nazwa->isEnabled());
  QVERIFY(w.Nazwa->isReadOnly());
  QVERIFY(w.Nazwa->text().isEmpty());
  QVERIFY(w.SourcePath().isEmpty());
  QVERIFY(!w.Podglad->HasPicture());
  // No surface exists until a picture loads; tests that read PreviewSurface() first load a
  // picture.
  QVERIFY(w.PreviewSurface() == nullptr);
  QCOMPARE(f.dialogs.pictureRequests, 0);
}

// One row per control, keyed by its object name; the text column is the caption, title or edit
// text the control must show.
void TestMainWindow::layoutMatchesTheTable_data() {
  QTest::addColumn<QString>("name");
  QTest::addColumn<QRect>("geometry");  // width -1: sized to its caption
  QTest::addColumn<QString>("text");
  QTest::addColumn<bool>("takesFocus");
  // The row's name doubles as the object name the test looks up, so each row name must match a
  // control's objectName exactly.
  auto row = [](const char* name, QRect geometry, const QString& text, bool takesFocus) {
    QTest::newRow(name) << QString::fromLatin1(name) << geometry << text << takesFocus;
  };
  // The trailing blank is part of the expected title; QCOMPARE matches it exactly.
  row("GroupBox1", {8, 8, 412, 65}, QStringLiteral("Nazwa pliku JPG lub BMP (16mln kolorów) "),
      false);
  row("Nazwa", {16, 32, 313, 21}, QString(), true);
  row("Select", {336, 30, 75, 25}, QStringLiteral("Wybierz"), true);
  row("StaticText1", {8, 77, -1, -1}, QStringLiteral("Podgląd slajdu:"), false);
  row("Bevel1", {8, 96, 322, 242}, QString(), false);
  row("Podglad", {9, 97, 320, 240}, QString(), false);
  row("Tekst", {15, 316, -1, -1}, QStringLiteral("Opis"), false);
  row("Bevel2", {8, 344, 321, 81}, QString(), false);
  row("StaticText2", {13, 349, -1, -1}, QStringLiteral("Opis slajdu:"), false);
  row("Opis", {13, 368, 292, 21}, QString(), true);
  row("StaticText3", {13, 395, -1, -1}, QStringLiteral("Tekst:"), false);
  row("ColorBox1", {47, 392, 106, 22}, QString(), true);
  row("StaticText4", {176, 395, -1, -1}, QStringLiteral("Tło:"), false);
  row("ColorBox2", {200, 392, 106, 22}, QString(), true);
  row("Convert", {336, 390, 75, 25}, QStringLiteral("Konwertuj"), true);
}

void TestMainWindow::layoutMatchesTheTable() {
  QFETCH(QString, name);
  QFETCH(QRect, geometry);
  QFETCH(QString, text);
  QFETCH(bool, takesFocus);
  Fixture f;
  // Limiting the search to direct children also checks that every control is placed in window
  // coordinates rather than inside a container.
  auto* control = f.w().findChild<QWidget*>(name, Qt::FindDirectChildrenOnly);
  QVERIFY2(control, "every control is a direct child of the window");
  QCOMPARE(control->pos(), geometry.topLeft());
  if (geometry.width() >= 0) {
    QCOMPARE(control->size(), geometry.size());
  } else {
    const QFontMetrics metrics(control->font());
    // Rows with width -1 must be as big as their caption in their own font plus 4 pixels each way.
    // For example, a caption 74 pixels wide gives a label 78 wide.
    QCOMPARE(control->size(), QSize(metrics.horizontalAdvance(text) + 4, metrics.height() + 4));
  }
  // The casts filter by type, so each check applies only to the controls of that type, and a bevel
  // or preview matches none of them.
  if (auto* label = qobject_cast<StaticText*>(control)) QCOMPARE(label->Caption(), text);
  if (auto* button = qobject_cast<QPushButton*>(control)) {
    QCOMPARE(button->text(), text);
    // With autoDefault and default both off, Enter is never sent to a button that does not have
    // the focus (see buttonsAnswerEnterOnlyWithFocus).
    QVERIFY(!button->autoDefault());
    QVERIFY(!button->isDefault());
  }
  if (auto* box = qobject_cast<QGroupBox*>(control)) QCOMPARE(box->title(), text);
  if (auto* edit = qobject_cast<QLineEdit*>(control)) QCOMPARE(edit->text(), text);
  // Any focus policy other than NoFocus counts as taking the focus, whether the focus comes from
  // Tab, a click or both.
  QCOMPARE(control->focusPolicy() != Qt::NoFocus, takesFocus);
  if (name == QLatin1String("Opis")) {
    // The 32-character limit is the one typedCharacterBeyondLimitIsRefused and longPasteIsCutToFit
    // depend on.
    QCOMPARE(f.w().Opis->maxLength(), 32);
  }
  if (name == QLatin1String("Opis") || name == QLatin1String("Tekst")) {
    QCOMPARE(control->font().pixelSize(), 11);
  }
}

void TestMainWindow::windowFrameAndTabChain() {
  ScriptedDialogs dialogs;
  // Built without the fixture and never shown: only fixed properties and the focus chain are read,
  // and neither needs an active window.
  TForm1 w(&dialogs);
  QCOMPARE(w.pos(), QPoint(395, 147));
  QCOMPARE(w.size(), QSize(428, 433));
  // The minimum and maximum sizes equal the size, so the window cannot be resized.
  QCOMPARE(w.minimumSize(), QSize(428, 433));
  QCOMPARE(w.maximumSize(), QSize(428, 433));
  QVERIFY(w.windowTitle().startsWith(QLatin1String("KVL Converter.")));
  const Qt::WindowFlags flags = w.windowFlags();
  QVERIFY(flags & Qt::WindowCloseButtonHint);
  QVERIFY(flags & Qt::WindowTitleHint);
  QVERIFY(!(flags & Qt::WindowMinimizeButtonHint));
  QVERIFY(!(flags & Qt::WindowMaximizeButtonHint));
  // The window, and below it the read-only Nazwa, are painted in the button face colour.
  QCOMPARE(w.palette().color(QPalette::Window), w.palette().color(QPalette::Button));
  QCOMPARE(w.font().pixelSize(), 11);
  QCOMPARE(w.Nazwa->palette().color(QPalette::Base), w.palette().color(QPalette::Button));

  // The focus chain, from Convert, visits the six controls that take the
  // focus in their order and comes back round.
  QList<QWidget*> chain;
  // The walk follows nextInFocusChain from Convert and keeps only the widgets that accept Tab.
  // Disabled widgets stay in the chain, so this checks the order whatever is enabled. The cap of
  // 50 ends the loop if the chain never comes back to Convert.
  QWidget* next = w.Convert;
  do {
    if (next->focusPolicy() & Qt::TabFocus) chain << next;
    next = next->nextInFocusChain();
  } while (next != w.Convert && chain.size() < 50);
  const QList<QWidget*> expected{w.Convert, w.Select, w.Nazwa, w.Opis, w.ColorBox1, w.ColorBox2};
  QCOMPARE(chain, expected);
}

void TestMainWindow::tabMovesThroughEnabledControls() {
  Fixture f;
  TForm1& w = f.w();
  // Any modifier turns the key into Backtab. The key goes to whatever has the focus now, and the
  // lambda returns the widget that has it afterwards.
  auto tab = [](Qt::KeyboardModifiers mods = Qt::NoModifier) {
    QTest::keyClick(QApplication::focusWidget(), mods ? Qt::Key_Backtab : Qt::Key_Tab, mods);
    return QApplication::focusWidget();
  };
  // Opis and Convert are disabled at start and skipped.
  QCOMPARE(tab(), static_cast<QWidget*>(w.Nazwa));
  QCOMPARE(tab(), static_cast<QWidget*>(w.ColorBox1));
  QCOMPARE(tab(), static_cast<QWidget*>(w.ColorBox2));
  QCOMPARE(tab(), static_cast<QWidget*>(w.Select));
  // Once a picture is loaded, Opis and Convert are enabled and join the cycle.
  f.Choose(f.Picture("a.bmp"));
  QVERIFY(f.dialogs.errorTexts.isEmpty());
  // Puts the focus back on Select, so the second walk starts from the same place as the first.
  w.Select->setFocus();
  QCOMPARE(tab(), static_cast<QWidget*>(w.Nazwa));
  QCOMPARE(tab(), static_cast<QWidget*>(w.Opis));
  QCOMPARE(tab(), static_cast<QWidget*>(w.ColorBox1));
  QCOMPARE(tab(), static_cast<QWidget*>(w.ColorBox2));
  QCOMPARE(tab(), static_cast<QWidget*>(w.Convert));
  QCOMPARE(tab(), static_cast<QWidget*>(w.Select));
  // Backtab from Select wraps round to Convert, the last control in the chain.
  QCOMPARE(tab(Qt::ShiftModifier), static_cast<QWidget*>(w.Convert));
}

void TestMainWindow::buttonsAnswerEnterOnlyWithFocus() {
  Fixture f;
  TForm1& w = f.w();
  // Return on the focused Select opens the chooser; the script is empty, so the chooser is
  // cancelled and the count becomes 1.
  QTest::keyClick(w.Select, Qt::Key_Return);
  QCOMPARE(f.dialogs.pictureRequests, 1);
  // Escape does not open the chooser again, so the count stays at 1.
  QTest::keyClick(w.Select, Qt::Key_Escape);
  QCOMPARE(f.dialogs.pictureRequests, 1);

  const QString picture = f.Picture("a.bmp");
  f.Choose(picture);
  QCOMPARE(f.dialogs.pictureRequests, 2);
  // The slide is written next to the picture, under the same base name with the extension kvl.
  const QString slide = f.dir.filePath("a.kvl");
  // Enter in the description presses no button.
  w.Opis->setFocus();
  QTest::keyClick(w.Opis, Qt::Key_Return);
  QTest::keyClick(w.Opis, Qt::Key_Enter);
  // Neither Return nor Enter in Opis wrote a slide or asked for a picture.
  QVERIFY(!QFile::exists(slide));
  QCOMPARE(f.dialogs.pictureRequests, 2);
  // Enter on the focused Convert button writes the slide.
  w.Convert->setFocus();
  // Key_Enter on the focused Convert works like a click and writes the slide at once.
  QTest::keyClick(w.Convert, Qt::Key_Enter);
  QVERIFY(QFile::exists(slide));
  QCOMPARE(f.dialogs.pictureRequests, 2);
  QVERIFY(f.dialogs.errorTexts.isEmpty());
}

void TestMainWindow::cancelChangesNothing() {
  Fixture f;
  TForm1& w = f.w();
  // A null string in the script is a cancel; after it the window must look exactly as it did at
  // the start.
  f.dialogs.pictureAnswers.push_back(QString());
  QTest::mouseClick(w.Select, Qt::LeftButton);
  QCOMPARE(f.dialogs.pictureRequests, 1);
  QVERIFY(w.SourcePath().isEmpty());
  QVERIFY(w.Nazwa->text().isEmpty());
  QVERIFY(!w.Convert->isEnabled());
  QVERIFY(w.Tekst->isHidden());
  QVERIFY(!w.Podglad->HasPicture());
  QVERIFY(f.dialogs.errorTexts.isEmpty());
}

void TestMainWindow::firstPictureShowsPathLabelAndPreview() {
  Fixture f;
  TForm1& w = f.w();
  // The dots in the name test where the slide name is cut: the slide read below is first.kvl, so
  // everything from the first dot on is dropped.
  const QString path = f.Picture("first.picture.bmp");
  // The spy is created before the choice, so it would count a clearing of Opis caused by the load.
  QSignalSpy opisChanges(w.Opis, &QLineEdit::textChanged);
  f.Choose(path);
  QVERIFY2(f.dialogs.errorTexts.isEmpty(), qPrintable(f.dialogs.errorTexts.join(u'|')));
  QCOMPARE(w.Nazwa->text(), path);
  QCOMPARE(w.SourcePath(), path);
  QVERIFY(w.Opis->isEnabled());
  QVERIFY(w.Convert->isEnabled());
  QVERIFY(w.Tekst->isVisible());
  QCOMPARE(w.Tekst->Caption(), QStringLiteral("Opis"));
  QCOMPARE(w.Tekst->pos(), QPoint(15, 316));
  QCOMPARE(opisChanges.count(), 0);  // the description was empty: nothing to clear

  const kvl::Surface* surface = w.PreviewSurface();
  QVERIFY(surface);
  // Every pixel of both the surface and the image Podglad shows must equal the centred pattern;
  // QFAIL stops at the first mismatch and names its place.
  for (int y = 0; y < kvl::Surface::kHeight; ++y)
    for (int x = 0; x < kvl::Surface::kWidth; ++x) {
      const kvl::TColor expected = CentredPixel(x, y, 40, 30, 0);
      if (surface->Pixel(x, y) != expected || ToTColor(w.Podglad->Image().pixel(x, y)) != expected)
        QFAIL(qPrintable(QStringLiteral("preview pixel (%1, %2)").arg(x).arg(y)));
    }

  // A slide made now carries the picture, white on black, and no description.
  QTest::mouseClick(w.Convert, Qt::LeftButton);
  QVERIFY(f.dialogs.errorTexts.isEmpty());
  const kvl::Slide slide = kvl::ReadSlideFile(LocalPath(f.dir.filePath("first.kvl")));
  QVERIFY(!slide.hasDescription);
  // Slide pixels are stored packed as RGB565, so the expected colour is packed the same way before
  // the comparison.
  QCOMPARE(slide.PixelAt(160, 120), kvl::PackRgb565(CentredPixel(160, 120, 40, 30, 0)));
  // A corner lies outside the 40 by 30 picture and is black, which packs to 0.
  QCOMPARE(slide.PixelAt(0, 0), std::uint16_t{0});
}

void TestMainWindow::jpegPictureLoads() {
  Fixture f;
  TForm1& w = f.w();
  // Any name whose extension is not "bmp" is read as JPEG; a flat colour
  // survives the lossy round trip within a few levels.
  QImage image(64, 48, QImage::Format_RGB32);
  image.fill(qRgb(200, 40, 90));
  const QString path = f.dir.filePath(QStringLiteral("photo.jpeg"));
  // Quality 95 keeps the flat colour within the 4 levels the check below allows.
  QVERIFY(image.save(path, "JPG", 95));
  f.Choose(path);
  QVERIFY2(f.dialogs.errorTexts.isEmpty(), qPrintable(f.dialogs.errorTexts.join(u'|')));
  QCOMPARE(w.Nazwa->text(), path);
  const kvl::TColor centre = w.PreviewSurface()->Pixel(160, 120);
  // Each channel may differ by at most 4 levels; on failure the message shows the colour read in
  // hex.
  QVERIFY2(std::abs(kvl::RedOf(centre) - 200) <= 4 && std::abs(kvl::GreenOf(centre) - 40) <= 4 &&
               std::abs(kvl::BlueOf(centre) - 90) <= 4,
           qPrintable(QString::number(centre, 16)));
  // A 64 by 48 picture is smaller than the surface, so it is centred and the corner stays black.
  QCOMPARE(w.PreviewSurface()->Pixel(0, 0), kvl::clBlack);
  QTest::mouseClick(w.Convert, Qt::LeftButton);
  // The extension ".jpeg" is dropped like ".bmp", so photo.jpeg becomes photo.kvl.
  QVERIFY(QFile::exists(f.dir.filePath(QStringLiteral("photo.kvl"))));
}

void TestMainWindow::previewIsDrawnOneToOneUnderTheLabel() {
  Fixture f;
  TForm1& w = f.w();
  const QColor face = w.palette().color(QPalette::Button);
  // Without a picture the preview area shows the window's background.
  QImage shot = w.grab().toImage();
  // The preview's top-left is at (9, 97) in the window, so preview point (x, y) is window pixel (9
  // + x, 97 + y). Both the centre and a point low on the left show the face colour.
  QCOMPARE(shot.pixelColor(9 + 160, 97 + 120), face);
  QCOMPARE(shot.pixelColor(9 + 5, 97 + 225), face);

  f.Choose(f.Picture("a.bmp"));
  shot = w.grab().toImage();
  // The picture's own pixels, 1:1 at the preview's place.
  for (const QPoint p : {QPoint(140, 105), QPoint(160, 120), QPoint(179, 134)})
    QCOMPARE(ToTColor(shot.pixel(9 + p.x(), 97 + p.y())), CentredPixel(p.x(), p.y(), 40, 30, 0));
  // The label covers the preview with its black background.
  const QPoint inLabel = w.Tekst->geometry().topLeft() + QPoint(1, 1);
  QCOMPARE(shot.pixelColor(inLabel), QColor(Qt::black));
  // QRect::bottom is top plus height minus one, so this checks that the label still starts at y
  // 316 after the picture is shown.
  QCOMPARE(w.Tekst->geometry().bottom(), 316 + w.Tekst->height() - 1);
}

void TestMainWindow::letterThenBackspaceLeavesNarrowStrip() {
  Fixture f;
  TForm1& w = f.w();
  f.Choose(f.Picture("a.bmp"));
  w.Opis->setFocus();
  // The label is measured in its own font, which is 11 pixels high like Opis.
  const QFontMetrics metrics(w.Tekst->font());
  QTest::keyClick(w.Opis, Qt::Key_W);
  // The label's caption follows the text of Opis on every change.
  QCOMPARE(w.Tekst->Caption(), QStringLiteral("w"));
  // The label is sized to its caption plus 4 pixels each way, as in the layout table.
  QCOMPARE(w.Tekst->size(),
           QSize(metrics.horizontalAdvance(QStringLiteral("w")) + 4, metrics.height() + 4));
  QTest::keyClick(w.Opis, Qt::Key_Backspace);
  QCOMPARE(w.Opis->text(), QString());
  QCOMPARE(w.Tekst->Caption(), QString());
  // An empty description leaves a strip 4 pixels wide (an advance of 0 plus 4). The label stays
  // visible and does not go back to "Opis".
  QCOMPARE(w.Tekst->width(), 4);
  QCOMPARE(w.Tekst->pos(), QPoint(15, 316));
  QVERIFY(w.Tekst->isVisible());
}

void TestMainWindow::newPictureClearsNonEmptyDescription() {
  Fixture f;
  TForm1& w = f.w();
  f.Choose(f.Picture("a.bmp"));
  // A new picture while the description is empty leaves the label alone.
  f.Choose(f.Picture("b.bmp", 50, 20, 9));
  // Loading a new picture while Opis is empty leaves the placeholder caption "Opis" as it was.
  QCOMPARE(w.Tekst->Caption(), QStringLiteral("Opis"));
  QCOMPARE(w.Nazwa->text(), f.dir.filePath("b.bmp"));

  w.Opis->setFocus();
  QTest::keyClicks(w.Opis, "Plaza");
  QCOMPARE(w.Tekst->Caption(), QStringLiteral("Plaza"));
  // Created after the typing, so the only change it counts is the clearing caused by the next
  // picture.
  QSignalSpy opisChanges(w.Opis, &QLineEdit::textChanged);
  f.Choose(f.Picture("c.bmp", 30, 30, 4));
  QVERIFY(f.dialogs.errorTexts.isEmpty());
  // Exactly one textChanged: the clearing of "Plaza" and nothing else.
  QCOMPARE(opisChanges.count(), 1);
  QVERIFY(w.Opis->text().isEmpty());
  QCOMPARE(w.Tekst->Caption(), QString());
  QCOMPARE(w.Tekst->width(), 4);
  QVERIFY(w.Tekst->isVisible());
}

void TestMainWindow::equalTextRaisesNoChange() {
  Fixture f;
  TForm1& w = f.w();
  const QString path = f.Picture("a.bmp");
  f.Choose(path);
  // Both spies are created after the first load, so they count only what the repeated choice does.
  QSignalSpy nazwaChanges(w.Nazwa, &QLineEdit::textChanged);
  QSignalSpy opisChanges(w.Opis, &QLineEdit::textChanged);
  // The same picture again: the path and the (empty) description stay.
  f.Choose(path);
  QVERIFY(f.dialogs.errorTexts.isEmpty());
  QCOMPARE(nazwaChanges.count(), 0);
  QCOMPARE(opisChanges.count(), 0);
  QCOMPARE(w.Tekst->Caption(), QStringLiteral("Opis"));

  // QLineEdit emits textChanged only when the text really changes, so the second identical setText
  // adds nothing.
  w.Opis->setText(QStringLiteral("abc"));
  QCOMPARE(opisChanges.count(), 1);
  w.Opis->setText(QStringLiteral("abc"));
  QCOMPARE(opisChanges.count(), 1);
  QCOMPARE(w.Tekst->Caption(), QStringLiteral("abc"));
}

void TestMainWindow::keyFilter() {
  Fixture f;
  TForm1& w = f.w();
  f.Choose(f.Picture("a.bmp"));
  w.Opis->setFocus();
  QClipboard* clipboard = QApplication::clipboard();
  // The key event carries text with Qt::Key_unknown, so the filter has to judge the character
  // itself and not a key code.
  auto typeText = [&w](const QString& text, Qt::Key key = Qt::Key_unknown,
                       Qt::KeyboardModifiers mods = Qt::NoModifier) {
    QTest::sendKeyEvent(QTest::Click, w.Opis, key, text, mods);
  };

  // Each row gives the text before the keys, the keys sent, and the text that must remain, which
  // the label must show too.
  const struct {
    const char* name;
    QString before;
    std::function<void()> keys;
    QString after;
  } rows[] = {
      {"a plain letter is inserted", "ab", [&] { typeText(QStringLiteral("c")); }, "abc"},
      {"tilde (0x7E) is inserted", "", [&] { QTest::keyClick(w.Opis, '~'); }, "~"},
      {"character 0x7F is inserted", "x", [&] { typeText(QString(QChar(0x7F))); },
       QStringLiteral("x\u007f")},
      {"blank is inserted", "a", [&] { QTest::keyClick(w.Opis, Qt::Key_Space); }, "a "},
      {"Polish letter is refused", "ab", [&] { typeText(QStringLiteral("ą")); }, "ab"},
      {"Latin-1 letter (0xE9) is refused", "ab", [&] { typeText(QStringLiteral("é")); }, "ab"},
      {"Enter is refused", "ab", [&] { QTest::keyClick(w.Opis, Qt::Key_Return); }, "ab"},
      {"Escape is refused", "ab", [&] { QTest::keyClick(w.Opis, Qt::Key_Escape); }, "ab"},
      {"Ctrl+V pastes nothing", "ab",
       [&] {
         clipboard->setText(QStringLiteral("XYZ"));
         QTest::keyClick(w.Opis, Qt::Key_V, Qt::ControlModifier);
       },
       "ab"},
      {"Ctrl+X cuts nothing", "ab",
       [&] {
         w.Opis->selectAll();
         QTest::keyClick(w.Opis, Qt::Key_X, Qt::ControlModifier);
       },
       "ab"},
      {"Ctrl+Z undoes nothing", "ab",
       [&] {
         // The typed "c" stays, because the undo shortcut is refused, so the row ends with "abc".
         QTest::keyClick(w.Opis, 'c');
         QTest::keyClick(w.Opis, Qt::Key_Z, Qt::ControlModifier);
       },
       "abc"},
      {"backspace deletes", "ab", [&] { QTest::keyClick(w.Opis, Qt::Key_Backspace); }, "a"},
      {"Delete deletes, also with the text 0x7F some keyboards send", "ab",
       [&] {
         // Home puts the cursor before "a", so Delete removes "a" and leaves "b".
         QTest::keyClick(w.Opis, Qt::Key_Home);
         typeText(QString(QChar(0x7F)), Qt::Key_Delete);
       },
       "b"},
      {"arrows and Home move the cursor", "ab",
       [&] {
         // The cursor starts at the end: Left puts it between a and b, "x" gives "axb", and Home
         // then "y" gives "yaxb".
         QTest::keyClick(w.Opis, Qt::Key_Left);
         QTest::keyClick(w.Opis, 'x');
         QTest::keyClick(w.Opis, Qt::Key_Home);
         QTest::keyClick(w.Opis, 'y');
       },
       "yaxb"},
      {"an input method's text passes the same filter", "a",
       [&] {
         QInputMethodEvent commit;
         // The commit string goes through the same filter as typing: "ą" and the control character
         // are dropped and "b" and "~" are kept, so "a" becomes "ab~".
         commit.setCommitString(QStringLiteral("ąb\u0001~"));
         QApplication::sendEvent(w.Opis, &commit);
       },
       "ab~"},
      {"Shift+Insert pastes unfiltered", "a",
       [&] {
         // Shift+Insert pastes the clipboard unfiltered, so the Polish letters get in even though
         // typing them is refused.
         clipboard->setText(QStringLiteral("ąę"));
         QTest::keyClick(w.Opis, Qt::Key_Insert, Qt::ShiftModifier);
       },
       "aąę"},
  };
  for (const auto& row : rows) {
    // setText resets the text for each row, and end(false) puts the cursor after it with nothing
    // selected.
    w.Opis->setText(row.before);
    w.Opis->end(false);
    // A fresh spy for each row; no row, not even the Enter row, may emit returnPressed.
    QSignalSpy returnPressed(w.Opis, &QLineEdit::returnPressed);
    row.keys();
    QVERIFY2(
        w.Opis->text() == row.after,
        qPrintable(QStringLiteral("%1: got \"%2\"").arg(QLatin1String(row.name), w.Opis->text())));
    QVERIFY2(returnPressed.isEmpty(), row.name);
    QVERIFY2(w.Tekst->Caption() == row.after, row.name);
  }
}

void TestMainWindow::typedCharacterBeyondLimitIsRefused() {
  Fixture f;
  TForm1& w = f.w();
  f.Choose(f.Picture("a.bmp"));
  w.Opis->setFocus();
  // Exactly Opis's maximum of 32 characters.
  const QString full(32, u'm');
  QTest::keyClicks(w.Opis, full.toLatin1().constData());
  QCOMPARE(w.Opis->text(), full);
  // A 33rd typed character is refused, and neither the text nor the label changes.
  QTest::keyClick(w.Opis, 'z');
  QCOMPARE(w.Opis->text(), full);
  QCOMPARE(w.Tekst->Caption(), full);
}

void TestMainWindow::longPasteIsCutToFit() {
  Fixture f;
  TForm1& w = f.w();
  f.Choose(f.Picture("a.bmp"));
  const QString forty = QStringLiteral("0123456789ĄĆĘŁŃÓŚŹŻŽ0123456789abcdefghij");
  // Every character here is a single UTF-16 unit, so size() counts characters.
  QCOMPARE(forty.size(), 40);
  QApplication::clipboard()->setText(forty);
  w.Opis->setFocus();
  w.Opis->paste();  // what the edit's context menu does
  // The first 32 are the ten digits, the ten capitals, the ten digits again and then "ab"; the
  // rest is dropped.
  QCOMPARE(w.Opis->text(), forty.left(32));
  QCOMPARE(w.Tekst->Caption(), forty.left(32));
}

void TestMainWindow::descriptionGoesToSlideInWindows1250() {
  Fixture f;
  TForm1& w = f.w();
  f.Choose(f.Picture("a.bmp"));
  // Pasted text is not filtered; characters the code page lacks become "?".
  QApplication::clipboard()->setText(QStringLiteral("Zażółć €Ж~"));
  w.Opis->paste();
  QTest::mouseClick(w.Convert, Qt::LeftButton);
  QVERIFY(f.dialogs.errorTexts.isEmpty());
  const kvl::Slide slide = kvl::ReadSlideFile(LocalPath(f.dir.filePath("a.kvl")));
  QVERIFY(slide.hasDescription);
  // Compared as raw bytes, so each non-ASCII byte of the stored description must match exactly.
  QCOMPARE(QByteArray::fromStdString(slide.description), QByteArray("Za\xbf\xf3\xb3\xe6 \x80?~"));
  // The colour boxes were not touched, so the default white on black is stored, packed as RGB565.
  QCOMPARE(slide.textColor, kvl::PackRgb565(kvl::clWhite));
  QCOMPARE(slide.backgroundColor, kvl::PackRgb565(kvl::clBlack));
}

void TestMainWindow::colorChosenBeforeFirstPictureReachesSlide() {
  Fixture f;
  TForm1& w = f.w();
  // With the lists closed, Down moves one entry on: after "White" comes
  // "Money Green", after "Black" comes "Maroon".
  w.ColorBox1->setFocus();
  QTest::keyClick(w.ColorBox1, Qt::Key_Down);
  w.ColorBox2->setFocus();
  QTest::keyClick(w.ColorBox2, Qt::Key_Down);
  // The list's values for these two names, used for both the label and the stored slide.
  constexpr kvl::TColor kMoneyGreen = 0x00C0DCC0;
  constexpr kvl::TColor kMaroon = 0x00000080;
  QCOMPARE(w.ColorBox1->Selected(), kMoneyGreen);
  QCOMPARE(w.ColorBox2->Selected(), kMaroon);
  // The label takes the new colours while it is still hidden, so they show as soon as a picture
  // appears.
  QCOMPARE(w.Tekst->FontColor(), kMoneyGreen);
  QCOMPARE(w.Tekst->BackgroundColor(), kMaroon);
  QVERIFY(w.Tekst->isHidden());

  f.Choose(f.Picture("a.bmp"));
  QVERIFY(w.Tekst->isVisible());
  const QImage shot = w.grab().toImage();
  // Inside the label's border the grab shows the chosen Maroon background.
  QCOMPARE(shot.pixelColor(w.Tekst->geometry().topLeft() + QPoint(1, 1)), QColor(0x80, 0, 0));
  w.Opis->setFocus();
  QTest::keyClicks(w.Opis, "Hi");
  QTest::mouseClick(w.Convert, Qt::LeftButton);
  QVERIFY(f.dialogs.errorTexts.isEmpty());
  const kvl::Slide slide = kvl::ReadSlideFile(LocalPath(f.dir.filePath("a.kvl")));
  QCOMPARE(slide.description, std::string("Hi"));
  QCOMPARE(slide.textColor, kvl::PackRgb565(kMoneyGreen));
  QCOMPARE(slide.backgroundColor, kvl::PackRgb565(kMaroon));
}

void TestMainWindow::failedLoadChangesNothing() {
  Fixture f;
  TForm1& w = f.w();
  const QString good = f.Picture("good.bmp");
  f.Choose(good);
  w.Opis->setFocus();
  QTest::keyClicks(w.Opis, "kept");
  // A copy of the preview before the failures, compared after each one to show that nothing was
  // redrawn.
  const QImage previewBefore = w.Podglad->Image();

  // The box takes the focus while it is open; it must come back to the
  // button that was clicked.
  f.dialogs.whileErrorShown = [&w] { w.Nazwa->setFocus(); };
  // The same path serves both rows; each row removes it first, so the "missing file" row really
  // has no file.
  const QString bad = f.dir.filePath(QStringLiteral("bad.bmp"));
  const struct {
    const char* name;
    QByteArray content;  // empty: no file at all
    QString boxText;
  } rows[] = {
      {"missing file", QByteArray(),
       QStringLiteral("Cannot open file \"%1\". No such file or directory.").arg(bad)},
      {"not a bitmap", QByteArray("this is no bitmap at all, just text"),
       QStringLiteral("Bitmap image is not valid.")},
  };
  for (const auto& row : rows) {
    QFile::remove(bad);
    if (!row.content.isEmpty()) {
      QFile file(bad);
      QVERIFY(file.open(QIODevice::WriteOnly));
      file.write(row.content);
    }
    // Both lists are emptied for each row, so each row must produce exactly one box of its own.
    f.dialogs.errorTexts.clear();
    f.dialogs.errorFiles.clear();
    f.Choose(bad);
    QCOMPARE(f.dialogs.errorTexts, QStringList{row.boxText});
    // The box's file line is the chosen path itself, as given.
    QCOMPARE(f.dialogs.errorFiles, QStringList{bad});
    // The hook moved the focus to Nazwa while the box was open; the window must give it back to
    // Select.
    QCOMPARE(QApplication::focusWidget(), static_cast<QWidget*>(w.Select));
    QCOMPARE(w.SourcePath(), good);
    QCOMPARE(w.Nazwa->text(), good);
    QCOMPARE(w.Opis->text(), QStringLiteral("kept"));
    QCOMPARE(w.Tekst->Caption(), QStringLiteral("kept"));
    QVERIFY(w.Podglad->Image() == previewBefore);
  }

  // "Konwertuj" still writes the previous picture under its own name.
  f.dialogs.whileErrorShown = nullptr;
  f.dialogs.errorTexts.clear();
  QTest::mouseClick(w.Convert, Qt::LeftButton);
  QVERIFY(f.dialogs.errorTexts.isEmpty());
  // No slide is written under the failed picture's name; the previous picture keeps its own slide
  // name.
  QVERIFY(!QFile::exists(f.dir.filePath("bad.kvl")));
  const kvl::Slide slide = kvl::ReadSlideFile(LocalPath(f.dir.filePath("good.kvl")));
  QCOMPARE(slide.description, std::string("kept"));
  QCOMPARE(slide.PixelAt(150, 110), kvl::PackRgb565(CentredPixel(150, 110, 40, 30, 0)));
}

void TestMainWindow::failedConversionShowsErrorWithFullStop() {
  Fixture f;
  TForm1& w = f.w();
  QVERIFY(QDir(f.dir.path()).mkdir(QStringLiteral("gone")));
  // The picture goes into a subfolder that is removed next, so the slide's target folder no longer
  // exists.
  const QString picture = f.Picture(QStringLiteral("gone/a.bmp"));
  f.Choose(picture);
  // The picture's folder vanishes before the slide can be written there.
  QVERIFY(QDir(f.dir.filePath(QStringLiteral("gone"))).removeRecursively());
  QTest::mouseClick(w.Convert, Qt::LeftButton);
  QCOMPARE(f.dialogs.errorTexts, QStringList{QStringLiteral("Invalid filename.")});
  // The box's second line names the slide that could not be written.
  QCOMPARE(f.dialogs.errorFiles, QStringList{f.dir.filePath(QStringLiteral("gone/a.kvl"))});
  // A failed conversion shows no notice, only the error box.
  QVERIFY(!w.Notice()->isVisible());
  // Convert stays enabled and the path stays the same, so the user can try again.
  QVERIFY(w.Convert->isEnabled());
  QCOMPARE(w.Nazwa->text(), picture);
  QCOMPARE(w.SourcePath(), picture);
}

void TestMainWindow::twoConversionsWriteTheSameFile() {
  Fixture f;
  TForm1& w = f.w();
  f.Choose(f.Picture("a.bmp", 400, 260, 3));  // larger: stretched over the preview
  w.Opis->setFocus();
  QTest::keyClicks(w.Opis, "Twice");
  const QString slidePath = f.dir.filePath("a.kvl");
  QTest::mouseClick(w.Convert, Qt::LeftButton);
  const std::vector<char> first = FileBytes(slidePath);
  // The file has its fixed part, the description block header and 5 bytes for "Twice", one byte
  // per character.
  QCOMPARE(first.size(), kvl::kSlideSizeWithoutDescription + kvl::kDescriptionBlockHeader + 5);
  QTest::mouseClick(w.Convert, Qt::LeftButton);
  QVERIFY(f.dialogs.errorTexts.isEmpty());
  // The second conversion writes exactly the same bytes, so its output does not change from one
  // run to the next.
  QVERIFY(FileBytes(slidePath) == first);
  // Converting does not clear the description or change the label.
  QCOMPARE(w.Opis->text(), QStringLiteral("Twice"));
  QCOMPARE(w.Tekst->Caption(), QStringLiteral("Twice"));
  QVERIFY(w.Opis->isEnabled());
  QVERIFY(w.Convert->isEnabled());
}

void TestMainWindow::conversionTellsWhichSlideItWrote() {
  Fixture f;
  TForm1& w = f.w();
  // Cut at the first dot, so "beach.2004.bmp" gives the slide beach.kvl.
  f.Choose(f.Picture("beach.2004.bmp"));
  const QString slidePath = f.dir.filePath("beach.kvl");
  const auto geometries = [&w] {
    QList<QRect> all;
    // Children that are windows of their own are left out, so a top-level notice does not change
    // the list.
    for (const QWidget* child : w.findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
      if (!child->isWindow()) all << child->geometry();
    return all;
  };
  const QList<QRect> layout = geometries();
  w.Convert->setFocus();
  const struct {
    const char* name;
    QString notice;
  } rows[] = {
      {"a new slide", QStringLiteral("Zapisano: beach.kvl")},
      {"the same slide again", QStringLiteral("Zastąpiono: beach.kvl")},
  };
  // The first press writes a new slide, and the second replaces the one written by the first
  // press.
  for (const auto& row : rows) {
    QTest::keyClick(w.Convert, Qt::Key_Return);
    QVERIFY2(f.dialogs.errorTexts.isEmpty(), row.name);
    QVERIFY2(QFile::exists(slidePath), row.name);
    NoticeBalloon* notice = w.Notice();
    QVERIFY2(notice->isVisible(), row.name);
    QCOMPARE(notice->text(), row.notice);
    // The window's accessible description carries the full path of the slide, while the notice
    // names only the file.
    QCOMPARE(w.accessibleDescription(), slidePath);
    // It asks nothing and moves nothing: the focus, the captions and the
    // layout stay as they were.
    QCOMPARE(QApplication::focusWidget(), static_cast<QWidget*>(w.Convert));
    QCOMPARE(QApplication::activeWindow(), static_cast<QWidget*>(&w));
    QCOMPARE(w.Convert->text(), QStringLiteral("Konwertuj"));
    QCOMPARE(geometries(), layout);
    // It stands by the button.
    const QRect button(w.Convert->mapToGlobal(QPoint(0, 0)), w.Convert->size());
    QVERIFY2(notice->geometry().bottom() < button.top(), row.name);
    QCOMPARE(notice->geometry().right(), button.right());
  }
  // A slide that was there before, written by someone else, is replaced too.
  QFile::remove(slidePath);
  // Opening for writing creates an empty file and the temporary QFile closes it, so a slide the
  // window did not write is already there.
  QVERIFY(QFile(slidePath).open(QIODevice::WriteOnly));
  QTest::mouseClick(w.Convert, Qt::LeftButton);
  QCOMPARE(w.Notice()->text(), QStringLiteral("Zastąpiono: beach.kvl"));
  // It goes by itself.
  QTRY_VERIFY_WITH_TIMEOUT(!w.Notice()->isVisible(), 3 * NoticeBalloon::kShowMilliseconds);
}

void TestMainWindow::windowRepaintsBeforeThePictureLoads() {
  Fixture f;
  TForm1& w = f.w();
  // Counts the window's own paints; a closed chooser leaves its area to them.
  struct PaintCounter : QObject {
    int paints = 0;
    // Returns false, so every paint still reaches the window after it is counted.
    bool eventFilter(QObject*, QEvent* event) override {
      if (event->type() == QEvent::Paint) ++paints;
      return false;
    }
  } counter;
  w.installEventFilter(&counter);
  std::optional<int> paintsAtLoad;
  // The loader is replaced by a wrapper that records the paint count when the load starts and then
  // loads as normal.
  w.SetPictureLoader([&](const std::string& path, kvl::PictureObjects& pictures) {
    paintsAtLoad = counter.paints;
    return kvl::LoadAndCompose(path, pictures);
  });
  const QString picture = f.Picture("a.bmp");
  QCoreApplication::processEvents();  // no paint still pending from before
  const int before = counter.paints;
  f.Choose(picture);
  QVERIFY(paintsAtLoad.has_value());
  // At least one paint came after the chooser returned and before the load began.
  QVERIFY2(*paintsAtLoad > before, "the window was not painted between the chooser and the load");
  QCOMPARE(w.SourcePath(), picture);
}

void TestMainWindow::dropEndsBeforeThePictureLoads() {
  Fixture f;
  TForm1& w = f.w();
  const QString broken = f.dir.filePath("broken.bmp");
  {
    QFile file(broken);
    QVERIFY(file.open(QIODevice::WriteOnly));
    // Text that begins like a bitmap but lacks the rest, so opening the file works and decoding it
    // fails.
    file.write("BM but nothing else a bitmap needs");
  }
  QMimeData data;
  data.setUrls({QUrl::fromLocalFile(broken)});
  QDragEnterEvent enter(QPoint(200, 200), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(&w, &enter);
  // One local file that exists, so the enter event is accepted.
  QVERIFY(enter.isAccepted());
  QDropEvent drop(QPointF(200, 200), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
  // Ignored before sending, so any acceptance afterwards is the window's doing.
  drop.ignore();
  QApplication::sendEvent(&w, &drop);
  // The source learns that the drop ended before the load and its error box.
  QVERIFY(drop.isAccepted());
  QVERIFY(f.dialogs.errorTexts.isEmpty());
  // QTRY_COMPARE runs the event loop until the deferred load reports its failure.
  QTRY_COMPARE(f.dialogs.errorTexts, QStringList{QStringLiteral("Bitmap image is not valid.")});
  QCOMPARE(f.dialogs.errorFiles, QStringList{broken});
  // The failed load sets no path, as with a failed choice.
  QVERIFY(w.SourcePath().isEmpty());
}

void TestMainWindow::closeIsAlwaysGranted() {
  Fixture f;
  TForm1& w = f.w();
  f.Choose(f.Picture("a.bmp"));
  bool canClose = true;
  // Even with a loaded and unconverted picture, the query leaves canClose true.
  w.FormCloseQuery(canClose);
  QVERIFY(canClose);
  QVERIFY(w.close());
  QVERIFY(!w.isVisible());
}

void TestMainWindow::uiFontIsTheMeasuredStandIn() {
  // FreeSans at 11 pixels was chosen by measuring these captions against the
  // layout's sizes (76, 58, 34 and 24 with the 4 pixels of border): DejaVu
  // Sans gives 83, 64, 32 and 20, so "Tekst:" ran into ColorBox1.
  Fixture f;
  TForm1& w = f.w();
  // QFontInfo gives the family actually used, not the one asked for.
  QCOMPARE(QFontInfo(w.font()).family(), QStringLiteral("FreeSans"));
  QCOMPARE(w.font().pixelSize(), 11);
  const QFontMetrics metrics(w.font());
  const struct {
    StaticText* text;
    int captionWidth;
    QWidget* rightNeighbour;  // null: nothing beside it
  } rows[] = {
      {w.StaticText1, 74, nullptr},
      {w.StaticText2, 57, nullptr},
      {w.StaticText3, 30, w.ColorBox1},
      {w.StaticText4, 18, w.ColorBox2},
  };
  for (const auto& row : rows) {
    const QString caption = row.text->Caption();
    QCOMPARE(metrics.horizontalAdvance(caption), row.captionWidth);
    // Each label is its caption's advance plus the 4 pixels of border.
    QCOMPARE(row.text->width(), row.captionWidth + 4);
    // The label must end left of its neighbour. For example, StaticText3 at x 13 and 34 wide ends
    // at 46, just before ColorBox1 at 47, and StaticText4 ends at 197, before 200.
    if (row.rightNeighbour)
      QVERIFY2(row.text->geometry().right() < row.rightNeighbour->x(), qPrintable(caption));
  }
  // The widest colour name, as the closed list shows it.
  int widest = 0;
  QString widestName;
  for (const auto& entry : kvl::kNamedColors) {
    // The table stores its names as UTF-8 with an explicit size, so they are converted with that
    // length.
    const QString name = QString::fromUtf8(entry.name.data(), qsizetype(entry.name.size()));
    // The strict greater-than keeps the earliest of equally wide names, which is why "Medium
    // Gray", also 65, is checked on its own below.
    if (metrics.horizontalAdvance(name) > widest) {
      widest = metrics.horizontalAdvance(name);
      widestName = name;
    }
  }
  QCOMPARE(widestName, QStringLiteral("Money Green"));
  QCOMPARE(widest, 65);
  QCOMPARE(metrics.horizontalAdvance(QStringLiteral("Medium Gray")), 65);
}

// The columns of a picture's region that hold dark ink, first and last.
std::pair<int, int> InkColumns(const QImage& image, const QRect& region) {
  // Scans column by column; a column counts as soon as one pixel in it is darker than mid grey.
  // Both results stay -1 when the region has no ink.
  int first = -1;
  int last = -1;
  for (int x = region.left(); x <= region.right(); ++x)
    for (int y = region.top(); y <= region.bottom(); ++y)
      if (qGray(image.pixel(x, y)) < 128) {
        if (first < 0) first = x;
        last = x;
        // One dark pixel is enough for a column, so the rest of that column is skipped.
        break;
      }
  return {first, last};
}

void TestMainWindow::colorNamesShowWholeWhenClosed() {
  // The closed list clips its text at the end of its edit field. Each name
  // is drawn there and on a free canvas: a name shown whole spans at least
  // as many columns of ink in the list (glyph placement may add one).
  Fixture f;
  ColorBox* box = f.w().ColorBox1;
  // The option is filled from the box's own state, so the style gives the edit field exactly as
  // the box is drawn.
  QStyleOptionComboBox option;
  option.initFrom(box);
  option.rect = box->rect();
  const QRect field =
      box->style()->subControlRect(QStyle::CC_ComboBox, &option, QStyle::SC_ComboBoxEditField, box);
  // Past the swatch: the text's own part of the field.
  const QRect textPart = field.adjusted(box->iconSize().width() + 2, 0, 0, 0);
  for (int index = 0; index < box->count(); ++index) {
    // Selecting each entry in turn and grabbing the box shows the name as the closed list draws
    // it.
    box->setCurrentIndex(index);
    const QImage shot = box->grab().toImage();
    const auto [first, last] = InkColumns(shot, textPart);

    // The free canvas leaves 190 pixels after x 10, more than any name needs, so nothing on it is
    // clipped.
    QImage canvas(200, box->height(), QImage::Format_RGB32);
    canvas.fill(Qt::white);
    QPainter painter(&canvas);
    painter.setFont(box->font());
    painter.setPen(Qt::black);
    painter.drawText(QRect(10, 0, 190, canvas.height()), Qt::AlignLeft | Qt::AlignVCenter,
                     box->itemText(index));
    painter.end();
    const auto [freeFirst, freeLast] = InkColumns(canvas, canvas.rect());
    // Some ink must show in the list at all; otherwise the span test below would compare
    // meaningless values.
    QVERIFY2(first >= 0, qPrintable(box->itemText(index)));
    // The spans are compared as differences (last minus first); the message reports column counts,
    // which are one more.
    QVERIFY2(last - first >= freeLast - freeFirst,
             qPrintable(QStringLiteral("%1: %2 of %3 columns shown")
                            .arg(box->itemText(index))
                            .arg(last - first + 1)
                            .arg(freeLast - freeFirst + 1)));
  }
}

void TestMainWindow::openPictureLoadsAsAChoiceWould() {
  Fixture f;
  TForm1& w = f.w();
  const QString path = f.Picture("opened.bmp");
  // A relative path, as a shell passes it, becomes the full path.
  const QString cwd = QDir::currentPath();
  // Changed only for the call and restored straight after, before any check that could end the
  // test early.
  QDir::setCurrent(f.dir.path());
  w.OpenPicture(QStringLiteral("opened.bmp"));
  QDir::setCurrent(cwd);
  QVERIFY2(f.dialogs.errorTexts.isEmpty(), qPrintable(f.dialogs.errorTexts.join(u'|')));
  // The chooser was never asked; OpenPicture loads the given path directly.
  QCOMPARE(f.dialogs.pictureRequests, 0);
  QCOMPARE(w.SourcePath(), path);
  QCOMPARE(w.Nazwa->text(), path);
  QVERIFY(w.Opis->isEnabled());
  QVERIFY(w.Convert->isEnabled());
  QVERIFY(w.Tekst->isVisible());
  QCOMPARE(w.Tekst->Caption(), QStringLiteral("Opis"));
  QCOMPARE(w.PreviewSurface()->Pixel(160, 120), CentredPixel(160, 120, 40, 30, 0));
  QCOMPARE(ToTColor(w.Podglad->Image().pixel(160, 120)), CentredPixel(160, 120, 40, 30, 0));
  // The chooser then starts from nothing of it: it is still the user's.
  f.Choose(f.Picture("chosen.bmp", 20, 20, 5));
  QCOMPARE(w.SourcePath(), f.dir.filePath("chosen.bmp"));
}

void TestMainWindow::openPictureThatFailsShowsTheBoxOverTheEmptyWindow() {
  Fixture f;
  TForm1& w = f.w();
  const QString missing = f.dir.filePath("missing.jpg");
  bool windowShownUnderBox = false;
  // Records whether the window was already visible when the box appeared.
  f.dialogs.whileErrorShown = [&] { windowShownUnderBox = w.isVisible(); };
  w.OpenPicture(missing);
  QCOMPARE(f.dialogs.errorTexts,
           QStringList{
               QStringLiteral("Cannot open file \"%1\". No such file or directory.").arg(missing)});
  QVERIFY(windowShownUnderBox);
  // The failure leaves the window in its start state: no path, Opis and Convert disabled, and no
  // preview.
  QVERIFY(w.Nazwa->text().isEmpty());
  QVERIFY(!w.Opis->isEnabled());
  QVERIFY(!w.Convert->isEnabled());
  QVERIFY(w.Tekst->isHidden());
  QVERIFY(!w.Podglad->HasPicture());
}

void TestMainWindow::dragsAreAcceptedOnlyForOneLocalFile_data() {
  QTest::addColumn<QString>("kind");
  QTest::addColumn<bool>("accepted");
  QTest::newRow("one BMP file") << "bmp" << true;
  QTest::newRow("one JPEG file") << "jpg" << true;
  // Several files and a folder open the batch window (tested with it).
  QTest::newRow("a file that is not there") << "missing" << false;
  QTest::newRow("a web address") << "web" << false;
  QTest::newRow("plain text naming a file") << "text" << false;
}

void TestMainWindow::dragsAreAcceptedOnlyForOneLocalFile() {
  QFETCH(QString, kind);
  QFETCH(bool, accepted);
  Fixture f;
  TForm1& w = f.w();
  const QString bmp = f.Picture("dropped.bmp");
  const QString jpg = f.dir.filePath("dropped.jpg");
  QVERIFY(PatternImage(40, 30, 0).save(jpg, "JPG", 95));
  QVERIFY(QDir(f.dir.path()).mkdir("folder"));
  QMimeData data;
  // Each kind fills the mime data differently; "text" sets only text, with no URLs at all.
  if (kind == "bmp") data.setUrls({QUrl::fromLocalFile(bmp)});
  if (kind == "jpg") data.setUrls({QUrl::fromLocalFile(jpg)});
  if (kind == "missing") data.setUrls({QUrl::fromLocalFile(f.dir.filePath("gone.bmp"))});
  if (kind == "web") data.setUrls({QUrl(QStringLiteral("https://example.org/a.bmp"))});
  if (kind == "text") data.setText(bmp);
  // Only the accepted rows use it; for the other rows it is never checked.
  const QString expectedPath = kind == "jpg" ? jpg : bmp;

  // Over the window itself and over each edit, which would otherwise take
  // the drag as text.
  for (QWidget* target : std::initializer_list<QWidget*>{&w, w.Opis, w.Nazwa}) {
    const QPoint at = target->rect().center();
    QDragEnterEvent enter(at, Qt::CopyAction | Qt::MoveAction, &data, Qt::LeftButton,
                          Qt::NoModifier);
    // Ignored before sending, so any acceptance comes from the target itself.
    enter.ignore();
    QApplication::sendEvent(target, &enter);
    QVERIFY2(enter.isAccepted() == accepted, qPrintable(target->objectName()));
    // Copy and Move are both offered, and an accepted drag must settle on Copy.
    if (accepted) QCOMPARE(enter.dropAction(), Qt::CopyAction);
  }
  // The drop goes to the window only; it must be accepted or refused like the enter events were.
  QDropEvent drop(QPointF(200, 200), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
  drop.ignore();
  QApplication::sendEvent(&w, &drop);
  QCOMPARE(drop.isAccepted(), accepted);
  QVERIFY(w.SourcePath().isEmpty());  // the picture loads once the drop has ended
  // One pass of the event loop, after which not even a refused drop may have raised an error box.
  QCoreApplication::processEvents();
  QVERIFY(f.dialogs.errorTexts.isEmpty());
  if (accepted) {
    // Waits until the deferred load has set the path.
    QTRY_COMPARE(w.SourcePath(), expectedPath);
    QCOMPARE(w.Nazwa->text(), expectedPath);
    QVERIFY(w.Convert->isEnabled());
    QVERIFY(w.Tekst->isVisible());
    QVERIFY(w.Podglad->HasPicture());
  } else {
    // Nothing is half-loaded.
    QVERIFY(w.SourcePath().isEmpty());
    QVERIFY(w.Nazwa->text().isEmpty());
    QVERIFY(w.Opis->text().isEmpty());
    QVERIFY(!w.Convert->isEnabled());
    QVERIFY(!w.Podglad->HasPicture());
  }
}

void TestMainWindow::busyCursorWhileLoading() {
  Fixture f;
  TForm1& w = f.w();
  // One entry per call to the loader; each holds the override cursor's shape at that moment, or
  // nothing when there was none.
  std::vector<std::optional<Qt::CursorShape>> duringLoad;
  w.SetPictureLoader([&](const std::string& path, kvl::PictureObjects& pictures) {
    const QCursor* cursor = QGuiApplication::overrideCursor();
    duringLoad.push_back(cursor ? std::optional(cursor->shape()) : std::nullopt);
    return kvl::LoadAndCompose(path, pictures);
  });
  std::optional<Qt::CursorShape> underErrorBox;
  f.dialogs.whileErrorShown = [&] {
    const QCursor* cursor = QGuiApplication::overrideCursor();
    underErrorBox = cursor ? std::optional(cursor->shape()) : std::nullopt;
  };
  f.Choose(f.Picture("a.bmp"));
  // The missing file still reaches the loader, which reports the failure, so three loads are
  // recorded in all.
  f.Choose(f.dir.filePath("missing.bmp"));
  w.OpenPicture(f.Picture("b.bmp"));
  QCOMPARE(duringLoad.size(), std::size_t{3});
  // Every load ran under the wait cursor, whether it succeeded or failed.
  for (const auto& shape : duringLoad) QCOMPARE(shape, std::optional(Qt::WaitCursor));
  // Back to the normal cursor for the error box and after every load.
  QCOMPARE(f.dialogs.errorTexts.size(), 1);
  // The override cursor was removed before the error box appeared.
  QCOMPARE(underErrorBox, std::nullopt);
  QVERIFY(QGuiApplication::overrideCursor() == nullptr);
}

void TestMainWindow::contextMenuPromisesNoRefusedShortcut() {
  Fixture f;
  TForm1& w = f.w();
  f.Choose(f.Picture("a.bmp"));
  // Both menus are owned here; the standard menu of QLineEdit is the reference for the entries and
  // their order.
  const std::unique_ptr<QMenu> standard(w.Opis->createStandardContextMenu());
  const std::unique_ptr<QMenu> menu = w.CreateOpisContextMenu();
  const QList<QAction*> before = standard->actions();
  const QList<QAction*> after = menu->actions();
  QCOMPARE(after.size(), before.size());
  int shortcutsShownBefore = 0;
  for (qsizetype i = 0; i < after.size(); ++i) {
    const QString was = before[i]->text();
    const QString is = after[i]->text();
    // Counts the entries that show a shortcut, which QLineEdit puts after a tab.
    if (was.contains(u'\t')) ++shortcutsShownBefore;
    // The same entries, in the same order, without the refused shortcuts.
    QCOMPARE(is, was.section(u'\t', 0, 0));
    QCOMPARE(after[i]->isEnabled(), before[i]->isEnabled());
    QCOMPARE(after[i]->isSeparator(), before[i]->isSeparator());
  }
  QVERIFY(shortcutsShownBefore >= 3);  // Undo, Paste and Select All at least
  // The entries still work: Select All, then Paste over the selection.
  w.Opis->setText(QStringLiteral("old"));
  QApplication::clipboard()->setText(QStringLiteral("pasted"));
  // A new menu made after the text and clipboard have changed, so each entry is enabled for the
  // current state.
  const std::unique_ptr<QMenu> live = w.CreateOpisContextMenu();
  for (QAction* action : live->actions())
    if (action->text().remove(u'&') == QLatin1String("Select All")) action->trigger();
  for (QAction* action : live->actions())
    if (action->text().remove(u'&') == QLatin1String("Paste")) action->trigger();
  QCOMPARE(w.Opis->text(), QStringLiteral("pasted"));
  QCOMPARE(w.Tekst->Caption(), QStringLiteral("pasted"));
}

void TestMainWindow::damagedJpegIsConvertedAndSaidSo() {
  Fixture f;
  // A JPEG whose second half is missing: libjpeg reads it, warning, and
  // fills the rest grey.
  const QString whole = f.dir.filePath(QStringLiteral("whole.jpg"));
  QVERIFY(PatternImage(320, 240, 3).save(whole, "JPG", 90));
  QFile file(whole);
  QVERIFY(file.open(QIODevice::ReadOnly));
  const QByteArray bytes = file.readAll();
  file.close();
  const QString cut = f.dir.filePath(QStringLiteral("cut.jpg"));
  QFile out(cut);
  QVERIFY(out.open(QIODevice::WriteOnly));
  // Only the first half of the bytes is kept, so the JPEG ends early.
  out.write(bytes.left(bytes.size() / 2));
  out.close();
  // The exact notice text the window must show for this picture.
  const QString damaged = QString::fromUtf8(
      "Obraz jest uszkodzony (Premature end of JPEG file); części slajdu mogą być szare");

  f.Choose(cut);
  TForm1& w = f.w();
  // A damaged JPEG is not a failure: no error box appears and the path is set.
  QVERIFY(f.dialogs.errorTexts.isEmpty());
  QCOMPARE(w.SourcePath(), cut);
  QVERIFY(w.Notice()->isVisible());
  QCOMPARE(w.Notice()->text(), damaged);
  QTest::mouseClick(w.Convert, Qt::LeftButton);
  QVERIFY(QFile::exists(f.dir.filePath(QStringLiteral("cut.kvl"))));
  // After conversion, the save line comes first and the damage warning stays on the next line.
  QCOMPARE(w.Notice()->text(), QStringLiteral("Zapisano: cut.kvl\n") + damaged);

  // A whole picture says nothing of the kind.
  f.Choose(whole);
  // After a whole picture, the notice is either hidden or no longer carries the damage warning.
  QVERIFY(!w.Notice()->isVisible() || !w.Notice()->text().contains(QStringLiteral("uszkodzony")));
}

// Creates the application after initMain and runs every test slot; the moc include is needed
// because the Q_OBJECT class is declared in this source file.
QTEST_MAIN(TestMainWindow)
#include "test_main_window.moc"
