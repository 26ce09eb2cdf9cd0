#pragma once
// OpenPictureDialog: the picture chooser, a file dialog with a preview pane.
//
// CreateDialog() builds the dialog exactly as the next showing presents it
// and Conclude() takes its outcome, so both can be exercised on a dialog
// shown without a modal loop; Execute() joins them around exec().

#include <memory>

#include <QObject>
#include <QString>
#include <QStringList>

class QFileDialog;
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

  // The filter entries as the dialog lists them: "Bitmaps (*.bmp)", "Jpeg (*.jpg)".
  QStringList NameFilters() const;
  // A fresh, modal, non-native open dialog with the preview pane at its
  // right, opening on the remembered path and filter entry.
  std::unique_ptr<QFileDialog> CreateDialog(QWidget* parent) const;
  // Takes the outcome of a showing of CreateDialog()'s dialog: on
  // QDialog::Accepted with a file chosen, remembers its absolute path and
  // filter entry and returns true; otherwise changes nothing.
  bool Conclude(const QFileDialog& dialog, int result);

  // Whether the preview pane shows pictures upright by their EXIF
  // orientation (the window's composition choice), from the next showing.
  void SetAutoOrient(bool autoOrient) { autoOrient_ = autoOrient; }

 private:
  QString fileName_;
  bool autoOrient_ = false;
  int filterIndex_ = 1;
};
