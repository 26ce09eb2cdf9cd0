// The framing by hand in the real window, offscreen: the drag, the wheel,
// the double click and the keys move and zoom the crop; the turns, the fill,
// the corrections dialog, the choices for photos, the notice of a stretched
// picture and the kept choices. Quick previews and the slide's own surface
// arrive off the UI thread, so each check waits for its condition.

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QDialogButtonBox>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QLineEdit>
#include <QMenu>
#include <QProcess>
#include <QPushButton>
#include <QSlider>
#include <QTemporaryDir>
#include <QWheelEvent>
#include <QtTest>

#include "base/color.h"
#include "picture/bmp/bmp_picture.h"
#include "picture/compose/compose.h"
#include "slide/slide.h"
#include "tests/ui/own_home.h"
#include "tests/ui/scripted_dialogs.h"
#include "ui/dialogs/corrections_dialog.h"
#include "ui/framing/framing_controller.h"
#include "ui/qt/local_paths.h"
#include "ui/window/Converter_bin3.h"
#include "ui/window/notice_balloon.h"
#include "ui/window/settings_store.h"

namespace {

// Runs the converter window TForm1 offscreen with scripted dialogs and chooses a generated BMP
// whose pixels encode their own coordinates. The framing is then driven by mouse, wheel, keys and
// context-menu entries found by their shown texts. After each action the test reads the
// FramingController's options and compares pixels of the quick preview and of the slide's surface
// with columns worked out from the crop geometry. Settled is the usual wait: it holds only once
// the controller is idle and the window's surface equals a fresh composition of the file under the
// current options. Stored choices are removed before each test.
constexpr int kW = kvl::Surface::kWidth;
constexpr int kH = kvl::Surface::kHeight;

// Walks the menu one text per level. A duplicate text at one level resolves to the last match. A
// missing entry, or a non-final step without a submenu, gives nullptr, and callers that
// dereference the result rely on the entry being there.
QAction* Entry(QMenu* menu, const QStringList& path) {
  QMenu* current = menu;
  for (int i = 0; i < path.size(); ++i) {
    QAction* found = nullptr;
    for (QAction* action : current->actions())
      if (action->text() == path[i]) found = action;
    if (found == nullptr) return nullptr;
    if (i + 1 == path.size()) return found;
    current = found->menu();
    if (current == nullptr) return nullptr;
  }
  // Reached only for an empty path.
  return nullptr;
}

// Each pixel names its own column (red: low bits, blue: high bits) and row
// (green), so a composed pixel tells which picture pixel it shows.
QImage CoordinatePicture(int width, int height) {
  // Red carries the low byte of x, blue the high byte and green the low byte of y, so widths up to
  // 65536 are told apart while rows past 255 repeat their green.
  QImage image(width, height, QImage::Format_RGB32);
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) image.setPixel(x, y, qRgb(x & 0xFF, y & 0xFF, x >> 8));
  return image;
}
// Undoes CoordinatePicture's encoding for a slide surface pixel; for example, red 44 with blue 1
// gives column 300.
int ColumnOf(kvl::TColor c) { return kvl::RedOf(c) | (kvl::BlueOf(c) << 8); }
// The same decoding for a pixel of a QImage, such as the quick preview.
int ColumnOf(const QImage& image, int x, int y) {
  const QRgb c = image.pixel(x, y);
  return qRed(c) | (qBlue(c) << 8);
}

class ColourDialogs : public ScriptedDialogs {
 public:
  // Left unset, the colour dialog counts as cancelled.
  std::optional<kvl::TColor> colourAnswer;
  // Counts showings, whether answered or cancelled.
  int colourQuestions = 0;
  std::optional<kvl::TColor> ChooseColor(QWidget*, kvl::TColor) override {
    ++colourQuestions;
    return colourAnswer;
  }
};

struct Fixture {
  // Members are built in order, so the temporary folder and the dialogs exist before the window,
  // which is handed a pointer to the dialogs.
  QTemporaryDir dir;
  ColourDialogs dialogs;
  std::unique_ptr<TForm1> window = std::make_unique<TForm1>(&dialogs);
  QString picturePath;

  // The default 600 x 240 picture is wider than 4:3 and exactly as tall as the surface, so
  // covering crops only columns. The picture is written after the window is shown but before any
  // choice. Failures here only warn; a missing file then shows up in later checks.
  explicit Fixture(int width = 600, int height = 240) {
    picturePath = dir.filePath(QStringLiteral("framed.bmp"));
    window->show();
    window->activateWindow();
    if (!QTest::qWaitForWindowActive(window.get())) qWarning("window not active");
    if (!CoordinatePicture(width, height).save(picturePath, "BMP")) qWarning("not saved");
  }
  TForm1& w() { return *window; }
  FramingController& framing() { return *window->Framing(); }
  QMenu* menu() { return window->Podglad->ContextMenu(); }
  // Queues the file for the scripted picture dialog, then presses Select so the window loads it as
  // a user's choice would.
  void Choose() {
    dialogs.pictureAnswers << picturePath;
    QTest::mouseClick(window->Select, Qt::LeftButton);
  }
  bool Trigger(const QStringList& path) {
    QAction* action = Entry(menu(), path);
    if (!action) return false;
    action->trigger();
    return true;
  }
  // Loads the file again and composes it from scratch, apart from the window's own copies.
  std::unique_ptr<kvl::Surface> Expected(const kvl::ComposeOptions& options) {
    kvl::Bitmap bitmap;
    bitmap.LoadFromFile(LocalPath(picturePath));
    return kvl::ComposeNew(bitmap, options);
  }
  // True once nothing is on its way and the slide's surface is the file's
  // picture composed under the window's current options.
  bool Settled() {
    // A busy controller or a missing surface means a composition is still on its way.
    if (framing().Busy() || !window->PreviewSurface()) return false;
    return *window->PreviewSurface() == *Expected(framing().Options());
  }
  void Drag(QPoint from, QPoint to) {
    // The midpoint move gives the view an intermediate position, as a real drag does.
    QTest::mousePress(window->Podglad, Qt::LeftButton, Qt::NoModifier, from);
    QTest::mouseMove(window->Podglad, (from + to) / 2);
    QTest::mouseMove(window->Podglad, to);
    QTest::mouseRelease(window->Podglad, Qt::LeftButton, Qt::NoModifier, to);
  }
  // The delta is in Qt's angleDelta units, eighths of a degree, so 120 is one notch.
  void Wheel(QPoint at, int delta) {
    QWheelEvent event(QPointF(at), QPointF(window->Podglad->mapToGlobal(at)), QPoint(),
                      QPoint(0, delta), Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(window->Podglad, &event);
  }
};

}  // namespace

class TestFramingWindow : public QObject {
  Q_OBJECT

 public:
  static void initMain() { UseOwnHome(); }

 private slots:
  // Clears kept choices before every test, so a test that ticks the keep entry cannot change
  // another test's starting options.
  void init() { RemoveStoredChoices(StoredChoicesPath()); }
  void dragMovesTheCropAndTheSlideFollows();
  void wheelZoomsAboutThePointerWithinItsLimits();
  void doubleClickCentresAtZoomOne();
  void keysMoveZoomAndResetWhereNoFieldTakesThem();
  void turnsByHandWithTheirShortcuts();
  void namedPositionsPlaceTheCrop();
  void fillBlurredAndColoured();
  void correctionsDialogFollowsLiveAndCancelRestores();
  void photoSettingsTickFourChoicesAtOnce();
  void stretchedPictureIsNoticed_data();
  void stretchedPictureIsNoticed();
  void rememberedChoicesComeBackAndUntickingRemovesThem();
  void convertRightAfterADragWritesTheFramedSlide();
  void workingCopyIsDecodedOnce();
  void copiedCommandWritesTheWindowsSlide();
};

void TestFramingWindow::dragMovesTheCropAndTheSlideFollows() {
  Fixture f;
  f.Choose();
  QVERIFY(f.w().PreviewSurface());
  // Stretched over the surface at zoom 1 there is nowhere to move.
  QVERIFY(!f.framing().CanMove());
  QCOMPARE(f.w().Podglad->cursor().shape(), Qt::ArrowCursor);
  QVERIFY(f.Trigger({QStringLiteral("Dopasowanie"), QStringLiteral("Wypełnij i przytnij")}));
  // 600 x 240 covers at its own size: the crop starts at column 140.
  QCOMPARE(ColumnOf(f.w().PreviewSurface()->Pixel(0, 0)), 140);
  QVERIFY(f.framing().CanMove());
  QCOMPARE(f.w().Podglad->cursor().shape(), Qt::OpenHandCursor);

  // The press alone turns the cursor into the closed hand; the two moves end 50 pixels left of and
  // 30 below the press.
  QTest::mousePress(f.w().Podglad, Qt::LeftButton, Qt::NoModifier, QPoint(200, 100));
  QCOMPARE(f.w().Podglad->cursor().shape(), Qt::ClosedHandCursor);
  QTest::mouseMove(f.w().Podglad, QPoint(175, 100));
  QTest::mouseMove(f.w().Podglad, QPoint(150, 130));
  QTest::mouseRelease(f.w().Podglad, Qt::LeftButton, Qt::NoModifier, QPoint(150, 130));
  QCOMPARE(f.w().Podglad->cursor().shape(), Qt::OpenHandCursor);
  // Dragged 50 to the left: the picture follows, 50 columns further right
  // show; nothing to move down.
  QCOMPARE(f.framing().Position().x, 0.5 + 50.0 / 600);
  QCOMPARE(f.framing().Position().y, 0.5);
  // The quick preview shows the crop the slide gets.
  QTRY_COMPARE(ColumnOf(f.w().Podglad->Image(), 0, 0), 190);
  QTRY_VERIFY(f.Settled());
  QCOMPARE(ColumnOf(f.w().PreviewSurface()->Pixel(0, 0)), 190);

  // Past the picture's edge the crop stops there, and the way back starts
  // at once, with no dead zone.
  f.Drag(QPoint(300, 100), QPoint(0, 100));
  QTRY_VERIFY(f.Settled());
  QCOMPARE(ColumnOf(f.w().PreviewSurface()->Pixel(kW - 1, 0)), 599);
  // Ten pixels back to the right gives 280 - 10 = 270 at once, so the overshoot was not stored.
  f.Drag(QPoint(100, 100), QPoint(110, 100));
  QTRY_VERIFY(f.Settled());
  QCOMPARE(ColumnOf(f.w().PreviewSurface()->Pixel(0, 0)), 270);
}

void TestFramingWindow::wheelZoomsAboutThePointerWithinItsLimits() {
  Fixture f(640, 480);
  f.Choose();
  const QPoint at(80, 60);
  // Stretched 640 -> 320: the pointer is over column 160 or its neighbour.
  const int under = ColumnOf(f.w().PreviewSurface()->Pixel(at.x(), at.y()));
  QVERIFY(std::abs(under - 160) <= 1);
  // One notch in gives one zoom step and leaves room to move, although the stretched picture first
  // filled the surface.
  f.Wheel(at, 120);
  QCOMPARE(f.framing().Zoom(), FramingController::kZoomStep);
  QVERIFY(f.framing().CanMove());
  QTRY_VERIFY(f.Settled());
  // The same picture column stays under the pointer, to a pixel of rounding.
  QVERIFY(std::abs(ColumnOf(f.w().PreviewSurface()->Pixel(at.x(), at.y())) - under) <= 2);
  // Half a notch does nothing yet; the other half makes a step.
  f.Wheel(at, 60);
  QCOMPARE(f.framing().Zoom(), FramingController::kZoomStep);
  f.Wheel(at, 60);
  QCOMPARE(f.framing().Zoom(), FramingController::kZoomStep * FramingController::kZoomStep);
  // Twenty notches each way go past both limits and stop at them.
  for (int i = 0; i < 20; ++i) f.Wheel(at, 120);
  QCOMPARE(f.framing().Zoom(), kvl::kMaxZoom);
  for (int i = 0; i < 20; ++i) f.Wheel(at, -120);
  QCOMPARE(f.framing().Zoom(), kvl::kMinZoom);
  QTRY_VERIFY(f.Settled());
  // Back at the lowest zoom the slide matches a composition with default options, so zooming out
  // leaves no offset behind.
  QVERIFY(*f.w().PreviewSurface() == *f.Expected({}));
}

// A double click resets zoom and position but keeps the cover fit, so the crop starts at column
// 140 again.
void TestFramingWindow::doubleClickCentresAtZoomOne() {
  Fixture f;
  f.Choose();
  QVERIFY(f.Trigger({QStringLiteral("Dopasowanie"), QStringLiteral("Wypełnij i przytnij")}));
  f.Drag(QPoint(200, 100), QPoint(120, 100));
  f.Wheel(QPoint(10, 10), 240);
  QVERIFY(f.framing().Zoom() > 1);
  QVERIFY(f.framing().Position().x != 0.5);
  QTest::mouseDClick(f.w().Podglad, Qt::LeftButton, Qt::NoModifier, QPoint(50, 50));
  QCOMPARE(f.framing().Zoom(), kvl::kMinZoom);
  QCOMPARE(f.framing().Position(), kvl::Position{});
  QTRY_VERIFY(f.Settled());
  QCOMPARE(ColumnOf(f.w().PreviewSurface()->Pixel(0, 0)), 140);
}

// Ctrl with an arrow, plus, minus, equal, 0 or Home frames the picture while focus is on the
// Select button. In the description field, Ctrl+Left keeps its text-field meaning and leaves the
// framing alone.
void TestFramingWindow::keysMoveZoomAndResetWhereNoFieldTakesThem() {
  Fixture f;
  f.Choose();
  QVERIFY(f.Trigger({QStringLiteral("Dopasowanie"), QStringLiteral("Wypełnij i przytnij")}));
  f.w().Select->setFocus();
  // The picture moves as the arrow points: to the right shows columns
  // further left.
  QTest::keyClick(f.w().Select, Qt::Key_Right, Qt::ControlModifier);
  QTRY_VERIFY(f.Settled());
  QCOMPARE(ColumnOf(f.w().PreviewSurface()->Pixel(0, 0)), 140 - FramingController::kMoveStep);
  // Ctrl+= zooms in like Ctrl++, Ctrl+0 resets both zoom and position, and Ctrl+Home brings the
  // position back to default.
  QTest::keyClick(f.w().Select, Qt::Key_Plus, Qt::ControlModifier);
  QCOMPARE(f.framing().Zoom(), FramingController::kZoomStep);
  QTest::keyClick(f.w().Select, Qt::Key_Minus, Qt::ControlModifier);
  QCOMPARE(f.framing().Zoom(), kvl::kMinZoom);
  QTest::keyClick(f.w().Select, Qt::Key_Equal, Qt::ControlModifier);
  QCOMPARE(f.framing().Zoom(), FramingController::kZoomStep);
  QTest::keyClick(f.w().Select, Qt::Key_0, Qt::ControlModifier);
  QCOMPARE(f.framing().Zoom(), kvl::kMinZoom);
  QCOMPARE(f.framing().Position(), kvl::Position{});
  QTest::keyClick(f.w().Select, Qt::Key_Left, Qt::ControlModifier);
  QVERIFY(f.framing().Position().x > 0.5);
  QTest::keyClick(f.w().Select, Qt::Key_Home, Qt::ControlModifier);
  QCOMPARE(f.framing().Position(), kvl::Position{});

  // In the description Ctrl with an arrow moves by words, as it does in
  // every text field.
  f.w().Opis->setFocus();
  QTest::keyClicks(f.w().Opis, QStringLiteral("dwa slowa"));
  QTest::keyClick(f.w().Opis, Qt::Key_Left, Qt::ControlModifier);
  // From the end of "dwa slowa" (position 9), one word to the left is position 4, the start of the
  // second word.
  QCOMPARE(f.w().Opis->cursorPosition(), 4);
  QCOMPARE(f.framing().Position(), kvl::Position{});
  QTRY_VERIFY(f.Settled());
}

void TestFramingWindow::turnsByHandWithTheirShortcuts() {
  Fixture f;
  f.Choose();
  QCOMPARE(Entry(f.menu(), {QStringLiteral("Obróć w prawo")})->shortcut(),
           QKeySequence(Qt::CTRL | Qt::Key_R));
  QCOMPARE(Entry(f.menu(), {QStringLiteral("Obróć w lewo")})->shortcut(),
           QKeySequence(Qt::CTRL | Qt::Key_L));
  QTest::keyClick(f.w().Select, Qt::Key_R, Qt::ControlModifier);
  QCOMPARE(f.framing().Rotation(), 90);
  QTRY_VERIFY(f.Settled());
  kvl::ComposeOptions turned;
  turned.rotate = 90;
  QVERIFY(*f.w().PreviewSurface() == *f.Expected(turned));
  QTest::keyClick(f.w().Select, Qt::Key_L, Qt::ControlModifier);
  QTest::keyClick(f.w().Select, Qt::Key_L, Qt::ControlModifier);
  // Turns wrap around: 90 less two quarter turns is 270, and one more right turn from 270 gives 0.
  QCOMPARE(f.framing().Rotation(), 270);
  QVERIFY(f.Trigger({QStringLiteral("Obróć w prawo")}));
  QCOMPARE(f.framing().Rotation(), 0);
  QTRY_VERIFY(f.Settled());
  QVERIFY(*f.w().PreviewSurface() == *f.Expected({}));
  // A new picture starts unturned.
  QTest::keyClick(f.w().Select, Qt::Key_R, Qt::ControlModifier);
  f.Choose();
  QCOMPARE(f.framing().Rotation(), 0);
  QTRY_VERIFY(f.Settled());
}

void TestFramingWindow::namedPositionsPlaceTheCrop() {
  Fixture f;
  f.Choose();
  QVERIFY(f.Trigger({QStringLiteral("Dopasowanie"), QStringLiteral("Wypełnij i przytnij")}));
  // With a 320-column crop on 600 columns, the left position starts at column 0, the right at 280
  // and the centre at 140.
  const struct {
    const char* entry;
    int firstColumn;
  } rows[] = {{"Z lewej", 0}, {"Z prawej", 280}, {"Na środku", 140}};
  for (const auto& row : rows) {
    QVERIFY(f.Trigger({QStringLiteral("Położenie"), QString::fromUtf8(row.entry)}));
    QTRY_VERIFY(f.Settled());
    QCOMPARE(ColumnOf(f.w().PreviewSurface()->Pixel(0, 0)), row.firstColumn);
  }
  QVERIFY(f.Trigger({QStringLiteral("Położenie"), QStringLiteral("Automatycznie")}));
  // The automatic entry switches the position to its attention kind.
  QCOMPARE(f.framing().Position().kind, kvl::Position::Kind::kAttention);
  QTRY_VERIFY(f.Settled());
}

void TestFramingWindow::fillBlurredAndColoured() {
  Fixture f;
  f.Choose();
  // Contained, 600 x 240 scales to 320 x 128, leaving 56-row bars above and below where the fill
  // shows; row 2 at the centre column lies in the top bar.
  QVERIFY(f.Trigger({QStringLiteral("Dopasowanie"), QStringLiteral("Zmieść w całości")}));
  QVERIFY(f.Trigger({QStringLiteral("Wypełnienie"), QStringLiteral("Rozmyte")}));
  QCOMPARE(f.framing().Options().fill.kind, kvl::Fill::Kind::kBlur);
  QTRY_VERIFY(f.Settled());
  // The bar above the contained picture is no longer black.
  QVERIFY(f.w().PreviewSurface()->Pixel(kW / 2, 2) != kvl::clBlack);

  // A cancelled colour leaves the fill as it was.
  QVERIFY(f.Trigger({QStringLiteral("Wypełnienie"), QStringLiteral("Kolor…")}));
  QCOMPARE(f.dialogs.colourQuestions, 1);
  QCOMPARE(f.framing().Options().fill.kind, kvl::Fill::Kind::kBlur);
  // The blur entry stays ticked after the cancel.
  QVERIFY(Entry(f.menu(), {QStringLiteral("Wypełnienie"), QStringLiteral("Rozmyte")})->isChecked());

  f.dialogs.colourAnswer = kvl::MakeColor(0x20, 0x80, 0xF0);
  QVERIFY(f.Trigger({QStringLiteral("Wypełnienie"), QStringLiteral("Kolor…")}));
  QCOMPARE(f.framing().Options().fill.kind, kvl::Fill::Kind::kColour);
  QCOMPARE(f.framing().Options().fill.colour, kvl::MakeColor(0x20, 0x80, 0xF0));
  QTRY_VERIFY(f.Settled());
  // The bar pixel now has exactly the chosen colour.
  QCOMPARE(f.w().PreviewSurface()->Pixel(kW / 2, 2), kvl::MakeColor(0x20, 0x80, 0xF0));
}

void TestFramingWindow::correctionsDialogFollowsLiveAndCancelRestores() {
  Fixture f;
  f.Choose();
  // Kept to check that cancelling brings back exactly this preview.
  const QImage before = f.w().Podglad->Image();
  QVERIFY(f.Trigger({QStringLiteral("Korekta obrazu…")}));
  auto* dialog = f.w().findChild<CorrectionsDialog*>();
  QVERIFY(dialog);
  QTRY_VERIFY(dialog->isVisible());
  QCOMPARE(dialog->windowTitle(), QStringLiteral("Korekta obrazu"));
  // Labels with buddies name the sliders; those without buddies are the value readouts.
  QStringList labels;
  for (QLabel* label : dialog->findChildren<QLabel*>())
    if (label->buddy()) labels << label->text().remove(u'&');
  QCOMPARE(labels, QStringList({QStringLiteral("Jasność"), QStringLiteral("Kontrast"),
                                QStringLiteral("Nasycenie"), QStringLiteral("Gamma")}));
  QCOMPARE(dialog->ResetButton()->text().remove(u'&'), QStringLiteral("Przywróć"));

  // Slider 0 sets brightness and slider 3 sets gamma in hundredths: 150 gives 1.5, shown as
  // "1,50".
  dialog->Slider(0)->setValue(40);
  dialog->Slider(3)->setValue(150);
  QCOMPARE(f.framing().Corrections().brightness, 40);
  QCOMPARE(f.framing().Corrections().gamma, 1.5);
  QStringList readouts;
  for (QLabel* label : dialog->findChildren<QLabel*>())
    if (!label->buddy()) readouts << label->text();
  QVERIFY2(readouts.contains(QStringLiteral("1,50")), qPrintable(readouts.join(u' ')));
  // The preview follows without the dialog closing.
  QTRY_VERIFY(f.w().Podglad->Image() != before);
  QTRY_VERIFY(f.Settled());
  // Przywróć puts all four to none.
  QTest::mouseClick(dialog->ResetButton(), Qt::LeftButton);
  QCOMPARE(f.framing().Corrections(), kvl::Corrections{});
  // Slider 2 sets saturation.
  dialog->Slider(2)->setValue(-100);
  QCOMPARE(f.framing().Corrections().saturation, -100);
  // Anuluj goes back to the values before the dialog.
  auto* buttons = dialog->findChild<QDialogButtonBox*>();
  QCOMPARE(buttons->button(QDialogButtonBox::Cancel)->text(), QStringLiteral("Anuluj"));
  QTest::mouseClick(buttons->button(QDialogButtonBox::Cancel), Qt::LeftButton);
  // Cancel returns to what was set before the dialog opened, which was no correction, not to the
  // -100 just set.
  QCOMPARE(f.framing().Corrections(), kvl::Corrections{});
  QTRY_VERIFY(f.Settled());
  QTRY_COMPARE(f.w().Podglad->Image(), before);

  // OK keeps what the sliders say, also for the next dialog.
  QVERIFY(f.Trigger({QStringLiteral("Korekta obrazu…")}));
  QTRY_VERIFY((dialog = f.w().findChild<CorrectionsDialog*>()) && dialog->isVisible());
  dialog->Slider(1)->setValue(-25);
  QTest::mouseClick(dialog->findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Ok),
                    Qt::LeftButton);
  QCOMPARE(f.framing().Corrections().contrast, -25);
  QTRY_VERIFY(f.Settled());
  // After OK the dialog is gone from the window's children, so the next trigger builds a new one,
  // whose slider 1 (contrast) starts from the kept -25.
  QTRY_VERIFY(f.w().findChild<CorrectionsDialog*>() == nullptr);
  QVERIFY(f.Trigger({QStringLiteral("Korekta obrazu…")}));
  QTRY_VERIFY((dialog = f.w().findChild<CorrectionsDialog*>()) != nullptr);
  QCOMPARE(dialog->Slider(1)->value(), -25);
  dialog->reject();
}

// One entry sets fit, filter, dither, EXIF orientation and colour profile together, and ticks each
// matching menu entry.
void TestFramingWindow::photoSettingsTickFourChoicesAtOnce() {
  Fixture f;
  f.Choose();
  QVERIFY(f.Trigger({QStringLiteral("Ustawienia dla zdjęć")}));
  const kvl::ComposeOptions o = f.w().Podglad->ComposeChoices();
  QCOMPARE(o.fit, kvl::Fit::kCover);
  QCOMPARE(o.filter, kvl::Filter::kLanczos);
  QCOMPARE(o.dither, kvl::Dither::kFloydSteinberg);
  QVERIFY(o.autoOrient);
  QCOMPARE(o.colourProfile, kvl::ColourProfileUse::kConvert);
  for (const QStringList& path :
       {QStringList{QStringLiteral("Dopasowanie"), QStringLiteral("Wypełnij i przytnij")},
        QStringList{QStringLiteral("Wygładzanie"), QStringLiteral("Lanczos")},
        QStringList{QStringLiteral("Rozpraszanie kolorów"), QString::fromUtf8("Floyd–Steinberg")},
        QStringList{QStringLiteral("Obracaj według EXIF")},
        QStringList{QStringLiteral("Profil kolorów zdjęcia")}})
    QVERIFY2(Entry(f.menu(), path)->isChecked(), qPrintable(path.join(u'/')));
  // Composed at once, as any menu choice is.
  QVERIFY(*f.w().PreviewSurface() == *f.Expected(f.framing().Options()));
}

// Under the default stretch fit, the notice appears once the aspect is far enough from 4:3. At
// height 480, 680 wide is not noticed but 710 is, and portrait 300 x 400 is noticed. A 200 x 50
// picture is centred rather than stretched, and a covered picture is cropped, so neither gets the
// notice.
void TestFramingWindow::stretchedPictureIsNoticed_data() {
  QTest::addColumn<int>("width");
  QTest::addColumn<int>("height");
  QTest::addColumn<bool>("cover");
  QTest::addColumn<bool>("noticed");
  QTest::newRow("16:9 stretched") << 640 << 360 << false << true;
  QTest::newRow("portrait stretched") << 300 << 400 << false << true;
  QTest::newRow("4:3 exactly") << 640 << 480 << false << false;
  QTest::newRow("within a tenth of 4:3") << 680 << 480 << false << false;
  QTest::newRow("just past a tenth") << 710 << 480 << false << true;
  QTest::newRow("small, centred not stretched") << 200 << 50 << false << false;
  QTest::newRow("16:9 covered") << 640 << 360 << true << false;
}

void TestFramingWindow::stretchedPictureIsNoticed() {
  QFETCH(int, width);
  QFETCH(int, height);
  QFETCH(bool, cover);
  QFETCH(bool, noticed);
  Fixture f(width, height);
  // The fit is set before the picture is chosen, so the first composition already covers.
  if (cover)
    QVERIFY(f.Trigger({QStringLiteral("Dopasowanie"), QStringLiteral("Wypełnij i przytnij")}));
  f.Choose();
  QVERIFY(f.w().PreviewSurface());
  QCOMPARE(f.w().Notice()->isVisible(), noticed);
  if (noticed)
    QCOMPARE(f.w().Notice()->text(),
             QString::fromUtf8("Obraz rozciągnięty do 4:3 — dopasowanie "
                               "zmienisz w menu podglądu (prawy przycisk)"));
}

void TestFramingWindow::rememberedChoicesComeBackAndUntickingRemovesThem() {
  const QString stored = StoredChoicesPath();
  // Kept choices live under the test's own home.
  QVERIFY(stored.startsWith(OwnHome().path()));
  {
    Fixture f;
    f.Choose();
    QVERIFY(f.Trigger({QStringLiteral("Ustawienia dla zdjęć")}));
    QVERIFY(!QFileInfo::exists(stored));  // not asked to keep anything yet
    QVERIFY(f.Trigger({QStringLiteral("Zapamiętaj ustawienia")}));
    QVERIFY(QFileInfo::exists(stored));
    // Later choices are kept as they are made; a picture's own framing is not.
    f.dialogs.colourAnswer = kvl::MakeColor(1, 2, 3);
    QVERIFY(f.Trigger({QStringLiteral("Wypełnienie"), QStringLiteral("Kolor…")}));
    // The turn and the zoom count as this picture's framing, and the expected options in the next
    // window leave them out.
    QTest::keyClick(f.w().Select, Qt::Key_R, Qt::ControlModifier);
    QTest::keyClick(f.w().Select, Qt::Key_Plus, Qt::ControlModifier);
    QVERIFY(f.Trigger({QStringLiteral("Korekta obrazu…")}));
    CorrectionsDialog* dialog = nullptr;
    QTRY_VERIFY((dialog = f.w().findChild<CorrectionsDialog*>()) != nullptr);
    dialog->Slider(0)->setValue(-30);
    dialog->accept();
    // Waiting until idle lets pending compositions finish before the window goes away at the end
    // of this block.
    QTRY_VERIFY(!f.framing().Busy());
  }
  {
    Fixture f;
    // A new window starts with the keep entry ticked and the options read back from the file.
    QVERIFY(Entry(f.menu(), {QStringLiteral("Zapamiętaj ustawienia")})->isChecked());
    kvl::ComposeOptions expected;
    expected.fit = kvl::Fit::kCover;
    expected.filter = kvl::Filter::kLanczos;
    expected.dither = kvl::Dither::kFloydSteinberg;
    expected.autoOrient = true;
    expected.colourProfile = kvl::ColourProfileUse::kConvert;
    expected.fill = {kvl::Fill::Kind::kColour, kvl::MakeColor(1, 2, 3)};
    expected.corrections.brightness = -30;
    QCOMPARE(f.framing().Options(), expected);
    // The first picture is composed under them.
    f.Choose();
    QVERIFY(*f.w().PreviewSurface() == *f.Expected(expected));
    // Unticking removes the file at once.
    QVERIFY(f.Trigger({QStringLiteral("Zapamiętaj ustawienia")}));
    QVERIFY(!QFileInfo::exists(stored));
  }
  {
    Fixture f;
    QVERIFY(!Entry(f.menu(), {QStringLiteral("Zapamiętaj ustawienia")})->isChecked());
    // With the file gone, a new window starts from default options.
    QCOMPARE(f.framing().Options(), kvl::ComposeOptions{});
  }
}

void TestFramingWindow::convertRightAfterADragWritesTheFramedSlide() {
  Fixture f;
  f.Choose();
  QVERIFY(f.Trigger({QStringLiteral("Dopasowanie"), QStringLiteral("Wypełnij i przytnij")}));
  f.Drag(QPoint(200, 100), QPoint(100, 100));
  // At once, before the slide's own composition could arrive.
  QTest::mouseClick(f.w().Convert, Qt::LeftButton);
  // No error text was shown.
  QVERIFY(f.dialogs.errorTexts.isEmpty());
  // The slide is written next to the picture, under the same name with the .kvl ending.
  QFile slide(f.dir.filePath(QStringLiteral("framed.kvl")));
  QVERIFY(slide.open(QIODevice::ReadOnly));
  const QByteArray bytes = slide.readAll();
  // The expected bytes encode a fresh composition under the options as they stand after the drag,
  // with the same empty text and the clWhite and clBlack arguments. A slide built from an older
  // surface would therefore differ.
  const std::vector<std::uint8_t> expected =
      kvl::EncodeSlide(*f.Expected(f.framing().Options()), "", kvl::clWhite, kvl::clBlack);
  QCOMPARE(bytes, QByteArray(reinterpret_cast<const char*>(expected.data()),
                             static_cast<qsizetype>(expected.size())));
  QVERIFY(f.framing().Position().x > 0.5);
  QTRY_VERIFY(f.Settled());
}

// A 1600 x 900 picture makes one working copy on loading and keeps it across ten drags. Eight
// notches of zoom go past what it holds, so exactly one more copy is made, and drags at that zoom
// reuse it.
void TestFramingWindow::workingCopyIsDecodedOnce() {
  Fixture f(1600, 900);
  f.Choose();
  QVERIFY(f.Trigger({QStringLiteral("Dopasowanie"), QStringLiteral("Wypełnij i przytnij")}));
  for (int i = 0; i < 10; ++i) f.Drag(QPoint(160, 120), QPoint(160 + (i % 3) * 7, 120 - i));
  QVERIFY(f.framing().Position().x != 0.5);
  QTRY_VERIFY(f.Settled());
  QCOMPARE(f.framing().CopiesMade(), 1);
  // Zoomed far past what that copy holds, one more, larger copy is made.
  for (int i = 0; i < 8; ++i) f.Wheel(QPoint(160, 120), 120);
  QTRY_VERIFY(f.Settled());
  QCOMPARE(f.framing().CopiesMade(), 2);
  for (int i = 0; i < 5; ++i) f.Drag(QPoint(160, 120), QPoint(150, 110 + i));
  QTRY_VERIFY(f.Settled());
  QCOMPARE(f.framing().CopiesMade(), 2);
}

// Each framing is applied on top of those before it. The slide written by Convert is then compared
// with the one the copied command writes when run through /bin/sh with this build's kvl.
void TestFramingWindow::copiedCommandWritesTheWindowsSlide() {
  Fixture f(600, 400);
  f.Choose();
  QVERIFY(f.w().PreviewSurface());
  const QString slidePath = f.dir.filePath(QStringLiteral("framed.kvl"));
  // Several framings, each made in the window as a user makes it.
  const std::vector<std::function<void()>> framings = {
      [&] {
        QVERIFY(f.Trigger({QStringLiteral("Dopasowanie"), QStringLiteral("Wypełnij i przytnij")}));
        f.Drag(QPoint(200, 100), QPoint(163, 121));
        f.Wheel(QPoint(40, 60), 120);
      },
      [&] {
        QVERIFY(f.Trigger({QStringLiteral("Obróć w prawo")}));
        QVERIFY(f.Trigger({QStringLiteral("Wypełnienie"), QStringLiteral("Rozmyte")}));
        // The braces here and the apostrophe later have to survive the copied line's trip through
        // the shell for the bytes to match.
        f.w().Opis->setText(QString::fromUtf8("Zakątek {1}"));
      },
      [&] {
        QVERIFY(f.Trigger({QStringLiteral("Położenie"), QStringLiteral("Automatycznie")}));
        f.framing().SetCorrections({15, -25, 40, 1.7});
        f.w().Opis->setText(QStringLiteral("it's"));
      },
      [&] { QVERIFY(f.Trigger({QStringLiteral("Profil kolorów zdjęcia")})); },
  };
  for (std::size_t i = 0; i < framings.size(); ++i) {
    framings[i]();
    QTRY_VERIFY(f.Settled());
    // Removing the slide first means the file read back was written by this Convert.
    QFile::remove(slidePath);
    QTest::mouseClick(f.w().Convert, Qt::LeftButton);
    QFile written(slidePath);
    QVERIFY(written.open(QIODevice::ReadOnly));
    const QByteArray fromWindow = written.readAll();
    written.close();
    // Removed again so the file read after the command can only come from kvl.
    QFile::remove(slidePath);

    // Clearing the clipboard keeps an older command from passing the check.
    QGuiApplication::clipboard()->clear();
    QVERIFY(f.Trigger({QStringLiteral("Kopiuj jako polecenie kvl")}));
    const QString command = QGuiApplication::clipboard()->text();
    QVERIFY2(command.startsWith(QStringLiteral("kvl convert ")), qPrintable(command));
    // The ticked profile entry is on the line; until then the kind decides.
    QCOMPARE(command.contains(QStringLiteral("--colour-profile convert")), i == 3);
    // The very line, with this build's kvl in place of the installed one.
    const QString run = QStringLiteral("'" KVL_BINARY "'") + command.mid(3);
    // The shell must report status 0 before the bytes are compared.
    QCOMPARE(QProcess::execute(QStringLiteral("/bin/sh"), {QStringLiteral("-c"), run}), 0);
    QFile fromKvl(slidePath);
    QVERIFY(fromKvl.open(QIODevice::ReadOnly));
    QVERIFY2(fromKvl.readAll() == fromWindow, qPrintable(QString::number(i) + ": " + command));
  }
}

QTEST_MAIN(TestFramingWindow)
#include "test_framing_window.moc"
