#include "ui/dialogs/error_box.h"

#include <string>

#include <QGridLayout>
#include <QLabel>
#include <QMessageBox>
#include <QSpacerItem>

#include "base/errors.h"
#include "ui/desktop.h"

QString ErrorBoxText(std::string_view message) {
  const std::string text = kvl::WithFullStop(message);
  return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

std::unique_ptr<QMessageBox> MakeErrorBox(QWidget* parent, const QString& text, const QString& file,
                                          const QString& advice) {
  const QString shown = advice.isEmpty() ? text : text + QLatin1Char('\n') + advice;
  auto box =
      std::make_unique<QMessageBox>(QMessageBox::Critical, QString::fromLatin1(kApplicationTitle),
                                    shown, QMessageBox::Ok, parent);
  // Messages are plain sentences; a path with "<" in it must show as typed.
  box->setTextFormat(Qt::PlainText);
  // The message says what went wrong; the line under it says with which file.
  if (!file.isEmpty()) {
    box->setInformativeText(file);
    // The informative line guesses its format on its own; a path is plain,
    // and stays on one line rather than breaking at a "/".
    if (auto* line = box->findChild<QLabel*>(QStringLiteral("qt_msgbox_informativelabel"))) {
      line->setTextFormat(Qt::PlainText);
      line->setWordWrap(false);
    }
  }
  box->setDefaultButton(QMessageBox::Ok);
  box->setEscapeButton(QMessageBox::Ok);
  // The box sizes itself to its text; an empty row as wide as the caption
  // needs keeps a short message from eliding the title.
  if (auto* grid = qobject_cast<QGridLayout*>(box->layout())) {
    grid->addItem(new QSpacerItem(WidthForCaption(box->windowTitle()), 0, QSizePolicy::Fixed,
                                  QSizePolicy::Minimum),
                  grid->rowCount(), 0, 1, grid->columnCount());
  }
  return box;
}

void ShowErrorBox(QWidget* parent, const QString& text, const QString& file,
                  const QString& advice) {
  const std::unique_ptr<QMessageBox> box = MakeErrorBox(parent, text, file, advice);
  box->exec();
}
