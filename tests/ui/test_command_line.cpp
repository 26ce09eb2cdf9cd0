// kvl-converter's command line, run as a program: what it prints and how it
// ends without opening a window.

#include <QProcess>
#include <QProcessEnvironment>
#include <QtTest>

#include "tests/ui/own_home.h"

#ifndef KVL_CONVERTER
#error "KVL_CONVERTER must name the program under test"
#endif

namespace {

// Runs the built kvl-converter binary, named by KVL_CONVERTER at compile time, as a child process
// with a chosen Qt platform and X display. It checks the exit status, standard output and standard
// error. RunProgram builds the environment, waits up to 30 seconds and collects both streams into
// a Run, which each test compares against fixed texts. The cases cover help and version without a
// usable display, the one-line failure when no display opens, and usage errors that exit with
// status 2 however the display is set up.
struct Run {
  // Stays -1 when the program timed out or did not exit normally, so any status comparison then
  // fails.
  int exitCode = -1;
  QString out;
  QString err;
};

// Runs the program with `arguments`; `display` and `platform` replace the
// environment's (an empty one is unset).
Run RunProgram(const QStringList& arguments, const QString& platform, const QString& display) {
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  // WAYLAND_DISPLAY is dropped in every run, so only QT_QPA_PLATFORM and DISPLAY decide which
  // display the program tries.
  env.remove(QStringLiteral("WAYLAND_DISPLAY"));
  const auto set = [&env](const QString& name, const QString& value) {
    if (value.isEmpty())
      env.remove(name);
    else
      env.insert(name, value);
  };
  set(QStringLiteral("QT_QPA_PLATFORM"), platform);
  set(QStringLiteral("DISPLAY"), display);
  QProcess process;
  process.setProcessEnvironment(env);
  process.start(QStringLiteral(KVL_CONVERTER), arguments);
  Run run;
  // On a timeout the process is killed and waited for, and the Run keeps -1 with empty streams.
  if (!process.waitForFinished(30000)) {
    process.kill();
    process.waitForFinished();
    return run;
  }
  if (process.exitStatus() == QProcess::NormalExit) run.exitCode = process.exitCode();
  // Both streams are read after the process has ended and decoded as UTF-8, so a test sees the
  // complete text.
  run.out = QString::fromUtf8(process.readAllStandardOutput());
  run.err = QString::fromUtf8(process.readAllStandardError());
  return run;
}

// A display number nothing listens on.
const QString kNoSuchDisplay = QStringLiteral(":9871");

}  // namespace

class TestCommandLine : public QObject {
  Q_OBJECT

 public:
  static void initMain() { UseOwnHome(); }

 private slots:
  void helpAndVersionNeedNoDisplay();
  void noDisplayIsOneLineAndStatusOne_data();
  void noDisplayIsOneLineAndStatusOne();
  void usageErrors_data();
  void usageErrors();
};

// Help and version must work under xcb pointed at a display nobody serves: both exit 0, write only
// to standard output, and help opens with the usage line.
void TestCommandLine::helpAndVersionNeedNoDisplay() {
  const Run help = RunProgram({QStringLiteral("--help")}, QStringLiteral("xcb"), kNoSuchDisplay);
  QCOMPARE(help.exitCode, 0);
  QVERIFY2(
      help.out.startsWith(QLatin1String("Usage: kvl-converter [PICTURE | SLIDE | FOLDER]...\n")),
      qPrintable(help.out));
  QVERIFY(help.out.contains(QLatin1String("--version")));
  QCOMPARE(help.err, QString());

  const Run version =
      RunProgram({QStringLiteral("--version")}, QStringLiteral("xcb"), kNoSuchDisplay);
  QCOMPARE(version.exitCode, 0);
  // KVL_VERSION is pasted into the literal at compile time, so the expected line follows the
  // build.
  QCOMPARE(version.out, QStringLiteral("kvl-converter " KVL_VERSION "\n"));
  QCOMPARE(version.err, QString());
}

void TestCommandLine::noDisplayIsOneLineAndStatusOne_data() {
  QTest::addColumn<QString>("display");
  QTest::addColumn<QStringList>("arguments");
  QTest::addColumn<QString>("line");
  // Each row expects exactly one line on standard error, naming the display that was tried or
  // saying DISPLAY is unset.
  QTest::newRow("a display nothing serves")
      << kNoSuchDisplay << QStringList()
      << QStringLiteral("kvl-converter: no display could be opened (X display \":9871\")\n");
  QTest::newRow("no DISPLAY at all")
      << QString() << QStringList()
      << QStringLiteral(
             "kvl-converter: no display could be opened (X display: DISPLAY is not set)\n");
  // The environment says :0, but the message names :9872 from the command line.
  QTest::newRow("-display on the command line wins")
      << QStringLiteral(":0") << QStringList{QStringLiteral("-display"), QStringLiteral(":9872")}
      << QStringLiteral("kvl-converter: no display could be opened (X display \":9872\")\n");
}

// Exactly one line on standard error, nothing on standard output, status 1.
void TestCommandLine::noDisplayIsOneLineAndStatusOne() {
  QFETCH(QString, display);
  QFETCH(QStringList, arguments);
  QFETCH(QString, line);
  const Run run = RunProgram(arguments, QStringLiteral("xcb"), display);
  QCOMPARE(run.exitCode, 1);
  QCOMPARE(run.err, line);
  QCOMPARE(run.out, QString());
}

void TestCommandLine::usageErrors_data() {
  QTest::addColumn<QStringList>("arguments");
  QTest::addColumn<QString>("firstLine");
  const struct {
    const char* name;
    QStringList arguments;
    QString firstLine;
  } cases[] = {
      {"an unknown option before two pictures",
       {QStringLiteral("--frobnicate"), QStringLiteral("a.bmp"), QStringLiteral("b.jpg")},
       QStringLiteral("kvl-converter: unknown option --frobnicate")},
      {"an unknown option",
       {QStringLiteral("--frobnicate")},
       QStringLiteral("kvl-converter: unknown option --frobnicate")},
      {"an unknown option after Qt's own",
       {QStringLiteral("-style"), QStringLiteral("fusion"), QStringLiteral("--bogus")},
       QStringLiteral("kvl-converter: unknown option --bogus")},
      {"a Qt option's value, two pictures and an unknown option",
       {QStringLiteral("-platform=offscreen"), QStringLiteral("a.bmp"), QStringLiteral("b.jpg"),
        QStringLiteral("-x")},
       QStringLiteral("kvl-converter: unknown option -x")},
  };
  // Bad usage is found before any display is opened: the same status with a
  // display and without one.
  for (const auto& c : cases) {
    // Each case becomes two rows whose tags differ only in their suffix; usageErrors reads that
    // suffix to choose the environment.
    QTest::addRow("%s, offscreen", c.name) << c.arguments << c.firstLine;
    QTest::addRow("%s, no display", c.name) << c.arguments << c.firstLine;
  }
}

void TestCommandLine::usageErrors() {
  QFETCH(QStringList, arguments);
  QFETCH(QString, firstLine);
  // Rows tagged "no display" run under xcb with the unserved display; the others run offscreen
  // with DISPLAY unset.
  const bool noDisplay = QString::fromLatin1(QTest::currentDataTag()).endsWith("no display");
  const Run run = noDisplay ? RunProgram(arguments, QStringLiteral("xcb"), kNoSuchDisplay)
                            : RunProgram(arguments, QStringLiteral("offscreen"), QString());
  QCOMPARE(run.exitCode, 2);
  // The error line must end in a newline and the usage line must also appear, but other text may
  // surround them.
  QVERIFY2(run.err.contains(firstLine + QLatin1Char('\n')), qPrintable(run.err));
  QVERIFY(run.err.contains(QLatin1String("Usage: kvl-converter [PICTURE | SLIDE | FOLDER]...")));
}

// The test process itself opens no GUI; only the child might.
QTEST_GUILESS_MAIN(TestCommandLine)
#include "test_command_line.moc"
