#pragma once
// PreviewImage: the preview surface on screen.

#include <QImage>
#include <QWidget>

#include "base/surface.h"

// Shows the preview surface 1:1; with no surface yet it paints nothing, so
// the window's background shows through.
class PreviewImage : public QWidget {
  Q_OBJECT

 public:
  explicit PreviewImage(QWidget* parent);

  void SetSurface(const kvl::Surface& surface);
  bool HasPicture() const { return !image_.isNull(); }
  const QImage& Image() const { return image_; }

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  QImage image_;
};
