#pragma once
// The description's key filter: every character typed into the edit, by a
// key or committed by an input method, first passes the window's handler
// (TForm1::OpisKeyPress), which discards it by setting it to 0.

#include <functional>
#include <optional>

#include <QObject>

class QEvent;
class QInputMethodEvent;
class QKeyEvent;
class QKeySequence;
class QLineEdit;

// The character a key press types, as the edit would see it: nothing for
// keys that type none (arrows, Delete, Insert, function keys) and for Tab,
// which moves the focus before any edit sees it. Ctrl with a letter types
// that letter's control character, whatever text the platform reports.
std::optional<char32_t> TypedCharacter(const QKeyEvent& event);

class OpisKeyFilter : public QObject {
  Q_OBJECT

 public:
  // The handler: `key` is the typed character; 0 on return discards it.
  using KeyPress = std::function<void(char32_t& key)>;

  // Filters what is typed into `edit`, on which it installs itself; the
  // edit owns it.
  OpisKeyFilter(QLineEdit* edit, KeyPress keyPress);

  // True when the filter discards what `shortcut` types.
  bool Refuses(const QKeySequence& shortcut) const;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  // True when the key press ends here, discarded or typed by the filter.
  bool FilterKey(QKeyEvent& event) const;
  void FilterInput(QInputMethodEvent& event) const;

  QLineEdit* edit_;
  KeyPress keyPress_;
};
