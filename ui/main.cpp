// kvl-converter: the converter's window.

#include <csignal>

#include <QApplication>
#include <QIcon>
#include <QSettings>

#include "ui/Converter_bin3.h"
#include "ui/error_box.h"

namespace {

QIcon ApplicationIcon() {
  QIcon icon;
  for (const int size : {16, 24, 32, 48})
    icon.addFile(QStringLiteral(":/kvl/kvl-converter-%1.png").arg(size), QSize(size, size));
  return icon;
}

}  // namespace

int main(int argc, char** argv) {
  // The icons sit in the window's static library, whose resource object
  // the linker keeps only when something names it.
  Q_INIT_RESOURCE(kvl);

  // A file-size limit must end a conversion as "Disk full", not the program.
  std::signal(SIGXFSZ, SIG_IGN);

  // The program reads and stores nothing. Qt's own dialogs keep state in
  // the user's settings (the colour dialog its custom colours); a folder that
  // can never be created keeps them from reading or writing any file.
  const QString nowhere = QStringLiteral("/proc/self/kvl-converter-keeps-no-settings");
  QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, nowhere);
  QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, nowhere);

  // Qt takes its own platform options from argv; the window reads nothing else.
  QApplication app(argc, argv);
  QApplication::setApplicationName(QStringLiteral("kvl-converter"));
  QApplication::setApplicationDisplayName(QString::fromLatin1(kApplicationTitle));
  QApplication::setDesktopFileName(QStringLiteral("kvl-converter"));
  QApplication::setWindowIcon(ApplicationIcon());

  TForm1 Form1;
  Form1.show();
  return app.exec();
}
