#pragma once
// NoticeBalloon: a tooltip-style line that tells, without asking anything,
// what just happened ("Zapisano: beach.kvl"). It stands next to a control
// for a few seconds, takes neither the focus nor a place in the layout, and
// a new notice replaces the one still showing.

#include <QLabel>
#include <QString>
#include <QTimer>

class NoticeBalloon : public QLabel {
  Q_OBJECT

 public:
  // About as long as a tooltip stays: long enough to read a file name.
  static constexpr int kShowMilliseconds = 3000;

  explicit NoticeBalloon(QWidget* owner);

  // Shows `text` just above `anchor`, its right edge at the anchor's, kept
  // on the anchor's screen; hides it again after kShowMilliseconds.
  void ShowAt(QWidget* anchor, const QString& text);

 private:
  QTimer hideTimer_;
};
