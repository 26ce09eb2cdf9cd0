#include "picture/compose.h"

#include <cstdint>
#include <cstring>

#include "base/errors.h"
#include "picture/sampler.h"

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

}  // namespace

std::unique_ptr<Surface> ComposeNew(const Picture& picture) {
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

}  // namespace kvl
