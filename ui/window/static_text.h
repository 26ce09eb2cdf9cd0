#pragma once
// StaticText: a caption sized to itself, the window's static texts and the
// description label over the preview.

#include <QLabel>
#include <QString>

#include "base/color.h"

// A static text: no border, no focus, and always as large as its caption
// plus 2 pixels on each side. Opaque ones paint their own background colour.
class StaticText : public QLabel {
  Q_OBJECT

 public:
  StaticText(const QString& caption, QWidget* parent);

  QString Caption() const { return text(); }
  // An equal caption changes nothing: no new size, no repaint.
  void SetCaption(const QString& caption);
  void SetCaptionFont(const QFont& font);

  // Opaque, with these colours (the label over the preview).
  void SetColors(kvl::TColor fontColor, kvl::TColor backgroundColor);
  kvl::TColor FontColor() const { return fontColor_; }
  kvl::TColor BackgroundColor() const { return backgroundColor_; }
  void SetFontColor(kvl::TColor color) { SetColors(color, backgroundColor_); }
  void SetBackgroundColor(kvl::TColor color) { SetColors(fontColor_, color); }

 private:
  void FitToCaption();

  kvl::TColor fontColor_ = kvl::clBlack;
  kvl::TColor backgroundColor_ = kvl::clWhite;
};
