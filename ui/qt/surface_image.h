#pragma once
// The core's pixels as the window draws them.

#include <QImage>

#include "base/surface.h"
#include "picture/preview.h"

// A preview's pixels, one QRgb each; a null image when there are none or
// the image cannot be made.
QImage ImageOf(const kvl::RgbPixels& pixels);

// The 320 x 240 surface, its bytes as they are (RGB888).
QImage ImageOf(const kvl::Surface& surface);
