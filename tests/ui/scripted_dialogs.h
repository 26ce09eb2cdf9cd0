#pragma once
// The window's dialogs answered by a script: the pictures the chooser returns
// in turn (none once they run out), no colour chosen, and the error boxes'
// texts kept for the test to read.

#include <optional>

#include <QString>
#include <QStringList>

#include "base/color.h"
#include "ui/dialogs/dialogs.h"

class ScriptedDialogs : public WindowDialogs {
 public:
  QStringList pictureAnswers;
  QStringList errorTexts;
  // The folders the folder chooser returns in turn (none once they run out).
  QStringList folderAnswers;

  std::optional<QString> ChoosePicture(QWidget*) override {
    if (pictureAnswers.isEmpty()) return std::nullopt;
    return pictureAnswers.takeFirst();
  }
  std::optional<kvl::TColor> ChooseColor(QWidget*, kvl::TColor) override { return std::nullopt; }
  void ShowError(QWidget*, const QString& text, const QString&) override { errorTexts << text; }
  std::optional<QString> ChooseFolder(QWidget*, const QString&) override {
    if (folderAnswers.isEmpty()) return std::nullopt;
    return folderAnswers.takeFirst();
  }
};
