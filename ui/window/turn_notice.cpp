#include "ui/window/turn_notice.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QToolTip>

TurnNotice::TurnNotice(QWidget* preview, QWidget* parent) : QFrame(parent) {
  setObjectName(QStringLiteral("TurnNotice"));
  // A tooltip's colours, as the window's other notices have, so it reads as
  // a word about the picture rather than a part of it.
  setPalette(QToolTip::palette());
  setBackgroundRole(QPalette::ToolTipBase);
  setForegroundRole(QPalette::ToolTipText);
  setAutoFillBackground(true);
  setFrameStyle(QFrame::Box | QFrame::Plain);

  text_ = new QLabel(QString::fromUtf8("Zdjęcie jest zapisane obrócone."), this);
  text_->setForegroundRole(QPalette::ToolTipText);
  turn_ = new QPushButton(QString::fromUtf8("Obróć według EXIF"), this);
  turn_->setObjectName(QStringLiteral("TurnByExif"));
  // The window presses it for Enter, as its own buttons; it is no default.
  turn_->setAutoDefault(false);
  turn_->setFocusPolicy(Qt::NoFocus);
  auto* row = new QHBoxLayout(this);
  row->setContentsMargins(4, 2, 2, 2);
  row->addWidget(text_, 1);
  row->addWidget(turn_);
  connect(turn_, &QPushButton::clicked, this, &TurnNotice::TurnWanted);

  const QRect over = preview->geometry();
  setGeometry(over.left(), over.top(), over.width(), sizeHint().height());
  hide();
}
