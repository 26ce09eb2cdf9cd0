#pragma once
// The Polish line the error box shows under a failure's message: what the
// user can do about it. The message itself stays as the core words it.

#include <string_view>

#include <QString>

// What to do after `message` (as the core raised it, before the full-stop
// rule); empty for a message with no such advice. `foldersEntry` is the
// name of the menu entry that chooses where slides go, which the advice for
// a slide that cannot be written points to.
QString ErrorAdvice(std::string_view message, const QString& foldersEntry);
