#pragma once
// FramingController: the framing of the shown picture that the user makes by
// hand (the turn, the crop's position and zoom) and the colour corrections,
// with the quick preview they need. While the user drags, zooms or moves a
// slider, the preview is composed from a working copy of the picture,
// decoded once off the UI thread at about twice the size the crop needs; once
// the user pauses, the slide's own surface is composed from the file, also
// off the UI thread, under the same options.

#include <functional>
#include <memory>

#include <QFutureWatcher>
#include <QObject>
#include <QPointF>
#include <QTimer>

#include "base/surface.h"
#include "picture/compose/attention.h"
#include "picture/compose/compose_options.h"
#include "picture/picture.h"
#include "picture/reader_choice.h"

class FramingController : public QObject {
  Q_OBJECT

 public:
  // How long the user pauses before the slide is composed from the file.
  static constexpr int kSettleMilliseconds = 200;
  // Each wheel step or zoom key scales by this much.
  static constexpr double kZoomStep = 1.25;
  // A move key shifts the crop by this many surface pixels.
  static constexpr int kMoveStep = 16;

  // `menuChoices` gives the preview menu's choices: fit, filter, dither,
  // the EXIF turn and the fill.
  explicit FramingController(std::function<kvl::ComposeOptions()> menuChoices,
                             QObject* parent = nullptr);

  // The menu's choices with this picture's framing and the corrections: what
  // the slide is composed under.
  kvl::ComposeOptions Options() const;

  // A new picture is shown: its turn, position and zoom start over, and its
  // working copy is made when first needed.
  void SetPicture(std::shared_ptr<const kvl::PictureObjects> pictures);

  int Rotation() const { return rotate_; }
  double Zoom() const { return zoom_; }
  const kvl::Position& Position() const { return position_; }
  const kvl::Corrections& Corrections() const { return corrections_; }

  // Each of these changes the framing and redraws the preview.
  void Turn(int quarterTurnsClockwise);
  void SetPosition(const kvl::Position& position);
  void SetCorrections(const kvl::Corrections& corrections);
  // The crop moved by `surfacePixels` (the picture follows the pointer).
  void MoveBy(QPointF surfacePixels);
  // A drag from its start: `total` is the pointer's whole way since then.
  void BeginDrag();
  void DragTo(QPointF total);
  // Zooms by `steps` of kZoomStep (negative: out), keeping the picture's
  // point under `surfacePoint` where it is; from 1 to 8.
  void ZoomAt(int steps, QPointF surfacePoint);
  // The centre at zoom 1.
  void ResetFrame();
  // The menu's fit, filter, dither or EXIF turn changed, and the window
  // composes the slide itself: the framing keeps within the new crop, and
  // what was on its way under the old choices is dropped.
  void ChoicesChanged();
  // Redraws the preview quickly, then composes the slide (the fill changed).
  void Redraw() { RequestRedraw(); }

  // True when the crop has somewhere to move: the picture, scaled, is larger
  // than the surface in some direction.
  bool CanMove() const;

  // For tests: how many working copies were made, and whether a preview or
  // a slide composition is still on its way.
  int CopiesMade() const { return copiesMade_; }
  bool Busy() const;

 signals:
  // A quick preview, from the working copy.
  void PreviewComposed(const kvl::Surface& surface);
  // The slide's surface, from the file, under `options`.
  void SlideComposed(std::shared_ptr<const kvl::Surface> surface,
                     const kvl::ComposeOptions& options);
  // The framing changed (the crop may or may not move now).
  void FramingChanged();

 private:
  struct Copy {
    std::shared_ptr<const kvl::Picture> picture;
    double scale = 0;  // the copy's width over the picture's stored width
    int generation = 0;
  };
  struct Drawn {
    std::shared_ptr<const kvl::Surface> surface;
    kvl::PositionPoint attention;
    int generation = 0;
  };
  struct Slide {
    std::shared_ptr<const kvl::Surface> surface;
    kvl::ComposeOptions options;
    int generation = 0;
  };

  // The turned picture's size under `options`.
  QSize TurnedSize(const kvl::ComposeOptions& options) const;
  kvl::Placement Framed(const kvl::ComposeOptions& options) const;
  // The working copy's scale that the crop under `options` needs.
  double NeededScale(const kvl::ComposeOptions& options) const;
  // Keeps the point where the crop still follows it.
  void KeepPositionInside();
  // The point the crop is centred on now.
  kvl::PositionPoint CurrentPoint() const;
  void Changed();
  void RequestRedraw();
  void MakeCopy(double scale);
  void ComposeSlide();

  std::function<kvl::ComposeOptions()> menuChoices_;
  std::shared_ptr<const kvl::PictureObjects> pictures_;
  // The shown picture's number, which its working copy carries; and the
  // number of the choices, which previews and slides on their way carry.
  int picture_ = 0;
  int generation_ = 0;
  int rotate_ = 0;
  kvl::Position position_;
  double zoom_ = kvl::kMinZoom;
  kvl::Corrections corrections_;
  kvl::PositionPoint dragStart_;
  kvl::PositionPoint attention_;

  Copy copy_;
  int copiesMade_ = 0;
  double copyWanted_ = 0;
  bool copyOnItsWay_ = false;  // from MakeCopy until its result is handled here
  bool redrawPending_ = false;
  QFutureWatcher<Copy> copyWatcher_;
  QFutureWatcher<Drawn> redrawWatcher_;
  QFutureWatcher<Slide> slideWatcher_;
  QTimer settle_;
};
