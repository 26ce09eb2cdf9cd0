// TForm1's part in the framing by hand: the preview's drag, wheel, keys and
// menu entries reach the FramingController here, its quick previews and
// slides come back here, the menu's choices compose the shown picture
// again, and the choices are kept when the user asks.

#include <cmath>
#include <cstdlib>

#include <QAction>
#include <QClipboard>
#include <QGuiApplication>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>
#include <QSignalBlocker>

#include "convert/command_line.h"
#include "picture/compose/compose.h"
#include "picture/compose/orientation.h"
#include "slide/cp1250.h"
#include "ui/common/slide_folder.h"
#include "ui/desktop.h"
#include "ui/dialogs/corrections_dialog.h"
#include "ui/dialogs/dialogs.h"
#include "ui/framing/framing_controller.h"
#include "ui/qt/local_paths.h"
#include "ui/window/Converter_bin3.h"
#include "ui/window/notice_balloon.h"
#include "ui/window/settings_store.h"
#include "ui/window/turn_notice.h"

namespace {

// How far from 4:3 a stretched picture may be before the window says so.
constexpr double kStretchNoticeShare = 0.10;

}  // namespace

void TForm1::ConnectFraming() {
  framing_ = new FramingController([this] { return Podglad->ComposeChoices(); }, this);
  PreviewImage* p = Podglad;
  FramingController* f = framing_;
  connect(p, &PreviewImage::TurnWanted, f, &FramingController::Turn);
  connect(p, &PreviewImage::PositionWanted, f, &FramingController::SetPosition);
  connect(p, &PreviewImage::ZoomWanted, f, &FramingController::ZoomAt);
  connect(p, &PreviewImage::MoveWanted, f, &FramingController::MoveBy);
  connect(p, &PreviewImage::ResetWanted, f, &FramingController::ResetFrame);
  connect(p, &PreviewImage::DragStarted, f, &FramingController::BeginDrag);
  connect(p, &PreviewImage::DraggedTo, f, &FramingController::DragTo);
  connect(p, &PreviewImage::FillChanged, this, [this] {
    framing_->Redraw();
    StoreChoicesIfKept();
  });
  connect(p, &PreviewImage::FillColourWanted, this, [this] { ChooseFillColour(); });
  connect(p, &PreviewImage::CorrectionsWanted, this, [this] { OpenCorrections(); });
  connect(p, &PreviewImage::CommandLineWanted, this, [this] { CopyCommandLine(); });
  connect(p, &PreviewImage::ComposeChoicesChanged, this, [this] { StoreChoicesIfKept(); });
  connect(p, &PreviewImage::RememberToggled, this, [this](bool remember) {
    const bool done = remember ? SaveStoredChoices(StoredChoicesPath(), framing_->Options())
                               : RemoveStoredChoices(StoredChoicesPath());
    if (!done)
      notice_->ShowAt(Podglad, remember ? QString::fromUtf8("Nie udało się zapisać ustawień")
                                        : QString::fromUtf8("Nie udało się usunąć ustawień"));
  });
  connect(f, &FramingController::FramingChanged, this,
          [this] { Podglad->SetMovable(framing_->CanMove()); });
  connect(f, &FramingController::PreviewComposed, this,
          [this](const kvl::Surface& surface) { Podglad->SetSurface(surface); });
  connect(f, &FramingController::SlideComposed, this,
          [this](std::shared_ptr<const kvl::Surface> surface, const kvl::ComposeOptions& options) {
            surface_ = std::make_unique<kvl::Surface>(*surface);
            surfaceOptions_ = options;
            Podglad->SetSurface(*surface_);
          });
}

void TForm1::RecomposeForChoices() {
  UpdateTurnNotice();
  // Before the first picture the choices wait for it.
  if (!surface_ || !pictures_ || !pictures_->loaded) return;
  framing_->ChoicesChanged();
  RunGuarded([this] {
    std::unique_ptr<kvl::Surface> surface;
    const kvl::ComposeOptions options = framing_->Options();
    {
      const BusyCursor busy;
      surface = kvl::ComposeNew(*pictures_->loaded, options);
    }
    surface_ = std::move(surface);
    surfaceOptions_ = options;
    Podglad->SetSurface(*surface_);
  });
}

void TForm1::CopyCommandLine() {
  // An opened slide is re-captioned, not made: no convert line makes it.
  if (!surface_ || sourcePath_.isEmpty() || showsSlide_) return;
  kvl::SlideRecipe recipe;
  recipe.compose = framing_->Options();
  recipe.description = kvl::Utf8ToCp1250OrQuestionMarks(Opis->text().toStdString());
  recipe.textColor = Tekst->FontColor();
  recipe.backgroundColor = Tekst->BackgroundColor();
  recipe.picturePath = LocalPath(sourcePath_);
  if (!slides_->Beside()) recipe.outputDir = LocalPath(slides_->Folder());
  QGuiApplication::clipboard()->setText(
      QString::fromStdString(kvl::ShellCommand(kvl::ConvertArguments(recipe))));
  notice_->ShowAt(Podglad, QString::fromUtf8("Skopiowano polecenie kvl"));
}

void TForm1::RestoreStoredChoices() {
  const std::optional<kvl::ComposeOptions> stored = LoadStoredChoices(StoredChoicesPath());
  if (!stored) return;
  Podglad->SetChoices(*stored);
  framing_->SetCorrections(stored->corrections);
  // Ticked as the user left it; ticking it here writes nothing.
  const QSignalBlocker quiet(Podglad->RememberAction());
  Podglad->RememberAction()->setChecked(true);
}

void TForm1::StoreChoicesIfKept() {
  if (!Podglad->RememberAction()->isChecked()) return;
  if (!SaveStoredChoices(StoredChoicesPath(), framing_->Options()))
    notice_->ShowAt(Podglad, QString::fromUtf8("Nie udało się zapisać ustawień"));
}

void TForm1::ChooseFillColour() {
  const kvl::ComposeOptions now = Podglad->ComposeChoices();
  Podglad->SetFillColour(dialogs_->ChooseColor(this, now.fill.colour));
}

void TForm1::OpenCorrections() {
  if (findChild<CorrectionsDialog*>()) return;  // one is open already
  auto* dialog = new CorrectionsDialog(framing_->Corrections(), this);
  dialog->setAttribute(Qt::WA_DeleteOnClose);
  connect(dialog, &CorrectionsDialog::ValuesChanged, framing_, &FramingController::SetCorrections);
  connect(dialog, &QDialog::finished, this, [this] { StoreChoicesIfKept(); });
  dialog->adjustSize();
  // Its frame is not known before it is shown: the window's own stands in.
  const QMargins margins(
      geometry().left() - frameGeometry().left(), geometry().top() - frameGeometry().top(),
      frameGeometry().right() - geometry().right(), frameGeometry().bottom() - geometry().bottom());
  const QRect preview(Podglad->mapToGlobal(QPoint(0, 0)), Podglad->size());
  if (const QScreen* shown = screen())
    dialog->move(PlaceBesidePreview(dialog->size().grownBy(margins), frameGeometry(), preview,
                                    shown->availableGeometry()));
  // Window-modal and not blocking: the preview goes on drawing beside it.
  dialog->open();
}

void TForm1::NoticeStretched() {
  if (!pictures_ || !pictures_->loaded) return;
  const kvl::ComposeOptions options = framing_->Options();
  if (options.fit != kvl::Fit::kStretch) return;
  const kvl::Picture& picture = *pictures_->loaded;
  const int orientation = options.autoOrient ? kvl::ValidOrientation(picture.Orientation()) : 1;
  const bool swapped = kvl::SwapsSides(orientation);
  const int width = swapped ? picture.Height() : picture.Width();
  const int height = swapped ? picture.Width() : picture.Height();
  // A picture smaller than the surface both ways is centred, not stretched.
  if (height <= 0 || (width < kvl::Surface::kWidth && height < kvl::Surface::kHeight)) return;
  const double share = (static_cast<double>(width) * kvl::Surface::kHeight) /
                       (static_cast<double>(height) * kvl::Surface::kWidth);
  if (std::abs(share - 1.0) <= kStretchNoticeShare) return;
  notice_->ShowAt(Podglad, QString::fromUtf8("Obraz rozciągnięty do 4:3 — dopasowanie zmienisz w "
                                             "menu podglądu (prawy przycisk)"));
}

void TForm1::UpdateTurnNotice() {
  const bool turned = !showsSlide_ && pictures_ && pictures_->loaded &&
                      !Podglad->ComposeChoices().autoOrient &&
                      kvl::ValidOrientation(pictures_->loaded->Orientation()) != 1;
  // Only while it shows does its button take a place in the Tab order,
  // right after Select.
  QPushButton* turn = turnNotice_->TurnButton();
  turn->setFocusPolicy(turned ? Qt::StrongFocus : Qt::NoFocus);
  if (turned) {
    QWidget::setTabOrder(Select, turn);
    QWidget::setTabOrder(turn, Nazwa);
  }
  turnNotice_->setVisible(turned);
}

const kvl::Surface& TForm1::SlideSurface() {
  const kvl::ComposeOptions options = framing_->Options();
  if (options != surfaceOptions_ && pictures_ && pictures_->loaded) {
    // The user framed it a moment ago and the slide's own composition is
    // still on its way: the slide is never the quick preview.
    const BusyCursor busy;
    surface_ = kvl::ComposeNew(*pictures_->loaded, options);
    surfaceOptions_ = options;
    Podglad->SetSurface(*surface_);
  }
  return *surface_;
}
