/*
 * Holds the framing the user makes by hand (turn, crop point and zoom) and the corrections, and
 * turns each change into background work in a fixed chain. A change goes through Changed or
 * RequestRedraw, which may start a working copy (MakeCopy) and then composes a preview from that
 * copy. When a preview finishes and no newer request is pending, the single-shot settle timer
 * starts, and ComposeSlide then composes from the loaded picture. Copies carry picture_, while
 * previews and slides carry generation_, and a finished result with a stale number is dropped.
 */
#include "ui/framing/framing_controller.h"

#include <algorithm>
#include <cmath>
#include <utility>

#include <QSize>
#include <QtConcurrent>

#include "base/errors.h"
#include "picture/compose/compose.h"
#include "picture/compose/fit.h"
#include "picture/compose/orientation.h"
#include "picture/memory_picture.h"
#include "picture/preview.h"

namespace {

constexpr int kW = kvl::Surface::kWidth;
constexpr int kH = kvl::Surface::kHeight;

// A copy this much smaller than wanted still draws a crop well enough; a
// zoom of one step more or less then makes no new copy.
constexpr double kCopySlack = 0.7;

// The range of points the crop can centre on: beyond it the crop stops at
// the picture's edge, and a drag back would first cross a dead zone.
double Inside(double point, int scaled, int surface) {
  // For example, with a scaled width of 2000 and a surface of 500, half is 0.125, so the point is
  // kept within 0.125 to 0.875. A picture that fits always centres at 0.5.
  if (scaled <= surface) return 0.5;
  const double half = surface / (2.0 * scaled);
  return std::clamp(point, half, 1.0 - half);
}

int Orientation(const kvl::Picture& picture, const kvl::ComposeOptions& options) {
  // With autoOrient off, the EXIF value is ignored (1), so only the hand-made turn counts.
  // options.rotate is in degrees and is converted to quarter turns.
  const int exif = options.autoOrient ? kvl::ValidOrientation(picture.Orientation()) : 1;
  return kvl::TurnedClockwise(exif, options.rotate / 90);
}

}  // namespace

FramingController::FramingController(std::function<kvl::ComposeOptions()> menuChoices,
                                     QObject* parent)
    : QObject(parent), menuChoices_(std::move(menuChoices)) {
  settle_.setSingleShot(true);
  settle_.setInterval(kSettleMilliseconds);
  connect(&settle_, &QTimer::timeout, this, [this] { ComposeSlide(); });
  // copyOnItsWay_ is cleared here, not when the thread ends, so Busy stays true until the copy has
  // been taken or dropped.
  connect(&copyWatcher_, &QFutureWatcherBase::finished, this, [this] {
    copyOnItsWay_ = false;
    Copy copy = copyWatcher_.result();
    // A copy for a picture no longer shown is dropped with its future.
    if (!copy.picture || copy.generation != picture_) return;
    copy_ = std::move(copy);
    ++copiesMade_;
    RequestRedraw();
  });
  connect(&redrawWatcher_, &QFutureWatcherBase::finished, this, [this] {
    const Drawn redraw = redrawWatcher_.result();
    // A preview made under older choices is not emitted. Either way, the chain continues below.
    if (redraw.generation == generation_ && redraw.surface) {
      attention_ = redraw.attention;
      emit PreviewComposed(*redraw.surface);
    }
    // Requests that came in while this preview ran are merged into one redraw under the latest
    // options. Only when none came in does the pause toward the slide begin.
    if (std::exchange(redrawPending_, false))
      RequestRedraw();
    else
      settle_.start();
  });
  connect(&slideWatcher_, &QFutureWatcherBase::finished, this, [this] {
    const Slide slide = slideWatcher_.result();
    // The options are compared as well, because a rotation, position, zoom or corrections change
    // does not bump generation_, yet it makes this slide outdated.
    if (slide.generation != generation_ || !slide.surface || slide.options != Options()) return;
    emit SlideComposed(slide.surface, slide.options);
  });
}

kvl::ComposeOptions FramingController::Options() const {
  kvl::ComposeOptions options = menuChoices_();
  options.rotate = rotate_;
  options.position = position_;
  options.zoom = zoom_;
  options.corrections = corrections_;
  return options;
}

void FramingController::SetPicture(std::shared_ptr<const kvl::PictureObjects> pictures) {
  pictures_ = std::move(pictures);
  // picture_ makes a copy still on its way for the old picture useless. generation_ does the same
  // for previews and slides.
  ++picture_;
  ++generation_;
  rotate_ = 0;
  position_ = {};
  zoom_ = kvl::kMinZoom;
  attention_ = {};
  copy_ = {};
  copyWanted_ = 0;
  redrawPending_ = false;
  settle_.stop();
  emit FramingChanged();
}

bool FramingController::Busy() const {
  // A copy's future ends on its thread before its result reaches this one:
  // the copy is on its way until then.
  return copyOnItsWay_ || redrawWatcher_.isRunning() || slideWatcher_.isRunning() ||
         settle_.isActive() || redrawPending_;
}

QSize FramingController::TurnedSize(const kvl::ComposeOptions& options) const {
  if (!pictures_ || !pictures_->loaded) return {};
  const kvl::Picture& picture = *pictures_->loaded;
  const bool swapped = kvl::SwapsSides(Orientation(picture, options));
  return swapped ? QSize(picture.Height(), picture.Width())
                 : QSize(picture.Width(), picture.Height());
}

kvl::Placement FramingController::Framed(const kvl::ComposeOptions& options) const {
  const QSize size = TurnedSize(options);
  if (size.isEmpty()) return {};
  const kvl::PositionPoint point = CurrentPoint();
  return kvl::FrameOnSurface(options.fit, size.width(), size.height(), options.zoom, point.x,
                             point.y);
}

bool FramingController::CanMove() const {
  const kvl::Placement p = Framed(Options());
  return p.scaledWidth > kW || p.scaledHeight > kH;
}

kvl::PositionPoint FramingController::CurrentPoint() const {
  if (position_.kind == kvl::Position::Kind::kAttention) return attention_;
  return {position_.x, position_.y};
}

void FramingController::KeepPositionInside() {
  if (position_.kind != kvl::Position::Kind::kPoint) return;
  const kvl::Placement p = Framed(Options());
  position_.x = Inside(position_.x, p.scaledWidth, kW);
  position_.y = Inside(position_.y, p.scaledHeight, kH);
}

void FramingController::Turn(int quarterTurnsClockwise) {
  // This keeps the turn in 0, 90, 180 or 270 degrees even for negative steps. For example, from 0
  // with -1: (0 - 1) % 4 = -1, +4 = 3, %4 = 3, giving 270.
  rotate_ = ((rotate_ / 90 + quarterTurnsClockwise) % 4 + 4) % 4 * 90;
  // The point belongs to the picture as it was turned; the crop starts over.
  if (position_.kind == kvl::Position::Kind::kPoint) position_ = {};
  Changed();
}

void FramingController::SetPosition(const kvl::Position& position) {
  position_ = position;
  Changed();
}

void FramingController::SetCorrections(const kvl::Corrections& corrections) {
  // An unchanged value starts no redraw, which matters when a slider emits repeated values.
  if (corrections == corrections_) return;
  corrections_ = corrections;
  RequestRedraw();
}

void FramingController::MoveBy(QPointF surfacePixels) {
  BeginDrag();
  DragTo(surfacePixels);
}

void FramingController::BeginDrag() { dragStart_ = CurrentPoint(); }

// The offset is measured from dragStart_, not added step by step, so rounding does not pile up.
// For example, a scaled width of 2000 and a total x of 100 lower x by 0.05.
void FramingController::DragTo(QPointF total) {
  const kvl::Placement p = Framed(Options());
  if (p.scaledWidth <= 0 || p.scaledHeight <= 0) return;
  // The picture follows the pointer, so the point at the centre moves the
  // other way.
  position_ = {kvl::Position::Kind::kPoint, dragStart_.x - total.x() / p.scaledWidth,
               dragStart_.y - total.y() / p.scaledHeight};
  Changed();
}

void FramingController::ZoomAt(int steps, QPointF surfacePoint) {
  const kvl::ComposeOptions before = Options();
  const kvl::Placement was = Framed(before);
  if (was.scaledWidth <= 0) return;
  // This is clamped to the zoom range. If the result equals the current zoom, for example when
  // already at the maximum, nothing changes and no redraw starts.
  const double zoom = std::clamp(zoom_ * std::pow(kZoomStep, steps), kvl::kMinZoom, kvl::kMaxZoom);
  if (zoom == zoom_) return;
  // The picture's point under the pointer, before and after.
  const double fx = (was.cropX + surfacePoint.x() - was.left) / was.scaledWidth;
  const double fy = (was.cropY + surfacePoint.y() - was.top) / was.scaledHeight;
  zoom_ = zoom;
  // The point is centred only so that Framed gives the scaled size at the new zoom. The next lines
  // then solve for the point that puts fx under the pointer, so a pointer at the surface centre
  // gives x equal to fx.
  position_ = {kvl::Position::Kind::kPoint, 0.5, 0.5};
  const kvl::Placement now = Framed(Options());
  position_.x = fx - (surfacePoint.x() - kW / 2.0) / now.scaledWidth;
  position_.y = fy - (surfacePoint.y() - kH / 2.0) / now.scaledHeight;
  Changed();
}

void FramingController::ResetFrame() {
  position_ = {};
  zoom_ = kvl::kMinZoom;
  Changed();
}

void FramingController::ChoicesChanged() {
  // This bumps only the number and requests no redraw, because the window composes the slide
  // itself. Results already on their way are then dropped.
  ++generation_;
  redrawPending_ = false;
  settle_.stop();
  KeepPositionInside();
  emit FramingChanged();
}

void FramingController::Changed() {
  KeepPositionInside();
  emit FramingChanged();
  RequestRedraw();
}

double FramingController::NeededScale(const kvl::ComposeOptions& options) const {
  const QSize size = TurnedSize(options);
  if (size.isEmpty()) return 1.0;
  const kvl::Placement p = Framed(options);
  const double across = static_cast<double>(p.scaledWidth) / size.width();
  const double down = static_cast<double>(p.scaledHeight) / size.height();
  // The copy is wanted at twice the crop's scale, and never above the full picture. For example, a
  // picture 3000 wide scaled to 600 gives 0.2, so 0.4 is wanted.
  return std::min(1.0, 2.0 * std::max(across, down));
}

void FramingController::RequestRedraw() {
  if (!pictures_ || !pictures_->loaded) return;
  settle_.stop();
  const kvl::ComposeOptions options = Options();
  const double needed = NeededScale(options);
  // A new copy is made only if the current one is below 70% of what is needed and no request
  // already on its way asked for that much. For example, with 0.4 needed, a copy at 0.3 still
  // serves, since 0.3 is at least 0.28.
  if (copy_.scale < std::min(1.0, needed * kCopySlack) && copyWanted_ < needed * kCopySlack)
    MakeCopy(needed);
  // Until the first copy arrives there is nothing quick to draw from.
  if (!copy_.picture) return;
  // Only one preview runs at a time, and the finished handler runs the pending one.
  if (redrawWatcher_.isRunning()) {
    redrawPending_ = true;
    return;
  }
  redrawWatcher_.setFuture(
      QtConcurrent::run([copy = copy_.picture, options, generation = generation_] {
        Drawn redraw;
        redraw.generation = generation;
        try {
          redraw.surface = kvl::ComposeNew(*copy, options);
          // The attention point is found on the centred framing of the copy, so it does not depend
          // on the current crop.
          if (options.position.kind == kvl::Position::Kind::kAttention) {
            const int orientation = Orientation(*copy, options);
            const bool swapped = kvl::SwapsSides(orientation);
            const kvl::Placement centred = kvl::FrameOnSurface(
                options.fit, swapped ? copy->Height() : copy->Width(),
                swapped ? copy->Width() : copy->Height(), options.zoom, 0.5, 0.5);
            redraw.attention = kvl::AttentionPoint(*copy, orientation, centred);
          }
        } catch (const std::exception&) {
          // The slide's own composition from the file reports the failure.
          redraw.surface.reset();
        }
        return redraw;
      }));
}

void FramingController::MakeCopy(double scale) {
  copyWanted_ = scale;
  copyOnItsWay_ = true;
  const kvl::Picture& picture = *pictures_->loaded;
  // The box is rounded up and kept to at least 1 pixel, so a tiny scale still asks for a usable
  // copy.
  const int boxWidth = std::max(1, static_cast<int>(std::ceil(picture.Width() * scale)));
  const int boxHeight = std::max(1, static_cast<int>(std::ceil(picture.Height() * scale)));
  copyWatcher_.setFuture(QtConcurrent::run([pictures = pictures_, boxWidth, boxHeight,
                                            generation = picture_]() -> Copy {
    const kvl::Picture& source = *pictures->loaded;
    try {
      std::optional<kvl::Preview> preview =
          kvl::PreviewPicture(source, boxWidth, boxHeight, /*upright=*/false);
      if (preview && !preview->pixels.Empty()) {
        // The scale is measured from what the preview actually delivered, which may differ from
        // the box asked for, and is capped at 1.
        const double copyScale = preview->pixels.width >= source.Width()
                                     ? 1.0
                                     : static_cast<double>(preview->pixels.width) / source.Width();
        return {std::make_shared<const kvl::MemoryPicture>(std::move(preview->pixels),
                                                           source.Orientation(), source.Profile()),
                copyScale, generation};
      }
    } catch (const std::exception&) {
    }
    // Without a copy the picture itself draws, slowly but the same.
    return {std::shared_ptr<const kvl::Picture>(pictures, &source), 1.0, generation};
  }));
}

// This runs when the settle timer fires and uses the options of that moment, composed from the
// loaded picture rather than from the copy.
void FramingController::ComposeSlide() {
  if (!pictures_ || !pictures_->loaded) return;
  slideWatcher_.setFuture(QtConcurrent::run(
      [pictures = pictures_, options = Options(), generation = generation_]() -> Slide {
        Slide slide{nullptr, options, generation};
        try {
          slide.surface = kvl::ComposeNew(*pictures->loaded, options);
        } catch (const std::exception&) {
          // Konwertuj composes it again and shows why it fails.
        }
        return slide;
      }));
}
