// The main window given files a user should not feed it: a FIFO nobody
// writes to, endless devices under a picture's name, and a picture that
// would be replaced by its own slide. The real TForm1 with the real core,
// its dialogs answered from a script.

#include <sys/stat.h>

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <optional>
#include <thread>

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QtTest>

#include "base/color.h"
#include "tests/ui/own_home.h"
#include "tests/ui/scripted_dialogs.h"
#include "ui/dialogs/dialogs.h"
#include "ui/window/Converter_bin3.h"
#include "ui/window/notice_balloon.h"
#include "ui/window/settings_store.h"

namespace {

// Ends the whole test program when the window's thread does not come back
// in time: a window blocked in open() or reading an endless device would
// otherwise hang the test instead of failing it.
class Watchdog {
 public:
  explicit Watchdog(QString what) : what_(std::move(what)), thread_([this] { Watch(); }) {}
  ~Watchdog() {
    {
      const std::lock_guard lock(mutex_);
      done_ = true;
    }
    wake_.notify_one();
    thread_.join();
  }
  Watchdog(const Watchdog&) = delete;
  Watchdog& operator=(const Watchdog&) = delete;

 private:
  void Watch() {
    std::unique_lock lock(mutex_);
    if (wake_.wait_for(lock, std::chrono::seconds(30), [this] { return done_; })) return;
    std::fprintf(stderr, "FAIL: the window blocked on %s\n", qPrintable(what_));
    std::_Exit(1);
  }

  QString what_;
  std::mutex mutex_;
  std::condition_variable wake_;
  bool done_ = false;
  std::thread thread_;
};

QByteArray FileBytes(const QString& path) {
  QFile file(path);
  return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

}  // namespace

class TestSpecialFiles : public QObject {
  Q_OBJECT

 public:
  static void initMain() { UseOwnHome(); }

 private slots:
  void specialFilesAreRefusedAtOnce_data();
  void specialFilesAreRefusedAtOnce();
  void slideOverItsOwnPictureIsRefused();
  void specialStoredChoicesLeaveTheWindowStarting_data();
  void specialStoredChoicesLeaveTheWindowStarting();
};

void TestSpecialFiles::specialFilesAreRefusedAtOnce_data() {
  QTest::addColumn<QString>("name");
  QTest::addColumn<QString>("device");  // empty: a FIFO
  QTest::newRow("fifo as bitmap") << QStringLiteral("x.bmp") << QString();
  QTest::newRow("fifo as jpeg") << QStringLiteral("x.jpg") << QString();
  QTest::newRow("/dev/zero as bitmap") << QStringLiteral("x.bmp") << QStringLiteral("/dev/zero");
  QTest::newRow("/dev/urandom as jpeg")
      << QStringLiteral("x.jpg") << QStringLiteral("/dev/urandom");
}

// The box names the file and says why, and the window keeps the picture it had.
void TestSpecialFiles::specialFilesAreRefusedAtOnce() {
  QFETCH(QString, name);
  QFETCH(QString, device);
  QTemporaryDir dir;
  ScriptedDialogs dialogs;
  TForm1 window(&dialogs);
  window.show();
  QVERIFY(QTest::qWaitForWindowExposed(&window));

  const QString good = dir.filePath(QStringLiteral("good.bmp"));
  QVERIFY(QImage(40, 30, QImage::Format_RGB32).save(good, "BMP"));
  dialogs.pictureAnswers << good;
  QTest::mouseClick(window.Select, Qt::LeftButton);
  QCOMPARE(window.SourcePath(), good);
  const QImage previewBefore = window.Podglad->Image();

  const QString special = dir.filePath(name);
  if (device.isEmpty())
    QCOMPARE(::mkfifo(QFile::encodeName(special).constData(), 0600), 0);
  else
    QVERIFY(QFile::link(device, special));

  dialogs.pictureAnswers << special;
  {
    const Watchdog watchdog(special);
    QTest::mouseClick(window.Select, Qt::LeftButton);
  }

  QCOMPARE(dialogs.errorTexts,
           QStringList{
               QStringLiteral("Cannot open file \"%1\". It is not a regular file.").arg(special)});
  QCOMPARE(window.SourcePath(), good);
  QCOMPARE(window.Nazwa->text(), good);
  QVERIFY(window.Podglad->Image() == previewBefore);
  QVERIFY(window.Convert->isEnabled());
}

// A JPEG named like its slide loads, and "Konwertuj" refuses to write over it.
void TestSpecialFiles::slideOverItsOwnPictureIsRefused() {
  QTemporaryDir dir;
  const QString picture = dir.filePath(QStringLiteral("x.kvl"));
  QImage image(64, 48, QImage::Format_RGB32);
  image.fill(qRgb(200, 100, 50));
  if (!image.save(picture, "JPG")) QSKIP("Qt has no JPEG writer here");
  const QByteArray before = FileBytes(picture);

  ScriptedDialogs dialogs;
  TForm1 window(&dialogs);
  window.show();
  QVERIFY(QTest::qWaitForWindowExposed(&window));
  dialogs.pictureAnswers << picture;
  QTest::mouseClick(window.Select, Qt::LeftButton);
  QVERIFY2(dialogs.errorTexts.isEmpty(), qPrintable(dialogs.errorTexts.join('\n')));
  QCOMPARE(window.SourcePath(), picture);
  QVERIFY(window.Convert->isEnabled());

  QTest::mouseClick(window.Convert, Qt::LeftButton);

  QCOMPARE(
      dialogs.errorTexts,
      QStringList{QStringLiteral("Cannot write the slide \"%1\": it is the picture file itself.")
                      .arg(picture)});
  QCOMPARE(FileBytes(picture), before);
  QCOMPARE(QDir(dir.path()).entryList(QDir::NoDotAndDotDot | QDir::AllEntries | QDir::Hidden),
           QStringList{QStringLiteral("x.kvl")});
}

void TestSpecialFiles::specialStoredChoicesLeaveTheWindowStarting_data() {
  QTest::addColumn<QString>("device");  // empty: a FIFO
  QTest::newRow("a FIFO nobody writes to") << QString();
  QTest::newRow("/dev/zero") << QStringLiteral("/dev/zero");
}

// The stored choices' file is read without blocking: a FIFO or a device in
// its place leaves the window starting with the default choices, and
// ticking "Zapamiętaj ustawienia" then says it could not keep them,
// leaving what is there alone.
void TestSpecialFiles::specialStoredChoicesLeaveTheWindowStarting() {
  QFETCH(QString, device);
  const QString stored = StoredChoicesPath();
  QVERIFY(QDir().mkpath(QFileInfo(stored).absolutePath()));
  QFile::remove(stored);
  if (device.isEmpty())
    QCOMPARE(::mkfifo(QFile::encodeName(stored).constData(), 0600), 0);
  else
    QVERIFY(QFile::link(device, stored));

  ScriptedDialogs dialogs;
  std::optional<TForm1> window;
  {
    const Watchdog watchdog(stored);
    window.emplace(&dialogs);
  }
  window->show();
  QVERIFY(QTest::qWaitForWindowExposed(&*window));
  QVERIFY(!window->Podglad->RememberAction()->isChecked());
  QVERIFY(window->Podglad->ComposeChoices() == kvl::ComposeOptions{});

  {
    const Watchdog watchdog(stored);
    window->Podglad->RememberAction()->trigger();
  }
  QVERIFY(dialogs.errorTexts.isEmpty());
  QVERIFY(window->Notice()->isVisible());
  QCOMPARE(window->Notice()->text(), QString::fromUtf8("Nie udało się zapisać ustawień"));
  const QFileInfo left(stored);
  QVERIFY(left.exists() && !left.isFile());
  QCOMPARE(left.isSymLink(), !device.isEmpty());
  // Taken away, the next tick keeps the choices in a file of their own.
  QVERIFY(QFile::remove(stored));
  window->Podglad->RememberAction()->trigger();
  window->Podglad->RememberAction()->trigger();
  QVERIFY(QFileInfo(stored).isFile());
  QVERIFY(LoadStoredChoices(stored).has_value());
  QVERIFY(RemoveStoredChoices(stored));
}

QTEST_MAIN(TestSpecialFiles)
#include "test_special_files.moc"
