// The colour list driven as a user drives it: clicks in the opened list,
// arrow keys, type-ahead and Enter, with the colour dialog answered by a
// script and the type-ahead clock set by the test.

#include <optional>
#include <vector>

#include <QAbstractItemView>
#include <QApplication>
#include <QColorDialog>
#include <QMouseEvent>
#include <QSignalSpy>
#include <QTest>
#include <QWheelEvent>

#include "base/named_colors.h"
#include "tests/ui/own_home.h"
#include "ui/common/color_box.h"

namespace {

// Drives ColorBox through real Qt input events and checks the index, the selected colour, the
// custom colour, the custom entry's swatch and the count of Change signals after each step. Two
// hooks replace the outside world. ScriptedDialog answers the colour dialog from a queue and
// records the colour each showing started from. Shown gives the box a clock that reads its own
// `now` field, so type-ahead timing depends only on what a test writes there.
// ClickEntryInOpenedList opens the popup and clicks an entry as a pointer does; the index
// constants are positions in the 21-entry list, which the first test pins.
constexpr kvl::TColor kPureRed = 0x000000FF;
constexpr kvl::TColor kMoneyGreen = 0x00C0DCC0;
constexpr kvl::TColor kNotNamed = 0x00123456;
constexpr int kBlackIndex = 1;
constexpr int kWhiteIndex = 16;
constexpr int kMoneyGreenIndex = 17;
constexpr int kCreamIndex = 19;
constexpr int kRedIndex = 10;

// The colour in the middle of an entry's swatch.
kvl::TColor SwatchColor(const ColorBox& box, int index) {
  // The icon is rendered at the box's own icon size and sampled at its centre, away from the
  // icon's edges, and the QColor channels are packed back into a TColor through MakeColor.
  const QImage image = box.itemIcon(index).pixmap(box.iconSize()).toImage();
  const QColor c = image.pixelColor(image.width() / 2, image.height() / 2);
  return kvl::MakeColor(static_cast<std::uint8_t>(c.red()), static_cast<std::uint8_t>(c.green()),
                        static_cast<std::uint8_t>(c.blue()));
}

// Answers the colour dialog with prepared results and records what it was
// opened with.
struct ScriptedDialog {
  // Answers are used front first, one per showing; an empty queue, like a stored nullopt, stands
  // for a cancelled dialog.
  std::vector<std::optional<kvl::TColor>> answers;
  // Each showing appends the colour the box passed in, so a test can check what the dialog started
  // from.
  std::vector<kvl::TColor> openedWith;

  ColorBox::ColorDialogFn Fn() {
    // The lambda holds `this`, so the ScriptedDialog must stay alive for as long as the box may
    // open the dialog.
    return [this](QWidget*, kvl::TColor current) -> std::optional<kvl::TColor> {
      openedWith.push_back(current);
      if (answers.empty()) return std::nullopt;
      const auto answer = answers.front();
      answers.erase(answers.begin());
      return answer;
    };
  }
};

// Opens the list with a click on the closed field, then clicks entry `index`.
void ClickEntryInOpenedList(ColorBox& box, int index) {
  // A click on the closed field opens the popup, and QTRY waits until the popup is actually shown.
  QTest::mouseClick(&box, Qt::LeftButton);
  QAbstractItemView* view = box.view();
  QTRY_VERIFY(view->isVisible());
  const QModelIndex entry = view->model()->index(index, 0);
  // The popup shows at most 8 rows, so a later entry has to be scrolled into view before its
  // rectangle can be clicked.
  view->scrollTo(entry);
  const QPoint centre = view->visualRect(entry).center();
  // The opened list takes a release as a choice only once the mouse has
  // moved away from the click that opened it, as a user's pointer does.
  QMouseEvent move(QEvent::MouseMove, centre, view->viewport()->mapToGlobal(centre), Qt::NoButton,
                   Qt::NoButton, Qt::NoModifier);
  QApplication::sendEvent(view->viewport(), &move);
  QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, centre);
  // Waiting for the popup to close means the choice, and any dialog it opened, has been handled
  // before the caller checks anything.
  QTRY_VERIFY(!view->isVisible());
}

}  // namespace

class TestColorBox : public QObject {
  Q_OBJECT

 public:
  // QTest calls initMain before it creates the application, so UseOwnHome takes effect before the
  // box or any Qt setting is touched.
  static void initMain() { UseOwnHome(); }

 private:
  // A shown list, as the window holds it, with the clock at zero.
  struct Shown {
    ColorBox box;
    // Fn hands the box a pointer to this member.
    ScriptedDialog dialog;
    // Milliseconds as read by the box's type-ahead clock. Tests set it before each keystroke: 0
    // then 499 extends one prefix, while 0 then 500 starts a new one.
    qint64 now = 0;
    // The box is shown, activated and focused like a window's field, so key and mouse events reach
    // it as they would from a user.
    Shown() {
      box.SetColorDialog(dialog.Fn());
      box.SetClock([this] { return now; });
      box.show();
      box.activateWindow();
      box.setFocus();
    }
  };

 private slots:
  // The list is the custom entry followed by kNamedColors[0..19] in order, so a named colour's
  // index is its table position plus one. Rows 16 pixels high at both ends and 8 visible rows fix
  // the popup's size.
  void holdsTheTwentyOneEntriesInOrder() {
    ColorBox box;
    QCOMPARE(box.count(), 21);
    QCOMPARE(box.itemText(0), QStringLiteral("Custom..."));
    // Before any dialog has been answered, the custom colour is black.
    QCOMPARE(SwatchColor(box, 0), kvl::clBlack);
    for (int i = 0; i < 20; ++i) {
      const auto& named = kvl::kNamedColors[static_cast<std::size_t>(i)];
      QCOMPARE(box.itemText(i + 1),
               QString::fromUtf8(named.name.data(), static_cast<qsizetype>(named.name.size())));
      QCOMPARE(SwatchColor(box, i + 1), named.color);
    }
    QCOMPARE(box.itemText(20), QStringLiteral("Medium Gray"));
    QVERIFY(!box.isEditable());
    QCOMPARE(box.maxVisibleItems(), 8);
    QCOMPARE(box.view()->sizeHintForRow(0), 16);
    QCOMPARE(box.view()->sizeHintForRow(20), 16);
  }

  // Each row starts from white and then selects `color`. The black row shows that a named entry
  // wins even when the custom entry already holds the same colour.
  void setSelectedPrefersNamedEntries_data() {
    QTest::addColumn<kvl::TColor>("color");
    QTest::addColumn<int>("index");
    QTest::addColumn<kvl::TColor>("custom");
    QTest::newRow("white is entry 16") << kvl::clWhite << kWhiteIndex << kvl::clBlack;
    QTest::newRow("black is entry 1, not the custom entry")
        << kvl::clBlack << kBlackIndex << kvl::clBlack;
    QTest::newRow("an unnamed colour goes to the custom entry") << kNotNamed << 0 << kNotNamed;
  }
  void setSelectedPrefersNamedEntries() {
    QFETCH(kvl::TColor, color);
    QFETCH(int, index);
    QFETCH(kvl::TColor, custom);
    ColorBox box;
    QSignalSpy changes(&box, &ColorBox::Change);
    // Selecting white first makes the black row actually move the index. SetSelected still emits
    // no Change, as the final count checks.
    box.SetSelected(kvl::clWhite);
    box.SetSelected(color);
    QCOMPARE(box.currentIndex(), index);
    QCOMPARE(box.Selected(), color);
    QCOMPARE(box.CustomColor(), custom);
    // The swatch of entry 0 is redrawn in whatever the custom colour becomes.
    QCOMPARE(SwatchColor(box, 0), custom);
    QCOMPARE(changes.count(), 0);
  }

  // A named entry is taken straight from the click, with no dialog and a single Change.
  void clickInOpenedListChoosesEntry() {
    Shown s;
    s.box.SetSelected(kvl::clWhite);
    QSignalSpy changes(&s.box, &ColorBox::Change);
    ClickEntryInOpenedList(s.box, kMoneyGreenIndex);
    QCOMPARE(s.box.currentIndex(), kMoneyGreenIndex);
    QCOMPARE(s.box.Selected(), kMoneyGreen);
    QCOMPARE(changes.count(), 1);
    QVERIFY(s.dialog.openedWith.empty());

    // The entry already selected changes nothing and reports nothing.
    ClickEntryInOpenedList(s.box, kMoneyGreenIndex);
    QCOMPARE(changes.count(), 1);
  }

  // The dialog starts from the custom colour (black here), not from the selected white. Its answer
  // becomes the selection and the swatch, with one Change.
  void customEntryConfirmedTakesDialogColor() {
    Shown s;
    s.box.SetSelected(kvl::clWhite);
    // Two showings are scripted: the first confirms red, the second cancels.
    s.dialog.answers = {kPureRed, std::nullopt};
    QSignalSpy changes(&s.box, &ColorBox::Change);

    ClickEntryInOpenedList(s.box, 0);
    QCOMPARE(s.dialog.openedWith, std::vector<kvl::TColor>{kvl::clBlack});
    QCOMPARE(s.box.currentIndex(), 0);
    QCOMPARE(s.box.Selected(), kPureRed);
    QCOMPARE(SwatchColor(s.box, 0), kPureRed);
    QCOMPARE(changes.count(), 1);

    // The next showing starts from the new custom colour; cancelling it
    // leaves everything as it was.
    ClickEntryInOpenedList(s.box, 0);
    QCOMPARE(s.dialog.openedWith, (std::vector<kvl::TColor>{kvl::clBlack, kPureRed}));
    QCOMPARE(s.box.Selected(), kPureRed);
    QCOMPARE(SwatchColor(s.box, 0), kPureRed);
    QCOMPARE(changes.count(), 1);
  }

  // With an empty answer queue the dialog returns nothing. The index lands on the custom entry,
  // yet the custom colour and its swatch stay black and no Change is emitted.
  void customEntryCancelledChangesNothing() {
    Shown s;
    s.box.SetSelected(kvl::clWhite);
    QSignalSpy changes(&s.box, &ColorBox::Change);
    ClickEntryInOpenedList(s.box, 0);
    QCOMPARE(s.dialog.openedWith.size(), std::size_t{1});
    QCOMPARE(s.box.currentIndex(), 0);
    QCOMPARE(s.box.CustomColor(), kvl::clBlack);
    QCOMPARE(SwatchColor(s.box, 0), kvl::clBlack);
    QCOMPARE(changes.count(), 0);
  }

  // Arrow keys pass over the custom entry like any other and take its stored colour without
  // opening the dialog; each key that moves the index emits one Change.
  void arrowKeysStepWithoutDialog() {
    Shown s;
    s.dialog.answers = {kPureRed};
    ClickEntryInOpenedList(s.box, 0);  // custom colour now red
    // Back on black (index 1), so a single Up reaches the custom entry.
    s.box.SetSelected(kvl::clBlack);
    QSignalSpy changes(&s.box, &ColorBox::Change);

    QTest::keyClick(&s.box, Qt::Key_Up);
    QCOMPARE(s.box.currentIndex(), 0);
    QCOMPARE(s.box.Selected(), kPureRed);
    QCOMPARE(changes.count(), 1);
    QTest::keyClick(&s.box, Qt::Key_Up);  // already at the top: no move
    QCOMPARE(changes.count(), 1);
    QTest::keyClick(&s.box, Qt::Key_Down);
    QTest::keyClick(&s.box, Qt::Key_Down);
    // Two Downs from 0 end on index 2, which holds kNamedColors[1].
    QCOMPARE(s.box.currentIndex(), 2);
    QCOMPARE(s.box.Selected(), kvl::kNamedColors[1].color);
    QCOMPARE(changes.count(), 3);
    QCOMPARE(s.dialog.openedWith.size(), std::size_t{1});
  }

  // A keystroke less than 500 ms after the previous one extends the typed prefix; at 500 ms or
  // 1000 ms the prefix starts again. Matching ignores case, a space counts as part of the prefix,
  // and the first entry in list order wins. With no match the selection stays on the default black
  // entry.
  void typeAheadJumpsToFirstMatch_data() {
    QTest::addColumn<QString>("letters");
    QTest::addColumn<QList<qint64>>("times");
    QTest::addColumn<int>("index");
    QTest::newRow("c reaches Custom... before Cream") << "c" << QList<qint64>{0} << 0;
    QTest::newRow("c then r quickly reaches Cream") << "cr" << QList<qint64>{0, 100} << kCreamIndex;
    QTest::newRow("r 499 ms after c still extends") << "cr" << QList<qint64>{0, 499} << kCreamIndex;
    QTest::newRow("r 500 ms after c starts again") << "cr" << QList<qint64>{0, 500} << kRedIndex;
    QTest::newRow("g, a pause, r reaches Red") << "gr" << QList<qint64>{0, 1000} << kRedIndex;
    QTest::newRow("upper case letters match too")
        << "MO" << QList<qint64>{0, 10} << kMoneyGreenIndex;
    QTest::newRow("a space inside the prefix")
        << "medium g" << QList<qint64>{0, 1, 2, 3, 4, 5, 6, 7} << 20;
    QTest::newRow("no entry matches: selection stays") << "x" << QList<qint64>{0} << kBlackIndex;
  }
  // A Change is expected for each keystroke that moved the index and for no other, so a keystroke
  // that leaves the index alone must stay silent.
  void typeAheadJumpsToFirstMatch() {
    QFETCH(QString, letters);
    QFETCH(QList<qint64>, times);
    QFETCH(int, index);
    Shown s;
    QSignalSpy changes(&s.box, &ColorBox::Change);
    int moves = 0;
    for (qsizetype i = 0; i < letters.size(); ++i) {
      // The clock is set before the key, so the box reads this keystroke's time.
      s.now = times[i];
      const int before = s.box.currentIndex();
      // Sending one character per keyClicks call gives each keystroke its own time.
      QTest::keyClicks(&s.box, QString(letters[i]));
      if (s.box.currentIndex() != before) ++moves;
    }
    QCOMPARE(s.box.currentIndex(), index);
    QCOMPARE(changes.count(), moves);
    QVERIFY(s.dialog.openedWith.empty());
  }

  // Return and keypad Enter both open the dialog while the custom entry is selected, starting from
  // the unnamed colour that SetSelected stored there; on a named entry they open nothing.
  void enterOnCustomOpensDialog() {
    Shown s;
    s.box.SetSelected(kNotNamed);
    // The first showing cancels and the second confirms red.
    s.dialog.answers = {std::nullopt, kPureRed};
    QSignalSpy changes(&s.box, &ColorBox::Change);

    QTest::keyClick(&s.box, Qt::Key_Return);  // cancelled
    QCOMPARE(s.dialog.openedWith, std::vector<kvl::TColor>{kNotNamed});
    QCOMPARE(s.box.Selected(), kNotNamed);
    QCOMPARE(changes.count(), 0);

    QTest::keyClick(&s.box, Qt::Key_Enter);  // confirmed
    QCOMPARE(s.box.Selected(), kPureRed);
    QCOMPARE(SwatchColor(s.box, 0), kPureRed);
    QCOMPARE(changes.count(), 1);

    s.box.SetSelected(kvl::clWhite);
    QTest::keyClick(&s.box, Qt::Key_Return);  // a named entry: no dialog
    QCOMPARE(s.dialog.openedWith.size(), std::size_t{2});
    QCOMPARE(changes.count(), 1);
  }

  // CreateColorDialog starts from the given colour and puts it into Qt's custom slot 0. Slot 3,
  // planted green here, reads white afterwards. The dialog is Qt's own widget rather than a native
  // one.
  void realDialogStartsFromCustomColor() {
    QColorDialog::setCustomColor(3, QColor(Qt::green));  // left over from an earlier showing
    const std::unique_ptr<QColorDialog> dialog = ColorBox::CreateColorDialog(nullptr, kPureRed);
    QCOMPARE(dialog->currentColor(), QColor(255, 0, 0));
    QCOMPARE(QColorDialog::customColor(0), QColor(255, 0, 0));
    QCOMPARE(QColorDialog::customColor(3), QColor(Qt::white));
    QVERIFY(dialog->testOption(QColorDialog::DontUseNativeDialog));
  }

  // A wheel notch down, plus Backspace, Ctrl+R, Alt+Up and Ctrl+Down, all leave the default index
  // 1 and emit no Change.
  void wheelAndOtherKeysLeaveSelection() {
    Shown s;
    QSignalSpy changes(&s.box, &ColorBox::Change);
    const QPoint centre = s.box.rect().center();
    QWheelEvent wheel(centre, s.box.mapToGlobal(centre), QPoint(), QPoint(0, -120), Qt::NoButton,
                      Qt::NoModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(&s.box, &wheel);
    QTest::keyClick(&s.box, Qt::Key_Backspace);
    QTest::keyClick(&s.box, Qt::Key_R, Qt::ControlModifier);
    QTest::keyClick(&s.box, Qt::Key_Up, Qt::AltModifier);
    QTest::keyClick(&s.box, Qt::Key_Down, Qt::ControlModifier);
    QCOMPARE(s.box.currentIndex(), kBlackIndex);
    QCOMPARE(changes.count(), 0);
  }
};

QTEST_MAIN(TestColorBox)
#include "test_color_box.moc"
