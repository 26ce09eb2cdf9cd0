#include "ui/window/Converter_bin3.h"

#include <optional>

#include <QAction>
#include <QCloseEvent>
#include <QContextMenuEvent>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFileInfo>
#include <QGroupBox>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QKeySequence>
#include <QLineEdit>
#include <QMenu>
#include <QMimeData>
#include <QPalette>
#include <QPushButton>
#include <QScreen>
#include <QStyle>
#include <QWindow>

#include "slide/cp1250.h"
#include "slide/slide.h"
#include "ui/chooser/picture_dialog.h"
#include "ui/common/color_box.h"
#include "ui/common/slide_folder.h"
#include "ui/desktop.h"
#include "ui/dialogs/dialogs.h"
#include "ui/qt/local_paths.h"
#include "ui/window/notice_balloon.h"
#include "ui/window/opis_key_filter.h"
#include "ui/window/turn_notice.h"

namespace {

// The window is laid out in fixed pixels for 96 dots per inch; its fonts
// are 8 points there. The layout's sizes were made for a narrow UI font:
// of the packaged sans-serifs measured at this height, FreeSans comes
// closest to them and still shows every colour name whole in a closed list
// (DejaVu Sans, fontconfig's usual choice, is about 15 % wider). The
// description's font is Verdana, which fontconfig maps to DejaVu Sans.
constexpr char kUiFontFamily[] = "FreeSans";
constexpr char kDescriptionFontFamily[] = "Verdana";
constexpr int kFontPixelHeight = 11;
constexpr int kClientWidth = 428;
constexpr int kClientHeight = 433;
constexpr int kWindowLeft = 395;
constexpr int kWindowTop = 147;
constexpr int kDescriptionMaxLength = 32;
constexpr char32_t kBackspace = 0x08;
constexpr char32_t kFirstPrintable = 0x20;
constexpr char32_t kDelete = 0x7F;

QFont PixelFont(const char* family) {
  QFont font(QString::fromLatin1(family));
  font.setPixelSize(kFontPixelHeight);
  font.setStyleHint(QFont::SansSerif);
  font.setWeight(QFont::Normal);
  font.setItalic(false);
  return font;
}

}  // namespace

// TForm1 ----------------------------------------------------------------------

TForm1::TForm1(WindowDialogs* dialogs, QWidget* parent) : QWidget(parent), dialogs_(dialogs) {
  setObjectName(QStringLiteral("Form1"));
  setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                 Qt::WindowCloseButtonHint | Qt::MSWindowsFixedSizeDialogHint);
  setWindowTitle(QStringLiteral("KVL Converter. 1.0"));
  setFont(PixelFont(kUiFontFamily));
  QPalette p = palette();
  p.setColor(QPalette::Window, p.color(QPalette::Button));
  setPalette(p);
  setBackgroundRole(QPalette::Window);
  setAutoFillBackground(true);
  setFixedSize(kClientWidth, kClientHeight);
  move(kWindowLeft, kWindowTop);
  setAcceptDrops(true);

  OpenPictureDialog1 = new OpenPictureDialog(this);
  if (dialogs_ == nullptr) {
    ownDialogs_ = std::make_unique<StandardDialogs>(*OpenPictureDialog1);
    dialogs_ = ownDialogs_.get();
  }
  BuildControls();
  notice_ = new NoticeBalloon(this);
  SetTabOrder();
  UpdateControls();
  Select->setFocus(Qt::OtherFocusReason);
  FormCreate();
  RestoreStoredChoices();
}

TForm1::~TForm1() = default;

void TForm1::BuildControls() {
  const QFont descriptionFont = PixelFont(kDescriptionFontFamily);

  GroupBox1 = new QGroupBox(QStringLiteral("Nazwa pliku JPG lub BMP (16mln kolorów) "), this);
  GroupBox1->setGeometry(8, 8, 412, 65);

  Nazwa = new QLineEdit(this);
  Nazwa->setGeometry(16, 32, 313, 21);
  Nazwa->setReadOnly(true);
  QPalette nazwaPalette = Nazwa->palette();
  nazwaPalette.setColor(QPalette::Base, palette().color(QPalette::Button));
  Nazwa->setPalette(nazwaPalette);

  Select = new QPushButton(QStringLiteral("Wybierz"), this);
  Select->setGeometry(336, 30, 75, 25);

  StaticText1 = new StaticText(QStringLiteral("Podgląd slajdu:"), this);
  StaticText1->move(8, 77);

  Bevel1 = new QFrame(this);
  Bevel1->setFrameStyle(QFrame::Panel | QFrame::Sunken);
  Bevel1->setLineWidth(1);
  Bevel1->setGeometry(8, 96, 322, 242);

  Podglad = new PreviewImage(this);
  Podglad->move(9, 97);
  connect(Podglad, &PreviewImage::ComposeChoicesChanged, this, [this] { RecomposeForChoices(); });
  ConnectFraming();
  ConnectFiles();
  turnNotice_ = new TurnNotice(Podglad, this);
  // The one click turns the photo as the menu's entry does, ticking it.
  connect(turnNotice_, &TurnNotice::TurnWanted, this,
          [this] { Podglad->AutoOrientAction()->trigger(); });

  Tekst = new StaticText(QStringLiteral("Opis"), this);
  Tekst->SetCaptionFont(descriptionFont);
  Tekst->SetColors(kvl::clWhite, kvl::clBlack);
  Tekst->move(15, 316);

  Bevel2 = new QFrame(this);
  Bevel2->setFrameStyle(QFrame::Panel | QFrame::Sunken);
  Bevel2->setLineWidth(1);
  Bevel2->setGeometry(8, 344, 321, 81);

  StaticText2 = new StaticText(QStringLiteral("Opis slajdu:"), this);
  StaticText2->move(13, 349);

  Opis = new QLineEdit(this);
  Opis->setGeometry(13, 368, 292, 21);
  Opis->setMaxLength(kDescriptionMaxLength);
  Opis->setFont(descriptionFont);

  StaticText3 = new StaticText(QStringLiteral("Tekst:"), this);
  StaticText3->move(13, 395);

  ColorBox1 = new ColorBox(this);
  ColorBox1->setGeometry(47, 392, 106, 22);

  StaticText4 = new StaticText(QStringLiteral("Tło:"), this);
  StaticText4->move(176, 395);

  ColorBox2 = new ColorBox(this);
  ColorBox2->setGeometry(200, 392, 106, 22);

  Convert = new QPushButton(QStringLiteral("Konwertuj"), this);
  Convert->setGeometry(336, 390, 75, 25);

  // The bevels lie beneath everything; the label lies over the preview.
  Bevel1->lower();
  Bevel2->lower();
  Tekst->raise();
  turnNotice_->raise();

  const struct {
    QObject* object;
    const char* name;
  } names[] = {
      {GroupBox1, "GroupBox1"},
      {Nazwa, "Nazwa"},
      {Select, "Select"},
      {StaticText1, "StaticText1"},
      {Bevel1, "Bevel1"},
      {Podglad, "Podglad"},
      {Tekst, "Tekst"},
      {Bevel2, "Bevel2"},
      {StaticText2, "StaticText2"},
      {Opis, "Opis"},
      {StaticText3, "StaticText3"},
      {ColorBox1, "ColorBox1"},
      {StaticText4, "StaticText4"},
      {ColorBox2, "ColorBox2"},
      {Convert, "Convert"},
      {OpenPictureDialog1, "OpenPictureDialog1"},
  };
  for (const auto& entry : names) entry.object->setObjectName(QString::fromLatin1(entry.name));

  for (QPushButton* button : {Select, Convert, turnNotice_->TurnButton()}) {
    // Enter presses a button only while it has the focus; nothing is a
    // default button, so Enter elsewhere and Escape press none.
    button->setAutoDefault(false);
    button->setDefault(false);
    button->installEventFilter(this);
  }
  Opis->installEventFilter(this);
  opisFilter_ = new OpisKeyFilter(Opis, [this](char32_t& key) { OpisKeyPress(key); });
  // A file dragged over the edits is the window's to take; text dragged
  // into the description stays the edit's own.
  Nazwa->installEventFilter(this);

  // The lists start on the label's colours; selecting them raises no Change.
  ColorBox1->SetSelected(kvl::clWhite);
  ColorBox2->SetSelected(kvl::clBlack);
  for (ColorBox* box : {ColorBox1, ColorBox2}) {
    box->SetColorDialog([this](QWidget* parent, kvl::TColor current) {
      return dialogs_->ChooseColor(parent, current);
    });
  }

  connect(Select, &QPushButton::clicked, this, [this] { RunHandler(&TForm1::SelectClick); });
  connect(Convert, &QPushButton::clicked, this, [this] { RunHandler(&TForm1::ConvertClick); });
  connect(Opis, &QLineEdit::textChanged, this, [this] { RunHandler(&TForm1::OpisChange); });
  connect(ColorBox1, &ColorBox::Change, this, [this] { RunHandler(&TForm1::ColorBox1Change); });
  connect(ColorBox2, &ColorBox::Change, this, [this] { RunHandler(&TForm1::ColorBox2Change); });
}

void TForm1::SetTabOrder() {
  for (QWidget* w : std::initializer_list<QWidget*>{GroupBox1, StaticText1, Bevel1, Podglad, Tekst,
                                                    Bevel2, StaticText2, StaticText3, StaticText4})
    w->setFocusPolicy(Qt::NoFocus);
  // Tab runs Convert, Select, Nazwa, Opis, ColorBox1, ColorBox2 and round
  // again; disabled controls are skipped, as is the turn notice's button
  // after Select while it is hidden.
  QWidget* const order[] = {Convert,   Select, turnNotice_->TurnButton(), Nazwa, Opis, ColorBox1,
                            ColorBox2, Convert};
  for (std::size_t i = 0; i + 1 < std::size(order); ++i)
    QWidget::setTabOrder(order[i], order[i + 1]);
}

void TForm1::FormCreate() { pictures_ = std::make_shared<kvl::PictureObjects>(); }

void TForm1::FormCloseQuery(bool& CanClose) {
  // The window always agrees to close; nothing is saved.
  CanClose = true;
}

void TForm1::closeEvent(QCloseEvent* event) {
  bool canClose = true;
  FormCloseQuery(canClose);
  event->setAccepted(canClose);
}

void TForm1::SelectClick() {
  // The chooser's pane shows pictures as the preview will compose them.
  OpenPictureDialog1->SetAutoOrient(Podglad->ComposeChoices().autoOrient);
  const std::optional<QString> chosen = dialogs_->ChoosePicture(this);
  if (!chosen) return;
  // The chooser has closed; the window shows again where it stood before
  // a long load keeps it from painting.
  repaint();
  LoadPicture(*chosen);
}

void TForm1::contextMenuEvent(QContextMenuEvent* event) {
  // The label over the preview, and controls without a menu of their own
  // when the menu key is pressed, pass the event on to here.
  if (event->reason() == QContextMenuEvent::Keyboard ||
      Podglad->geometry().contains(event->pos())) {
    Podglad->PopUpMenu(event->reason() == QContextMenuEvent::Keyboard
                           ? Podglad->mapToGlobal(Podglad->rect().center())
                           : event->globalPos());
    event->accept();
    return;
  }
  QWidget::contextMenuEvent(event);
}

void TForm1::keyPressEvent(QKeyEvent* event) {
  // The menu key on a button or a colour list; the edits keep their own menus.
  if (event->key() == Qt::Key_Menu && qobject_cast<QLineEdit*>(focusWidget()) == nullptr) {
    Podglad->PopUpMenu(Podglad->mapToGlobal(Podglad->rect().center()));
    event->accept();
    return;
  }
  QWidget::keyPressEvent(event);
}

void TForm1::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  if (placed_) return;
  placed_ = true;
  KeepOnScreen();
}

void TForm1::KeepOnScreen() {
  const QPoint designed(kWindowLeft, kWindowTop);
  QScreen* screen = QGuiApplication::screenAt(designed);
  if (screen == nullptr) screen = QGuiApplication::primaryScreen();
  if (screen == nullptr) return;
  // Before the window manager has framed the window its frame is not known;
  // a title bar and thin borders stand in for it then.
  QMargins margins = windowHandle() ? windowHandle()->frameMargins() : QMargins();
  if (margins.isNull()) {
    const int border = style()->pixelMetric(QStyle::PM_MdiSubWindowFrameWidth);
    margins = QMargins(border, style()->pixelMetric(QStyle::PM_TitleBarHeight), border, border);
  }
  const QRect frame(designed, size().grownBy(margins));
  const QPoint place = KeepInside(frame, screen->availableGeometry());
  if (place != pos()) move(place);
}

// Entering is one more move: a drag is welcome wherever it carries a picture.
void TForm1::dragEnterEvent(QDragEnterEvent* event) { dragMoveEvent(event); }

void TForm1::dragMoveEvent(QDragMoveEvent* event) {
  if (DroppableFiles(event->mimeData()).isEmpty()) {
    event->ignore();
    return;
  }
  event->setDropAction(Qt::CopyAction);
  event->accept();
}

void TForm1::dropEvent(QDropEvent* event) {
  const QStringList paths = DroppableFiles(event->mimeData());
  if (paths.isEmpty()) {
    event->ignore();
    return;
  }
  event->setDropAction(Qt::CopyAction);
  event->accept();
  // The drop ends here, so its source is free before the picture loads
  // (and before any error box of that load).
  QMetaObject::invokeMethod(
      this, [this, paths] { OpenFiles(paths); }, Qt::QueuedConnection);
}

std::unique_ptr<QMenu> TForm1::CreateOpisContextMenu() {
  std::unique_ptr<QMenu> menu(Opis->createStandardContextMenu());
  // The edit writes each entry's shortcut after a tab; Ctrl with a letter
  // types a control character, which the key filter discards, so those
  // shortcuts would do nothing here.
  for (QAction* action : menu->actions()) {
    const QString text = action->text();
    const qsizetype tab = text.indexOf(QLatin1Char('\t'));
    if (tab < 0) continue;
    const QKeySequence shortcut =
        QKeySequence::fromString(text.mid(tab + 1), QKeySequence::NativeText);
    if (opisFilter_->Refuses(shortcut)) action->setText(text.left(tab));
  }
  return menu;
}

void TForm1::ConvertClick() {
  if (!surface_) return;
  if (showsSlide_) {
    RecaptionShownSlide();
    return;
  }
  const std::string description = kvl::Utf8ToCp1250OrQuestionMarks(Opis->text().toStdString());
  const QString slide = slides_->SlideOf(sourcePath_);
  errorFile_ = slide;
  notice_->hide();  // an earlier slide's notice says nothing about this one
  const bool replaced = QFileInfo::exists(slide);
  if (slides_->Beside())
    kvl::WriteSlide(LocalPath(sourcePath_), SlideSurface(), description, Tekst->FontColor(),
                    Tekst->BackgroundColor());
  else
    kvl::WriteSlideTo(LocalPath(sourcePath_), LocalPath(slide), SlideSurface(), description,
                      Tekst->FontColor(), Tekst->BackgroundColor());
  ShowWritten(slide, replaced);
}

void TForm1::ShowWritten(const QString& slide, bool replaced) {
  QString notice = SlideFolder::Notice(
      replaced ? QStringLiteral("Zastąpiono") : QStringLiteral("Zapisano"), slide, sourcePath_);
  if (const QString damage = DamageNotice(); !damage.isEmpty())
    notice += QStringLiteral("\n") + damage;
  notice_->ShowAt(Convert, notice);
  setAccessibleDescription(slide);
}

void TForm1::OpisChange() { Tekst->SetCaption(Opis->text()); }

void TForm1::ColorBox1Change() { Tekst->SetFontColor(ColorBox1->Selected()); }

void TForm1::ColorBox2Change() { Tekst->SetBackgroundColor(ColorBox2->Selected()); }

void TForm1::OpisKeyPress(char32_t& Key) {
  if (Key != kBackspace && (Key < kFirstPrintable || Key > kDelete)) Key = 0;
}

bool TForm1::eventFilter(QObject* watched, QEvent* event) {
  if (watched == Opis || watched == Nazwa) {
    switch (event->type()) {
      case QEvent::DragEnter:
      case QEvent::DragMove:
      case QEvent::Drop: {
        auto& drop = static_cast<QDropEvent&>(*event);
        if (!drop.mimeData()->hasUrls()) break;
        if (event->type() == QEvent::Drop)
          dropEvent(&drop);
        else
          dragMoveEvent(static_cast<QDragMoveEvent*>(&drop));
        return true;
      }
      case QEvent::ContextMenu:
        if (watched != Opis) break;
        CreateOpisContextMenu()->exec(static_cast<QContextMenuEvent&>(*event).globalPos());
        return true;
      default: break;
    }
  }
  if (event->type() != QEvent::KeyPress) return QWidget::eventFilter(watched, event);
  auto& keyEvent = static_cast<QKeyEvent&>(*event);
  if (watched == Select || watched == Convert || watched == turnNotice_->TurnButton()) {
    const int key = keyEvent.key();
    const Qt::KeyboardModifiers mods = keyEvent.modifiers() & ~Qt::KeypadModifier;
    if ((key == Qt::Key_Return || key == Qt::Key_Enter) && mods == Qt::NoModifier) {
      static_cast<QPushButton*>(watched)->click();
      return true;
    }
  }
  return QWidget::eventFilter(watched, event);
}
