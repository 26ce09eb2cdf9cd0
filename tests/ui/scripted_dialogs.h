#pragma once
// The window's dialogs answered by a script: the pictures the chooser returns
// in turn (none once they run out), the colours the colour dialog returns in
// turn (none once they run out), and the error boxes' texts kept for the
// test to read.

#include <optional>
#include <vector>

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
  std::vector<kvl::TColor> colourAnswers;

  std::optional<QString> ChoosePicture(QWidget*) override {
    if (pictureAnswers.isEmpty()) return std::nullopt;
    return pictureAnswers.takeFirst();
  }
  std::optional<kvl::TColor> ChooseColor(QWidget*, kvl::TColor) override {
    if (colourAnswers.empty()) return std::nullopt;
    const kvl::TColor colour = colourAnswers.front();
    colourAnswers.erase(colourAnswers.begin());
    return colour;
  }
  void ShowError(QWidget*, const QString& text, const QString&) override { errorTexts << text; }
  std::optional<QString> ChooseFolder(QWidget*, const QString&) override {
    if (folderAnswers.isEmpty()) return std::nullopt;
    return folderAnswers.takeFirst();
  }
};
