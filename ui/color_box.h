#pragma once
// ColorBox: the drop-down list of named colours with a "Custom..." entry of
// its own, as the description's text and background colours are chosen.

#include <QComboBox>

#include <functional>
#include <optional>

#include "slide/color.h"

class ColorBox : public QComboBox {
  Q_OBJECT

 public:
  // Shows a colour dialog starting from `current`; the chosen colour, or
  // nothing when the user cancelled.
  using ColorDialogFn = std::function<std::optional<kvl::TColor>(QWidget* parent, kvl::TColor current)>;
  // Milliseconds from an arbitrary start; type-ahead measures its pauses with it.
  using ClockFn = std::function<qint64()>;

  explicit ColorBox(QWidget* parent = nullptr);

  // The colour of the entry now selected; for "Custom...", the custom colour.
  kvl::TColor Selected() const;
  // Selects the first named entry holding `color`, else the custom entry,
  // which then takes `color`. Raises no Change.
  void SetSelected(kvl::TColor color);
  kvl::TColor CustomColor() const;

  void SetColorDialog(ColorDialogFn dialog);
  void SetClock(ClockFn clock);

 signals:
  // The user settled on a colour (OnChange).
  void Change();

 private:
  ColorDialogFn colorDialog_;
  ClockFn clock_;
  kvl::TColor customColor_ = kvl::clBlack;
};
