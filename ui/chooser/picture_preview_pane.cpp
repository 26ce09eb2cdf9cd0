#include "ui/chooser/picture_preview_pane.h"

#include <algorithm>
#include <exception>
#include <optional>
#include <utility>

#include <QDialog>
#include <QFileInfo>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPixmap>
#include <QScreen>
#include <QToolButton>
#include <QVBoxLayout>
#include <QtConcurrent>

#include "picture/kinds.h"
#include "picture/preview.h"
#include "ui/desktop.h"
#include "ui/qt/local_paths.h"
#include "ui/qt/preview_pool.h"
#include "ui/qt/surface_image.h"

namespace {

const QString kNoPictureSize = QStringLiteral("Picture:");
const QString kNoPicture = QStringLiteral("(None)");
const QString kInvalidImage = QStringLiteral("Invalid image");

// A picture whose decode is this large (its R,G,B bytes at full size) leaves
// enough freed memory behind to be worth handing back to the system.
constexpr qint64 kLargeDecodeBytes = qint64{32} << 20;
// A shown preview this large, once let go, is handed back the same way: the
// allocator keeps a freed block of its size for the process.
constexpr qint64 kLargeImageBytes = qint64{4} << 20;

constexpr int kGlyphSide = 16;
// Wide enough for the size line of a picture thousands of pixels a side.
constexpr int kPaneMinimumWidth = 180;
// The preview window opens no smaller than this, so even a 1-pixel picture
// gets a window one can grab.
constexpr int kPreviewWindowMinimumSide = 100;

// Whether the chooser's filter offers the file: a whole extension of a kind
// that loads, in any case (a leading dot starts a hidden file's name, not an
// extension). The pane then loads it as the window would, by the core's
// reader choice, so "cat.bmpx" shows "(None)" here and still converts.
bool Offered(const QString& path) {
  const QString name = QFileInfo(path).fileName();
  const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
  if (dot <= 0) return false;
  const QString extension = name.mid(dot + 1).toLower();
  for (const kvl::PictureKind& kind : kvl::PictureKindTable())
    for (std::string_view known : kind.extensions)
      if (extension == QLatin1String(known.data(), static_cast<qsizetype>(known.size())))
        return true;
  return false;
}

// The 16 x 16 glyph of the "Preview" button: a magnifying glass.
QIcon PreviewGlyph() {
  QPixmap pixmap(kGlyphSide, kGlyphSide);
  pixmap.fill(Qt::transparent);
  QPainter painter(&pixmap);
  painter.setRenderHint(QPainter::Antialiasing);
  painter.setPen(QPen(QColor(0, 0, 128), 2));
  painter.setBrush(QColor(200, 230, 255));
  painter.drawEllipse(QRectF(2, 2, 8, 8));
  painter.setPen(QPen(QColor(64, 32, 0), 3, Qt::SolidLine, Qt::RoundCap));
  painter.drawLine(QPointF(10, 10), QPointF(14, 14));
  return QIcon(pixmap);
}

}  // namespace

PreviewPicture LoadPreviewPicture(const QString& path, const PreviewCancelled& cancelled,
                                  bool autoOrient) {
  PreviewPicture result;
  if (!Offered(path) || !QFileInfo(path).isFile()) return result;
  std::optional<kvl::Preview> preview;
  try {
    preview = kvl::PreviewPicture(LocalPath(path), kMaxPreviewSide, kMaxPreviewSide, autoOrient,
                                  cancelled);
  } catch (const std::exception&) {
    return result;  // kvl::Error, or no memory for the file: no picture
  }
  if (!preview) return result;  // dropped
  result.width = preview->width;
  result.height = preview->height;
  result.state = PreviewPicture::State::kInvalid;
  if (preview->pixels.Empty()) return result;
  result.image = ImageOf(preview->pixels);
  if (!result.image.isNull()) result.state = PreviewPicture::State::kShown;
  return result;
}

QRect FitCentred(const QSize& picture, const QRect& area) {
  if (picture.isEmpty() || area.isEmpty()) return {};
  const QSize size = picture.scaled(area.size(), Qt::KeepAspectRatio).expandedTo(QSize(1, 1));
  QRect fitted(QPoint(0, 0), size);
  fitted.moveCenter(area.center());
  return fitted;
}

PictureView::PictureView(QWidget* parent) : QFrame(parent) {
  setFrameStyle(QFrame::Panel | QFrame::Sunken);
  SetText(kNoPicture);
}

void PictureView::SetImage(const QImage& image) {
  image_ = image;
  text_.clear();
  update();
}

void PictureView::SetText(const QString& text) {
  image_ = QImage();
  text_ = text;
  update();
}

void PictureView::paintEvent(QPaintEvent* event) {
  QFrame::paintEvent(event);
  QPainter painter(this);
  const QRect area = contentsRect();
  if (!image_.isNull()) {
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.drawImage(FitCentred(image_.size(), area), image_);
  } else {
    painter.drawText(area, Qt::AlignCenter, text_);
  }
}

void PictureView::mouseDoubleClickEvent(QMouseEvent* event) {
  QFrame::mouseDoubleClickEvent(event);
  emit DoubleClicked();
}

PicturePreviewPane::PicturePreviewPane(QWidget* parent)
    : QWidget(parent),
      sizeLine_(new QLabel(this)),
      previewButton_(new QToolButton(this)),
      area_(new PictureView(this)) {
  previewButton_->setIcon(PreviewGlyph());
  previewButton_->setIconSize(QSize(kGlyphSide, kGlyphSide));
  previewButton_->setToolTip(QStringLiteral("Preview"));
  previewButton_->setAutoRaise(true);

  auto* top = new QHBoxLayout;
  top->setContentsMargins(0, 0, 0, 0);
  top->addWidget(sizeLine_, 1);
  top->addWidget(previewButton_);
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addLayout(top);
  layout->addWidget(area_, 1);
  setMinimumWidth(kPaneMinimumWidth);

  connect(previewButton_, &QToolButton::clicked, this, &PicturePreviewPane::OpenPreviewWindow);
  connect(area_, &PictureView::DoubleClicked, this, &PicturePreviewPane::OpenPreviewWindow);
  connect(&work_, &QFutureWatcherBase::finished, this, &PicturePreviewPane::TakeResult);
  Clear();
}

// Closing the chooser never waits for a picture still being drawn: the work
// is only told to stop, and what it hands back finds no pane.
PicturePreviewPane::~PicturePreviewPane() { DropPending(); }

void PicturePreviewPane::DropPending() {
  work_.cancel();
  // A watcher on an empty future reports nothing more of the dropped work,
  // not even a result already on its way.
  work_.setFuture(QFuture<PreviewPicture>());
  busy_ = false;
}

void PicturePreviewPane::TakeResult() {
  if (!busy_ || work_.isCanceled() || work_.future().resultCount() == 0) return;
  busy_ = false;
  Show(work_.result());
}

void PicturePreviewPane::Clear() {
  shownPath_.clear();
  DropPending();
  Show(PreviewPicture{});
}

void PicturePreviewPane::ShowPath(const QString& path) {
  if (path == shownPath_) return;
  shownPath_ = path;
  DropPending();
  Show(PreviewPicture{});  // nothing of the previous picture while this one loads
  busy_ = true;
  Loader loader = loader_;
  if (!loader)
    loader = [autoOrient = autoOrient_](const QString& file, const PreviewCancelled& cancelled) {
      return LoadPreviewPicture(file, cancelled, autoOrient);
    };
  work_.setFuture(QtConcurrent::run(
      &ChooserPreviewThreads(),
      [loader = std::move(loader), path](QPromise<PreviewPicture>& promise) {
        const PreviewCancelled cancelled = [&promise] { return promise.isCanceled(); };
        // One picture decodes at a time; one the user has moved past while
        // it waited is never begun.
        PreviewPicture picture;
        if (!RunPreviewDecodeInTurn(cancelled, [&] { picture = loader(path, cancelled); })) return;
        const bool large = qint64{picture.width} * picture.height * 3 >= kLargeDecodeBytes;
        // A dropped decode may have been of any size: its memory goes back too.
        if (large || cancelled()) GiveFreedMemoryBack();
        if (!cancelled()) promise.addResult(std::move(picture));
      }));
}

void PicturePreviewPane::Show(const PreviewPicture& picture) {
  const bool letsGoOfLarge = area_->Image().sizeInBytes() >= kLargeImageBytes;
  switch (picture.state) {
    case PreviewPicture::State::kNone:
      sizeLine_->setText(kNoPictureSize);
      area_->SetText(kNoPicture);
      pictureSize_ = QSize();
      break;
    case PreviewPicture::State::kShown:
      sizeLine_->setText(QString::asprintf(" (%dx%d)", picture.width, picture.height));
      area_->SetImage(picture.image);
      pictureSize_ = QSize(picture.width, picture.height);
      break;
    case PreviewPicture::State::kInvalid:
      // The picture loaded, so its size is known; there is nothing to preview.
      sizeLine_->setText(QString::asprintf(" (%dx%d)", picture.width, picture.height));
      area_->SetText(kInvalidImage);
      pictureSize_ = QSize();
      break;
  }
  previewButton_->setEnabled(picture.state == PreviewPicture::State::kShown);
  if (letsGoOfLarge) GiveFreedMemoryBack();
}

QString PicturePreviewPane::SizeText() const { return sizeLine_->text(); }
QString PicturePreviewPane::AreaText() const { return area_->Text(); }
const QImage& PicturePreviewPane::Image() const { return area_->Image(); }
bool PicturePreviewPane::PreviewEnabled() const { return previewButton_->isEnabled(); }

std::unique_ptr<QDialog> PicturePreviewPane::CreatePreviewWindow(QWidget* parent) const {
  auto window = std::make_unique<QDialog>(parent, Qt::Tool);
  window->setWindowTitle(QStringLiteral("Preview"));
  window->setModal(true);
  window->setSizeGripEnabled(true);
  auto* view = new PictureView(window.get());
  view->setFrameStyle(QFrame::NoFrame);
  view->SetImage(area_->Image());
  auto* layout = new QVBoxLayout(window.get());
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(view);

  QScreen* screen = parent ? parent->screen() : QGuiApplication::primaryScreen();
  const QRect screenRect = screen ? screen->geometry() : QRect(0, 0, 1024, 768);
  const QSize largest = screenRect.size() * 3 / 4;
  QSize size = pictureSize_.isEmpty() ? largest : pictureSize_;
  if (size.width() > largest.width() || size.height() > largest.height())
    size = size.scaled(largest, Qt::KeepAspectRatio);
  const QSize smallest =
      QSize(std::max(kPreviewWindowMinimumSide, WidthForCaption(window->windowTitle())),
            kPreviewWindowMinimumSide)
          .boundedTo(largest);
  window->setMinimumSize(smallest);
  window->setMaximumSize(largest);
  window->resize(size.expandedTo(smallest));
  QRect frame(QPoint(0, 0), window->size());
  frame.moveCenter(screenRect.center());
  window->move(frame.topLeft());
  return window;
}

void PicturePreviewPane::OpenPreviewWindow() {
  if (!PreviewEnabled()) return;
  const std::unique_ptr<QDialog> window = CreatePreviewWindow(this);
  window->exec();  // Esc closes it, as every dialog
}
