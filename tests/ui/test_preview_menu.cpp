// The preview's context menu driven offscreen on the real window: its
// entries, how it opens, and that each choice recomposes the loaded picture
// into what the slide then holds.

#include <memory>
#include <optional>
#include <string>

#include <QAction>
#include <QApplication>
#include <QContextMenuEvent>
#include <QFile>
#include <QImage>
#include <QMenu>
#include <QPushButton>
#include <QTemporaryDir>
#include <QtTest>

#include "base/color.h"
#include "picture/bmp/bmp_picture.h"
#include "picture/compose/compose.h"
#include "slide/slide.h"
#include "tests/ui/own_home.h"
#include "tests/ui/scripted_dialogs.h"
#include "ui/dialogs/dialogs.h"
#include "ui/qt/local_paths.h"
#include "ui/window/Converter_bin3.h"

namespace {

// The action at `path` of menu titles, ending in the entry's own text.
QAction* Entry(QMenu* menu, const QStringList& path) {
  // Walks the titles one level at a time; if two entries share a text the last one wins, and a
  // missing title, a non-submenu midway or an empty path all yield nullptr.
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
  return nullptr;
}

// Separators are skipped, so the list compares only the entries that carry text.
QStringList Texts(QMenu* menu) {
  QStringList texts;
  for (QAction* action : menu->actions())
    if (!action->isSeparator()) texts << action->text();
  return texts;
}

// A busy wide picture: a fit, a filter or a dither each change it visibly.
QImage WidePicture() {
  // At 500 x 200 with channels changing along both axes, any change of fit, filter or dither
  // alters some pixels.
  QImage image(500, 200, QImage::Format_RGB32);
  for (int y = 0; y < image.height(); ++y)
    for (int x = 0; x < image.width(); ++x)
      image.setPixel(x, y, qRgb((x * 3 + y) & 0xFF, (x / 2 + y * 5) & 0xFF, (x * y) & 0xFF));
  return image;
}

struct Fixture {
  QTemporaryDir dir;
  ScriptedDialogs dialogs;
  // Members start in declaration order, so dialogs exists before the window gets its address, and
  // dir exists before picturePath is made from it.
  std::unique_ptr<TForm1> window = std::make_unique<TForm1>(&dialogs);
  QString picturePath = dir.filePath("wide.bmp");

  Fixture() {
    window->show();
    window->activateWindow();
    // The window must be active, so that focus reaches the Select button for the menu-key check.
    QVERIFY(QTest::qWaitForWindowActive(window.get()));
    // The picture is only written here; nothing is loaded until Choose.
    QVERIFY(WidePicture().save(picturePath, "BMP"));
  }
  TForm1& w() { return *window; }
  QMenu* menu() { return window->Podglad->ContextMenu(); }
  void Choose() {
    // The Select click opens the chooser, which takes this queued answer.
    dialogs.pictureAnswers << picturePath;
    QTest::mouseClick(window->Select, Qt::LeftButton);
  }
  void Trigger(const QStringList& path) {
    QAction* action = Entry(menu(), path);
    QVERIFY2(action, qPrintable(path.join(u'/')));
    action->trigger();
  }
  // The picture composed by the core under `options`, independently of the window.
  std::unique_ptr<kvl::Surface> Expected(const kvl::ComposeOptions& options) {
    // Loads and composes through the core alone, so comparing with the window tests the window's
    // own loading and option passing.
    kvl::Bitmap bitmap;
    bitmap.LoadFromFile(LocalPath(picturePath));
    return kvl::ComposeNew(bitmap, options);
  }
};

}  // namespace

class TestPreviewMenu : public QObject {
  Q_OBJECT

 public:
  static void initMain() { UseOwnHome(); }

 private slots:
  void entriesAndTheirStartingChecks();
  void opensOnTheRightButtonAndTheMenuKey();
  void eachChoiceRecomposesTheLoadedPicture();
  void choicesMadeBeforeAPictureApplyToIt();
  void deviceColoursShowTheSlidesPixels();
};

void TestPreviewMenu::entriesAndTheirStartingChecks() {
  Fixture f;
  QVERIFY(!f.w().Podglad->toolTip().isEmpty());
  // Top-level entries in order, submenu titles included and separators left out.
  QCOMPARE(Texts(f.menu()),
           QStringList(
               {QStringLiteral("Ustawienia dla zdjęć"), QStringLiteral("Dopasowanie"),
                QStringLiteral("Wygładzanie"), QStringLiteral("Rozpraszanie kolorów"),
                QStringLiteral("Obracaj według EXIF"), QStringLiteral("Profil kolorów zdjęcia"),
                QStringLiteral("Obróć w lewo"), QStringLiteral("Obróć w prawo"),
                QStringLiteral("Położenie"), QStringLiteral("Wypełnienie"),
                QStringLiteral("Korekta obrazu…"), QStringLiteral("Kopiuj jako polecenie kvl"),
                QStringLiteral("Pokaż kolory urządzenia"), QStringLiteral("Zapamiętaj ustawienia"),
                QStringLiteral("Zapisuj slajdy w…"), QStringLiteral("Obok obrazu")}));
  struct Submenu {
    QString title;
    QStringList entries;
  };
  const Submenu submenus[] = {
      {QStringLiteral("Dopasowanie"),
       {QStringLiteral("Rozciągnij"), QStringLiteral("Zmieść w całości"),
        QStringLiteral("Wypełnij i przytnij")}},
      {QStringLiteral("Wygładzanie"),
       {QStringLiteral("Brak"), QStringLiteral("Uśrednianie"), QStringLiteral("Lanczos")}},
      {QStringLiteral("Rozpraszanie kolorów"),
       {QStringLiteral("Brak"), QString::fromUtf8("Floyd–Steinberg"),
        QStringLiteral("Uporządkowane")}},
  };
  for (const Submenu& submenu : submenus) {
    QMenu* sub = Entry(f.menu(), {submenu.title})->menu();
    QVERIFY(sub);
    QCOMPARE(Texts(sub), submenu.entries);
    // The default, first in each submenu, is the checked one.
    for (int i = 0; i < submenu.entries.size(); ++i) {
      QAction* action = Entry(sub, {submenu.entries[i]});
      QVERIFY(action->isCheckable());
      QCOMPARE(action->isChecked(), i == 0);
    }
  }
  for (const QString& toggle :
       {QStringLiteral("Obracaj według EXIF"), QStringLiteral("Profil kolorów zdjęcia"),
        QStringLiteral("Pokaż kolory urządzenia")}) {
    QVERIFY(Entry(f.menu(), {toggle})->isCheckable());
    QVERIFY(!Entry(f.menu(), {toggle})->isChecked());
  }
  // The window as it opens composes by the default rule.
  const kvl::ComposeOptions choices = f.w().Podglad->ComposeChoices();
  // These defaults are what Expected({}) relies on in the later tests.
  QVERIFY(choices.fit == kvl::Fit::kStretch && choices.filter == kvl::Filter::kNearest &&
          choices.dither == kvl::Dither::kNone && !choices.autoOrient);
  // Unticked as it opens, the profile is left to the picture's kind.
  QCOMPARE(choices.colourProfile, kvl::ColourProfileUse::kByKind);
}

void TestPreviewMenu::opensOnTheRightButtonAndTheMenuKey() {
  Fixture f;
  TForm1& w = f.w();
  // The right button on the preview, and on the label that lies over it.
  for (QWidget* target : {static_cast<QWidget*>(w.Podglad), static_cast<QWidget*>(w.Tekst)}) {
    const QPoint at(5, 5);
    QContextMenuEvent event(QContextMenuEvent::Mouse, at, target->mapToGlobal(at));
    QApplication::sendEvent(target, &event);
    QVERIFY2(f.menu()->isVisible(), qPrintable(target->objectName()));
    // Hidden after each check, so the next check sees a fresh opening.
    f.menu()->hide();
  }
  // The menu key where the focus is on a button.
  QCOMPARE(QApplication::focusWidget(), static_cast<QWidget*>(w.Select));
  QTest::keyClick(w.Select, Qt::Key_Menu);
  QVERIFY(f.menu()->isVisible());
  f.menu()->hide();
  // A right click elsewhere opens nothing.
  const QPoint outside(400, 200);
  // (400, 200) in window coordinates is taken to lie off both the preview and the label.
  QContextMenuEvent elsewhere(QContextMenuEvent::Mouse, outside, w.mapToGlobal(outside));
  QApplication::sendEvent(&w, &elsewhere);
  QVERIFY(!f.menu()->isVisible());
}

void TestPreviewMenu::eachChoiceRecomposesTheLoadedPicture() {
  Fixture f;
  TForm1& w = f.w();
  f.Choose();
  QVERIFY2(f.dialogs.errorTexts.isEmpty(), qPrintable(f.dialogs.errorTexts.join(u'|')));
  // Default options must already match the window's starting choices.
  QVERIFY(*w.PreviewSurface() == *f.Expected({}));

  // Each step adds one choice; the preview follows at once.
  struct Step {
    // The entry path to trigger, paired with the same change made to the local options.
    QStringList entry;
    void (*apply)(kvl::ComposeOptions&);
  };
  const Step steps[] = {
      {{QStringLiteral("Dopasowanie"), QStringLiteral("Zmieść w całości")},
       [](kvl::ComposeOptions& o) { o.fit = kvl::Fit::kContain; }},
      {{QStringLiteral("Wygładzanie"), QStringLiteral("Lanczos")},
       [](kvl::ComposeOptions& o) { o.filter = kvl::Filter::kLanczos; }},
      {{QStringLiteral("Rozpraszanie kolorów"), QString::fromUtf8("Floyd–Steinberg")},
       [](kvl::ComposeOptions& o) { o.dither = kvl::Dither::kFloydSteinberg; }},
      {{QStringLiteral("Dopasowanie"), QStringLiteral("Wypełnij i przytnij")},
       [](kvl::ComposeOptions& o) { o.fit = kvl::Fit::kCover; }},
      {{QStringLiteral("Wygładzanie"), QStringLiteral("Uśrednianie")},
       [](kvl::ComposeOptions& o) { o.filter = kvl::Filter::kArea; }},
      {{QStringLiteral("Rozpraszanie kolorów"), QStringLiteral("Uporządkowane")},
       [](kvl::ComposeOptions& o) { o.dither = kvl::Dither::kOrdered; }},
  };
  // Options build up step by step, so each expected surface reflects every choice so far, not only
  // the latest.
  kvl::ComposeOptions options;
  for (const Step& step : steps) {
    // A copy taken before the trigger, so the check below can show the choice changed the preview
    // visibly.
    const kvl::Surface before = *w.PreviewSurface();
    f.Trigger(step.entry);
    step.apply(options);
    const auto expected = f.Expected(options);
    QVERIFY2(*w.PreviewSurface() == *expected, qPrintable(step.entry.join(u'/')));
    QVERIFY2(!(*w.PreviewSurface() == before), qPrintable(step.entry.join(u'/')));
  }
  // Recomposing never reloads from another path.
  QCOMPARE(w.SourcePath(), f.picturePath);

  // "Konwertuj" writes what the preview holds.
  QTest::mouseClick(w.Convert, Qt::LeftButton);
  QVERIFY(f.dialogs.errorTexts.isEmpty());
  // Convert writes wide.kvl beside the picture; every slide pixel must equal the preview pixel
  // packed to RGB565, and the first mismatch ends the test.
  const kvl::Slide slide = kvl::ReadSlideFile(LocalPath(f.dir.filePath("wide.kvl")));
  for (int y = 0; y < kvl::Surface::kHeight; ++y)
    for (int x = 0; x < kvl::Surface::kWidth; ++x)
      if (slide.PixelAt(x, y) != kvl::PackRgb565(w.PreviewSurface()->Pixel(x, y)))
        QFAIL(qPrintable(QStringLiteral("slide pixel (%1, %2)").arg(x).arg(y)));
}

void TestPreviewMenu::choicesMadeBeforeAPictureApplyToIt() {
  Fixture f;
  // Before any picture, the choice is still recorded, and the preview stays empty.
  f.Trigger({QStringLiteral("Dopasowanie"), QStringLiteral("Wypełnij i przytnij")});
  QVERIFY(!f.w().PreviewSurface());  // nothing to compose yet
  f.Choose();
  kvl::ComposeOptions options;
  options.fit = kvl::Fit::kCover;
  QVERIFY(*f.w().PreviewSurface() == *f.Expected(options));
}

void TestPreviewMenu::deviceColoursShowTheSlidesPixels() {
  Fixture f;
  TForm1& w = f.w();
  f.Choose();
  // Looked up once; the same action is toggled on and off in both passes.
  QAction* device = Entry(f.menu(), {QStringLiteral("Pokaż kolory urządzenia")});
  // The first pass has no dither; the second turns on ordered dither, which stays on after the
  // pass.
  for (const bool dithered : {false, true}) {
    if (dithered)
      f.Trigger({QStringLiteral("Rozpraszanie kolorów"), QStringLiteral("Uporządkowane")});
    const kvl::Surface surface = *w.PreviewSurface();
    device->trigger();
    QVERIFY(device->isChecked());
    // Showing the device's colours changes the view, not the picture.
    QVERIFY(*w.PreviewSurface() == surface);
    QTest::mouseClick(w.Convert, Qt::LeftButton);
    QVERIFY(f.dialogs.errorTexts.isEmpty());
    const kvl::Slide slide = kvl::ReadSlideFile(LocalPath(f.dir.filePath("wide.kvl")));
    int differFromSurface = 0;
    for (int y = 0; y < kvl::Surface::kHeight; ++y)
      for (int x = 0; x < kvl::Surface::kWidth; ++x) {
        const QRgb shown = w.Podglad->Image().pixel(x, y);
        // The stored 16-bit pixel is widened back, so the displayed image must show exactly the
        // colours the slide keeps.
        const kvl::TColor stored = kvl::WidenRgb565(slide.PixelAt(x, y));
        if (kvl::MakeColor(qRed(shown), qGreen(shown), qBlue(shown)) != stored)
          QFAIL(qPrintable(QStringLiteral("preview pixel (%1, %2)").arg(x).arg(y)));
        // Counts the pixels where packing to RGB565 changed the composed colour.
        differFromSurface += surface.Pixel(x, y) != stored;
      }
    // Undithered, the view shows the truncation the plain preview hides.
    if (!dithered) QVERIFY(differFromSurface > 1000);
    device->trigger();
    QVERIFY(!device->isChecked());
    // Unticked, the displayed pixel at (100, 100) is the surface's colour again; masking with
    // 0xFFFFFF ignores alpha.
    QCOMPARE(w.Podglad->Image().pixel(100, 100) & 0xFFFFFF,
             qRgb(kvl::RedOf(surface.Pixel(100, 100)), kvl::GreenOf(surface.Pixel(100, 100)),
                  kvl::BlueOf(surface.Pixel(100, 100))) &
                 0xFFFFFF);
  }
}

QTEST_MAIN(TestPreviewMenu)
#include "test_preview_menu.moc"
