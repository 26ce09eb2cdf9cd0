/*
 * Draws the preview surface pixel for pixel and owns the context menu whose checked entries become
 * the composition options. BuildMenu makes three exclusive submenus, each action carrying its enum
 * value as an int, plus two checkable actions. Fit, smoothing, dithering and EXIF changes only
 * emit ComposeChoicesChanged so the owner recomposes, while the device-colour toggle re-renders
 * here. SetSurface stores a surface and Render turns it into image_, which paintEvent draws.
 */
#include "ui/preview_image.h"

#include <cstring>
#include <initializer_list>
#include <utility>

#include <QAction>
#include <QActionGroup>
#include <QContextMenuEvent>
#include <QMenu>
#include <QPainter>

namespace {

// One submenu line: its UTF-8 text and the enum value its action stores.
template <typename Choice>
struct Entry {
  const char* text;
  Choice choice;
};

// A submenu of mutually exclusive choices, the first one checked; each
// action carries its choice as an int.
template <typename Choice>
QActionGroup* AddChoices(QMenu* menu, const QString& title,
                         std::initializer_list<Entry<Choice>> entries) {
  QMenu* submenu = menu->addMenu(title);
  auto* group = new QActionGroup(submenu);
  group->setExclusive(true);
  bool first = true;
  for (const Entry<Choice>& entry : entries) {
    QAction* action = submenu->addAction(QString::fromUtf8(entry.text));
    action->setCheckable(true);
    // std::exchange returns the old flag and clears it, so the first entry gets true and every
    // later one false.
    action->setChecked(std::exchange(first, false));
    // Stored as an int so Checked can cast it back to the enum.
    action->setData(static_cast<int>(entry.choice));
    group->addAction(action);
  }
  return group;
}

template <typename Choice>
Choice Checked(const QActionGroup* group) {
  const QAction* action = group->checkedAction();
  // With nothing checked this falls back to the enum's zero value.
  return action ? static_cast<Choice>(action->data().toInt()) : Choice{};
}

}  // namespace

PreviewImage::PreviewImage(QWidget* parent) : QWidget(parent) {
  setFocusPolicy(Qt::NoFocus);
  // The widget matches the surface exactly, so the image is drawn unscaled at the origin.
  setFixedSize(kvl::Surface::kWidth, kvl::Surface::kHeight);
  setToolTip(QString::fromUtf8(
      "Prawy przycisk myszy: dopasowanie, wygładzanie, rozpraszanie kolorów i obrót"));
  BuildMenu();
}

void PreviewImage::BuildMenu() {
  menu_ = new QMenu(this);
  using kvl::Dither;
  using kvl::Filter;
  using kvl::Fit;
  fits_ = AddChoices<Fit>(menu_, QString::fromUtf8("Dopasowanie"),
                          {{"Rozciągnij", Fit::kStretch},
                           {"Zmieść w całości", Fit::kContain},
                           {"Wypełnij i przytnij", Fit::kCover}});
  filters_ = AddChoices<Filter>(
      menu_, QString::fromUtf8("Wygładzanie"),
      {{"Brak", Filter::kNearest}, {"Uśrednianie", Filter::kArea}, {"Lanczos", Filter::kLanczos}});
  dithers_ = AddChoices<Dither>(menu_, QString::fromUtf8("Rozpraszanie kolorów"),
                                {{"Brak", Dither::kNone},
                                 {"Floyd–Steinberg", Dither::kFloydSteinberg},
                                 {"Uporządkowane", Dither::kOrdered}});
  autoOrient_ = menu_->addAction(QString::fromUtf8("Obracaj według EXIF"));
  autoOrient_->setCheckable(true);
  menu_->addSeparator();
  deviceColours_ = menu_->addAction(QString::fromUtf8("Pokaż kolory urządzenia"));
  deviceColours_->setCheckable(true);

  for (QActionGroup* group : {fits_, filters_, dithers_})
    connect(group, &QActionGroup::triggered, this, [this] { emit ComposeChoicesChanged(); });
  connect(autoOrient_, &QAction::triggered, this, [this] { emit ComposeChoicesChanged(); });
  // Device colours change only how the stored surface is shown, not the composition, so a local
  // re-render is enough.
  connect(deviceColours_, &QAction::triggered, this, [this] { Render(); });
}

kvl::ComposeOptions PreviewImage::ComposeChoices() const {
  kvl::ComposeOptions options;
  options.fit = Checked<kvl::Fit>(fits_);
  options.filter = Checked<kvl::Filter>(filters_);
  options.dither = Checked<kvl::Dither>(dithers_);
  options.autoOrient = autoOrient_->isChecked();
  return options;
}

bool PreviewImage::ShowsDeviceColours() const { return deviceColours_->isChecked(); }

void PreviewImage::SetSurface(const kvl::Surface& surface) {
  surface_ = surface;
  hasSurface_ = true;
  Render();
}

void PreviewImage::Render() {
  // Before any SetSurface, image_ stays null, so nothing paints and HasPicture is false.
  if (!hasSurface_) return;
  QImage image(kvl::Surface::kWidth, kvl::Surface::kHeight, QImage::Format_RGB888);
  constexpr std::size_t kRowBytes =
      std::size_t{kvl::Surface::kWidth} * kvl::Surface::kBytesPerPixel;
  // Copied one row at a time because QImage pads each scan line to a 4-byte boundary.
  for (int y = 0; y < kvl::Surface::kHeight; ++y)
    std::memcpy(image.scanLine(y), surface_.Row(y), kRowBytes);
  if (ShowsDeviceColours()) {
    for (int y = 0; y < kvl::Surface::kHeight; ++y) {
      uchar* p = image.scanLine(y);
      for (int x = 0; x < kvl::Surface::kWidth; ++x, p += 3) {
        // Each pixel is packed to its RGB565 word and widened back, showing only the precision the
        // stored word keeps.
        const kvl::TColor stored =
            kvl::WidenRgb565(kvl::PackRgb565(kvl::MakeColor(p[0], p[1], p[2])));
        p[0] = kvl::RedOf(stored);
        p[1] = kvl::GreenOf(stored);
        p[2] = kvl::BlueOf(stored);
      }
    }
  }
  image_ = std::move(image);
  update();
}

void PreviewImage::paintEvent(QPaintEvent*) {
  if (image_.isNull()) return;
  QPainter painter(this);
  painter.drawImage(0, 0, image_);
}

void PreviewImage::contextMenuEvent(QContextMenuEvent* event) {
  PopUpMenu(event->globalPos());
  // Accepting keeps the event from also reaching the parent window's own context-menu handler.
  event->accept();
}

void PreviewImage::PopUpMenu(const QPoint& globalPos) {
  // Not modal: the window goes on while the menu is open, as menus do.
  menu_->popup(globalPos);
}
