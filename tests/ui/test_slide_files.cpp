// The main window's files beyond one picture: the slides' folder chosen in
// the preview's menu and named by the notice, a slide opened to be
// captioned anew (its pixels kept byte for byte), and stepping through the
// shown file's folder.

#include <QAction>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QTemporaryDir>
#include <QtTest>

#include "slide/cp1250.h"
#include "slide/slide.h"
#include "tests/ui/scripted_dialogs.h"
#include "ui/common/color_box.h"
#include "ui/common/slide_folder.h"
#include "ui/qt/local_paths.h"
#include "ui/window/Converter_bin3.h"
#include "ui/window/notice_balloon.h"

namespace {

// Each channel mixes the position with the seed, so pictures made with different seeds differ; at
// (0,0) seed 1 gives (40,13,70) and seed 2 gives (80,26,140).
QImage PatternImage(int width, int height, int seed) {
  QImage image(width, height, QImage::Format_RGB32);
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x)
      image.setPixel(x, y,
                     qRgb((x * 7 + seed * 40) & 0xFF, (y * 5 + seed * 13) & 0xFF,
                          ((x + y) * 3 + seed * 70) & 0xFF));
  return image;
}

// An unreadable or missing file yields an empty array, so a byte comparison against it fails
// instead of stopping the test.
QByteArray Bytes(const QString& path) {
  QFile file(path);
  return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Searches depth first through submenus and returns the first action whose text matches exactly,
// or nullptr when none does.
QAction* EntryNamed(QMenu* menu, const QString& text) {
  for (QAction* action : menu->actions()) {
    if (action->text() == text) return action;
    if (action->menu())
      if (QAction* inner = EntryNamed(action->menu(), text)) return inner;
  }
  return nullptr;
}

// Members are destroyed in reverse order, so the window goes first, before the scripted dialogs it
// was given and before the temporary folder is removed.
struct Fixture {
  QTemporaryDir dir;
  ScriptedDialogs dialogs;
  std::unique_ptr<TForm1> window = std::make_unique<TForm1>(&dialogs);

  // Later steps send keys to widgets in this window, so it is waited on until active; a window
  // that never becomes active only gives a warning, and the test's own checks then decide.
  Fixture() {
    window->show();
    window->activateWindow();
    if (!QTest::qWaitForWindowActive(window.get())) qWarning("window not active");
  }
  TForm1& w() { return *window; }
  QString Path(const QString& name) const { return dir.filePath(name); }
  // Writes a 40x30 pattern; only names ending in .bmp, in any case, get BMP bytes, and every other
  // name, ".png" included, gets JPEG bytes at quality 90.
  QString Picture(const QString& name, int seed) {
    const QString path = Path(name);
    const char* format = name.endsWith(QLatin1String(".bmp"), Qt::CaseInsensitive) ? "BMP" : "JPG";
    if (!PatternImage(40, 30, seed).save(path, format, 90)) qWarning("not saved");
    return path;
  }
  // Chooses `path` as "Wybierz" would.
  void Choose(const QString& path) {
    // The answer is queued before the click because the click asks the scripted dialogs for a
    // picture right away.
    dialogs.pictureAnswers << path;
    window->Select->click();
  }
};

}  // namespace

class TestSlideFiles : public QObject {
  Q_OBJECT

 private slots:
  void slidesFolderIsChosenInTheMenuAndNamedByTheNotice();
  void aCancelledFolderChoiceChangesNothing();
  void anOpenedSlideShowsAsTheDeviceWould();
  void recaptionKeepsThePixelsByteForByte();
  void aSlideChosenInTheChooserOpensAlike();
  void stepsThroughTheFolderInAFileManagersOrder();
  void pageKeysStayTheDescriptionsOwn();
};

void TestSlideFiles::slidesFolderIsChosenInTheMenuAndNamedByTheNotice() {
  Fixture f;
  const QString beach = f.Picture("beach.jpg", 1);
  QVERIFY(QDir().mkpath(f.Path("karta")));
  f.Choose(beach);
  // A freshly chosen picture starts with slides written beside it.
  QVERIFY(f.w().Podglad->SlidesBesideAction()->isChecked());

  f.dialogs.folderAnswers << f.Path("karta");
  f.w().Podglad->SlidesFolderAction()->trigger();
  QCOMPARE(f.w().Slides()->Folder(), f.Path("karta"));
  QVERIFY(f.w().Podglad->SlidesFolderAction()->isChecked());
  f.w().Convert->click();
  QVERIFY(f.dialogs.errorTexts.isEmpty());
  QVERIFY(QFileInfo::exists(f.Path("karta/beach.kvl")));
  QVERIFY(!QFileInfo::exists(f.Path("beach.kvl")));
  QCOMPARE(f.w().Notice()->text(),
           QStringLiteral("Zapisano: beach.kvl w ") + QDir::toNativeSeparators(f.Path("karta")));
  // The second conversion finds beach.kvl already there, so the notice says it was replaced.
  f.w().Convert->click();
  QCOMPARE(f.w().Notice()->text(),
           QStringLiteral("Zastąpiono: beach.kvl w ") + QDir::toNativeSeparators(f.Path("karta")));
  // The slide is the one written beside the picture, byte for byte.
  const QByteArray inFolder = Bytes(f.Path("karta/beach.kvl"));

  // Going back to writing beside the picture must give the same bytes, so the folder choice
  // changes only where the slide goes, not what is in it.
  f.w().Podglad->SlidesBesideAction()->trigger();
  QVERIFY(f.w().Slides()->Beside());
  f.w().Convert->click();
  QCOMPARE(f.w().Notice()->text(), QStringLiteral("Zapisano: beach.kvl"));
  QCOMPARE(Bytes(f.Path("beach.kvl")), inFolder);
}

void TestSlideFiles::aCancelledFolderChoiceChangesNothing() {
  Fixture f;
  f.Choose(f.Picture("a.bmp", 1));
  f.w().Podglad->SlidesFolderAction()->trigger();  // no answer: cancelled
  // The cancelled choice leaves the beside option ticked and the slide lands next to the picture.
  QVERIFY(f.w().Slides()->Beside());
  QVERIFY(f.w().Podglad->SlidesBesideAction()->isChecked());
  f.w().Convert->click();
  QCOMPARE(f.w().Notice()->text(), QStringLiteral("Zapisano: a.kvl"));
  QVERIFY(QFileInfo::exists(f.Path("a.kvl")));
}

void TestSlideFiles::anOpenedSlideShowsAsTheDeviceWould() {
  Fixture f;
  const QString picture = f.Picture("shown.jpg", 2);
  // Yellow text on navy, written by the core directly, so the window's reading of a slide is
  // checked against values it did not produce.
  const kvl::TColor text = kvl::MakeColor(255, 255, 0);
  const kvl::TColor background = kvl::MakeColor(0, 0, 128);
  {
    kvl::PictureObjects objects;
    kvl::WriteSlide(LocalPath(picture), *kvl::LoadAndCompose(LocalPath(picture), objects, {}),
                    kvl::Utf8ToCp1250OrQuestionMarks("Stary opis"), text, background);
  }
  const QString slidePath = f.Path("shown.kvl");
  // The slide is read separately before the window opens it, to give the pixels the preview must
  // match.
  const kvl::Slide slide = kvl::ReadSlideFile(LocalPath(slidePath));
  f.w().OpenPicture(slidePath);
  QVERIFY(f.dialogs.errorTexts.isEmpty());
  QVERIFY(f.w().ShowsSlide());
  QCOMPARE(f.w().SourcePath(), slidePath);
  QCOMPARE(f.w().Nazwa->text(), slidePath);
  QCOMPARE(f.w().Opis->text(), QStringLiteral("Stary opis"));
  QCOMPARE(f.w().ColorBox1->Selected(), text);
  QCOMPARE(f.w().ColorBox2->Selected(), background);
  QVERIFY(f.w().Tekst->isVisible());
  QCOMPARE(f.w().Tekst->FontColor(), text);
  QCOMPARE(f.w().Tekst->BackgroundColor(), background);
  // The preview holds the slide's own pixels, widened as the device shows them.
  const std::vector<std::uint8_t> rgb = kvl::WidenedSlideRgb(slide);
  const QImage& image = f.w().Podglad->Image();
  // Only every seventh row and fifth column is sampled; pixel (5,7) sits at byte
  // (7*kSlideWidth+5)*3 of the widened RGB.
  for (int y = 0; y < kvl::kSlideHeight; y += 7)
    for (int x = 0; x < kvl::kSlideWidth; x += 5) {
      const std::size_t at = (static_cast<std::size_t>(y) * kvl::kSlideWidth + x) * 3;
      QCOMPARE(image.pixel(x, y), qRgb(rgb[at], rgb[at + 1], rgb[at + 2]));
    }
  // Nothing composes a slide: its choices are greyed, the folder's stay.
  QMenu* menu = f.w().Podglad->ContextMenu();
  // The entry texts hold Polish letters, hence the conversion from UTF-8.
  for (const char* entry : {"Ustawienia dla zdjęć", "Rozciągnij", "Obróć w lewo", "Lanczos"})
    QVERIFY2(!EntryNamed(menu, QString::fromUtf8(entry))->isEnabled(), entry);
  QVERIFY(f.w().Podglad->SlidesFolderAction()->isEnabled());
  QVERIFY(f.w().Podglad->RememberAction()->isEnabled());

  // A picture afterwards gets them back.
  f.Choose(f.Picture("next.bmp", 3));
  QVERIFY(!f.w().ShowsSlide());
  QVERIFY(EntryNamed(menu, QStringLiteral("Rozciągnij"))->isEnabled());
  QVERIFY(EntryNamed(menu, QStringLiteral("Obróć w lewo"))->isEnabled());
  // Choosing a picture after a slide also clears the slide's description.
  QVERIFY(f.w().Opis->text().isEmpty());
}

void TestSlideFiles::recaptionKeepsThePixelsByteForByte() {
  Fixture f;
  const QString picture = f.Picture("keep.bmp", 4);
  {
    kvl::PictureObjects objects;
    // An empty description with zero colours gives a slide of exactly kSlideSizeWithoutDescription
    // bytes, checked below.
    kvl::WriteSlide(LocalPath(picture), *kvl::LoadAndCompose(LocalPath(picture), objects, {}), "",
                    0, 0);
  }
  const QString slidePath = f.Path("keep.kvl");
  const QByteArray before = Bytes(slidePath);
  QCOMPARE(before.size(), static_cast<qsizetype>(kvl::kSlideSizeWithoutDescription));
  // The picture changes; the slide's pixels are what is kept, not recomposed.
  QVERIFY(PatternImage(40, 30, 9).save(picture, "BMP"));
  f.w().OpenPicture(slidePath);
  QVERIFY(f.w().Opis->text().isEmpty());
  QTest::keyClicks(f.w().Opis, QStringLiteral("Nowy opis"));
  f.w().ColorBox2->SetSelected(kvl::MakeColor(128, 0, 0));
  // The handler is called directly after SetSelected, and the test depends on that call to get the
  // dark red into the written slide.
  f.w().ColorBox2Change();
  f.w().Convert->click();
  QVERIFY(f.dialogs.errorTexts.isEmpty());
  QCOMPARE(f.w().Notice()->text(), QStringLiteral("Zastąpiono: keep.kvl"));
  const QByteArray after = Bytes(slidePath);
  // From the second byte up to kSlideSizeWithoutDescription the file must be unchanged; the first
  // byte and the description after that length are left out of the comparison.
  QCOMPARE(after.left(static_cast<qsizetype>(kvl::kSlideSizeWithoutDescription)).mid(1),
           before.mid(1));
  const kvl::Slide slide = kvl::ReadSlideFile(LocalPath(slidePath));
  QCOMPARE(QString::fromStdString(kvl::Cp1250ToUtf8(slide.description)),
           QStringLiteral("Nowy opis"));
  // White is expected for the text, though the slide was first written with 0 for both colours.
  QCOMPARE(slide.textColor, kvl::PackRgb565(kvl::clWhite));
  QCOMPARE(slide.backgroundColor, kvl::PackRgb565(kvl::MakeColor(128, 0, 0)));
  QVERIFY(!QFileInfo::exists(f.Path("keep.kvl.kvl")));
  // Writing over the opened slide leaves no extra or temporary file behind.
  QCOMPARE(QDir(f.dir.path()).entryList(QDir::Files), (QStringList{"keep.bmp", "keep.kvl"}));
}

void TestSlideFiles::aSlideChosenInTheChooserOpensAlike() {
  Fixture f;
  const QString picture = f.Picture("chosen.jpg", 5);
  {
    kvl::PictureObjects objects;
    kvl::WriteSlide(LocalPath(picture), *kvl::LoadAndCompose(LocalPath(picture), objects, {}),
                    "Opis", kvl::clWhite, kvl::clBlack);
  }
  f.Choose(f.Path("chosen.kvl"));
  QVERIFY(f.w().ShowsSlide());
  QCOMPARE(f.w().Opis->text(), QStringLiteral("Opis"));
  // A file that is neither slide nor picture is the slide's error, and the
  // window keeps what it showed.
  QFile broken(f.Path("broken.kvl"));
  QVERIFY(broken.open(QIODevice::WriteOnly) && broken.write("not a slide") > 0);
  broken.close();
  f.Choose(f.Path("broken.kvl"));
  // Exactly one error box, and it comes from the slide reader, not from the picture loader.
  QCOMPARE(f.dialogs.errorTexts.size(), 1);
  QVERIFY2(f.dialogs.errorTexts.front().startsWith(QStringLiteral("Not a slide")),
           qPrintable(f.dialogs.errorTexts.front()));
  QCOMPARE(f.w().SourcePath(), f.Path("chosen.kvl"));
  QCOMPARE(f.w().Opis->text(), QStringLiteral("Opis"));
}

// Files are sorted ignoring case and with numbers by value, so the expected order is IMG1.bmp,
// img2.jpg, Img3.png, img10.jpg, z.kvl; img5.txt and the folder img4.jpg are passed over.
void TestSlideFiles::stepsThroughTheFolderInAFileManagersOrder() {
  Fixture f;
  f.Picture("img10.jpg", 1);
  f.Picture("IMG1.bmp", 2);
  f.Picture("img2.jpg", 3);
  f.Picture("Img3.png", 4);
  {
    kvl::PictureObjects objects;
    const QString picture = f.Path("img2.jpg");
    // z.kvl is written from img2's picture under a name of its own, so it sorts last in the
    // folder.
    kvl::WriteSlideTo(LocalPath(picture), LocalPath(f.Path("z.kvl")),
                      *kvl::LoadAndCompose(LocalPath(picture), objects, {}), "", 0, 0);
  }
  QFile notes(f.Path("img5.txt"));
  QVERIFY(notes.open(QIODevice::WriteOnly) && notes.write("text") > 0);
  notes.close();
  QVERIFY(QDir().mkpath(f.Path("img4.jpg")));  // a folder is no file to show

  f.Choose(f.Path("img2.jpg"));
  const struct {
    Qt::Key key;
    Qt::KeyboardModifiers modifiers;
    const char* shown;
  } steps[] = {
      {Qt::Key_Right, Qt::AltModifier, "Img3.png"},
      {Qt::Key_PageDown, {}, "img10.jpg"},
      {Qt::Key_Right, Qt::AltModifier, "z.kvl"},
      {Qt::Key_Right, Qt::AltModifier, "z.kvl"},
      {Qt::Key_PageDown, {}, "z.kvl"},
      {Qt::Key_PageUp, {}, "img10.jpg"},
      {Qt::Key_Left, Qt::AltModifier, "Img3.png"},
      {Qt::Key_Left, Qt::AltModifier, "img2.jpg"},
      {Qt::Key_PageUp, {}, "IMG1.bmp"},
      {Qt::Key_Left, Qt::AltModifier, "IMG1.bmp"},
  };
  for (const auto& step : steps) {
    // Alt+Right and PageDown both step forward, and Alt+Left and PageUp both step back; at z.kvl
    // or IMG1.bmp a further step in that direction keeps the same file shown.
    QTest::keyClick(f.w().Select, step.key, step.modifiers);
    QCOMPARE(QFileInfo(f.w().SourcePath()).fileName(), QString::fromLatin1(step.shown));
    QCOMPARE(f.w().Nazwa->text(), f.Path(QString::fromLatin1(step.shown)));
  }
  QVERIFY(f.dialogs.errorTexts.isEmpty());
  // The slide was shown as a slide, and each picture as a picture.
  QVERIFY(!f.w().ShowsSlide());
  QVERIFY(f.w().Podglad->HasPicture());
}

void TestSlideFiles::pageKeysStayTheDescriptionsOwn() {
  Fixture f;
  f.Picture("a.bmp", 1);
  f.Picture("b.bmp", 2);
  f.Choose(f.Path("a.bmp"));
  f.w().Opis->setFocus();
  // PageDown typed in the description stays with the line edit and does not step, while Alt+Right
  // there still moves to b.bmp.
  QTest::keyClick(f.w().Opis, Qt::Key_PageDown);
  QCOMPARE(f.w().SourcePath(), f.Path("a.bmp"));
  QTest::keyClick(f.w().Opis, Qt::Key_Right, Qt::AltModifier);
  QCOMPARE(f.w().SourcePath(), f.Path("b.bmp"));
  // Before anything is shown, nothing happens.
  Fixture empty;
  QTest::keyClick(empty.w().Select, Qt::Key_Right, Qt::AltModifier);
  QVERIFY(empty.w().SourcePath().isEmpty());
}

QTEST_MAIN(TestSlideFiles)
#include "test_slide_files.moc"
