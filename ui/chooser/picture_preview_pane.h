#pragma once
// The preview pane of the picture chooser: a size line with a "Preview"
// button, and a framed area showing the selected picture fitted into it.

#include <functional>
#include <memory>

#include <QFrame>
#include <QFutureWatcher>
#include <QImage>
#include <QString>
#include <QWidget>

class QDialog;
class QLabel;
class QToolButton;

// What the pane shows for one path.
struct PreviewPicture {
  enum class State {
    kNone,     // no picture: not a file, not a picture type, or loading failed
    kShown,    // loaded and drawn into `image`
    kInvalid,  // loaded, but drawing (decoding) failed
  };
  State state = State::kNone;
  int width = 0;  // the picture's own size, as loading reported it
  int height = 0;
  QImage image;  // the picture sampled down to at most kMaxPreviewSide a side
};

// No preview image is larger than this a side: a huge picture is sampled
// while it decodes, so the preview never holds its whole decoded size. 2048
// still fills three quarters of a 2560-pixel-wide screen without blur.
inline constexpr int kMaxPreviewSide = 2048;

// Asked between steps of a preview's work; true once nobody wants it.
using PreviewCancelled = std::function<bool()>;

// The core's preview (kvl::PreviewPicture) of a file the chooser's filter
// offers, at most kMaxPreviewSide a side, as the pane draws it. Never
// raises: every failure shows up in the state. When `cancelled` turns true,
// it stops between blocks of the file it reads and between rows, and
// returns the state kNone. With `autoOrient`, a picture whose file records
// an EXIF orientation is shown upright, its size given as seen upright.
PreviewPicture LoadPreviewPicture(const QString& path, const PreviewCancelled& cancelled = {},
                                  bool autoOrient = false);

// Where a picture of `picture` size lands in `area`: as large as fits with
// its proportions kept (small pictures are enlarged), centred.
QRect FitCentred(const QSize& picture, const QRect& area);

// Shows an image fitted and centred, or a line of text when there is none.
class PictureView : public QFrame {
  Q_OBJECT

 public:
  explicit PictureView(QWidget* parent = nullptr);
  void SetImage(const QImage& image);
  void SetText(const QString& text);
  const QImage& Image() const { return image_; }
  const QString& Text() const { return text_; }

 signals:
  void DoubleClicked();

 protected:
  void paintEvent(QPaintEvent* event) override;
  void mouseDoubleClickEvent(QMouseEvent* event) override;

 private:
  QImage image_;
  QString text_;
};

class PicturePreviewPane : public QWidget {
  Q_OBJECT

 public:
  explicit PicturePreviewPane(QWidget* parent = nullptr);
  ~PicturePreviewPane() override;

  // Back to "Picture:", "(None)" and a disabled button.
  void Clear();
  // Shows the picture at `path`, when the path differs from the last one.
  // The picture is loaded and drawn on a worker thread, so a slow or huge
  // file never holds up the chooser: until it is ready the pane shows what
  // Clear() shows, and a path shown later drops the work for this one.
  void ShowPath(const QString& path);
  // True while the picture of the last ShowPath() is still being drawn.
  bool Busy() const { return busy_; }

  // What draws a picture on the worker thread; LoadPreviewPicture unless a
  // test puts another one in.
  using Loader = std::function<PreviewPicture(const QString& path, const PreviewCancelled&)>;
  void SetLoader(Loader loader) { loader_ = std::move(loader); }
  // Whether pictures are shown upright by their EXIF orientation, as the
  // window's "Obracaj według EXIF" composes them; from the next ShowPath().
  void SetAutoOrient(bool autoOrient) { autoOrient_ = autoOrient; }

  QString SizeText() const;
  // "(None)", "Invalid image", or empty while a picture is shown.
  QString AreaText() const;
  const QImage& Image() const;
  bool PreviewEnabled() const;
  QToolButton* PreviewButton() const { return previewButton_; }
  PictureView* Area() const { return area_; }

  // The preview window for the picture shown now: modal, resizable, titled
  // "Preview", centred on the screen and at most 3/4 of it.
  std::unique_ptr<QDialog> CreatePreviewWindow(QWidget* parent) const;

 private:
  void Show(const PreviewPicture& picture);
  void DropPending();
  void TakeResult();
  void OpenPreviewWindow();

  QLabel* sizeLine_;
  QToolButton* previewButton_;
  PictureView* area_;
  QString shownPath_;
  QSize pictureSize_;
  Loader loader_;  // empty: LoadPreviewPicture
  bool autoOrient_ = false;
  // The work for shownPath_. Dropping it cancels its future, which the work
  // sees at its next step; the watcher then reports nothing of it.
  QFutureWatcher<PreviewPicture> work_;
  bool busy_ = false;
};
