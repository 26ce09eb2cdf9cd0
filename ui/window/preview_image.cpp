/*
 * Shows a composed surface pixel for pixel and builds the context menu through which the user
 * picks composition choices. Most menu entries and mouse gestures only emit signals; the window
 * recomposes and answers with SetSurface, SetChoices, SetFillColour or ShowSlidesFolder.
 * ComposeChoices reads the menu's checks back into a ComposeOptions, and SetChoices writes them
 * without emitting anything. HasPicture depends on the image that Render produces, so the cursor,
 * drag, wheel and double click do nothing until a surface has been rendered.
 */
#include "ui/window/preview_image.h"

#include <functional>
#include <initializer_list>
#include <utility>

#include <QAction>
#include <QActionGroup>
#include <QContextMenuEvent>
#include <QKeySequence>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QWheelEvent>

#include "picture/compose/compose_choices.h"
#include "ui/qt/surface_image.h"

namespace {

QString Utf8(const char* text) { return QString::fromUtf8(text); }

// A submenu of a choice's words, its default checked; each action carries
// its word's value.
QActionGroup* AddChoices(QMenu* menu, const kvl::ComposeChoice& choice) {
  // Entries with no label are skipped, and each entry stores its word's value as an int in its
  // data.
  QMenu* submenu = menu->addMenu(Utf8(choice.label));
  auto* group = new QActionGroup(submenu);
  group->setExclusive(true);
  for (const kvl::ChoiceWord& word : choice.words) {
    if (word.label == nullptr) continue;
    QAction* action = submenu->addAction(Utf8(word.label));
    action->setCheckable(true);
    action->setChecked(word.value == kvl::DefaultOf(choice.id));
    action->setData(word.value);
    group->addAction(action);
  }
  return group;
}

// The checked action's value, or the choice's default with none checked.
double Checked(const QActionGroup* group, kvl::ChoiceId id) {
  const QAction* action = group->checkedAction();
  // Reads the int back and returns it as a double, the type SetValue takes.
  return action ? action->data().toInt() : kvl::DefaultOf(id);
}

}  // namespace

PreviewImage::PreviewImage(QWidget* parent) : QWidget(parent) {
  // With no focus, keys stay with the window and its fields; the window opens the menu for the
  // menu key.
  setFocusPolicy(Qt::NoFocus);
  // Fixed at the surface's size, since paintEvent draws the image at the origin without scaling.
  setFixedSize(kvl::Surface::kWidth, kvl::Surface::kHeight);
  setToolTip(QString::fromUtf8(
      "Prawy przycisk myszy: dopasowanie, wygładzanie, rozpraszanie kolorów i obrót; "
      "przeciągnij, by przesunąć kadr, kółko myszy powiększa"));
  BuildMenu();
}

void PreviewImage::BuildMenu() {
  menu_ = new QMenu(this);
  photoSettings_ = menu_->addAction(Utf8(kvl::ChoiceOf(kvl::ChoiceId::kPhoto).label));
  menu_->addSeparator();
  // The whole picture's choices of a word each, then its EXIF turn.
  for (const kvl::ComposeChoice& choice : kvl::ComposeChoices())
    if (choice.group == kvl::ChoiceGroup::kPicture && choice.kind == kvl::ChoiceKind::kWord &&
        choice.id != kvl::ChoiceId::kColourProfile)
      pictureChoices_.push_back({choice.id, AddChoices(menu_, choice)});
  autoOrient_ = menu_->addAction(Utf8(kvl::ChoiceOf(kvl::ChoiceId::kAutoOrient).label));
  autoOrient_->setCheckable(true);
  // One entry, not a submenu of three: ticked, the profile is used for
  // every kind; unticked by the user, for none. Until then the kind decides.
  colourProfile_ = menu_->addAction(Utf8(kvl::ChoiceOf(kvl::ChoiceId::kColourProfile).label));
  colourProfile_->setCheckable(true);
  menu_->addSeparator();
  BuildFramingEntries();
  menu_->addSeparator();
  deviceColours_ = menu_->addAction(QString::fromUtf8("Pokaż kolory urządzenia"));
  deviceColours_->setCheckable(true);
  remember_ = menu_->addAction(QString::fromUtf8("Zapamiętaj ustawienia"));
  remember_->setCheckable(true);
  // toggled, unlike triggered, also fires when the check is set from code.
  connect(remember_, &QAction::toggled, this, [this](bool on) { emit RememberToggled(on); });
  BuildSlidesFolderEntries();

  connect(photoSettings_, &QAction::triggered, this, [this] {
    kvl::ComposeOptions photo = ComposeChoices();
    // The photo preset is applied on top of the current choices. SetChoices emits nothing, so the
    // change is announced by hand.
    kvl::ApplyPreset(kvl::ChoiceOf(kvl::ChoiceId::kPhoto), photo);
    SetChoices(photo);
    emit ComposeChoicesChanged();
  });

  // triggered fires only on the user's clicks or keys, so SetChoices checking entries never emits
  // ComposeChoicesChanged.
  for (const PictureChoice& choice : pictureChoices_)
    connect(choice.group, &QActionGroup::triggered, this, [this] { emit ComposeChoicesChanged(); });
  connect(autoOrient_, &QAction::triggered, this, [this] { emit ComposeChoicesChanged(); });
  connect(colourProfile_, &QAction::triggered, this, [this](bool on) {
    colourProfileUse_ = on ? kvl::ColourProfileUse::kConvert : kvl::ColourProfileUse::kIgnore;
    emit ComposeChoicesChanged();
  });
  // Device colours change only how the surface is shown, so this re-renders locally and asks for
  // no recomposition.
  connect(deviceColours_, &QAction::triggered, this, [this] { Render(); });
}

void PreviewImage::BuildSlidesFolderEntries() {
  menu_->addSeparator();
  slidesFolder_ = menu_->addAction(QString::fromUtf8("Zapisuj slajdy w…"));
  slidesBeside_ = menu_->addAction(QString::fromUtf8("Obok obrazu"));
  // A QActionGroup is exclusive by default, so exactly one of the two entries stays checked.
  auto* group = new QActionGroup(menu_);
  for (QAction* action : {slidesFolder_, slidesBeside_}) {
    action->setCheckable(true);
    group->addAction(action);
  }
  slidesBeside_->setChecked(true);
  // The window answers and then shows what holds; a cancelled choice
  // leaves the check where it was.
  connect(slidesFolder_, &QAction::triggered, this, [this] { emit SlidesFolderWanted(); });
  connect(slidesBeside_, &QAction::triggered, this, [this] { emit SlidesBesideWanted(); });
}

void PreviewImage::ShowSlidesFolder(const QString& folder) {
  (folder.isEmpty() ? slidesBeside_ : slidesFolder_)->setChecked(true);
  // The chosen folder shows in the entry's tips; an empty folder clears them.
  slidesFolder_->setToolTip(folder);
  slidesFolder_->setStatusTip(folder);
}

void PreviewImage::SetComposeEnabled(bool enabled) {
  // These entries are not about composition and stay usable on a slide opened as it is.
  const QList<QAction*> keep{deviceColours_, remember_, slidesFolder_, slidesBeside_};
  std::function<void(QMenu*)> walk = [&](QMenu* menu) {
    for (QAction* action : menu->actions()) {
      if (action->isSeparator() || keep.contains(action)) continue;
      // The entries of a submenu also work by their keys: each one goes.
      if (action->menu()) walk(action->menu());
      // A submenu's own entry is disabled after its entries, and shortcut entries that also sit on
      // the widget stop answering their keys.
      action->setEnabled(enabled);
    }
  };
  walk(menu_);
  // Only turns new drags off; a drag already under way goes on until release.
  if (!enabled) SetMovable(false);
}

void PreviewImage::BuildFramingEntries() {
  // Both turns are quarter turns: -1 is anticlockwise and 1 is clockwise.
  QAction* left = AddShortcutAction(menu_, "Obróć w lewo", {QKeySequence(Qt::CTRL | Qt::Key_L)});
  QAction* right = AddShortcutAction(menu_, "Obróć w prawo", {QKeySequence(Qt::CTRL | Qt::Key_R)});
  connect(left, &QAction::triggered, this, [this] { emit TurnWanted(-1); });
  connect(right, &QAction::triggered, this, [this] { emit TurnWanted(1); });

  QMenu* positions = menu_->addMenu(Utf8(kvl::ChoiceOf(kvl::ChoiceId::kPosition).label));
  for (const kvl::NamedPosition& named : kvl::NamedPositions()) {
    if (named.label == nullptr) continue;
    // Each attention-based position is set apart from the fixed ones by a separator.
    if (named.position.kind == kvl::Position::Kind::kAttention) positions->addSeparator();
    QAction* action = positions->addAction(Utf8(named.label));
    const kvl::Position position = named.position;
    connect(action, &QAction::triggered, this, [this, position] { emit PositionWanted(position); });
  }
  positions->addSeparator();
  // Keyboard and menu zoom act about the surface's centre; the wheel acts about the pointer.
  const QPointF middle(kvl::Surface::kWidth / 2.0, kvl::Surface::kHeight / 2.0);
  QAction* in = AddShortcutAction(
      positions, "Powiększ",
      {QKeySequence(QKeySequence::ZoomIn), QKeySequence(Qt::CTRL | Qt::Key_Equal)});
  QAction* out = AddShortcutAction(positions, "Pomniejsz", {QKeySequence(QKeySequence::ZoomOut)});
  QAction* reset = AddShortcutAction(
      positions, "Na środku, bez powiększenia",
      {QKeySequence(Qt::CTRL | Qt::Key_0), QKeySequence(Qt::CTRL | Qt::Key_Home)});
  connect(in, &QAction::triggered, this, [this, middle] { emit ZoomWanted(1, middle); });
  connect(out, &QAction::triggered, this, [this, middle] { emit ZoomWanted(-1, middle); });
  connect(reset, &QAction::triggered, this, [this] { emit ResetWanted(); });
  // Ctrl with an arrow moves the crop; not in the menu, where four more
  // entries would only crowd it. The picture moves as the arrow points.
  const struct {
    Qt::Key key;
    int dx, dy;
  } arrows[] = {
      {Qt::Key_Left, -1, 0}, {Qt::Key_Right, 1, 0}, {Qt::Key_Up, 0, -1}, {Qt::Key_Down, 0, 1}};
  for (const auto& arrow : arrows) {
    // This action is not in the menu. It is added to the widget so that its window-wide shortcut
    // works.
    auto* action = new QAction(this);
    action->setShortcut(QKeySequence(Qt::CTRL | arrow.key));
    action->setShortcutContext(Qt::WindowShortcut);
    addAction(action);
    // Each press moves 16 surface pixels, so Ctrl+Left emits (-16, 0).
    const QPointF step(arrow.dx * 16.0, arrow.dy * 16.0);
    connect(action, &QAction::triggered, this, [this, step] { emit MoveWanted(step); });
  }

  const kvl::ComposeChoice& fill = kvl::ChoiceOf(kvl::ChoiceId::kFill);
  fills_ = AddChoices(menu_, fill);
  // The colour entry is found by its value and not by its position.
  for (QAction* action : fills_->actions())
    if (action->data().toInt() == static_cast<int>(kvl::Fill::Kind::kColour))
      fillColourAction_ = action;
  // At first the default fill is the one to fall back to.
  fillBefore_ = fills_->checkedAction();
  connect(fills_, &QActionGroup::triggered, this, [this](QAction* action) {
    // The exclusive group has already checked "Kolor…", but fillBefore_ keeps the earlier entry,
    // and FillChanged waits for the window's SetFillColour.
    if (action == fillColourAction_) {
      emit FillColourWanted();
      return;
    }
    fillBefore_ = action;
    emit FillChanged();
  });

  QAction* corrections = menu_->addAction(QString::fromUtf8("Korekta obrazu…"));
  connect(corrections, &QAction::triggered, this, [this] { emit CorrectionsWanted(); });
  QAction* command = menu_->addAction(QString::fromUtf8("Kopiuj jako polecenie kvl"));
  connect(command, &QAction::triggered, this, [this] { emit CommandLineWanted(); });
  // Only a shown picture has a command that makes its slide.
  connect(menu_, &QMenu::aboutToShow, command,
          [this, command] { command->setEnabled(HasPicture()); });
}

QAction* PreviewImage::AddShortcutAction(QMenu* menu, const char* text,
                                         const QList<QKeySequence>& keys) {
  QAction* action = menu->addAction(QString::fromUtf8(text));
  action->setShortcuts(keys);
  // The preview takes no focus: its keys belong to the whole window, and a
  // text field that uses one of them keeps it.
  action->setShortcutContext(Qt::WindowShortcut);
  // Added to the widget as well as the menu, since a menu's shortcuts work only while it is on
  // screen.
  addAction(action);
  return action;
}

void PreviewImage::SetFillColour(std::optional<kvl::TColor> colour) {
  if (!colour) {
    // A cancelled colour request re-checks the earlier entry and emits nothing, since the fill
    // never changed.
    if (fillBefore_) fillBefore_->setChecked(true);
    return;
  }
  fillColour_ = *colour;
  fillColourAction_->setChecked(true);
  fillBefore_ = fillColourAction_;
  // Unlike SetChoices, a chosen colour is a user change and is announced.
  emit FillChanged();
}

kvl::ComposeOptions PreviewImage::ComposeChoices() const {
  // Starts from the defaults; every choice the menu does not hold keeps its default.
  kvl::ComposeOptions options;
  for (const PictureChoice& choice : pictureChoices_)
    kvl::SetValue(options, choice.id, Checked(choice.group, choice.id));
  options.autoOrient = autoOrient_->isChecked();
  options.colourProfile = colourProfileUse_;
  kvl::SetValue(options, kvl::ChoiceId::kFill, Checked(fills_, kvl::ChoiceId::kFill));
  // The stored colour goes in only when the checked fill asks for a colour.
  if (options.fill.kind == kvl::Fill::Kind::kColour) options.fill.colour = fillColour_;
  return options;
}

void PreviewImage::SetChoices(const kvl::ComposeOptions& options) {
  const auto check = [&options](QActionGroup* group, kvl::ChoiceId id) {
    const double value = kvl::ValueOf(options, id);
    for (QAction* action : group->actions())
      if (action->data().toInt() == value) action->setChecked(true);
  };
  for (const PictureChoice& choice : pictureChoices_) check(choice.group, choice.id);
  autoOrient_->setChecked(options.autoOrient);
  colourProfileUse_ = options.colourProfile;
  colourProfile_->setChecked(colourProfileUse_ == kvl::ColourProfileUse::kConvert);
  // Another fill kind keeps the last colour, ready for the next time "Kolor…" is checked.
  if (options.fill.kind == kvl::Fill::Kind::kColour) fillColour_ = options.fill.colour;
  check(fills_, kvl::ChoiceId::kFill);
  // Kept in step so that a later cancelled colour request returns here.
  fillBefore_ = fills_->checkedAction();
}

void PreviewImage::SetMovable(bool movable) {
  movable_ = movable;
  SetCursorForState();
}

void PreviewImage::SetCursorForState() {
  // Dragging comes first, then a movable picture; otherwise the cursor falls back to the parent's.
  if (dragging_)
    setCursor(Qt::ClosedHandCursor);
  else if (movable_ && HasPicture())
    setCursor(Qt::OpenHandCursor);
  else
    unsetCursor();
}

void PreviewImage::mousePressEvent(QMouseEvent* event) {
  // Other buttons, and presses when no crop can move, get the default handling.
  if (event->button() != Qt::LeftButton || !movable_ || !HasPicture()) {
    QWidget::mousePressEvent(event);
    return;
  }
  dragging_ = true;
  // The start is kept in whole pixels; every move reports its offset from it.
  dragFrom_ = event->position().toPoint();
  SetCursorForState();
  emit DragStarted();
  event->accept();
}

void PreviewImage::mouseMoveEvent(QMouseEvent* event) {
  if (!dragging_) {
    QWidget::mouseMoveEvent(event);
    return;
  }
  // The offset is total, not incremental: a press at (10,10) and a move to (25,4) emit (15,-6).
  emit DraggedTo(QPointF(event->position().toPoint() - dragFrom_));
  event->accept();
}

void PreviewImage::mouseReleaseEvent(QMouseEvent* event) {
  // While dragging, releasing a different button leaves the drag going.
  if (!dragging_ || event->button() != Qt::LeftButton) {
    QWidget::mouseReleaseEvent(event);
    return;
  }
  dragging_ = false;
  SetCursorForState();
  event->accept();
}

void PreviewImage::mouseDoubleClickEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton || !HasPicture()) {
    QWidget::mouseDoubleClickEvent(event);
    return;
  }
  // A double click centres the crop again even when the crop is not movable.
  emit ResetWanted();
  event->accept();
}

void PreviewImage::wheelEvent(QWheelEvent* event) {
  if (!HasPicture()) {
    QWidget::wheelEvent(event);
    return;
  }
  // A wheel's notch is 120; a touchpad sends less at a time.
  constexpr int kNotch = QWheelEvent::DefaultDeltasPerStep;
  // Partial deltas add up. Three touchpad events of 40 give 40, 80, 120, then one step with 0 left
  // over.
  wheelRest_ += event->angleDelta().y();
  // Integer division truncates toward zero, so -130 gives -1 step with -10 kept for later.
  const int steps = wheelRest_ / kNotch;
  wheelRest_ -= steps * kNotch;
  if (steps != 0) emit ZoomWanted(steps, event->position());
  event->accept();
}

bool PreviewImage::ShowsDeviceColours() const { return deviceColours_->isChecked(); }

void PreviewImage::SetSurface(const kvl::Surface& surface) {
  surface_ = surface;
  // From here on Render has something to draw, including when device colours are toggled.
  hasSurface_ = true;
  Render();
}

void PreviewImage::Render() {
  if (!hasSurface_) return;
  QImage image = ImageOf(surface_);
  if (ShowsDeviceColours()) {
    for (int y = 0; y < kvl::Surface::kHeight; ++y) {
      // Each pixel, read as three bytes red, green, blue, is packed into the slide's RGB565 word
      // and widened back, so the view shows the colour depth the slide keeps.
      uchar* p = image.scanLine(y);
      for (int x = 0; x < kvl::Surface::kWidth; ++x, p += 3) {
        const kvl::TColor stored =
            kvl::WidenRgb565(kvl::PackRgb565(kvl::MakeColor(p[0], p[1], p[2])));
        p[0] = kvl::RedOf(stored);
        p[1] = kvl::GreenOf(stored);
        p[2] = kvl::BlueOf(stored);
      }
    }
  }
  image_ = std::move(image);
  // The cursor is refreshed because HasPicture may have just become true.
  SetCursorForState();
  update();
}

void PreviewImage::paintEvent(QPaintEvent*) {
  // Before any surface nothing is painted, so the window's background shows.
  if (image_.isNull()) return;
  QPainter painter(this);
  painter.drawImage(0, 0, image_);
}

void PreviewImage::contextMenuEvent(QContextMenuEvent* event) {
  // The menu opens at the event's screen position, both for the right button and for the menu key
  // delivered here.
  PopUpMenu(event->globalPos());
  event->accept();
}

void PreviewImage::PopUpMenu(const QPoint& globalPos) {
  // Not modal: the window goes on while the menu is open, as menus do.
  menu_->popup(globalPos);
}
