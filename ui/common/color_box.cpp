#include "ui/common/color_box.h"

#include <QAbstractItemView>
#include <QColorDialog>
#include <QElapsedTimer>
#include <QKeyEvent>
#include <QPainter>
#include <QPixmap>
#include <QStyle>
#include <QStyledItemDelegate>
#include <QWheelEvent>

#include "base/named_colors.h"

namespace {

// The swatch is a square a little smaller than the entry, so its frame
// stays clear of the entry's edges.
constexpr int kSwatchSide = 12;
// QColorDialog has sixteen custom slots; only the first one is ours.
constexpr int kCustomSlots = 16;
constexpr int kColorRole = Qt::UserRole;

QColor ToQColor(kvl::TColor color) {
  return QColor(kvl::RedOf(color), kvl::GreenOf(color), kvl::BlueOf(color));
}

kvl::TColor FromQColor(const QColor& color) {
  const QColor rgb = color.toRgb();
  return kvl::MakeColor(static_cast<std::uint8_t>(rgb.red()),
                        static_cast<std::uint8_t>(rgb.green()),
                        static_cast<std::uint8_t>(rgb.blue()));
}

// Keeps every entry of the opened list exactly kItemHeight pixels high.
class FixedHeightDelegate : public QStyledItemDelegate {
 public:
  using QStyledItemDelegate::QStyledItemDelegate;
  QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override {
    QSize size = QStyledItemDelegate::sizeHint(option, index);
    size.setHeight(ColorBox::kItemHeight);
    return size;
  }
};

qint64 MonotonicMs() {
  static QElapsedTimer timer = [] {
    QElapsedTimer t;
    t.start();
    return t;
  }();
  return timer.elapsed();
}

}  // namespace

ColorBox::ColorBox(QWidget* parent)
    : QComboBox(parent), colorDialog_(&ColorBox::ShowColorDialog), clock_(&MonotonicMs) {
  setEditable(false);
  // Styles that open the list like a menu show every entry and ignore the
  // visible count; this asks for a plain scrolling list instead.
  setStyleSheet(QStringLiteral("QComboBox { combobox-popup: 0; }"));
  setMaxVisibleItems(kDropDownCount);
  setIconSize(QSize(kSwatchSide, kSwatchSide));
  setItemDelegate(new FixedHeightDelegate(this));

  addItem(SwatchIcon(customColor_), QStringLiteral("Custom..."), QVariant::fromValue(customColor_));
  for (const auto& entry : kvl::kNamedColors)
    addItem(SwatchIcon(entry.color),
            QString::fromUtf8(entry.name.data(), static_cast<qsizetype>(entry.name.size())),
            QVariant::fromValue(entry.color));
  SetSelected(kvl::clBlack);

  // With keys and the wheel handled here, activated() comes only from a
  // choice in the opened list.
  connect(this, &QComboBox::activated, this, &ColorBox::OnActivated);
}

kvl::TColor ColorBox::Selected() const {
  const int index = currentIndex();
  if (index <= kCustomIndex) return customColor_;
  return itemData(index, kColorRole).value<kvl::TColor>();
}

void ColorBox::SetSelected(kvl::TColor color) {
  for (int index = kCustomIndex + 1; index < count(); ++index) {
    if (itemData(index, kColorRole).value<kvl::TColor>() == color) {
      setCurrentIndex(index);
      return;
    }
  }
  SetCustomColor(color);
  setCurrentIndex(kCustomIndex);
}

kvl::TColor ColorBox::CustomColor() const { return customColor_; }

void ColorBox::SetColorDialog(ColorDialogFn dialog) { colorDialog_ = std::move(dialog); }

void ColorBox::SetClock(ClockFn clock) { clock_ = std::move(clock); }

std::unique_ptr<QColorDialog> ColorBox::CreateColorDialog(QWidget* parent, kvl::TColor current) {
  // The custom slots are shared by every QColorDialog of the process; reset
  // them so a slot the user filled last time is not offered again.
  QColorDialog::setCustomColor(0, ToQColor(current));
  for (int slot = 1; slot < kCustomSlots; ++slot)
    QColorDialog::setCustomColor(slot, QColor(Qt::white));

  auto dialog = std::make_unique<QColorDialog>(ToQColor(current), parent);
  dialog->setOption(QColorDialog::DontUseNativeDialog);
  return dialog;
}

std::optional<kvl::TColor> ColorBox::ShowColorDialog(QWidget* parent, kvl::TColor current) {
  const std::unique_ptr<QColorDialog> dialog = CreateColorDialog(parent, current);
  if (dialog->exec() != QDialog::Accepted) return std::nullopt;
  return FromQColor(dialog->selectedColor());
}

QIcon ColorBox::SwatchIcon(kvl::TColor color) {
  QPixmap pixmap(kSwatchSide, kSwatchSide);
  pixmap.fill(ToQColor(color));
  QPainter painter(&pixmap);
  painter.setPen(QColor(Qt::black));
  painter.drawRect(0, 0, kSwatchSide - 1, kSwatchSide - 1);
  return QIcon(pixmap);
}

void ColorBox::showPopup() {
  indexAtPopup_ = currentIndex();
  // The opened list may be wider than the closed field, so no name is cut.
  QAbstractItemView* list = view();
  list->setMinimumWidth(list->sizeHintForColumn(0) +
                        list->style()->pixelMetric(QStyle::PM_ScrollBarExtent) +
                        2 * list->frameWidth());
  QComboBox::showPopup();
}

void ColorBox::OnActivated(int index) {
  if (index == kCustomIndex) {
    // Always opens the dialog, also when "Custom..." was already selected:
    // that is the only way to pick another custom colour.
    if (RunCustomDialog()) emit Change();
    return;
  }
  // Clicking the entry that was already selected changes nothing, and the
  // label already carries that colour, so no Change.
  if (index != indexAtPopup_) emit Change();
}

bool ColorBox::RunCustomDialog() {
  if (!colorDialog_) return false;
  const std::optional<kvl::TColor> chosen = colorDialog_(this, customColor_);
  if (!chosen) return false;
  SetCustomColor(*chosen);
  return true;
}

void ColorBox::SetCustomColor(kvl::TColor color) {
  customColor_ = color;
  setItemIcon(kCustomIndex, SwatchIcon(color));
  setItemData(kCustomIndex, QVariant::fromValue(color), kColorRole);
}

void ColorBox::MoveTo(int index) {
  if (index < 0 || index >= count() || index == currentIndex()) return;
  setCurrentIndex(index);
  emit Change();
}

void ColorBox::keyPressEvent(QKeyEvent* event) {
  const bool plain =
      (event->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier)) == 0;
  switch (event->key()) {
    case Qt::Key_Up:
    case Qt::Key_Left:
    case Qt::Key_PageUp:
      if (!plain) break;
      MoveTo(currentIndex() - 1);
      return;
    case Qt::Key_Down:
    case Qt::Key_Right:
    case Qt::Key_PageDown:
      if (!plain) break;  // Alt+Down still opens the list
      MoveTo(currentIndex() + 1);
      return;
    case Qt::Key_Home: MoveTo(0); return;
    case Qt::Key_End: MoveTo(count() - 1); return;
    case Qt::Key_Return:
    case Qt::Key_Enter:
      if (currentIndex() == kCustomIndex) {
        // Confirming here reports the change, so the label always follows
        // what the list shows after a confirmed dialog.
        if (RunCustomDialog()) emit Change();
        return;
      }
      event->ignore();
      return;
    default: break;
  }

  const QString text = event->text();
  const bool printable = plain && !text.isEmpty() && text.at(0).isPrint();
  // A space starts no search (it opens the list), but within a running
  // prefix it belongs to it, as in "Money Green".
  const bool continuesPrefix =
      !typedPrefix_.isEmpty() && lastTypedAt_ && clock_() - *lastTypedAt_ < kTypeAheadPauseMs;
  if (printable && (!text.at(0).isSpace() || continuesPrefix)) {
    TypeAhead(text);
    return;
  }
  // Only keys that open or close the list reach QComboBox: its own
  // handling of the rest would search or move the selection unreported.
  const int key = event->key();
  const bool opensOrCloses = key == Qt::Key_Space || key == Qt::Key_F4 || key == Qt::Key_Escape ||
                             (key == Qt::Key_Down && (event->modifiers() & Qt::AltModifier));
  if (opensOrCloses) {
    QComboBox::keyPressEvent(event);
    return;
  }
  event->ignore();
}

void ColorBox::TypeAhead(const QString& text) {
  const qint64 now = clock_();
  if (!lastTypedAt_ || now - *lastTypedAt_ >= kTypeAheadPauseMs) typedPrefix_.clear();
  lastTypedAt_ = now;
  typedPrefix_ += text;
  for (int index = 0; index < count(); ++index) {
    if (itemText(index).startsWith(typedPrefix_, Qt::CaseInsensitive)) {
      MoveTo(index);
      return;
    }
  }
}

void ColorBox::wheelEvent(QWheelEvent* event) {
  // The wheel would change the colour behind the user's back while
  // scrolling past the list; it leaves the selection alone.
  event->ignore();
}
