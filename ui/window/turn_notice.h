#pragma once
// TurnNotice: a strip over the top of the preview that says a photo is
// stored turned while the EXIF turn is off, with the one button that turns
// it. It stays until the shown picture no longer needs it; the preview
// under it changes only when the user presses the button.

#include <QFrame>

class QLabel;
class QPushButton;

class TurnNotice : public QFrame {
  Q_OBJECT

 public:
  // Lies over `preview`'s top edge, as wide as it; hidden until shown.
  TurnNotice(QWidget* preview, QWidget* parent);

  QLabel* Text() const { return text_; }
  QPushButton* TurnButton() const { return turn_; }

 signals:
  void TurnWanted();

 private:
  QLabel* text_ = nullptr;
  QPushButton* turn_ = nullptr;
};
