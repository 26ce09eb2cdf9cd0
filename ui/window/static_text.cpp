/*
 * Makes a plain-text QLabel that never wraps, takes no focus, and resizes itself from its font's
 * metrics whenever its caption or font changes. Colours are set through the palette, and setting
 * them also makes the label paint its own background.
 */
#include "ui/window/static_text.h"

#include <QColor>
#include <QFontMetrics>
#include <QPalette>

namespace {

// A static text's caption sits inside a border of 2 pixels each way.
constexpr int kStaticTextPadding = 2;

// Builds the colour from the red, green and blue channels only, so the result is always fully
// opaque.
QColor ToQColor(kvl::TColor c) { return QColor(kvl::RedOf(c), kvl::GreenOf(c), kvl::BlueOf(c)); }

}  // namespace

StaticText::StaticText(const QString& caption, QWidget* parent) : QLabel(parent) {
  setTextFormat(Qt::PlainText);
  setWordWrap(false);
  setAlignment(Qt::AlignLeft | Qt::AlignTop);
  setContentsMargins(kStaticTextPadding, kStaticTextPadding, kStaticTextPadding,
                     kStaticTextPadding);
  setFocusPolicy(Qt::NoFocus);
  QLabel::setText(caption);
  FitToCaption();
}

void StaticText::SetCaption(const QString& caption) {
  // Returning early here skips both the relayout and the repaint.
  if (caption == text()) return;
  QLabel::setText(caption);
  FitToCaption();
}

void StaticText::SetCaptionFont(const QFont& font) {
  setFont(font);
  FitToCaption();
}

void StaticText::SetColors(kvl::TColor fontColor, kvl::TColor backgroundColor) {
  fontColor_ = fontColor;
  backgroundColor_ = backgroundColor;
  QPalette p = palette();
  p.setColor(QPalette::WindowText, ToQColor(fontColor));
  p.setColor(QPalette::Window, ToQColor(backgroundColor));
  setPalette(p);
  // Without auto-fill, the Window colour set above would never be painted behind the text.
  setAutoFillBackground(true);
}

// For example, a caption 50 pixels wide in a font 16 pixels high gives a size of 54 by 20.
void StaticText::FitToCaption() {
  const QFontMetrics metrics(font());
  // Left and top stay where they are; the text grows to the right.
  resize(metrics.horizontalAdvance(text()) + 2 * kStaticTextPadding,
         metrics.height() + 2 * kStaticTextPadding);
}
