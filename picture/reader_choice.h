#pragma once
// Which reader loads a picture, and the selection step that loads and
// composes it.

#include <memory>
#include <string>
#include <string_view>

#include "base/surface.h"
#include "picture/bitmap.h"
#include "picture/jpeg_image.h"

namespace kvl {

// Up to three characters after the last "." of the file name (never a
// folder name); empty when the file name has no ".".
std::string ExtensionKey(std::string_view path);

// True when `path` is read as a bitmap: its extension key is "bmp" in any
// letter case. Everything else is read as JPEG.
bool IsBitmapPath(std::string_view path);

// The window's two picture objects: BmpPicture loads the files whose key
// is "bmp", JpgPicture every other file. Each keeps the last picture loaded
// into it.
struct PictureObjects {
  Bitmap BmpPicture;
  JpegImage JpgPicture;
};

// Loads the picture at `path` into the object its extension key chooses and
// composes it. Either the whole step succeeds and a surface comes back, or
// it raises.
std::unique_ptr<Surface> LoadAndCompose(const std::string& path, PictureObjects& pictures);

}  // namespace kvl
