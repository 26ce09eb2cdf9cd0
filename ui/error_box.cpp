/*
 * Builds the modal error box for a core message. ErrorBoxText applies the full-stop rule and
 * decodes the result as UTF-8. MakeErrorBox returns a critical box, not yet shown, that the caller
 * owns, and ShowErrorBox runs it until it is closed.
 */
#include "ui/error_box.h"

#include <string>

#include <QMessageBox>

#include "base/errors.h"

QString ErrorBoxText(std::string_view message) {
  const std::string text = kvl::WithFullStop(message);
  return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

std::unique_ptr<QMessageBox> MakeErrorBox(QWidget* parent, const QString& text) {
  auto box = std::make_unique<QMessageBox>(
      QMessageBox::Critical, QString::fromLatin1(kApplicationTitle), text, QMessageBox::Ok, parent);
  // Messages are plain sentences; a path with "<" in it must show as typed.
  box->setTextFormat(Qt::PlainText);
  // OK is both the default and the escape button, so Enter and Esc both close the box.
  box->setDefaultButton(QMessageBox::Ok);
  box->setEscapeButton(QMessageBox::Ok);
  return box;
}

void ShowErrorBox(QWidget* parent, const QString& text) {
  const std::unique_ptr<QMessageBox> box = MakeErrorBox(parent, text);
  box->exec();
}
