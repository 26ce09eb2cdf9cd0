#pragma once
// Reader choice and composition of a loaded picture onto the preview surface.

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "picture/bmp_picture.h"
#include "picture/jpg_picture.h"
#include "picture/picture.h"
#include "picture/surface.h"

namespace kvl {

// Up to three characters after the last "." of the file name (never a
// folder name); empty when the file name has no ".".
std::string ExtensionKey(std::string_view path);

// True when `path` is read as a bitmap: its extension key is "bmp" in any
// letter case. Everything else is read as JPEG.
bool IsBitmapPath(std::string_view path);

// For each of `destCount` positions, the source position it takes under the
// nearest-neighbour rule: monotonic, dropped or repeated lines spread evenly.
std::vector<int> NearestNeighbourMap(int sourceCount, int destCount);

// Composes `picture` onto a fresh surface: centred on black when it is
// smaller than the surface in both directions, else stretched over it.
// Raises when decoding fails; nothing is returned then.
std::unique_ptr<Surface> ComposeNew(const Picture& picture);

// The two picture objects of the window, and the selection step that loads
// the picture at `path` into the one its extension key chooses and composes
// it. Either the whole step succeeds and a surface comes back, or it raises.
struct PictureObjects {
  kvl::BmpPicture BmpPicture;
  kvl::JpgPicture JpgPicture;
};
std::unique_ptr<Surface> LoadAndCompose(const std::string& path, PictureObjects& pictures);

}  // namespace kvl
