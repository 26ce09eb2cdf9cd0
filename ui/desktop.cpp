#include "ui/desktop.h"

#include <algorithm>

#include <QApplication>
#include <QFont>
#include <QFontMetrics>
#include <QLibraryInfo>
#include <QLocale>
#include <QSettings>
#include <QStyle>
#include <QTranslator>

namespace {

// The icon at the left and close, minimise and maximise at the right, each
// about as wide as the title bar is high, one slot more for the gaps between
// them and for a window manager's title font wider than ours, and margins.
// (Openbox at 96 dpi elides "Preview" below 165 pixels; this gives 183.)
constexpr int kTitleBarSlots = 5;
constexpr int kTitleBarMargins = 16;

}  // namespace

bool LoadQtTranslations(QTranslator& translator, const QLocale& locale) {
  return translator.load(locale, QStringLiteral("qtbase"), QStringLiteral("_"),
                         QLibraryInfo::path(QLibraryInfo::TranslationsPath));
}

QPoint KeepInside(const QRect& frame, const QRect& available) {
  if (available.contains(frame)) return frame.topLeft();
  int left = frame.left();
  int top = frame.top();
  if (frame.right() > available.right()) left -= frame.right() - available.right();
  if (frame.bottom() > available.bottom()) top -= frame.bottom() - available.bottom();
  return {std::max(left, available.left()), std::max(top, available.top())};
}

int WidthForCaption(const QString& caption) {
  QFont font = QApplication::font("QMdiSubWindowTitleBar");
  font.setBold(true);
  const int buttonSide = QApplication::style()->pixelMetric(QStyle::PM_TitleBarHeight);
  return QFontMetrics(font).horizontalAdvance(caption) + kTitleBarSlots * buttonSide +
         kTitleBarMargins;
}

BusyCursor::BusyCursor() { QGuiApplication::setOverrideCursor(Qt::WaitCursor); }

BusyCursor::~BusyCursor() { QGuiApplication::restoreOverrideCursor(); }

void KeepNoSettings() {
  // A folder that can never be created: every settings file under it fails
  // to open, so nothing is read and nothing is written.
  const QString nowhere = QStringLiteral("/proc/self/kvl-converter-keeps-no-settings");
  QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, nowhere);
  QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, nowhere);
}
