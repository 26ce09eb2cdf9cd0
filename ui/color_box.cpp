/*
 * Keeps one colour for the box: Selected and CustomColor both return customColor_, SetSelected
 * overwrites it, and the setters store the dialog and clock callables.
 */
#include "ui/color_box.h"

ColorBox::ColorBox(QWidget* parent) : QComboBox(parent) {}
kvl::TColor ColorBox::Selected() const { return customColor_; }
void ColorBox::SetSelected(kvl::TColor color) { customColor_ = color; }
kvl::TColor ColorBox::CustomColor() const { return customColor_; }
void ColorBox::SetColorDialog(ColorDialogFn dialog) { colorDialog_ = std::move(dialog); }
void ColorBox::SetClock(ClockFn clock) { clock_ = std::move(clock); }
