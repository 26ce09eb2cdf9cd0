#pragma once
// The error box: every failure the window meets ends here, in one modal
// message box captioned with the application title.

#include <memory>
#include <string_view>

#include <QString>

class QMessageBox;
class QWidget;

// The application title, the error box's caption and the taskbar's name.
inline constexpr char kApplicationTitle[] = "Konwerter BMP->KVL";

// The text the box shows for an error message (UTF-8): the message with a
// "." added unless it is empty or already ends in a character up to 0x2E.
QString ErrorBoxText(std::string_view message);

// The box itself, not yet shown: caption, error icon, one OK button, `text`
// with `advice` on a line of its own under it (none when empty), and under
// them, as its informative line, `file`: the path of the file the failure
// concerns (none when empty).
std::unique_ptr<QMessageBox> MakeErrorBox(QWidget* parent, const QString& text,
                                          const QString& file = QString(),
                                          const QString& advice = QString());

// Shows the box modally and waits until the user closes it.
void ShowErrorBox(QWidget* parent, const QString& text, const QString& file = QString(),
                  const QString& advice = QString());
