// TForm1's part in files: a picture is loaded and shown with its path and
// controls, or nothing changes; many pictures or a folder open the batch
// window, a slide opens to be captioned anew, the slides' folder is chosen,
// and the keys step through the shown file's folder.

#include <algorithm>
#include <memory>

#include <QAction>
#include <QCollator>
#include <QDir>
#include <QFileInfo>
#include <QKeySequence>
#include <QLineEdit>
#include <QLocale>
#include <QMimeData>
#include <QPushButton>
#include <QShortcut>
#include <QUrl>

#include "base/errors.h"
#include "base/named_colors.h"
#include "convert/picture_walk.h"
#include "picture/compose/compose.h"
#include "picture/kinds.h"
#include "slide/cp1250.h"
#include "slide/slide.h"
#include "ui/batch/batch_window.h"
#include "ui/common/color_box.h"
#include "ui/common/slide_folder.h"
#include "ui/desktop.h"
#include "ui/dialogs/dialogs.h"
#include "ui/framing/framing_controller.h"
#include "ui/qt/local_paths.h"
#include "ui/window/Converter_bin3.h"
#include "ui/window/notice_balloon.h"
#include "ui/window/settings_store.h"
#include "ui/window/shown_picture.h"

namespace {

// How the notice begins that tells of a damaged picture.
constexpr const char* kDamagedPicture = "Obraz jest uszkodzony";

// The extensions Step goes through: every picture kind's and the slide's.
bool StepsOnto(const QString& fileName) {
  const qsizetype dot = fileName.lastIndexOf(QLatin1Char('.'));
  if (dot <= 0) return false;
  const QString extension = fileName.mid(dot + 1).toLower();
  if (extension == QLatin1String("kvl")) return true;
  for (const kvl::PictureKind& kind : kvl::PictureKindTable())
    for (std::string_view known : kind.extensions)
      if (extension == QLatin1String(known.data(), static_cast<qsizetype>(known.size())))
        return true;
  return false;
}

// The colour a slide's RGB565 word stands for: the first named colour of
// the lists that packs to it (Navy stays Navy), else the word widened.
kvl::TColor ColourOfWord(std::uint16_t word) {
  for (const auto& entry : kvl::kNamedColors)
    if (kvl::PackRgb565(entry.color) == word) return entry.color;
  return kvl::WidenRgb565(word);
}

}  // namespace

void TForm1::ConnectFiles() {
  slides_ = new SlideFolder(this);
  connect(Podglad, &PreviewImage::SlidesFolderWanted, this, [this] { ChooseSlidesFolder(); });
  connect(Podglad, &PreviewImage::SlidesBesideWanted, this, [this] { slides_->Set(QString()); });
  connect(slides_, &SlideFolder::Changed, this,
          [this] { Podglad->ShowSlidesFolder(slides_->Folder()); });

  // Alt with an arrow anywhere; the page keys everywhere but the
  // description, whose own keys they stay.
  const struct {
    QKeySequence key;
    int direction;
    bool outsideDescription;
  } steps[] = {
      {QKeySequence(Qt::ALT | Qt::Key_Right), 1, false},
      {QKeySequence(Qt::ALT | Qt::Key_Left), -1, false},
      {QKeySequence(Qt::Key_PageDown), 1, true},
      {QKeySequence(Qt::Key_PageUp), -1, true},
  };
  for (const auto& step : steps) {
    auto* shortcut = new QShortcut(step.key, this);
    shortcut->setContext(Qt::WindowShortcut);
    const int direction = step.direction;
    const bool outside = step.outsideDescription;
    connect(shortcut, &QShortcut::activated, this, [this, direction, outside] {
      if (outside && focusWidget() == Opis) return;
      Step(direction);
    });
  }
}

void TForm1::ChooseSlidesFolder() {
  const std::optional<QString> chosen = dialogs_->ChooseFolder(this, slides_->Folder());
  if (chosen) slides_->Set(QDir(*chosen).absolutePath());
  // A cancelled choice leaves the menu's check where it stood.
  Podglad->ShowSlidesFolder(slides_->Folder());
}

void TForm1::OpenPicture(const QString& path) {
  RunGuarded([this, path] { LoadPicture(QFileInfo(path).absoluteFilePath()); });
}

void TForm1::LoadPicture(const QString& path) {
  if (path.endsWith(QStringLiteral(".kvl"), Qt::CaseInsensitive) && LoadSlide(path)) return;
  errorFile_ = path;
  std::unique_ptr<kvl::Surface> surface;
  kvl::ComposeOptions options;
  {
    // A large JPEG takes a noticeable while; the cursor is back before an
    // error box opens.
    const BusyCursor busy;
    // Fresh picture objects, so a failed load leaves the shown picture for
    // the preview menu to compose again.
    auto pictures = std::make_shared<kvl::PictureObjects>();
    // A new picture starts unturned, centred, unzoomed; the fill and the
    // corrections are choices that stay.
    options = Podglad->ComposeChoices();
    options.corrections = framing_->Corrections();
    surface = loader_ ? loader_(LocalPath(path), *pictures)
                      : kvl::LoadAndCompose(LocalPath(path), *pictures, options);
    // The picture is kept by its file's name from here on, not by an open
    // file: every later pass opens it again, checked unchanged.
    if (!loader_ && pictures->loaded) {
      if (const std::unique_ptr<FileStamp> stamp = FileStamp::Of(LocalPath(path)))
        pictures->loaded =
            std::make_unique<ShownPicture>(LocalPath(path), *stamp, *pictures->loaded);
    }
    pictures_ = std::move(pictures);
  }
  // Loading and composing either both succeed or change nothing here.
  surfaceOptions_ = options;
  showsSlide_ = false;
  Podglad->SetComposeEnabled(true);
  ShowPicture(path, std::move(surface));
  framing_->SetPicture(pictures_);
  // What was said of the damage of the picture before is not this one's.
  if (notice_->isVisible() && notice_->text().contains(QString::fromUtf8(kDamagedPicture)))
    notice_->hide();
  NoticeStretched();
  if (const QString damage = DamageNotice(); !damage.isEmpty()) notice_->ShowAt(Podglad, damage);
  UpdateTurnNotice();
}

void TForm1::ShowPicture(const QString& path, std::unique_ptr<kvl::Surface> surface) {
  sourcePath_ = path;
  surface_ = std::move(surface);
  Podglad->SetSurface(*surface_);
  if (Nazwa->text() != path) {
    Nazwa->setText(path);
    Nazwa->setCursorPosition(0);
  }
  if (!Opis->text().isEmpty()) Opis->clear();
  UpdateControls();
}

void TForm1::UpdateControls() {
  const bool working = surface_ != nullptr;
  Opis->setEnabled(working);
  Convert->setEnabled(working);
  Tekst->setVisible(working);
}

QString TForm1::DamageNotice() const {
  if (showsSlide_ || !pictures_ || !pictures_->loaded) return {};
  const std::string damage = pictures_->loaded->Warning();
  if (damage.empty()) return {};
  const bool black = pictures_->loaded->MissingShows() == kvl::Picture::MissingPart::kBlack;
  return QString::fromUtf8(kDamagedPicture) +
         QString::fromUtf8(black ? " (%1); części slajdu mogą być czarne"
                                 : " (%1); części slajdu mogą być szare")
             .arg(QString::fromStdString(damage));
}

QString TForm1::DroppablePicture(const QMimeData* data) {
  if (data == nullptr || !data->hasUrls()) return {};
  const QList<QUrl> urls = data->urls();
  if (urls.size() != 1 || !urls.front().isLocalFile()) return {};
  const QFileInfo file(urls.front().toLocalFile());
  if (!file.isFile()) return {};
  return file.absoluteFilePath();
}

QStringList TForm1::DroppableFiles(const QMimeData* data) {
  if (data == nullptr || !data->hasUrls()) return {};
  QStringList paths;
  for (const QUrl& url : data->urls()) {
    if (!url.isLocalFile()) continue;
    const QFileInfo file(url.toLocalFile());
    if (file.isFile() || file.isDir()) paths << file.absoluteFilePath();
  }
  return paths;
}

void TForm1::OpenFiles(const QStringList& paths) {
  if (paths.isEmpty()) return;
  if (paths.size() == 1 && !QFileInfo(paths.front()).isDir()) {
    OpenPicture(paths.front());
    return;
  }
  OpenBatch(paths);
}

BatchWindow* TForm1::OpenBatch(const QStringList& paths) {
  QStringList absolute;
  for (const QString& path : paths) absolute << QFileInfo(path).absoluteFilePath();
  // The batch starts from this window's look of a slide: its menu's choices
  // and its corrections, not one picture's turn, crop or zoom.
  kvl::ComposeOptions look = Podglad->ComposeChoices();
  look.corrections = framing_->Corrections();
  auto* window =
      new BatchWindow(absolute, *dialogs_, *slides_, look,
                      std::make_unique<BatchChoicesFile>(StoredBatchChoicesPath()), this);
  window->setAttribute(Qt::WA_DeleteOnClose);
  batch_ = window;
  window->show();
  window->raise();
  window->activateWindow();
  return window;
}

BatchWindow* TForm1::Batch() const { return qobject_cast<BatchWindow*>(batch_.data()); }

bool TForm1::LoadSlide(const QString& path) {
  errorFile_ = path;
  kvl::Slide slide;
  try {
    const BusyCursor busy;
    slide = kvl::ReadSlideFile(LocalPath(path));
  } catch (const kvl::EInvalidSlide&) {
    if (kvl::LooksLikePicture(LocalPath(path))) return false;
    throw;
  }
  auto surface = std::make_unique<kvl::Surface>();
  const std::vector<std::uint8_t> rgb = kvl::WidenedSlideRgb(slide);
  constexpr std::size_t kRowBytes =
      std::size_t{kvl::Surface::kWidth} * kvl::Surface::kBytesPerPixel;
  for (int y = 0; y < kvl::Surface::kHeight; ++y)
    std::copy_n(rgb.begin() + static_cast<std::ptrdiff_t>(y * kRowBytes), kRowBytes,
                surface->Row(y));
  // Nothing to compose again: the slide's pixels are all there is.
  pictures_ = std::make_shared<kvl::PictureObjects>();
  showsSlide_ = true;
  ShowPicture(path, std::move(surface));
  framing_->SetPicture(pictures_);
  Podglad->SetComposeEnabled(false);
  UpdateTurnNotice();
  if (slide.hasDescription) {
    const kvl::TColor text = ColourOfWord(slide.textColor);
    const kvl::TColor background = ColourOfWord(slide.backgroundColor);
    ColorBox1->SetSelected(text);
    ColorBox2->SetSelected(background);
    Tekst->SetColors(text, background);
  }
  Opis->setText(QString::fromStdString(kvl::Cp1250ToUtf8(slide.description)));
  return true;
}

void TForm1::RecaptionShownSlide() {
  errorFile_ = sourcePath_;
  notice_->hide();
  const std::string description = kvl::Utf8ToCp1250OrQuestionMarks(Opis->text().toStdString());
  kvl::RecaptionSlideFile(LocalPath(sourcePath_), description, Tekst->FontColor(),
                          Tekst->BackgroundColor());
  notice_->ShowAt(Convert, QStringLiteral("Zastąpiono: ") + QFileInfo(sourcePath_).fileName());
  setAccessibleDescription(sourcePath_);
}

void TForm1::Step(int direction) {
  if (sourcePath_.isEmpty()) return;
  const QFileInfo shown(sourcePath_);
  QStringList names;
  for (const QFileInfo& entry :
       QDir(shown.absolutePath()).entryInfoList(QDir::Files | QDir::NoDotAndDotDot))
    if (StepsOnto(entry.fileName()) || entry.fileName() == shown.fileName())
      names << entry.fileName();
  // The C locale's collation is plain code order, numbers and all; a file
  // manager there still sorts "img2" before "img10".
  QCollator collator(QLocale().language() == QLocale::C ? QLocale(QLocale::English) : QLocale());
  collator.setNumericMode(true);
  collator.setCaseSensitivity(Qt::CaseInsensitive);
  std::sort(names.begin(), names.end(), [&](const QString& a, const QString& b) {
    const int order = collator.compare(a, b);
    return order != 0 ? order < 0 : a < b;  // names equal to it but for case keep one order
  });
  const qsizetype at = names.indexOf(shown.fileName());
  const qsizetype next = at + direction;
  if (at < 0 || next < 0 || next >= names.size()) return;
  const QString path = QDir(shown.absolutePath()).filePath(names[next]);
  RunGuarded([this, path] { LoadPicture(path); });
}
