#include "ui/window/notice_balloon.h"

#include <algorithm>

#include <QScreen>
#include <QStyle>
#include <QToolTip>

namespace {

// The gap between the balloon and the control it speaks of.
constexpr int kGap = 4;

}  // namespace

NoticeBalloon::NoticeBalloon(QWidget* owner)
    : QLabel(owner, Qt::ToolTip | Qt::FramelessWindowHint | Qt::WindowDoesNotAcceptFocus) {
  setObjectName(QStringLiteral("Notice"));
  // The tooltip's own look, so the desktop's style draws it as one.
  setForegroundRole(QPalette::ToolTipText);
  setBackgroundRole(QPalette::ToolTipBase);
  setPalette(QToolTip::palette());
  setFont(QToolTip::font());
  setAutoFillBackground(true);
  setFrameStyle(QFrame::Box | QFrame::Plain);
  setMargin(style()->pixelMetric(QStyle::PM_ToolTipLabelFrameWidth, nullptr, this) + 2);
  setTextFormat(Qt::PlainText);
  setAttribute(Qt::WA_ShowWithoutActivating);
  setAttribute(Qt::WA_TransparentForMouseEvents);
  setFocusPolicy(Qt::NoFocus);
  hideTimer_.setSingleShot(true);
  hideTimer_.setInterval(kShowMilliseconds);
  connect(&hideTimer_, &QTimer::timeout, this, &QWidget::hide);
}

void NoticeBalloon::ShowAt(QWidget* anchor, const QString& text) {
  setText(text);
  setAccessibleName(text);
  adjustSize();
  const QRect button(anchor->mapToGlobal(QPoint(0, 0)), anchor->size());
  QPoint place(button.right() + 1 - width(), button.top() - kGap - height());
  if (QScreen* screen = anchor->screen()) {
    const QRect room = screen->availableGeometry();
    place.setX(
        std::clamp(place.x(), room.left(), std::max(room.left(), room.right() + 1 - width())));
    // No room above: below the control instead.
    if (place.y() < room.top()) place.setY(button.bottom() + 1 + kGap);
  }
  move(place);
  show();
  hideTimer_.start();  // a second notice starts the time again
}
