#include "ui/dialogs.h"

#include <QColor>
#include <QColorDialog>

#include "ui/error_box.h"
#include "ui/picture_dialog.h"

std::optional<QString> StandardDialogs::ChoosePicture(QWidget* parent) {
  if (!pictureChooser_.Execute(parent)) return std::nullopt;
  return pictureChooser_.FileName();
}

std::optional<kvl::TColor> StandardDialogs::ChooseColor(QWidget* parent, kvl::TColor current) {
  // A fresh dialog each time, opened on the list's custom colour. Custom
  // slots are left alone: Qt keeps them in its own settings file, and this
  // program stores nothing.
  QColorDialog dialog(QColor(kvl::RedOf(current), kvl::GreenOf(current), kvl::BlueOf(current)),
                      parent);
  if (dialog.exec() != QDialog::Accepted) return std::nullopt;
  const QColor chosen = dialog.selectedColor();
  if (!chosen.isValid()) return std::nullopt;
  const QColor rgb = chosen.toRgb();
  return kvl::MakeColor(static_cast<std::uint8_t>(rgb.red()), static_cast<std::uint8_t>(rgb.green()),
                        static_cast<std::uint8_t>(rgb.blue()));
}

void StandardDialogs::ShowError(QWidget* parent, const QString& text) { ShowErrorBox(parent, text); }
