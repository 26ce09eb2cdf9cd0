#pragma once
// PreviewImage: the preview surface on screen, with the context menu of the
// user's composition choices.

#include <QImage>
#include <QWidget>

#include "base/surface.h"
#include "picture/compose/compose_options.h"

class QAction;
class QActionGroup;
class QMenu;

// Shows the preview surface 1:1; with no surface yet it paints nothing, so
// the window's background shows through. Its context menu (right button, or
// the menu key where the focused control has no menu of its own) holds the fit, the
// smoothing, the dithering, the EXIF turn and the device-colour view; every
// run starts with the default choices, and nothing is stored.
class PreviewImage : public QWidget {
  Q_OBJECT

 public:
  explicit PreviewImage(QWidget* parent);

  void SetSurface(const kvl::Surface& surface);
  bool HasPicture() const { return !image_.isNull(); }
  // What the preview shows: the surface, or with device colours each pixel
  // as the RGB565 word the slide stores, widened back to 8 bits.
  const QImage& Image() const { return image_; }

  // The composition the menu's choices ask for.
  kvl::ComposeOptions ComposeChoices() const;
  bool ShowsDeviceColours() const;
  QMenu* ContextMenu() const { return menu_; }
  // Opens the menu at `globalPos`; the window calls it for the menu key,
  // since the preview takes no focus of its own.
  void PopUpMenu(const QPoint& globalPos);

 signals:
  // The user changed the fit, smoothing, dithering or EXIF turn.
  void ComposeChoicesChanged();

 protected:
  void paintEvent(QPaintEvent* event) override;
  void contextMenuEvent(QContextMenuEvent* event) override;

 private:
  void BuildMenu();
  void Render();

  kvl::Surface surface_;
  bool hasSurface_ = false;
  QImage image_;
  QMenu* menu_ = nullptr;
  QActionGroup* fits_ = nullptr;
  QActionGroup* filters_ = nullptr;
  QActionGroup* dithers_ = nullptr;
  QAction* autoOrient_ = nullptr;
  QAction* deviceColours_ = nullptr;
};
