#pragma once
// Composition of a loaded picture onto the preview surface.

#include <memory>

#include "base/surface.h"
#include "picture/compose/attention.h"
#include "picture/compose/compose_options.h"
#include "picture/picture.h"

namespace kvl {

// Composes `picture` onto a fresh surface: centred on black when it is
// smaller than the surface in both directions, else stretched over it.
// Raises when decoding fails; nothing is returned then.
std::unique_ptr<Surface> ComposeNew(const Picture& picture);

// Composes `picture` under the user's choices: turned upright first when
// `autoOrient` asks, placed by the fit, resampled by the filter (area and
// Lanczos decode a JPEG at a reduced scale that keeps at least twice the
// scaled size), then dithered to RGB565. The default options give exactly
// what ComposeNew(picture) gives. Raises when decoding fails.
std::unique_ptr<Surface> ComposeNew(const Picture& picture, const ComposeOptions& options);

// The same, with what the attention crop found told to `report` (when not
// null): whether it looked for faces, how many it kept, or why it could not.
std::unique_ptr<Surface> ComposeNew(const Picture& picture, const ComposeOptions& options,
                                    AttentionReport* report);

}  // namespace kvl
