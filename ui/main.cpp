// kvl-converter: the converter's window.

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include <QApplication>
#include <QIcon>
#include <QLocale>
#include <QSettings>
#include <QStringList>
#include <QTranslator>

#include "ui/Converter_bin3.h"
#include "ui/desktop.h"
#include "ui/error_box.h"

#ifndef KVL_VERSION
#error "KVL_VERSION must name the project's version"
#endif

namespace {

constexpr char kUsage[] =
    "Usage: kvl-converter [PICTURE]\n"
    "Opens the converter's window. With PICTURE, a BMP or JPEG file, the\n"
    "window opens with it loaded, as if it had been chosen with \"Wybierz\".\n"
    "\n"
    "  --help     show this help and exit\n"
    "  --version  show the version and exit\n";

QIcon ApplicationIcon() {
  QIcon icon;
  for (const int size : {16, 24, 32, 48})
    icon.addFile(QStringLiteral(":/kvl/kvl-converter-%1.png").arg(size), QSize(size, size));
  return icon;
}

// The value of a Qt option such as "-platform xcb" or "-display=:1", from
// the command line as Qt will read it; null when it is not there.
const char* QtOption(int argc, char** argv, const char* name) {
  const std::size_t length = std::strlen(name);
  for (int i = 1; i < argc; ++i) {
    const char* arg = argv[i];
    if (arg[0] == '-' && arg[1] == '-') ++arg;  // Qt takes "--name" as "-name"
    if (arg[0] != '-' || std::strncmp(arg + 1, name, length) != 0) continue;
    if (arg[1 + length] == '=') return arg + 2 + length;
    if (arg[1 + length] == '\0' && i + 1 < argc) return argv[i + 1];
  }
  return nullptr;
}

// Which display the platform plugin will try, in the user's words.
std::string DisplayToTry(int argc, char** argv) {
  const char* platform = QtOption(argc, argv, "platform");
  if (platform == nullptr) platform = std::getenv("QT_QPA_PLATFORM");
  const std::string name = platform && *platform ? platform : "xcb";
  if (name.rfind("wayland", 0) == 0) {
    const char* display = std::getenv("WAYLAND_DISPLAY");
    return "Wayland display \"" + std::string(display && *display ? display : "wayland-0") + "\"";
  }
  if (name.rfind("xcb", 0) == 0) {
    const char* display = QtOption(argc, argv, "display");
    if (display == nullptr) display = std::getenv("DISPLAY");
    if (display == nullptr || *display == '\0') return "X display: DISPLAY is not set";
    return "X display \"" + std::string(display) + "\"";
  }
  return "platform \"" + name + "\"";
}

// While QApplication starts, a failing platform plugin ends the program with
// a fatal message and an abort; this turns that into one line and status 1.
// The plugin's other messages are held back and passed on once the window
// system is there.
std::string gDisplayTried;
QtMessageHandler gPreviousHandler = nullptr;
struct HeldMessage {
  QtMsgType type;
  QString category;
  QString text;
};
std::vector<HeldMessage> gHeldMessages;

void StartupMessageHandler(QtMsgType type, const QMessageLogContext& context, const QString& text) {
  if (type == QtFatalMsg) {
    std::fprintf(stderr, "kvl-converter: no display could be opened (%s)\n", gDisplayTried.c_str());
    std::_Exit(EXIT_FAILURE);
  }
  gHeldMessages.push_back(
      {type, QString::fromUtf8(context.category ? context.category : "default"), text});
}

void PassOnHeldMessages() {
  for (const HeldMessage& message : gHeldMessages) {
    const QByteArray category = message.category.toUtf8();
    const QMessageLogContext context(nullptr, 0, nullptr, category.constData());
    if (gPreviousHandler)
      gPreviousHandler(message.type, context, message.text);
    else
      std::fprintf(stderr, "%s\n", qPrintable(message.text));
  }
  gHeldMessages.clear();
}

}  // namespace

int main(int argc, char** argv) {
  // These need no display, so they work where none is.
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--") == 0) break;
    if (std::strcmp(argv[i], "--help") == 0 || std::strcmp(argv[i], "-h") == 0) {
      std::fputs(kUsage, stdout);
      return EXIT_SUCCESS;
    }
    if (std::strcmp(argv[i], "--version") == 0) {
      std::printf("kvl-converter %s\n", KVL_VERSION);
      return EXIT_SUCCESS;
    }
  }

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

  // Qt takes its own platform options from argv; the picture is what is left.
  gDisplayTried = DisplayToTry(argc, argv);
  gPreviousHandler = qInstallMessageHandler(StartupMessageHandler);
  QApplication app(argc, argv);
  qInstallMessageHandler(gPreviousHandler);
  PassOnHeldMessages();

  QStringList pictures = QCoreApplication::arguments().mid(1);
  if (!pictures.isEmpty() && pictures.front() == QLatin1String("--")) {
    pictures.removeFirst();
  } else if (!pictures.isEmpty() && pictures.front().startsWith(QLatin1Char('-'))) {
    std::fprintf(stderr, "kvl-converter: unknown option %s\n%s", qPrintable(pictures.front()),
                 kUsage);
    return 2;
  }
  if (pictures.size() > 1) {
    std::fprintf(stderr, "kvl-converter: one picture at most\n%s", kUsage);
    return 2;
  }

  // Qt's own dialogs speak the user's language; the window's texts are Polish.
  QTranslator qtTranslator;
  if (LoadQtTranslations(qtTranslator, QLocale()))
    QCoreApplication::installTranslator(&qtTranslator);

  QApplication::setApplicationName(QStringLiteral("kvl-converter"));
  QApplication::setApplicationVersion(QStringLiteral(KVL_VERSION));
  QApplication::setApplicationDisplayName(QString::fromLatin1(kApplicationTitle));
  QApplication::setDesktopFileName(QStringLiteral("kvl-converter"));
  QApplication::setWindowIcon(ApplicationIcon());

  TForm1 Form1;
  Form1.show();
  // Open with: the picture loads once the window is on the screen, so a
  // failure's error box stands over it.
  if (!pictures.isEmpty()) {
    const QString picture = pictures.front();
    QMetaObject::invokeMethod(
        &Form1, [&Form1, picture] { Form1.OpenPicture(picture); }, Qt::QueuedConnection);
  }
  return app.exec();
}
