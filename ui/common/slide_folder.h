#pragma once
// SlideFolder: where the window puts its slides, beside each picture (as it
// always did) or in one folder the user chose, such as a frame's memory
// card. The main window and the batch window share one.

#include <QObject>
#include <QString>

class SlideFolder : public QObject {
  Q_OBJECT

 public:
  using QObject::QObject;

  // The chosen folder; empty: beside each picture.
  const QString& Folder() const { return folder_; }
  bool Beside() const { return folder_.isEmpty(); }
  // Raises Changed when the choice is another one.
  void Set(const QString& folder);

  // Where the slide of the picture at `picture` goes under this choice.
  QString SlideOf(const QString& picture) const;
  // "Zapisano: beach.kvl", with " w FOLDER" when the slide is not in its
  // picture's folder.
  static QString Notice(const QString& verb, const QString& slide, const QString& picture);

 signals:
  void Changed();

 private:
  QString folder_;
};
