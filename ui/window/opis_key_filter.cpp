/*
 * Turns what is typed into one line edit into single characters and passes each through the
 * handler, which may set it to 0 to discard it. TypedCharacter works out the character a key press
 * would type. FilterKey applies the handler to key presses, and FilterInput applies it to text
 * committed by an input method. Refuses replays a shortcut's first key through the same path to
 * tell whether the handler would discard what it types.
 */
#include "ui/window/opis_key_filter.h"

#include <utility>

#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QKeySequence>
#include <QLineEdit>

namespace {

// DEL passes the handler, but the edit would not insert this unprintable
// character itself.
constexpr char32_t kDelete = 0x7F;

}  // namespace

std::optional<char32_t> TypedCharacter(const QKeyEvent& event) {
  switch (event.key()) {
    case Qt::Key_Tab:
    case Qt::Key_Backtab:
    case Qt::Key_Delete:
    // These keys type nothing into the edit, whatever text the event carries.
    case Qt::Key_Insert: return std::nullopt;
    default: break;
  }
  const QList<uint> text = event.text().toUcs4();
  // Only the first code point of the event's text counts; a press with empty text types nothing.
  if (text.isEmpty()) return std::nullopt;
  char32_t code = text.front();
  const Qt::KeyboardModifiers mods = event.modifiers();
  if ((mods & Qt::ControlModifier) && !(mods & Qt::AltModifier)) {
    // Ctrl without Alt keeps only the low five bits. For example, 'l' (0x6C) becomes 0x0C and '['
    // (0x5B) becomes 0x1B (ESC), so the handler sees control codes however the platform spells the
    // text.
    if ((code >= U'a' && code <= U'z') || (code >= U'@' && code <= U'_')) code &= 0x1F;
  }
  return code;
}

OpisKeyFilter::OpisKeyFilter(QLineEdit* edit, KeyPress keyPress)
    : QObject(edit), edit_(edit), keyPress_(std::move(keyPress)) {
  edit_->installEventFilter(this);
}

bool OpisKeyFilter::Refuses(const QKeySequence& shortcut) const {
  if (shortcut.isEmpty()) return false;
  const QKeyCombination combination = shortcut[0];
  const Qt::Key key = combination.key();
  QString text;
  // Only letters get text, and in lower case, so Ctrl+L builds a press that TypedCharacter turns
  // into 0x0C. Other keys have empty text, type nothing, and are never refused.
  if (key >= Qt::Key_A && key <= Qt::Key_Z) text = QChar(u'a' + (key - Qt::Key_A));
  const QKeyEvent press(QEvent::KeyPress, key, combination.keyboardModifiers(), text);
  const std::optional<char32_t> typed = TypedCharacter(press);
  if (!typed) return false;
  char32_t typedKey = *typed;
  keyPress_(typedKey);
  return typedKey == 0;
}

bool OpisKeyFilter::eventFilter(QObject* watched, QEvent* event) {
  if (watched == edit_) {
    // A key press may be swallowed here; an input-method event always goes on to the edit, with
    // its commit string trimmed first.
    if (event->type() == QEvent::KeyPress) return FilterKey(static_cast<QKeyEvent&>(*event));
    if (event->type() == QEvent::InputMethod) {
      FilterInput(static_cast<QInputMethodEvent&>(*event));
      return false;
    }
  }
  return QObject::eventFilter(watched, event);
}

bool OpisKeyFilter::FilterKey(QKeyEvent& event) const {
  std::optional<char32_t> typed = TypedCharacter(event);
  if (!typed) return false;  // no character: the edit's own keys work as usual
  char32_t key = *typed;
  keyPress_(key);
  if (key == 0) return true;  // discarded before the edit sees it
  if (key == kDelete) {
    // The filter inserts DEL itself and consumes the press, since the edit would drop it.
    edit_->insert(QString(QChar(static_cast<char16_t>(kDelete))));
    return true;
  }
  return false;
}

void OpisKeyFilter::FilterInput(QInputMethodEvent& event) const {
  // Characters an input method commits are typed too: they pass the same
  // filter, one by one.
  const QString committed = event.commitString();
  if (committed.isEmpty()) return;
  QString kept;
  for (const char32_t codePoint : committed.toUcs4()) {
    char32_t key = codePoint;
    keyPress_(key);
    // Discarded characters are left out and kept ones are rebuilt in order.
    if (key != 0) kept.append(QString::fromUcs4(&key, 1));
  }
  // The event changes only when something was dropped, and it keeps its replacement range so the
  // edit replaces the same span.
  if (kept != committed)
    event.setCommitString(kept, event.replacementStart(), event.replacementLength());
}
