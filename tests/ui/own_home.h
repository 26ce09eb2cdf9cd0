#pragma once
// Every window test runs with a home folder of its own: Qt's dialogs keep
// history, custom colours and caches under the user's home and XDG folders,
// and a test must never touch the real ones. Each test class calls
// UseOwnHome() from its static initMain(), which Qt Test runs before the
// application object (and with it anything that reads these) exists.

#include <cstdlib>

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

// The test program's home, removed with everything in it when the program ends.
inline QTemporaryDir& OwnHome() {
  static QTemporaryDir home(QDir::tempPath() + QStringLiteral("/kvl-ui-home-XXXXXX"));
  return home;
}

// Points HOME and the XDG folders into OwnHome(); the programs a test starts
// inherit them.
inline void UseOwnHome() {
  QTemporaryDir& home = OwnHome();
  if (!home.isValid()) qFatal("no temporary home folder: %s", qPrintable(home.errorString()));
  const auto set = [&home](const char* name, const char* below) {
    const QString path = below ? home.filePath(QString::fromLatin1(below)) : home.path();
    if (!QDir().mkpath(path)) qFatal("cannot make %s", qPrintable(path));
    qputenv(name, QFile::encodeName(path));
  };
  set("HOME", nullptr);
  set("XDG_CONFIG_HOME", ".config");
  set("XDG_CACHE_HOME", ".cache");
  set("XDG_DATA_HOME", ".local/share");
  set("XDG_STATE_HOME", ".local/state");
}

// A fresh, empty home and no XDG folders of its own, as a new user's first
// run has: what the program writes anywhere under the home shows in it.
inline void UseFreshHome() {
  QTemporaryDir& home = OwnHome();
  if (!home.isValid()) qFatal("no temporary home folder: %s", qPrintable(home.errorString()));
  qputenv("HOME", QFile::encodeName(home.path()));
  for (const char* name : {"XDG_CONFIG_HOME", "XDG_CACHE_HOME", "XDG_DATA_HOME", "XDG_STATE_HOME"})
    qunsetenv(name);
}
