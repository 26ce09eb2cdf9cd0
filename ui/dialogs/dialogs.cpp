/*
 * StandardDialogs wraps the picture chooser, ColorBox's colour dialog, a folder dialog and the
 * error box, turning a cancelled choice into std::nullopt.
 */
#include "ui/dialogs/dialogs.h"

#include <QDir>
#include <QFileDialog>

#include "ui/chooser/picture_dialog.h"
#include "ui/common/color_box.h"
#include "ui/dialogs/error_box.h"

std::optional<QString> StandardDialogs::ChoosePicture(QWidget* parent) {
  if (!pictureChooser_.Execute(parent)) return std::nullopt;
  return pictureChooser_.FileName();
}

std::optional<kvl::TColor> StandardDialogs::ChooseColor(QWidget* parent, kvl::TColor current) {
  // A fresh dialog each time, opened on the list's custom colour, which also
  // fills its first custom slot.
  return ColorBox::ShowColorDialog(parent, current);
}

void StandardDialogs::ShowError(QWidget* parent, const QString& text, const QString& file) {
  ShowErrorBox(parent, text, file);
}

void StandardDialogs::ShowAdvisedError(QWidget* parent, const QString& text, const QString& advice,
                                       const QString& file) {
  ShowErrorBox(parent, text, file, advice);
}

std::optional<QString> StandardDialogs::ChooseFolder(QWidget* parent, const QString& start) {
  const QString folder = QFileDialog::getExistingDirectory(
      parent, QStringLiteral("Zapisuj slajdy w"), start.isEmpty() ? QDir::homePath() : start);
  // getExistingDirectory returns an empty string when cancelled, which becomes nullopt.
  if (folder.isEmpty()) return std::nullopt;
  return folder;
}
