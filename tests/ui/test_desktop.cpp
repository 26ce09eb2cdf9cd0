// The window among the desktop's conventions: Qt's translations, placement
// on the screen, captions that fit their title bars.

#include <memory>

#include <QApplication>
#include <QDialog>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QImage>
#include <QLabel>
#include <QLibraryInfo>
#include <QLocale>
#include <QMessageBox>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTranslator>
#include <QtTest>

#include "tests/ui/own_home.h"
#include "ui/chooser/picture_dialog.h"
#include "ui/chooser/picture_preview_pane.h"
#include "ui/desktop.h"
#include "ui/dialogs/error_box.h"

// Checks the desktop helpers the window relies on: loading Qt's own translations for a locale,
// KeepInside's placement of a frame inside a screen's available area, and the minimum width that
// WidthForCaption gives a window so its caption fits. The translation test installs a translator
// for the whole application and removes it before returning, so later tests see English texts. The
// width tests show real windows and wait until they are exposed before reading their sizes.
class TestDesktop : public QObject {
  Q_OBJECT

 public:
  static void initMain() { UseOwnHome(); }

 private slots:
  void polishLocaleGetsPolishDialogs();
  void untranslatedLocaleKeepsEnglish();
  void keepInside_data();
  void keepInside();
  void errorBoxIsAsWideAsItsCaption();
  void previewWindowIsAsWideAsItsCaption();
};

void TestDesktop::polishLocaleGetsPolishDialogs() {
  QTranslator translator;
  // On failure the message prints the translations folder this Qt reports.
  QVERIFY2(LoadQtTranslations(translator, QLocale(QLocale::Polish, QLocale::Poland)),
           qPrintable(QLibraryInfo::path(QLibraryInfo::TranslationsPath)));
  QCoreApplication::installTranslator(&translator);
  // The picture chooser as the window shows it: Qt's texts in Polish, the
  // filter entries as they are.
  OpenPictureDialog chooser;
  const std::unique_ptr<QFileDialog> dialog = chooser.CreateDialog(nullptr);
  auto* lookIn = dialog->findChild<QLabel*>(QStringLiteral("lookInLabel"));
  auto* fileName = dialog->findChild<QLabel*>(QStringLiteral("fileNameLabel"));
  auto* buttons = dialog->findChild<QDialogButtonBox*>(QStringLiteral("buttonBox"));
  QVERIFY(lookIn && fileName && buttons);
  // The label is compared with whatever the installed translation gives, then checked to differ
  // from English, so only the Cancel button's wording is pinned exactly.
  QCOMPARE(lookIn->text(), QCoreApplication::translate("QFileDialog", "Look in:"));
  QVERIFY2(lookIn->text() != QLatin1String("Look in:"), qPrintable(lookIn->text()));
  QVERIFY2(fileName->text().remove(u'&') != QLatin1String("File name:"),
           qPrintable(fileName->text()));
  QCOMPARE(buttons->button(QDialogButtonBox::Cancel)->text().remove(u'&'),
           QStringLiteral("Anuluj"));
  // Filter names are not translated: the first one is still the English Bitmaps entry.
  QCOMPARE(dialog->nameFilters(), chooser.NameFilters());
  QCOMPARE(dialog->nameFilters().front(), QStringLiteral("Bitmaps (*.bmp)"));
  // Removing the translator brings English back for the rest of the run, as the last line
  // confirms.
  QCoreApplication::removeTranslator(&translator);
  QCOMPARE(QCoreApplication::translate("QFileDialog", "Look in:"), QStringLiteral("Look in:"));
}

void TestDesktop::untranslatedLocaleKeepsEnglish() {
  // The "C" locale of a bare environment has no translation: nothing loads,
  // and Qt's texts stay as they are.
  QTranslator translator;
  // A false result leaves the translator holding nothing.
  QVERIFY(!LoadQtTranslations(translator, QLocale::c()));
  QVERIFY(translator.isEmpty());
}

void TestDesktop::keepInside_data() {
  QTest::addColumn<QRect>("frame");
  QTest::addColumn<QRect>("available");
  QTest::addColumn<QPoint>("placed");
  const QRect desk(0, 0, 1280, 1024);
  // 1366 x 768 at 150 %: 911 x 512 device-independent pixels, less a panel.
  const QRect laptop(0, 0, 911, 488);
  // Worked rows. 852 + 428 = 1280 and 566 + 458 = 1024, so touching the far corner still fits. 147
  // + 458 = 605 passes the laptop's 488, so y becomes 488 - 458 = 30. 395 + 428 = 823 passes 800,
  // so x becomes 800 - 428 = 372. A frame at (10, 5) moves to the area's corner at (48, 24). A
  // frame larger than the area goes to its top left.
  QTest::newRow("fits: stays") << QRect(395, 147, 428, 458) << desk << QPoint(395, 147);
  QTest::newRow("fits exactly at the corner")
      << QRect(852, 566, 428, 458) << desk << QPoint(852, 566);
  QTest::newRow("too low: moved up just enough")
      << QRect(395, 147, 428, 458) << laptop << QPoint(395, 30);
  QTest::newRow("too far right: moved left just enough")
      << QRect(395, 147, 428, 458) << QRect(0, 0, 800, 1024) << QPoint(372, 147);
  QTest::newRow("area beside a panel: kept off the panel")
      << QRect(10, 5, 428, 458) << QRect(48, 24, 1232, 1000) << QPoint(48, 24);
  QTest::newRow("larger than the area: top left on it")
      << QRect(395, 147, 428, 458) << QRect(0, 0, 400, 300) << QPoint(0, 0);
}

void TestDesktop::keepInside() {
  QFETCH(QRect, frame);
  QFETCH(QRect, available);
  QFETCH(QPoint, placed);
  QCOMPARE(KeepInside(frame, available), placed);
}

void TestDesktop::errorBoxIsAsWideAsItsCaption() {
  // A short message would make a box narrower than its caption.
  const std::unique_ptr<QMessageBox> box = MakeErrorBox(nullptr, QStringLiteral("Disk full."));
  box->show();
  QVERIFY(QTest::qWaitForWindowExposed(box.get()));
  const QString caption = QStringLiteral("Konwerter BMP->KVL");
  QCOMPARE(box->windowTitle(), caption);
  // The caption is measured in the bold version of the font Qt reports for the
  // QMdiSubWindowTitleBar class.
  QFont bold = QApplication::font("QMdiSubWindowTitleBar");
  bold.setBold(true);
  const int captionWidth = QFontMetrics(bold).horizontalAdvance(caption);
  QVERIFY2(box->width() >= WidthForCaption(caption),
           qPrintable(QStringLiteral("%1 < %2").arg(box->width()).arg(WidthForCaption(caption))));
  // WidthForCaption must leave more than 64 pixels beyond the text itself.
  QVERIFY(WidthForCaption(caption) > captionWidth + 4 * 16);
  // Still one line of text, the icon and the one button.
  QCOMPARE(box->buttons().size(), 1);
  QCOMPARE(box->text(), QStringLiteral("Disk full."));
}

void TestDesktop::previewWindowIsAsWideAsItsCaption() {
  QTemporaryDir dir;
  const QString path = dir.filePath(QStringLiteral("tiny.bmp"));
  // A 3 x 2 picture gives a tiny preview, so any width beyond that comes from the caption rule.
  QImage tiny(3, 2, QImage::Format_RGB32);
  tiny.fill(Qt::red);
  QVERIFY(tiny.save(path, "BMP"));
  PicturePreviewPane pane;
  pane.ShowPath(path);
  QTRY_VERIFY(!pane.Busy());  // the pane draws on a worker thread
  QVERIFY(pane.PreviewEnabled());
  const std::unique_ptr<QDialog> window = pane.CreatePreviewWindow(nullptr);
  QCOMPARE(window->windowTitle(), QStringLiteral("Preview"));
  window->show();
  QVERIFY(QTest::qWaitForWindowExposed(window.get()));
  QVERIFY(window->width() >= WidthForCaption(window->windowTitle()));
  // The minimum width follows the caption as well, so the window cannot be shrunk below it.
  QVERIFY(window->minimumWidth() >= WidthForCaption(window->windowTitle()));
}

QTEST_MAIN(TestDesktop)
#include "test_desktop.moc"
