#include "ui/preview_image.h"

#include <cstring>

#include <QPainter>

PreviewImage::PreviewImage(QWidget* parent) : QWidget(parent) {
  setFocusPolicy(Qt::NoFocus);
  setFixedSize(kvl::Surface::kWidth, kvl::Surface::kHeight);
}

void PreviewImage::SetSurface(const kvl::Surface& surface) {
  QImage image(kvl::Surface::kWidth, kvl::Surface::kHeight, QImage::Format_RGB888);
  constexpr std::size_t kRowBytes =
      std::size_t{kvl::Surface::kWidth} * kvl::Surface::kBytesPerPixel;
  for (int y = 0; y < kvl::Surface::kHeight; ++y)
    std::memcpy(image.scanLine(y), surface.Row(y), kRowBytes);
  image_ = std::move(image);
  update();
}

void PreviewImage::paintEvent(QPaintEvent*) {
  if (image_.isNull()) return;
  QPainter painter(this);
  painter.drawImage(0, 0, image_);
}
