/*
 * Builds a slide of two pictures side by side. ComposePair composes each picture into its half of
 * one surface with ComposeOnArea, then FinishPair paints the divider over the seam and dithers the
 * whole surface once. The order matters: the divider must go down after both halves so it lies
 * over them, and the dither comes last so it sees the final pixels. IsShownPortrait judges a
 * picture from its stored size together with the EXIF turn and the turn by hand.
 */
#include "picture/compose/pair.h"

#include "picture/compose/compose.h"
#include "picture/compose/dither.h"
#include "picture/compose/orientation.h"

namespace kvl {

bool IsShownPortrait(const Picture& picture, const ComposeOptions& options) {
  const int exif = options.autoOrient ? ValidOrientation(picture.Orientation()) : 1;
  // Whole quarter turns only: a rotate of 270 gives 3. A 4000 x 3000 stored picture whose combined
  // orientation is in 5 to 8 is judged as 3000 wide by 4000 high.
  const bool swapped = SwapsSides(TurnedClockwise(exif, options.rotate / 90));
  const long long width = swapped ? picture.Height() : picture.Width();
  const long long height = swapped ? picture.Width() : picture.Height();
  // A square picture does not count as a portrait.
  return height > width;
}

TColor DividerColour(const Fill& fill) {
  return fill.kind == Fill::Kind::kColour ? fill.colour : clBlack;
}

void FinishPair(const ComposeOptions& options, Surface& surface) {
  const TColor divider = DividerColour(options.fill);
  // Centres the divider on the halves' boundary: on a 320-wide surface it covers columns 159 and
  // 160, the last column of the left half and the first of the right.
  const int first = kRightHalf.left - kPairDividerWidth / 2;
  for (int y = 0; y < Surface::kHeight; ++y)
    for (int x = first; x < first + kPairDividerWidth; ++x) surface.SetPixel(x, y, divider);
  // Runs after the divider so that the divider is dithered along with the rest.
  DitherToRgb565(surface, options.dither, 0, 0, Surface::kWidth, Surface::kHeight);
}

std::unique_ptr<Surface> ComposePair(const Picture& left, const Picture& right,
                                     const ComposeOptions& options) {
  auto surface = std::make_unique<Surface>();
  ComposeOnArea(left, options, kLeftHalf, *surface);
  ComposeOnArea(right, options, kRightHalf, *surface);
  FinishPair(options, *surface);
  return surface;
}

}  // namespace kvl
