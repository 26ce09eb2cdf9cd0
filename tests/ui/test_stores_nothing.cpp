// A whole run of the window with the real dialogs, in a fresh home folder:
// choosing a picture in the file dialog, a custom colour in the colour
// dialog, a conversion, a failure in the error box and closing. The program
// stores nothing, so the home folder is as empty afterwards as before.

#include <memory>
#include <optional>

#include <QColorDialog>
#include <QDialogButtonBox>
#include <QDirIterator>
#include <QFileDialog>
#include <QImage>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QTemporaryDir>
#include <QtTest>

#include "tests/ui/own_home.h"
#include "ui/chooser/picture_dialog.h"
#include "ui/common/color_box.h"
#include "ui/desktop.h"
#include "ui/dialogs/dialogs.h"
#include "ui/dialogs/error_box.h"
#include "ui/window/Converter_bin3.h"

namespace {

// The real dialogs, each shown, answered by the test as a user would, and
// closed; what they keep is theirs to write, as in the program.
class AnsweredDialogs : public WindowDialogs {
 public:
  OpenPictureDialog* chooser = nullptr;
  QString pictureToChoose;
  int errorBoxes = 0;

  std::optional<QString> ChoosePicture(QWidget* parent) override {
    const std::unique_ptr<QFileDialog> dialog = chooser->CreateDialog(parent);
    dialog->setDirectory(QFileInfo(pictureToChoose).absolutePath());
    dialog->selectFile(pictureToChoose);
    dialog->show();
    if (!QTest::qWaitForWindowExposed(dialog.get())) return std::nullopt;
    auto* buttons = dialog->findChild<QDialogButtonBox*>(QStringLiteral("buttonBox"));
    if (!buttons || !buttons->button(QDialogButtonBox::Open)) return std::nullopt;
    QTest::mouseClick(buttons->button(QDialogButtonBox::Open), Qt::LeftButton);
    if (!chooser->Conclude(*dialog, dialog->result())) return std::nullopt;
    return chooser->FileName();
  }
  std::optional<kvl::TColor> ChooseColor(QWidget* parent, kvl::TColor current) override {
    const std::unique_ptr<QColorDialog> dialog = ColorBox::CreateColorDialog(parent, current);
    dialog->show();
    if (!QTest::qWaitForWindowExposed(dialog.get())) return std::nullopt;
    dialog->setCurrentColor(QColor(255, 0, 0));
    dialog->accept();
    const QColor chosen = dialog->selectedColor();
    return kvl::MakeColor(static_cast<std::uint8_t>(chosen.red()),
                          static_cast<std::uint8_t>(chosen.green()),
                          static_cast<std::uint8_t>(chosen.blue()));
  }
  void ShowError(QWidget* parent, const QString& text, const QString& file) override {
    ++errorBoxes;
    const std::unique_ptr<QMessageBox> box = MakeErrorBox(parent, text, file);
    box->show();
    if (QTest::qWaitForWindowExposed(box.get())) box->button(QMessageBox::Ok)->click();
  }
};

QStringList EverythingUnder(const QString& folder) {
  QStringList found;
  QDirIterator it(folder, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                  QDirIterator::Subdirectories);
  while (it.hasNext()) found << it.next();
  return found;
}

}  // namespace

class TestStoresNothing : public QObject {
  Q_OBJECT

 public:
  static void initMain() { UseFreshHome(); }

 private slots:
  void wholeRunLeavesAFreshHomeEmpty() {
    const QString home = OwnHome().path();
    QCOMPARE(QDir::homePath(), home);
    QCOMPARE(EverythingUnder(home), QStringList());
    // As the program's start does, before any dialog exists.
    KeepNoSettings();

    QTemporaryDir pictures;
    QVERIFY(pictures.isValid());
    const QString picture = pictures.filePath(QStringLiteral("beach.bmp"));
    QImage image(40, 30, QImage::Format_RGB32);
    image.fill(QColor(10, 120, 200));
    QVERIFY(image.save(picture, "BMP"));
    {
      AnsweredDialogs dialogs;
      TForm1 window(&dialogs);
      dialogs.chooser = window.OpenPictureDialog1;
      window.show();
      QVERIFY(QTest::qWaitForWindowExposed(&window));

      dialogs.pictureToChoose = picture;
      QTest::mouseClick(window.Select, Qt::LeftButton);
      QCOMPARE(window.SourcePath(), picture);
      window.Opis->setFocus();
      QTest::keyClicks(window.Opis, "Wakacje");
      window.ColorBox1->setCurrentIndex(0);  // "Custom...", then Enter opens the dialog
      QTest::keyClick(window.ColorBox1, Qt::Key_Return);
      QCOMPARE(window.Tekst->FontColor(), kvl::MakeColor(255, 0, 0));
      QTest::mouseClick(window.Convert, Qt::LeftButton);
      QVERIFY(QFile::exists(pictures.filePath(QStringLiteral("beach.kvl"))));

      dialogs.pictureToChoose = pictures.filePath(QStringLiteral("missing.jpg"));
      QTest::mouseClick(window.Select, Qt::LeftButton);
      QCOMPARE(dialogs.errorBoxes, 1);
      QVERIFY(window.close());
    }
    QCoreApplication::processEvents();
    QCOMPARE(EverythingUnder(home), QStringList());
  }
};

QTEST_MAIN(TestStoresNothing)
#include "test_stores_nothing.moc"
