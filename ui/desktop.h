#pragma once
// What the window needs from the Linux desktop around it: Qt's own
// translations for the user's language, a place on the screen at any
// scale, title bars wide enough for their captions, and a busy cursor
// while the user waits.

#include <QPoint>
#include <QRect>
#include <QString>

class QLocale;
class QTranslator;
class QWidget;

// Loads Qt's own translations (qtbase_<language>) for `locale` from Qt's
// translations folder into `translator`; false when there are none for it,
// as for English.
bool LoadQtTranslations(QTranslator& translator, const QLocale& locale);

// Where a window whose frame is `frame` goes so that it lies on `available`:
// where it is when it fits, otherwise moved the least way in. A frame larger
// than the area keeps its top left corner on it.
QPoint KeepInside(const QRect& frame, const QRect& available);

// The narrowest a window can be for its title bar to show `caption` whole:
// the caption in the title bar's font, made bold as most window managers
// draw it, and room for an icon, three buttons and the gaps between them.
int WidthForCaption(const QString& caption);

// Keeps Qt's own dialogs from reading or writing the user's settings (the
// file dialog its history, the colour dialog its custom colours): the
// program stores nothing. Call before any dialog is made.
void KeepNoSettings();

// The wait cursor over the whole application while it lives.
class BusyCursor {
 public:
  BusyCursor();
  ~BusyCursor();
  BusyCursor(const BusyCursor&) = delete;
  BusyCursor& operator=(const BusyCursor&) = delete;
};
