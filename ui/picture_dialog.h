#pragma once
// OpenPictureDialog: the picture chooser, a file dialog with a preview pane.

#include <QObject>
#include <QString>

class QWidget;

class OpenPictureDialog : public QObject {
  Q_OBJECT

 public:
  explicit OpenPictureDialog(QObject* parent = nullptr);

  // "Bitmaps (*.bmp)|*.bmp|Jpeg (*.jpg)|*.jpg": shown text and pattern alternate.
  QString Filter() const;
  // 1-based entry of the filter in force, as remembered from the last confirmation.
  int FilterIndex() const;
  // After Execute() returned true: the chosen file's full path.
  QString FileName() const;

  // Shows the chooser modally; true when the user confirmed a file.
  bool Execute(QWidget* parent);

 private:
  QString fileName_;
  int filterIndex_ = 1;
};
