/*
 * Converts paths between QString and the system's file-name encoding through QFile's encodeName
 * and decodeName.
 */
#include "ui/qt/local_paths.h"

#include <QFile>
#include <QFileInfo>

std::string LocalPath(const QString& path) { return QFile::encodeName(path).toStdString(); }

QString ShownPath(const std::string& path) { return QFile::decodeName(path.c_str()); }

QString ShownName(const std::string& path) { return QFileInfo(ShownPath(path)).fileName(); }
