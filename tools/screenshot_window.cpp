// The README's pictures of the window: puts the window in one scene on the
// screen, waits until the scene is all there, and photographs the whole
// screen. scripts/screenshot runs it under Xvfb and trims the black around.
//
//   screenshot_window [--framed] SCENE OUT.png
//
// SCENE: window (a picture loaded, a description typed), notice (then
// converted, the written slide's notice showing), error (the conversion's
// error box), framing (a portrait framed by hand, the preview's menu open),
// corrections (the corrections dialog beside the window), batch-running and
// batch-done (the window for many pictures during and after a run).
// --framed: a window manager runs, so each window is photographed only once
// it has been framed.

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <map>
#include <memory>
#include <optional>

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QPainter>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>
#include <QSignalSpy>
#include <QSlider>
#include <QTemporaryDir>
#include <QTreeWidget>
#include <QWheelEvent>
#include <QWindow>
#include <QtTest>

#include "base/color.h"
#include "picture/bmp/bmp_picture.h"
#include "picture/compose/compose.h"
#include "ui/batch/batch_window.h"
#include "ui/common/color_box.h"
#include "ui/common/slide_folder.h"
#include "ui/dialogs/corrections_dialog.h"
#include "ui/dialogs/dialogs.h"
#include "ui/dialogs/error_box.h"
#include "ui/framing/framing_controller.h"
#include "ui/qt/local_paths.h"
#include "ui/window/Converter_bin3.h"
#include "ui/window/notice_balloon.h"

namespace {

bool gFramed = false;

[[noreturn]] void Fail(const QString& what) {
  std::fprintf(stderr, "screenshot_window: %s\n", qPrintable(what));
  std::exit(EXIT_FAILURE);
}

// Runs the event loop until `reached` holds; a scene that never gets there
// ends the program rather than photographing something else.
void WaitFor(const std::function<bool()>& reached, const char* what) {
  if (!QTest::qWaitFor(reached, 120000)) Fail(QStringLiteral("never %1").arg(what));
}

// The user's home and XDG folders point into a folder of the program's own,
// so that no stored choice, recent folder or cache of the user's shows in
// the pictures, and nothing is written there.
QTemporaryDir& UseOwnHome() {
  static QTemporaryDir home(QDir::tempPath() + QStringLiteral("/kvl-screenshot-home-XXXXXX"));
  if (!home.isValid()) Fail(QStringLiteral("no home folder: %1").arg(home.errorString()));
  const auto set = [](const char* name, const QString& path) {
    if (!QDir().mkpath(path)) Fail(QStringLiteral("cannot make %1").arg(path));
    qputenv(name, QFile::encodeName(path));
  };
  set("HOME", home.path());
  set("XDG_CONFIG_HOME", home.filePath(QStringLiteral(".config")));
  set("XDG_CACHE_HOME", home.filePath(QStringLiteral(".cache")));
  set("XDG_DATA_HOME", home.filePath(QStringLiteral(".local/share")));
  set("XDG_STATE_HOME", home.filePath(QStringLiteral(".local/state")));
  return home;
}

// True once every window on the screen is exposed and, under a window
// manager, framed by it. A popup menu gets no frame.
bool AllOnScreen() {
  for (QWidget* widget : QApplication::topLevelWidgets()) {
    if (!widget->isVisible()) continue;
    QWindow* window = widget->windowHandle();
    if (window == nullptr || !window->isExposed()) return false;
    const Qt::WindowType type = widget->windowType();
    const bool framedByManager = type != Qt::Popup && type != Qt::ToolTip;
    if (gFramed && framedByManager && window->frameMargins().isNull()) return false;
  }
  return true;
}

// Photographs the whole screen into `out` once everything shown is there.
void Photograph(const QString& out) {
  WaitFor(AllOnScreen, "had every window on the screen");
  QCoreApplication::processEvents();
  QScreen* screen = QGuiApplication::primaryScreen();
  if (screen == nullptr) Fail(QStringLiteral("no screen"));
  if (!screen->grabWindow(0).save(out, "PNG")) Fail(QStringLiteral("cannot write %1").arg(out));
}

// The window's dialogs: no chooser is asked, and the error box is shown
// as the user would see it while `whileErrorShown` runs.
class SceneDialogs : public WindowDialogs {
 public:
  std::function<void(QMessageBox&)> whileErrorShown;

  std::optional<QString> ChoosePicture(QWidget*) override { return std::nullopt; }
  std::optional<kvl::TColor> ChooseColor(QWidget*, kvl::TColor) override { return std::nullopt; }
  void ShowError(QWidget* parent, const QString& text, const QString& file) override {
    if (!whileErrorShown) Fail(QStringLiteral("an error: %1").arg(text));
    const std::unique_ptr<QMessageBox> box = MakeErrorBox(parent, text, file);
    box->show();
    whileErrorShown(*box);
  }
};

// --- Pictures drawn for the scenes -------------------------------------------

// A smooth sunset over the sea, so the photograph compresses well.
QImage Sunset() {
  QImage image(480, 360, QImage::Format_RGB32);
  QPainter painter(&image);
  QLinearGradient sky(0, 0, 0, image.height());
  sky.setColorAt(0, QColor(255, 170, 0));
  sky.setColorAt(1, QColor(0, 0, 128));
  painter.fillRect(image.rect(), sky);
  painter.setPen(Qt::NoPen);
  painter.setBrush(QColor(255, 255, 0));
  painter.drawEllipse(QPoint(240, 210), 50, 50);
  painter.end();
  return image;
}

// A portrait photo of a lighthouse on a cliff, under a sunset sky.
QImage Lighthouse() {
  QImage image(900, 1350, QImage::Format_RGB32);
  QPainter painter(&image);
  QLinearGradient sky(0, 0, 0, image.height());
  sky.setColorAt(0, QColor(40, 60, 150));
  sky.setColorAt(0.55, QColor(250, 150, 70));
  sky.setColorAt(1, QColor(20, 40, 90));
  painter.fillRect(image.rect(), sky);
  painter.setPen(Qt::NoPen);
  painter.setBrush(QColor(60, 50, 40));
  painter.drawRect(0, 1000, 900, 350);
  painter.setBrush(QColor(240, 240, 235));
  painter.drawRect(400, 520, 100, 480);
  painter.setBrush(QColor(200, 30, 30));
  for (int y = 560; y < 1000; y += 120) painter.drawRect(400, y, 100, 45);
  painter.setBrush(QColor(255, 230, 120));
  painter.drawEllipse(QPoint(450, 500), 45, 45);
  painter.end();
  return image;
}

// A small landscape: sky, sun and two hills, in colours of its own for each
// seed.
QImage Landscape(int width, int height, int seed) {
  QImage image(width, height, QImage::Format_RGB32);
  QPainter painter(&image);
  painter.setRenderHint(QPainter::Antialiasing);
  QLinearGradient sky(0, 0, 0, height);
  sky.setColorAt(0, QColor::fromHsv((200 + seed * 23) % 360, 160, 230));
  sky.setColorAt(1, QColor::fromHsv((30 + seed * 41) % 360, 90, 255));
  painter.fillRect(image.rect(), sky);
  painter.setPen(Qt::NoPen);
  painter.setBrush(QColor::fromHsv((40 + seed * 17) % 360, 200, 255));
  painter.drawEllipse(QPointF(width * (0.2 + 0.06 * (seed % 10)), height * 0.3), height * 0.1,
                      height * 0.1);
  painter.setBrush(QColor::fromHsv((100 + seed * 29) % 360, 170, 150));
  painter.drawEllipse(QPointF(width * 0.25, height * 1.1), width * 0.55, height * 0.5);
  painter.setBrush(QColor::fromHsv((120 + seed * 37) % 360, 200, 110));
  painter.drawEllipse(QPointF(width * 0.85, height * 1.15), width * 0.5, height * 0.45);
  painter.end();
  return image;
}

void Save(const QImage& image, const QString& path) {
  const char* format = path.endsWith(QLatin1String(".bmp")) ? "BMP" : "JPG";
  if (!QDir().mkpath(QFileInfo(path).absolutePath()) || !image.save(path, format, 90))
    Fail(QStringLiteral("cannot write %1").arg(path));
}

// --- The main window's scenes ------------------------------------------------

struct Scene {
  QTemporaryDir dir{QDir::tempPath() + QStringLiteral("/kvl-XXXXXX")};
  SceneDialogs dialogs;
  QString out;

  QString Path(const QString& name) const { return dir.filePath(name); }
};

// The window shown, on a screen without a window manager made active by
// asking for it.
std::unique_ptr<TForm1> ShowWindow(Scene& scene) {
  auto window = std::make_unique<TForm1>(&scene.dialogs);
  window->show();
  window->activateWindow();
  if (!QTest::qWaitForWindowActive(window.get())) WaitFor(AllOnScreen, "showed the window");
  return window;
}

// The entry at `path` of the preview's menu, through its submenus.
QAction* MenuEntry(QMenu* menu, const QStringList& path) {
  QMenu* current = menu;
  for (int i = 0; i < path.size(); ++i) {
    QAction* found = nullptr;
    for (QAction* action : current->actions())
      if (action->text() == path[i]) found = action;
    if (found == nullptr) Fail(QStringLiteral("no menu entry %1").arg(path.join(u'/')));
    if (i + 1 == path.size()) return found;
    current = found->menu();
    if (current == nullptr) Fail(QStringLiteral("no submenu %1").arg(path[i]));
  }
  Fail(QStringLiteral("an empty menu path"));
}

void Trigger(TForm1& window, const QStringList& path) {
  MenuEntry(window.Podglad->ContextMenu(), path)->trigger();
}

// The sunset loaded, its description typed; then, for "notice", converted;
// for "error", converted onto a folder of the slide's name.
void MainWindowScene(Scene& scene, const QString& which) {
  const std::unique_ptr<TForm1> window = ShowWindow(scene);
  TForm1& w = *window;
  const QString picture = scene.Path(QStringLiteral("zachod.bmp"));
  Save(Sunset(), picture);
  w.OpenPicture(picture);
  if (w.SourcePath() != picture) Fail(QStringLiteral("the sunset did not load"));
  w.Opis->setFocus();
  QTest::keyClicks(w.Opis, "Zachod slonca nad morzem");
  if (which == QLatin1String("notice")) {
    QTest::mouseClick(w.Convert, Qt::LeftButton);
    WaitFor([&] { return w.Notice()->isVisible(); }, "showed the written slide's notice");
  } else if (which == QLatin1String("error")) {
    if (!QDir(scene.dir.path()).mkdir(QStringLiteral("zachod.kvl")))
      Fail(QStringLiteral("cannot make the folder in the slide's way"));
    bool shown = false;
    scene.dialogs.whileErrorShown = [&](QMessageBox&) {
      Photograph(scene.out);
      shown = true;
    };
    QTest::mouseClick(w.Convert, Qt::LeftButton);
    if (!shown) Fail(QStringLiteral("the conversion raised no error"));
    return;
  }
  Photograph(scene.out);
}

// True once nothing is on its way and the slide's surface is the file's
// picture composed under the window's current choices.
bool Settled(TForm1& w, const QString& picture) {
  FramingController& framing = *w.Framing();
  if (framing.Busy() || !w.PreviewSurface()) return false;
  kvl::Bitmap bitmap;
  bitmap.LoadFromFile(LocalPath(picture));
  return *w.PreviewSurface() == *kvl::ComposeNew(bitmap, framing.Options());
}

// The lighthouse loaded under the choices for photos.
QString LoadLighthouse(Scene& scene, TForm1& w) {
  const QString picture = scene.Path(QStringLiteral("latarnia.bmp"));
  Save(Lighthouse(), picture);
  w.OpenPicture(picture);
  if (w.SourcePath() != picture) Fail(QStringLiteral("the lighthouse did not load"));
  Trigger(w, {QStringLiteral("Ustawienia dla zdjęć")});
  // Loaded stretched first, it was told so; the scenes show the window after.
  WaitFor([&] { return !w.Notice()->isVisible(); }, "let the stretched picture's notice go");
  return picture;
}

// Framed by hand, zoomed onto the lighthouse with its lamp near the top,
// the preview's menu open beside the preview.
void FramingScene(Scene& scene) {
  const std::unique_ptr<TForm1> window = ShowWindow(scene);
  TForm1& w = *window;
  const QString picture = LoadLighthouse(scene, w);
  const QPoint at(160, 100);
  QWheelEvent wheel(QPointF(at), QPointF(w.Podglad->mapToGlobal(at)), QPoint(), QPoint(0, 240),
                    Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
  QApplication::sendEvent(w.Podglad, &wheel);
  const QPoint from(160, 60), to(160, 150);
  QTest::mousePress(w.Podglad, Qt::LeftButton, Qt::NoModifier, from);
  QTest::mouseMove(w.Podglad, (from + to) / 2);
  QTest::mouseMove(w.Podglad, to);
  QTest::mouseRelease(w.Podglad, Qt::LeftButton, Qt::NoModifier, to);
  w.Opis->setText(QStringLiteral("Latarnia o zmierzchu"));
  WaitFor([&] { return Settled(w, picture); }, "settled the framed preview");
  w.Podglad->PopUpMenu(w.Podglad->mapToGlobal(QPoint(w.Podglad->width() + 2, 0)));
  WaitFor([&] { return w.Podglad->ContextMenu()->isVisible(); }, "opened the preview's menu");
  Photograph(scene.out);
}

// The corrections dialog beside the window where the screen has room (else
// over it), its four sliders moved.
void CorrectionsScene(Scene& scene) {
  const std::unique_ptr<TForm1> window = ShowWindow(scene);
  TForm1& w = *window;
  const QString picture = LoadLighthouse(scene, w);
  Trigger(w, {QStringLiteral("Korekta obrazu…")});
  CorrectionsDialog* dialog = nullptr;
  WaitFor([&] { return (dialog = w.findChild<CorrectionsDialog*>()) != nullptr; },
          "opened the corrections dialog");
  WaitFor(AllOnScreen, "showed the corrections dialog");
  const QRect screen = w.screen()->availableGeometry();
  QPoint place = w.frameGeometry().topRight() + QPoint(8, 120);
  place.setX(std::min(place.x(), screen.right() - dialog->frameGeometry().width()));
  dialog->move(place);
  dialog->Slider(0)->setValue(15);
  dialog->Slider(1)->setValue(20);
  dialog->Slider(2)->setValue(35);
  dialog->Slider(3)->setValue(120);
  WaitFor([&] { return Settled(w, picture); }, "settled the corrected preview");
  Photograph(scene.out);
}

// --- The batch window's scenes -----------------------------------------------

// True once every row in sight shows its picture's preview.
bool RowsInSightHavePreviews(const BatchWindow& w) {
  const QTreeWidget& list = *w.List();
  const QRect sight = list.viewport()->rect();
  for (int n = 0; n < list.topLevelItemCount(); ++n) {
    QTreeWidgetItem* item = list.topLevelItem(n);
    if (!list.visualItemRect(item).intersects(sight)) continue;
    if (item->icon(BatchWindow::kPictureColumn).isNull()) return false;
  }
  return true;
}

// A holiday's 400 photos, a quarter of them converted on one core.
void BatchRunningScene(Scene& scene) {
  const QString folder = scene.Path(QStringLiteral("Wakacje 2004"));
  const auto path = [&](int n) {
    return folder + QStringLiteral("/plaza_%1.jpg").arg(n, 3, 10, QLatin1Char('0'));
  };
  // A dozen landscapes, then copies of the first.
  for (int n = 1; n <= 400; ++n) {
    if (n <= 12)
      Save(Landscape(1600, 1200, n), path(n));
    else if (!QFile::copy(path(1), path(n)))
      Fail(QStringLiteral("cannot write %1").arg(path(n)));
  }
  kvl::ComposeOptions compose;
  compose.fit = kvl::Fit::kCover;
  compose.filter = kvl::Filter::kLanczos;
  compose.dither = kvl::Dither::kFloydSteinberg;
  SlideFolder slides;
  BatchWindow w({folder}, scene.dialogs, slides, compose);
  w.SetWorkers(1);
  w.show();
  w.Description()->setText(QStringLiteral("{name}, {date}"));
  w.TextColour()->SetSelected(kvl::MakeColor(255, 255, 0));
  w.BackgroundColour()->SetSelected(kvl::MakeColor(0, 0, 128));
  WaitFor([&] { return w.Listed(); }, "listed the pictures");
  QSignalSpy finished(&w, &BatchWindow::RunFinished);
  w.ConvertAll()->click();
  WaitFor(
      [&] {
        const QProgressBar& progress = *w.Progress();
        return progress.maximum() > 0 && progress.value() * 4 >= progress.maximum() &&
               RowsInSightHavePreviews(w);
      },
      "converted a quarter of the pictures");
  Photograph(scene.out);
  // The slides in hand are finished before the program ends.
  w.CancelClick();
  WaitFor([&] { return !finished.isEmpty(); }, "ended the run");
}

// Pictures of one folder into a memory card's folder: a slide replaced, two
// pictures of one slide, a picture that is no picture.
void BatchDoneScene(Scene& scene) {
  const QString pictures = scene.Path(QStringLiteral("Zdjęcia"));
  const QString card = scene.Path(QStringLiteral("karta"));
  int seed = 3;
  for (const char* name : {"gory.jpg", "jezioro.jpg", "las.bmp", "morze.2004.jpg", "morze.2005.jpg",
                           "ogrod.jpg", "zachod.jpg"})
    Save(Landscape(800, 600, seed++), pictures + u'/' + QString::fromLatin1(name));
  QFile broken(pictures + QStringLiteral("/uszkodzony.jpg"));
  if (!broken.open(QIODevice::WriteOnly) || broken.write(QByteArray("\xFF\xD8\xFF\xE0", 4)) != 4)
    Fail(QStringLiteral("cannot write %1").arg(broken.fileName()));
  broken.close();
  QFile old(card + QStringLiteral("/ogrod.kvl"));
  if (!QDir().mkpath(card) || !old.open(QIODevice::WriteOnly) || old.write("old") != 3)
    Fail(QStringLiteral("cannot write %1").arg(old.fileName()));
  old.close();
  SlideFolder slides;
  slides.Set(card);
  BatchWindow w({pictures}, scene.dialogs, slides, kvl::ComposeOptions{});
  w.show();
  w.Description()->setText(QStringLiteral("{name}"));
  WaitFor([&] { return w.Listed(); }, "listed the pictures");
  QSignalSpy finished(&w, &BatchWindow::RunFinished);
  w.ConvertAll()->click();
  WaitFor([&] { return !finished.isEmpty(); }, "ended the run");
  WaitFor([&] { return w.PreviewsDone() == w.List()->topLevelItemCount(); }, "drew the previews");
  Photograph(scene.out);
}

}  // namespace

int main(int argc, char** argv) {
  int first = 1;
  if (argc > 1 && QByteArray(argv[1]) == "--framed") {
    gFramed = true;
    ++first;
  }
  if (argc - first != 2) {
    std::fprintf(stderr, "usage: screenshot_window [--framed] SCENE OUT.png\n");
    return 2;
  }
  const QString which = QString::fromLocal8Bit(argv[first]);
  UseOwnHome();
  // Fonts at 96 dots an inch whatever the virtual screen claims, as the
  // window tests have them.
  QCoreApplication::setAttribute(Qt::AA_Use96Dpi);
  QApplication app(argc, argv);
  Scene scene;
  if (!scene.dir.isValid()) Fail(QStringLiteral("no scratch folder"));
  scene.out = QFileInfo(QString::fromLocal8Bit(argv[first + 1])).absoluteFilePath();

  const std::map<QString, std::function<void()>> scenes = {
      {QStringLiteral("window"), [&] { MainWindowScene(scene, which); }},
      {QStringLiteral("notice"), [&] { MainWindowScene(scene, which); }},
      {QStringLiteral("error"), [&] { MainWindowScene(scene, which); }},
      {QStringLiteral("framing"), [&] { FramingScene(scene); }},
      {QStringLiteral("corrections"), [&] { CorrectionsScene(scene); }},
      {QStringLiteral("batch-running"), [&] { BatchRunningScene(scene); }},
      {QStringLiteral("batch-done"), [&] { BatchDoneScene(scene); }},
  };
  const auto found = scenes.find(which);
  if (found == scenes.end()) Fail(QStringLiteral("no scene %1").arg(which));
  found->second();
  return EXIT_SUCCESS;
}
