#pragma once
// WindowDialogs: every modal dialog the main window opens, behind one small
// interface, so the window can be driven with scripted answers.

#include <optional>

#include <QString>

#include "base/color.h"

class QWidget;
class OpenPictureDialog;

class WindowDialogs {
 public:
  virtual ~WindowDialogs() = default;

  // Shows the picture chooser; the confirmed full path, or nothing when the
  // user cancelled (or the dialog itself failed).
  virtual std::optional<QString> ChoosePicture(QWidget* parent) = 0;
  // Shows the colour dialog starting from `current`; the confirmed colour
  // (always plain RGB), or nothing on cancel.
  virtual std::optional<kvl::TColor> ChooseColor(QWidget* parent, kvl::TColor current) = 0;
  // Shows the error box with `text`, the message as the user reads it (the
  // full-stop rule already applied), and `file`, the path of the file the
  // failure concerns (empty when none does); returns when the user closed it.
  virtual void ShowError(QWidget* parent, const QString& text, const QString& file) = 0;
  // The same box with `advice`, a line in Polish under the message that
  // says what to do (none when empty). A script that reads only messages
  // gets them through ShowError.
  virtual void ShowAdvisedError(QWidget* parent, const QString& text, const QString& advice,
                                const QString& file) {
    (void)advice;
    ShowError(parent, text, file);
  }
  // Shows the platform's folder chooser opened on `start` (the folder the
  // slides go into now, or none); the confirmed folder's full path, or
  // nothing on cancel.
  virtual std::optional<QString> ChooseFolder(QWidget* parent, const QString& start) {
    (void)parent;
    (void)start;
    return std::nullopt;
  }
};

// The dialogs the user sees: the window's own picture chooser, a standard
// colour dialog and the error box.
class StandardDialogs : public WindowDialogs {
 public:
  explicit StandardDialogs(OpenPictureDialog& pictureChooser) : pictureChooser_(pictureChooser) {}

  std::optional<QString> ChoosePicture(QWidget* parent) override;
  std::optional<kvl::TColor> ChooseColor(QWidget* parent, kvl::TColor current) override;
  void ShowError(QWidget* parent, const QString& text, const QString& file) override;
  void ShowAdvisedError(QWidget* parent, const QString& text, const QString& advice,
                        const QString& file) override;
  std::optional<QString> ChooseFolder(QWidget* parent, const QString& start) override;

 private:
  OpenPictureDialog& pictureChooser_;
};
