// kvl-converter: the converter's window.

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include <QApplication>
#include <QIcon>
#include <QLocale>
#include <QStringList>
#include <QTranslator>

#include "ui/desktop.h"
#include "ui/dialogs/error_box.h"
#include "ui/window/Converter_bin3.h"

#ifndef KVL_VERSION
#error "KVL_VERSION must name the project's version"
#endif

namespace {

constexpr char kUsage[] =
    "Usage: kvl-converter [PICTURE | SLIDE | FOLDER]...\n"
    "Opens the converter's window. With one PICTURE (a BMP or JPEG file, or\n"
    "another kind the converter reads) the window opens with it loaded, as if\n"
    "it had been chosen with \"Wybierz\"; with one SLIDE (a .kvl file) it shows\n"
    "that slide, whose description and colours can be changed. Several files,\n"
    "or a FOLDER (every picture below it), open the window for many pictures.\n"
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

// The options Qt's application object takes for itself (and strips before
// the program sees its arguments): those that take a value, and those that
// stand alone. "--name" is read as "-name", and "-name=value" works too.
constexpr const char* kQtOptionsWithValue[] = {"platform",
                                               "platformpluginpath",
                                               "platformtheme",
                                               "plugin",
                                               "qwindowgeometry",
                                               "geometry",
                                               "qwindowicon",
                                               "icon",
                                               "qwindowtitle",
                                               "title",
                                               "session",
                                               "display",
                                               "name",
                                               "visual",
                                               "style",
                                               "stylesheet",
                                               "qmljsdebugger"};
constexpr const char* kQtFlags[] = {"reverse", "testability", "nograb", "dograb", "widgetcount"};

bool Names(const char* const* names, std::size_t count, std::string_view name) {
  return std::find(names, names + count, name) != names + count;
}

// Checks the program's own arguments before any display is opened, so bad
// usage ends with status 2 with or without one. Empty when they are fine,
// otherwise the line that says what is wrong.
std::string UsageError(int argc, char** argv) {
  for (int i = 1; i < argc; ++i) {
    const std::string_view arg = argv[i];
    if (arg == "--") break;
    if (arg.size() < 2 || arg[0] != '-') continue;
    std::string_view name = arg.substr(arg[1] == '-' ? 2 : 1);
    const std::size_t equals = name.find('=');
    const bool hasValue = equals != std::string_view::npos;
    name = name.substr(0, equals);
    if (Names(kQtOptionsWithValue, std::size(kQtOptionsWithValue), name)) {
      if (!hasValue) ++i;  // the value is the next argument
      continue;
    }
    if (!hasValue && Names(kQtFlags, std::size(kQtFlags), name)) continue;
    return "unknown option " + std::string(arg);
  }
  return {};
}

int ReportUsageError(const std::string& error) {
  std::fprintf(stderr, "kvl-converter: %s\n%s", error.c_str(), kUsage);
  return 2;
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

  if (const std::string error = UsageError(argc, argv); !error.empty())
    return ReportUsageError(error);

  // The icons sit in the window's static library, whose resource object
  // the linker keeps only when something names it.
  Q_INIT_RESOURCE(kvl);

  // A file-size limit must end a conversion as "Disk full", not the program.
  std::signal(SIGXFSZ, SIG_IGN);

  KeepNoSettings();

  // Qt takes its own platform options from argv; the picture is what is left.
  gDisplayTried = DisplayToTry(argc, argv);
  gPreviousHandler = qInstallMessageHandler(StartupMessageHandler);
  QApplication app(argc, argv);
  qInstallMessageHandler(gPreviousHandler);
  PassOnHeldMessages();

  // What Qt left are the files, already checked above.
  QStringList files = QCoreApplication::arguments().mid(1);
  if (!files.isEmpty() && files.front() == QLatin1String("--")) files.removeFirst();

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
  // Open with: the files load once the window is on the screen, so a
  // failure's error box stands over it.
  if (!files.isEmpty())
    QMetaObject::invokeMethod(
        &Form1, [&Form1, files] { Form1.OpenFiles(files); }, Qt::QueuedConnection);
  return app.exec();
}
