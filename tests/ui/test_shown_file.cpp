// The shown picture's file is not held open: after showing it, and after
// composing it again under other choices, no descriptor of the process
// leads to it, so the card it is on can be unmounted. A file changed or
// gone since it was shown is said as an error when it is composed again,
// and the shown picture stays. The real TForm1 with the real core.

#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <system_error>

#include <QAction>
#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QMenu>
#include <QTemporaryDir>
#include <QtTest>

#include "picture/reader_choice.h"
#include "tests/ui/own_home.h"
#include "tests/ui/scripted_dialogs.h"
#include "ui/dialogs/error_box.h"
#include "ui/framing/framing_controller.h"
#include "ui/qt/local_paths.h"
#include "ui/window/Converter_bin3.h"
#include "ui/window/shown_picture.h"

namespace {

QRgb PatternPixel(int x, int y) { return qRgb((x * 9) & 0xFF, (y * 13) & 0xFF, (x * y) & 0xFF); }

void Put16(QByteArray& out, unsigned v) {
  out.append(static_cast<char>(v & 0xFF));
  out.append(static_cast<char>(v >> 8));
}
void Put32(QByteArray& out, std::uint32_t v) {
  Put16(out, v & 0xFFFF);
  Put16(out, v >> 16);
}

// An uncompressed little-endian RGB TIFF of one strip, made byte by byte.
QByteArray PatternTiff(int width, int height) {
  const std::uint32_t w = static_cast<std::uint32_t>(width), h = static_cast<std::uint32_t>(height);
  constexpr unsigned kShort = 3, kLong = 4;
  constexpr std::uint32_t kEntries = 9;
  constexpr std::uint32_t kBitsAt = 8 + 2 + kEntries * 12 + 4;  // after the directory
  constexpr std::uint32_t kPixelsAt = kBitsAt + 6;
  QByteArray tiff("II");
  Put16(tiff, 42);
  Put32(tiff, 8);  // the first directory follows the header
  Put16(tiff, kEntries);
  const auto entry = [&](unsigned tag, unsigned type, std::uint32_t count, std::uint32_t value) {
    Put16(tiff, tag);
    Put16(tiff, type);
    Put32(tiff, count);
    if (type == kShort && count == 1) {
      Put16(tiff, value);  // a short sits in the first half of the field
      Put16(tiff, 0);
    } else {
      Put32(tiff, value);
    }
  };
  entry(256, kShort, 1, w);         // ImageWidth
  entry(257, kShort, 1, h);         // ImageLength
  entry(258, kShort, 3, kBitsAt);   // BitsPerSample, 8,8,8 after the directory
  entry(259, kShort, 1, 1);         // Compression: none
  entry(262, kShort, 1, 2);         // PhotometricInterpretation: RGB
  entry(273, kLong, 1, kPixelsAt);  // StripOffsets
  entry(277, kShort, 1, 3);         // SamplesPerPixel
  entry(278, kShort, 1, h);         // RowsPerStrip: all of them
  entry(279, kLong, 1, w * h * 3);  // StripByteCounts
  Put32(tiff, 0);                   // no next directory
  for (int i = 0; i < 3; ++i) Put16(tiff, 8);
  if (static_cast<std::uint32_t>(tiff.size()) != kPixelsAt) qFatal("the TIFF's layout is off");
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) {
      const QRgb p = PatternPixel(x, y);
      tiff.append(static_cast<char>(qRed(p)));
      tiff.append(static_cast<char>(qGreen(p)));
      tiff.append(static_cast<char>(qBlue(p)));
    }
  return tiff;
}

QByteArray QtEncoded(const char* format, int width, int height) {
  QImage image(width, height, QImage::Format_RGB32);
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) image.setPixel(x, y, PatternPixel(x, y));
  QByteArray bytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  if (!image.save(&buffer, format)) qFatal("cannot encode %s", format);
  return bytes;
}

void WriteFile(const QString& path, const QByteArray& bytes) {
  QFile file(path);
  if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(bytes) != bytes.size())
    qFatal("cannot write %s", qPrintable(path));
}

// How many of this process's descriptors lead to the file at `path`.
int DescriptorsOf(const QString& path) {
  const std::filesystem::path target = std::filesystem::canonical(LocalPath(path));
  int count = 0;
  std::error_code error;
  for (const auto& fd : std::filesystem::directory_iterator("/proc/self/fd", error)) {
    const std::filesystem::path leads = std::filesystem::read_symlink(fd.path(), error);
    if (!error && leads == target) ++count;
  }
  return count;
}

kvl::Surface CoreSurface(const QString& path, const kvl::ComposeOptions& options) {
  kvl::PictureObjects pictures;
  return *kvl::LoadAndCompose(LocalPath(path), pictures, options);
}

}  // namespace

class TestShownFile : public QObject {
  Q_OBJECT

 public:
  static void initMain() { UseOwnHome(); }

 private slots:
  void shownFileIsNotHeldOpen_data();
  void shownFileIsNotHeldOpen();
  void changedFileIsSaidWhenComposedAgain_data();
  void changedFileIsSaidWhenComposedAgain();
};

void TestShownFile::shownFileIsNotHeldOpen_data() {
  QTest::addColumn<QString>("name");
  QTest::addColumn<QByteArray>("bytes");
  // Larger than the slide, so that composing under other choices differs.
  QTest::newRow("PNG") << QStringLiteral("a.png") << QtEncoded("PNG", 400, 260);
  QTest::newRow("TIFF") << QStringLiteral("a.tif") << PatternTiff(400, 260);
  QTest::newRow("JPEG") << QStringLiteral("a.jpg") << QtEncoded("JPG", 400, 260);
  QTest::newRow("BMP") << QStringLiteral("a.bmp") << QtEncoded("BMP", 400, 260);
}

void TestShownFile::shownFileIsNotHeldOpen() {
  QFETCH(QString, name);
  QFETCH(QByteArray, bytes);
  QTemporaryDir dir;
  const QString path = dir.filePath(name);
  WriteFile(path, bytes);
  {
    // The count sees a descriptor where there is one.
    QFile open(path);
    QVERIFY(open.open(QIODevice::ReadOnly));
    QCOMPARE(DescriptorsOf(path), 1);
  }
  ScriptedDialogs dialogs;
  TForm1 w(&dialogs);
  w.show();
  QVERIFY(QTest::qWaitForWindowExposed(&w));

  dialogs.pictureAnswers << path;
  QTest::mouseClick(w.Select, Qt::LeftButton);
  QVERIFY2(dialogs.errorTexts.isEmpty(), qPrintable(dialogs.errorTexts.join(u'|')));
  QCOMPARE(w.SourcePath(), path);
  QVERIFY(*w.PreviewSurface() == CoreSurface(path, {}));
  QCOMPARE(DescriptorsOf(path), 0);

  // Composed again under the photo settings: read anew, and let go again.
  w.Podglad->ContextMenu()->actions().front()->trigger();
  QVERIFY2(dialogs.errorTexts.isEmpty(), qPrintable(dialogs.errorTexts.join(u'|')));
  const kvl::ComposeOptions photo = w.Framing()->Options();
  QVERIFY(!(photo == kvl::ComposeOptions{}));
  QVERIFY(*w.PreviewSurface() == CoreSurface(path, photo));
  QTRY_VERIFY(!w.Framing()->Busy());
  QCOMPARE(DescriptorsOf(path), 0);
  // The framing's working copy and slide, made off the UI thread, too.
  w.Framing()->Turn(1);
  QTRY_VERIFY(!w.Framing()->Busy());
  QCOMPARE(DescriptorsOf(path), 0);
  QTest::mouseClick(w.Convert, Qt::LeftButton);
  QVERIFY2(dialogs.errorTexts.isEmpty(), qPrintable(dialogs.errorTexts.join(u'|')));
  QVERIFY(QFile::exists(dir.filePath(QStringLiteral("a.kvl"))));
  QCOMPARE(DescriptorsOf(path), 0);
}

void TestShownFile::changedFileIsSaidWhenComposedAgain_data() {
  QTest::addColumn<QString>("change");
  QTest::newRow("written to") << QStringLiteral("grown");
  QTest::newRow("replaced by a copy of itself") << QStringLiteral("replaced");
  QTest::newRow("removed") << QStringLiteral("removed");
}

void TestShownFile::changedFileIsSaidWhenComposedAgain() {
  QFETCH(QString, change);
  QTemporaryDir dir;
  const QString path = dir.filePath(QStringLiteral("a.png"));
  const QByteArray bytes = QtEncoded("PNG", 400, 260);
  WriteFile(path, bytes);
  ScriptedDialogs dialogs;
  TForm1 w(&dialogs);
  w.show();
  QVERIFY(QTest::qWaitForWindowExposed(&w));
  dialogs.pictureAnswers << path;
  QTest::mouseClick(w.Select, Qt::LeftButton);
  QCOMPARE(w.SourcePath(), path);
  const kvl::Surface shown = *w.PreviewSurface();

  if (change == QLatin1String("grown")) {
    QFile file(path);
    QVERIFY(file.open(QIODevice::Append));
    QVERIFY(file.write("more") == 4);
  } else if (change == QLatin1String("replaced")) {
    // The same bytes under a new inode: not the file that was shown.
    const QString copy = dir.filePath(QStringLiteral("copy.png"));
    WriteFile(copy, bytes);
    QVERIFY(::rename(QFile::encodeName(copy).constData(), QFile::encodeName(path).constData()) ==
            0);
  } else {
    QVERIFY(QFile::remove(path));
  }
  w.Podglad->ContextMenu()->actions().front()->trigger();
  QCOMPARE(dialogs.errorTexts, QStringList{ErrorBoxText(ChangedPictureMessage())});
  // The shown picture stays as it was.
  QCOMPARE(w.SourcePath(), path);
  QVERIFY(*w.PreviewSurface() == shown);
}

QTEST_MAIN(TestShownFile)
#include "test_shown_file.moc"
