#pragma once
// ColorBox: the drop-down list of named colours with a "Custom..." entry of
// its own, as the description's text and background colours are chosen.
//
// Change is raised only for what the user settles on: a click in the opened
// list, a confirmed colour dialog, an arrow-key step or a type-ahead jump.
// QComboBox's own keyboard search, wheel handling and activation signals are
// kept from reporting anything else.

#include <QComboBox>
#include <QString>

class QColorDialog;

#include <functional>
#include <memory>
#include <optional>

#include "base/color.h"

class ColorBox : public QComboBox {
  Q_OBJECT

 public:
  // Shows a colour dialog starting from `current`; the chosen colour, or
  // nothing when the user cancelled.
  using ColorDialogFn =
      std::function<std::optional<kvl::TColor>(QWidget* parent, kvl::TColor current)>;
  // Milliseconds from an arbitrary start; type-ahead measures its pauses with it.
  using ClockFn = std::function<qint64()>;

  // Index of the custom entry; the named colours follow it in list order.
  static constexpr int kCustomIndex = 0;
  // Each entry is this many pixels high.
  static constexpr int kItemHeight = 16;
  // The opened list shows this many entries and scrolls.
  static constexpr int kDropDownCount = 8;
  // Letters typed less than this many milliseconds apart extend the prefix.
  static constexpr qint64 kTypeAheadPauseMs = 500;

  explicit ColorBox(QWidget* parent = nullptr);

  // The colour of the entry now selected; for "Custom...", the custom colour.
  kvl::TColor Selected() const;
  // Selects the first named entry holding `color`, else the custom entry,
  // which then takes `color`. Raises no Change.
  void SetSelected(kvl::TColor color);
  kvl::TColor CustomColor() const;

  void SetColorDialog(ColorDialogFn dialog);
  void SetClock(ClockFn clock);

  // The real colour dialog: a fresh QColorDialog whose current colour and
  // first custom slot are `current`, the other slots blank (white).
  static std::unique_ptr<QColorDialog> CreateColorDialog(QWidget* parent, kvl::TColor current);
  // Runs CreateColorDialog's dialog modally; the default ColorDialogFn.
  static std::optional<kvl::TColor> ShowColorDialog(QWidget* parent, kvl::TColor current);

  // The swatch an entry shows for `color`.
  static QIcon SwatchIcon(kvl::TColor color);

  // Notes the entry selected when the list opens, to tell a new choice
  // from a click on the entry already selected.
  void showPopup() override;

 signals:
  // The user settled on a colour (OnChange).
  void Change();

 protected:
  void keyPressEvent(QKeyEvent* event) override;
  void wheelEvent(QWheelEvent* event) override;

 private:
  void OnActivated(int index);
  // Runs the colour dialog for the custom entry; true when it was confirmed
  // and the custom colour (and its swatch) changed to the dialog's colour.
  bool RunCustomDialog();
  void SetCustomColor(kvl::TColor color);
  // Moves to `index` as a user action; raises Change when the selection moved.
  void MoveTo(int index);
  void TypeAhead(const QString& text);

  ColorDialogFn colorDialog_;
  ClockFn clock_;
  kvl::TColor customColor_ = kvl::clBlack;
  int indexAtPopup_ = -1;
  QString typedPrefix_;
  std::optional<qint64> lastTypedAt_;
};
