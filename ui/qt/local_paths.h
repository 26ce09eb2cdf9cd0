#pragma once
// File names cross between the window and the core here: the core takes
// and gives paths as bytes in the system's own encoding (which need not be
// UTF-8), the window holds them as QString.

#include <string>

#include <QString>

// `path` as the core opens it.
std::string LocalPath(const QString& path);

// A path the core gave, as the window holds and shows it.
QString ShownPath(const std::string& path);

// The last part of a path the core gave, as a list or a notice shows it.
QString ShownName(const std::string& path);
