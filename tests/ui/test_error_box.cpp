// The error box on its own: the "." rule, caption, icon, one OK button.

#include <memory>

#include <QAbstractButton>
#include <QApplication>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QtTest>

#include "tests/ui/own_home.h"
#include "ui/dialogs/error_box.h"

// Checks two functions. ErrorBoxText turns a UTF-8 message into the text shown, adding a full stop
// only after some endings. MakeErrorBox builds the error box with a fixed caption, the critical
// icon, a single OK button and an optional second line. Each test builds its own box and shows it
// only when a label's visibility is being checked.
class TestErrorBox : public QObject {
  Q_OBJECT

 public:
  static void initMain() { UseOwnHome(); }

 private slots:
  void fullStopRule_data();
  void fullStopRule();
  void boxLooksLikeAnErrorBox();
  void emptyMessageGivesEmptyBox();
  void textIsShownAsTyped();
  void secondLineNamesTheFile();
};

// A full stop is added after letters, digits, a colon, a question mark and a slash. Text ending in
// a full stop, exclamation mark, closing parenthesis, comma, hyphen or line break is kept as it
// is. The hyphen and slash rows sit on either side of "." in ASCII. An empty message stays empty
// rather than becoming a lone stop.
void TestErrorBox::fullStopRule_data() {
  QTest::addColumn<QByteArray>("message");
  QTest::addColumn<QString>("shown");
  QTest::newRow("ends in a letter") << QByteArray("Disk full") << QStringLiteral("Disk full.");
  QTest::newRow("ends in a digit")
      << QByteArray("JPEG error #42") << QStringLiteral("JPEG error #42.");
  QTest::newRow("ends in a colon (0x3A)") << QByteArray("Reason:") << QStringLiteral("Reason:.");
  QTest::newRow("ends in a question mark (0x3F)") << QByteArray("Why?") << QStringLiteral("Why?.");
  QTest::newRow("ends in a slash (0x2F), just past the stop")
      << QByteArray("a/") << QStringLiteral("a/.");
  QTest::newRow("ends in a full stop")
      << QByteArray("Bitmap image is not valid.") << QStringLiteral("Bitmap image is not valid.");
  QTest::newRow("ends in an exclamation mark") << QByteArray("Oops!") << QStringLiteral("Oops!");
  QTest::newRow("ends in a closing parenthesis") << QByteArray("(x)") << QStringLiteral("(x)");
  QTest::newRow("ends in a comma") << QByteArray("a,") << QStringLiteral("a,");
  QTest::newRow("ends in a hyphen (0x2D)") << QByteArray("a-") << QStringLiteral("a-");
  QTest::newRow("ends in a line break")
      << QByteArray("Code: 5.\r\n") << QStringLiteral("Code: 5.\r\n");
  QTest::newRow("empty") << QByteArray() << QString();
  // The message arrives as UTF-8 bytes and must come out as the same characters in the QString.
  QTest::newRow("UTF-8 path in the message")
      << QByteArray(
             "Cannot open file \"/tmp/\xc5\xbc\xc3\xb3\xc5\x82w.bmp\". No such file or directory")
      << QStringLiteral("Cannot open file \"/tmp/żółw.bmp\". No such file or directory.");
}

void TestErrorBox::fullStopRule() {
  QFETCH(QByteArray, message);
  QFETCH(QString, shown);
  // The same text is expected from ErrorBoxText and as the box's text, so MakeErrorBox shows it
  // unchanged.
  QCOMPARE(ErrorBoxText(message.toStdString()), shown);
  const std::unique_ptr<QMessageBox> box =
      MakeErrorBox(nullptr, ErrorBoxText(message.toStdString()));
  QCOMPARE(box->text(), shown);
}

void TestErrorBox::boxLooksLikeAnErrorBox() {
  QWidget owner;
  const std::unique_ptr<QMessageBox> box = MakeErrorBox(&owner, QStringLiteral("Disk full."));
  QCOMPARE(box->windowTitle(), QStringLiteral("Konwerter BMP->KVL"));
  QCOMPARE(box->icon(), QMessageBox::Critical);
  QCOMPARE(box->buttons().size(), 1);
  QCOMPARE(box->standardButtons(), QMessageBox::StandardButtons(QMessageBox::Ok));
  // OK is both the default and the escape button, so Return and Escape both end the box through
  // it.
  QCOMPARE(box->defaultButton(), box->button(QMessageBox::Ok));
  QCOMPARE(box->escapeButton(), static_cast<QAbstractButton*>(box->button(QMessageBox::Ok)));
  // The box takes the given widget as its parent.
  QCOMPARE(box->parentWidget(), &owner);
  QVERIFY(box->informativeText().isEmpty());
  QVERIFY(box->detailedText().isEmpty());
}

void TestErrorBox::emptyMessageGivesEmptyBox() {
  // An empty message still yields a box with its one button.
  const std::unique_ptr<QMessageBox> box = MakeErrorBox(nullptr, ErrorBoxText(""));
  QVERIFY(box->text().isEmpty());
  QCOMPARE(box->buttons().size(), 1);
}

void TestErrorBox::textIsShownAsTyped() {
  // A file name may hold markup characters; they must not be read as markup.
  const std::unique_ptr<QMessageBox> box = MakeErrorBox(nullptr, QStringLiteral("<b>x</b>."));
  QCOMPARE(box->textFormat(), Qt::PlainText);
}

void TestErrorBox::secondLineNamesTheFile() {
  // A path that looks like markup shows as typed on the second line too.
  const QString slide = QStringLiteral("/tmp/<b>wakacje</b>/plaża.kvl");
  const std::unique_ptr<QMessageBox> box =
      MakeErrorBox(nullptr, QStringLiteral("File access denied."), slide);
  QCOMPARE(box->text(), QStringLiteral("File access denied."));
  QCOMPARE(box->windowTitle(), QStringLiteral("Konwerter BMP->KVL"));
  QCOMPARE(box->informativeText(), slide);
  // The second line is found by the object name Qt gives that label, and it too must be plain
  // text.
  auto* line = box->findChild<QLabel*>(QStringLiteral("qt_msgbox_informativelabel"));
  QVERIFY(line != nullptr);
  QCOMPARE(line->textFormat(), Qt::PlainText);
  box->show();
  QVERIFY(QTest::qWaitForWindowExposed(box.get()));
  // Visibility is checked only after the box has been exposed.
  QVERIFY(line->isVisible());
}

QTEST_MAIN(TestErrorBox)
#include "test_error_box.moc"
