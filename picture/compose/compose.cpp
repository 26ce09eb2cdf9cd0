#include "picture/compose/compose.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <utility>
#include <vector>

#include "base/errors.h"
#include "picture/colour/srgb_transform.h"
#include "picture/compose/attention.h"
#include "picture/compose/corrections.h"
#include "picture/compose/dither.h"
#include "picture/compose/fill.h"
#include "picture/compose/fit.h"
#include "picture/compose/orientation.h"
#include "picture/scale/resample.h"
#include "picture/scale/sampler.h"

namespace kvl {

namespace {

void ComposeCentred(const Picture& picture, Surface& surface) {
  surface.Fill(clBlack);
  const int w = picture.Width();
  const int h = picture.Height();
  if (w == 0 || h == 0) return;  // the empty picture draws nothing
  // Integer halving leaves an odd column to the right and an odd row below.
  const int x0 = (Surface::kWidth - w) / 2;
  const int y0 = (Surface::kHeight - h) / 2;
  const auto decoder = picture.Decode();
  const bool bottomUp = decoder->BottomUp();
  std::vector<std::uint8_t> row(static_cast<std::size_t>(w) * 3);
  for (int storageRow = 0; storageRow < h; ++storageRow) {
    decoder->ReadRow(row.data());
    const int y = bottomUp ? h - 1 - storageRow : storageRow;
    std::memcpy(surface.Row(y0 + y) + static_cast<std::size_t>(x0) * 3, row.data(), row.size());
  }
}

void ComposeStretched(const Picture& picture, Surface& surface) {
  SampleNearest(
      picture, Surface::kWidth, Surface::kHeight, [&surface](int y, const std::uint8_t* rgb) {
        std::memcpy(surface.Row(y), rgb, std::size_t{Surface::kWidth} * Surface::kBytesPerPixel);
      });
}

// The choices but the colour profile's, which is taken before any of them.
bool IsDefault(const ComposeOptions& options) {
  ComposeOptions shaping = options;
  shaping.colourProfile = ComposeOptions{}.colourProfile;
  return shaping == ComposeOptions{};
}

std::unique_ptr<Surface> ComposeDefault(const Picture& picture);

// The orientation the picture is shown in: its EXIF turn when asked for,
// then the turn by hand.
int ShownOrientation(const Picture& picture, const ComposeOptions& options) {
  const int exif = options.autoOrient ? ValidOrientation(picture.Orientation()) : 1;
  return TurnedClockwise(exif, options.rotate / 90);
}

// The fit's placement of the turned picture, centred: where the attention
// crop starts from, and whether it has anywhere to go.
Placement CentredPlacement(const Picture& picture, const ComposeOptions& options, int orientation,
                           int areaWidth = Surface::kWidth, int areaHeight = Surface::kHeight) {
  const bool swapped = SwapsSides(orientation);
  const int width = swapped ? picture.Height() : picture.Width();
  const int height = swapped ? picture.Width() : picture.Height();
  return FrameOnArea(options.fit, width, height, options.zoom, 0.5, 0.5, areaWidth, areaHeight);
}

bool AttentionMoves(const ComposeOptions& options, const Placement& centred) {
  // Only a crop has somewhere to go.
  return options.position.kind == Position::Kind::kAttention &&
         (centred.width < centred.scaledWidth || centred.height < centred.scaledHeight);
}

// The fit's placement of the turned picture, zoomed, its crop where the
// position puts it, on an area of `areaWidth` x `areaHeight` (the whole
// surface unless told). The attention crop looks at `held` when there is one
// (the decode the slide is resampled from), else decodes the picture itself.
Placement FramedPlacement(const Picture& picture, const ComposeOptions& options, int orientation,
                          const HeldDecode* held = nullptr, AttentionReport* report = nullptr,
                          int areaWidth = Surface::kWidth, int areaHeight = Surface::kHeight) {
  const bool swapped = SwapsSides(orientation);
  const int width = swapped ? picture.Height() : picture.Width();
  const int height = swapped ? picture.Width() : picture.Height();
  const auto kept = [](double share) {
    return std::round(share * kPositionSteps) / kPositionSteps;
  };
  PositionPoint point{kept(options.position.x), kept(options.position.y)};
  const Placement centred = CentredPlacement(picture, options, orientation, areaWidth, areaHeight);
  if (AttentionMoves(options, centred))
    point = held ? AttentionPointOf(*held, picture.Width(), picture.Height(), orientation, centred,
                                    report)
                 : AttentionPoint(picture, orientation, centred, report);
  return FrameOnArea(options.fit, width, height, options.zoom, point.x, point.y, areaWidth,
                     areaHeight);
}

// A stored rectangle of the scaled picture, in top-down rows.
struct Window {
  int x = 0, y = 0, width = 0, height = 0;
};

// The stored rectangle that holds the shown part of the upright picture.
Window StoredWindow(const Placement& placement, int orientation, int storedWidth,
                    int storedHeight) {
  const PixelPosition a =
      StoredPosition(orientation, storedWidth, storedHeight, placement.cropX, placement.cropY);
  const PixelPosition b =
      StoredPosition(orientation, storedWidth, storedHeight, placement.cropX + placement.width - 1,
                     placement.cropY + placement.height - 1);
  Window window;
  window.x = std::min(a.x, b.x);
  window.y = std::min(a.y, b.y);
  window.width = std::max(a.x, b.x) - window.x + 1;
  window.height = std::max(a.y, b.y) - window.y + 1;
  return window;
}

AxisTaps TapsFor(Filter filter, int sourceCount, int scaledCount, int windowBegin,
                 int windowCount) {
  switch (filter) {
    case Filter::kArea: return AreaTaps(sourceCount, scaledCount, windowBegin, windowCount);
    case Filter::kLanczos: return LanczosTaps(sourceCount, scaledCount, windowBegin, windowCount);
    case Filter::kNearest: break;
  }
  return NearestTaps(sourceCount, scaledCount, windowBegin, windowCount);
}

// Lanczos over a reduction beyond this factor first averages the picture
// down by area to twice the scaled size: the kernel's window, and its cost,
// would otherwise grow with the factor, for a result no one can tell apart.
constexpr int kLanczosPreShrinkFactor = 3;

int PreShrunk(int sourceCount, int scaledCount) {
  if (std::int64_t{sourceCount} <= std::int64_t{kLanczosPreShrinkFactor} * scaledCount)
    return sourceCount;
  return 2 * scaledCount;
}

// The scaled size of the picture as stored, for `placement` of it turned
// by `orientation`.
void StoredScaledSize(const Placement& placement, int orientation, int& width, int& height) {
  const bool swapped = SwapsSides(orientation);
  width = swapped ? placement.scaledHeight : placement.scaledWidth;
  height = swapped ? placement.scaledWidth : placement.scaledHeight;
}

// The decode `requestedFilter` resamples from, for a picture scaled (as
// stored) to `scaledWidth` x `scaledHeight`.
Picture::ScaledDecode DecodeFor(const Picture& picture, Filter requestedFilter, int scaledWidth,
                                int scaledHeight) {
  if (requestedFilter == Filter::kNearest) {
    // The nearest pixels are those of a full decode, as by default.
    return {picture.Decode(), picture.Width(), picture.Height()};
  }
  const auto twice = [](int size) {
    return static_cast<int>(std::min<std::int64_t>(2 * std::int64_t{size}, kMaxDecodeWidth));
  };
  return picture.DecodeScaled(twice(scaledWidth), twice(scaledHeight));
}

// Resamples the part of a `storedWidth` x `storedHeight` picture that
// `placement` shows, turned by `orientation`, from `decode` (DecodeFor's),
// onto its rectangle of the surface; the rest of the surface is left as it
// is.
void ResampleFrom(Picture::ScaledDecode decode, int storedWidth, int storedHeight,
                  Filter requestedFilter, int orientation, const Placement& placement,
                  Surface& surface) {
  // The picture is resampled as stored, to the scaled size turned back, and
  // only the rectangle that shows; that rectangle is then turned upright
  // onto the surface.
  int scaledWidth = 0, scaledHeight = 0;
  StoredScaledSize(placement, orientation, scaledWidth, scaledHeight);
  const Window window = StoredWindow(placement, orientation, scaledWidth, scaledHeight);

  const auto shrink = [&decode](int width, int height) {
    decode.rows = std::make_unique<AreaShrinkDecoder>(std::move(decode.rows), decode.width,
                                                      decode.height, width, height);
    decode.width = width;
    decode.height = height;
  };
  Filter filter = requestedFilter;
  if (filter == Filter::kLanczos) {
    // Decided on the picture's own size, so that a reduced decode takes the
    // way the full decode would: Lanczos then always filters the same size.
    const int width = std::min(decode.width, PreShrunk(storedWidth, scaledWidth));
    const int height = std::min(decode.height, PreShrunk(storedHeight, scaledHeight));
    if (width != decode.width || height != decode.height) shrink(width, height);
  } else if (filter == Filter::kArea && scaledWidth <= decode.width &&
             scaledHeight <= decode.height) {
    // A reduction both ways is exactly the area scaler's, which sums each
    // row down before across; the window is then taken from its rows.
    shrink(scaledWidth, scaledHeight);
    filter = Filter::kNearest;
  }

  SeparableResampler resampler(
      *decode.rows, decode.width, decode.height,
      TapsFor(filter, decode.width, scaledWidth, window.x, window.width),
      TapsFor(filter, decode.height, scaledHeight, window.y, window.height));
  const std::size_t rowBytes = static_cast<std::size_t>(window.width) * 3;
  std::vector<std::uint8_t> row(rowBytes);
  if (orientation == 1) {
    // As stored, the shown rectangle is the window itself: each row goes
    // straight to its place on the surface.
    for (int i = 0; i < window.height; ++i) {
      const int y = resampler.ReadRow(row.data());
      std::memcpy(surface.Row(placement.top + y) + static_cast<std::size_t>(placement.left) * 3,
                  row.data(), rowBytes);
    }
    return;
  }
  // The shown rectangle as stored, at most the surface's size, to be turned.
  std::vector<std::uint8_t> shown(rowBytes * static_cast<std::size_t>(window.height));
  for (int i = 0; i < window.height; ++i) {
    const int y = resampler.ReadRow(row.data());
    std::memcpy(&shown[static_cast<std::size_t>(y) * rowBytes], row.data(), rowBytes);
  }

  TurnUpright(orientation, scaledWidth, scaledHeight, {shown.data(), rowBytes, window.x, window.y},
              placement.cropX, placement.cropY, placement.width, placement.height,
              surface.Row(placement.top) + static_cast<std::size_t>(placement.left) * 3,
              std::size_t{Surface::kWidth} * Surface::kBytesPerPixel);
}

void ResampleOnto(const Picture& picture, Filter filter, int orientation,
                  const Placement& placement, Surface& surface) {
  int scaledWidth = 0, scaledHeight = 0;
  StoredScaledSize(placement, orientation, scaledWidth, scaledHeight);
  ResampleFrom(DecodeFor(picture, filter, scaledWidth, scaledHeight), picture.Width(),
               picture.Height(), filter, orientation, placement, surface);
}

// The attention crop and the slide share one decode up to this many pixels
// (12 MB held): a phone's photo decoded at a reduced scale is under a
// megapixel, and a larger decode (a big picture of a kind without reduced
// decoding) is read twice rather than held whole.
constexpr std::int64_t kMostHeldPixels = 4'000'000;

// The placement and slide of an attention crop that can move, from one
// decode the crop's choice also reads. False, with nothing drawn, where the
// decode is too large to hold or the filter needs the full decode.
bool ComposeAttentionOnce(const Picture& picture, const ComposeOptions& options, int orientation,
                          Surface& surface, Placement& placement, AttentionReport* report) {
  if (options.filter == Filter::kNearest) return false;
  const Placement centred = CentredPlacement(picture, options, orientation);
  if (!AttentionMoves(options, centred)) return false;
  int scaledWidth = 0, scaledHeight = 0;
  StoredScaledSize(centred, orientation, scaledWidth, scaledHeight);
  Picture::ScaledDecode decode = DecodeFor(picture, options.filter, scaledWidth, scaledHeight);
  if (std::int64_t{decode.width} * decode.height > kMostHeldPixels) return false;
  const HeldDecode held(std::move(decode));
  placement = FramedPlacement(picture, options, orientation, &held, report);
  ResampleFrom({held.Replay(), held.Width(), held.Height()}, picture.Width(), picture.Height(),
               options.filter, orientation, placement, surface);
  return true;
}

// The stages after the placement: what fills the rest of the surface, the
// colour corrections, the dithering. A black fill leaves the black already
// there, and the corrections and dithering of the default touch nothing but
// the picture; a blur is the picture's too, so they reach it as well, while
// a chosen colour stays exactly that colour.
void FinishSurface(const ComposeOptions& options, const Placement& placement, Surface& surface) {
  FillUncovered(surface, placement, options.fill);
  const bool wholeSurface = options.fill.kind == Fill::Kind::kBlur && !placement.CoversSurface();
  const int left = wholeSurface ? 0 : placement.left;
  const int top = wholeSurface ? 0 : placement.top;
  const int width = wholeSurface ? Surface::kWidth : placement.width;
  const int height = wholeSurface ? Surface::kHeight : placement.height;
  ApplyCorrections(surface, options.corrections, left, top, width, height);
  DitherToRgb565(surface, options.dither, left, top, width, height);
}

// Composes `picture`, whose colours are those to be shown, under the
// choices that shape it, telling `report` (when not null) what the
// attention crop found.
std::unique_ptr<Surface> ComposeShown(const Picture& picture, const ComposeOptions& options,
                                      AttentionReport* report) {
  if (IsDefault(options)) return ComposeDefault(picture);
  const int w = picture.Width();
  const int h = picture.Height();
  if (w < 0 || h < 0 || w > kMaxDecodeWidth) throw EOutOfResources();

  if (w == 0 || h == 0) {
    // Nothing to place, whatever the fit: all of the surface is fill.
    auto surface = std::make_unique<Surface>();
    FinishSurface(options, Placement{}, *surface);
    return surface;
  }
  const int orientation = ShownOrientation(picture, options);
  if (options.fit == Fit::kStretch && options.filter == Filter::kNearest && orientation == 1 &&
      options.zoom == kMinZoom) {
    // The picture lies as by default, and only what follows differs: it
    // works on what the default composition gives.
    auto surface = ComposeDefault(picture);
    FinishSurface(options, PlaceOnSurface(Fit::kStretch, w, h), *surface);
    return surface;
  }
  auto surface = std::make_unique<Surface>();
  Placement placement;
  if (!ComposeAttentionOnce(picture, options, orientation, *surface, placement, report)) {
    placement = FramedPlacement(picture, options, orientation, nullptr, report);
    ResampleOnto(picture, options.filter, orientation, placement, *surface);
  }
  FinishSurface(options, placement, *surface);
  return surface;
}

std::unique_ptr<Surface> ComposeDefault(const Picture& picture) {
  const int w = picture.Width();
  const int h = picture.Height();
  // Readers refuse such sizes at load; a row buffer must never follow a wild width.
  if (w < 0 || h < 0 || w > kMaxDecodeWidth) throw EOutOfResources();

  auto surface = std::make_unique<Surface>();
  if (w < Surface::kWidth && h < Surface::kHeight) {
    ComposeCentred(picture, *surface);
  } else if (w == 0 || h == 0) {
    // A picture with no pixels in one direction has nothing to stretch.
    surface->Fill(clBlack);
  } else {
    ComposeStretched(picture, *surface);
  }
  return surface;
}

// ComposeOnArea of a picture whose colours are those to be shown.
void ComposeShownOnArea(const Picture& picture, const ComposeOptions& options,
                        const SurfaceArea& area, Surface& surface) {
  const int w = picture.Width();
  const int h = picture.Height();
  if (w < 0 || h < 0 || w > kMaxDecodeWidth) throw EOutOfResources();
  Placement placement;
  if (w > 0 && h > 0) {
    const int orientation = ShownOrientation(picture, options);
    placement =
        FramedPlacement(picture, options, orientation, nullptr, nullptr, area.width, area.height);
    placement.left += area.left;
    placement.top += area.top;
    ResampleOnto(picture, options.filter, orientation, placement, surface);
  }
  // As on the whole surface: a blur is the picture's, a colour stays itself.
  FillUncoveredWithin(surface, placement, options.fill, area);
  const bool wholeArea = options.fill.kind == Fill::Kind::kBlur;
  const SurfaceArea corrected =
      wholeArea ? area
                : SurfaceArea{placement.left, placement.top, placement.width, placement.height};
  ApplyCorrections(surface, options.corrections, corrected.left, corrected.top, corrected.width,
                   corrected.height);
}

}  // namespace

std::unique_ptr<Surface> ComposeNew(const Picture& picture, const ComposeOptions& options) {
  return ComposeNew(picture, options, nullptr);
}

std::unique_ptr<Surface> ComposeNew(const Picture& picture, const ComposeOptions& options,
                                    AttentionReport* report) {
  // The profile's transform comes before every stage, resampling included:
  // the filters average light as the picture's own space stores it, and
  // the turn and crop only move pixels.
  if (const std::unique_ptr<Picture> srgb = InSrgb(picture, options.colourProfile))
    return ComposeShown(*srgb, options, report);
  return ComposeShown(picture, options, report);
}

std::unique_ptr<Surface> ComposeNew(const Picture& picture) {
  return ComposeNew(picture, ComposeOptions{});
}

void ComposeOnArea(const Picture& picture, const ComposeOptions& options, const SurfaceArea& area,
                   Surface& surface) {
  if (const std::unique_ptr<Picture> srgb = InSrgb(picture, options.colourProfile))
    return ComposeShownOnArea(*srgb, options, area, surface);
  ComposeShownOnArea(picture, options, area, surface);
}

}  // namespace kvl
