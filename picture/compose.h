#pragma once
// Composition of a loaded picture onto the preview surface.

#include <memory>

#include "base/surface.h"
#include "picture/picture.h"

namespace kvl {

// Composes `picture` onto a fresh surface: centred on black when it is
// smaller than the surface in both directions, else stretched over it.
// Raises when decoding fails; nothing is returned then.
std::unique_ptr<Surface> ComposeNew(const Picture& picture);

}  // namespace kvl
