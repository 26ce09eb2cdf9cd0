#pragma once
// PreviewImage: the preview surface on screen, with the context menu of the
// user's composition choices.

#include <optional>
#include <vector>

#include <QImage>
#include <QPoint>
#include <QPointF>
#include <QWidget>

#include "base/color.h"
#include "base/surface.h"
#include "picture/compose/compose_choices.h"
#include "picture/compose/compose_options.h"

class QAction;
class QActionGroup;
class QMenu;
class QMouseEvent;
class QWheelEvent;

// Shows the preview surface 1:1; with no surface yet it paints nothing, so
// the window's background shows through. Its context menu (right button, or
// the menu key where the focused control has no menu of its own) holds the
// choices for photos at once, the fit, the smoothing, the dithering, the
// EXIF turn, the turns by hand, the crop's position and zoom, the fill, the
// colour corrections, the device-colour view and whether the choices are
// remembered; every run starts with the default choices unless they are.
// Where the crop can move, the left button drags it, the wheel zooms about
// the pointer and a double click centres it again; the keys of the menu's
// entries and Ctrl with an arrow work anywhere in the window where no text
// field takes them.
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
  QAction* RememberAction() const { return remember_; }
  // "Obracaj według EXIF".
  QAction* AutoOrientAction() const { return autoOrient_; }
  // Puts the menu's choices (fit, filter, dither, EXIF turn, fill) to those
  // of `options`, emitting nothing.
  void SetChoices(const kvl::ComposeOptions& options);
  // The fill's colour was chosen (or, with no colour, the choice of a
  // colour was cancelled and the fill goes back to what it was).
  void SetFillColour(std::optional<kvl::TColor> colour);
  // Whether a drag moves the crop: the cursor says so.
  void SetMovable(bool movable);
  // The slides' folder entries: "Obok obrazu" checked when `folder` is
  // empty, else "Zapisuj slajdy w…" (the folder in its tip).
  void ShowSlidesFolder(const QString& folder);
  QAction* SlidesFolderAction() const { return slidesFolder_; }
  QAction* SlidesBesideAction() const { return slidesBeside_; }
  // Greys every composition entry (a slide opened as it is has none).
  void SetComposeEnabled(bool enabled);
  // Opens the menu at `globalPos`; the window calls it for the menu key,
  // since the preview takes no focus of its own.
  void PopUpMenu(const QPoint& globalPos);

 signals:
  // The user changed the fit, smoothing, dithering or EXIF turn.
  void ComposeChoicesChanged();
  // The user changed the fill.
  void FillChanged();
  // "Kolor…" of the fill: the window asks for the colour and answers with
  // SetFillColour.
  void FillColourWanted();
  void TurnWanted(int quarterTurnsClockwise);
  void PositionWanted(const kvl::Position& position);
  // Zoom by `steps` (negative: out) about `at`, in surface pixels.
  void ZoomWanted(int steps, QPointF at);
  void MoveWanted(QPointF surfacePixels);
  void ResetWanted();
  void DragStarted();
  // The pointer's whole way since the drag started.
  void DraggedTo(QPointF total);
  void CorrectionsWanted();
  // "Kopiuj jako polecenie kvl": the window puts the command on the clipboard.
  void CommandLineWanted();
  void RememberToggled(bool remember);
  void SlidesFolderWanted();
  void SlidesBesideWanted();

 protected:
  void paintEvent(QPaintEvent* event) override;
  void contextMenuEvent(QContextMenuEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void mouseDoubleClickEvent(QMouseEvent* event) override;
  void wheelEvent(QWheelEvent* event) override;

 private:
  void BuildMenu();
  void BuildFramingEntries();
  void BuildSlidesFolderEntries();
  // An entry that also works by its shortcut anywhere in the window.
  QAction* AddShortcutAction(QMenu* menu, const char* text, const QList<QKeySequence>& keys);
  void SetCursorForState();
  void Render();

  kvl::Surface surface_;
  bool hasSurface_ = false;
  QImage image_;
  QMenu* menu_ = nullptr;
  // A submenu of the whole picture's choices (fit, smoothing, dithering).
  struct PictureChoice {
    kvl::ChoiceId id;
    QActionGroup* group;
  };
  std::vector<PictureChoice> pictureChoices_;
  QAction* autoOrient_ = nullptr;
  QAction* colourProfile_ = nullptr;
  kvl::ColourProfileUse colourProfileUse_ = kvl::ComposeOptions{}.colourProfile;
  QAction* deviceColours_ = nullptr;
  QAction* photoSettings_ = nullptr;
  QActionGroup* fills_ = nullptr;
  QAction* fillColourAction_ = nullptr;
  QAction* fillBefore_ = nullptr;  // checked before "Kolor…" was chosen
  kvl::TColor fillColour_ = kvl::clBlack;
  QAction* remember_ = nullptr;
  QAction* slidesFolder_ = nullptr;
  QAction* slidesBeside_ = nullptr;
  bool movable_ = false;
  bool dragging_ = false;
  QPoint dragFrom_;
  int wheelRest_ = 0;  // a fraction of a wheel step kept for the next event
};
