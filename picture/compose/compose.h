#pragma once
// Composition of a loaded picture onto the preview surface.

#include <memory>

#include "base/surface.h"
#include "picture/compose/attention.h"
#include "picture/compose/compose_options.h"
#include "picture/compose/fit.h"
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

// Composes `picture` under `options` onto `area` of `surface` as ComposeNew
// composes it onto the whole surface (the turn, the fit with its position,
// resampling, the fill, the corrections), but not dithered: a slide made of
// several areas is dithered once over all of it. Pixels outside the area
// are left as they are. Raises when decoding fails.
void ComposeOnArea(const Picture& picture, const ComposeOptions& options, const SurfaceArea& area,
                   Surface& surface);

}  // namespace kvl
