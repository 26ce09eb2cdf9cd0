#include "picture/scale/sampler.h"

#include <cstddef>

namespace kvl {

std::vector<int> NearestNeighbourMap(int sourceCount, int destCount) {
  if (sourceCount <= 0 || destCount <= 0) return {};
  // The source line under each destination pixel's centre:
  // floor((d + 1/2) * S / D), in 64 bits so that S up to INT_MAX cannot overflow.
  std::vector<int> map(static_cast<std::size_t>(destCount));
  const std::int64_t s = sourceCount;
  const std::int64_t twiceD = std::int64_t{2} * destCount;
  for (std::int64_t d = 0; d < destCount; ++d)
    map[static_cast<std::size_t>(d)] = static_cast<int>((2 * d + 1) * s / twiceD);
  return map;
}

void SampleNearest(const Picture& picture, int width, int height, const SampledRowSink& sink) {
  const auto decoder = picture.Decode();
  SampleNearest(*decoder, picture.Width(), picture.Height(), width, height, sink);
}

void SampleNearest(RowDecoder& decoder, int sourceWidth, int sourceHeight, int width, int height,
                   const SampledRowSink& sink) {
  const int pictureHeight = sourceHeight;
  const std::vector<int> columnMap = NearestNeighbourMap(sourceWidth, width);
  const std::vector<int> rowMap = NearestNeighbourMap(pictureHeight, height);

  const bool bottomUp = decoder.BottomUp();
  std::vector<std::uint8_t> pictureRow(static_cast<std::size_t>(sourceWidth) * 3);
  std::vector<std::uint8_t> sampledRow(static_cast<std::size_t>(width) * 3);

  int nextStorageRow = 0;  // the first row the decoder has not passed yet
  int lastStorageRow = -1;
  for (int i = 0; i < height; ++i) {
    // Target rows in the order their picture rows come out of the decoder;
    // the map is monotonic, so a bottom-up decoder just walks the target
    // upwards and the storage rows never go back.
    const int y = bottomUp ? height - 1 - i : i;
    const int mapped = rowMap[static_cast<std::size_t>(y)];
    const int storageRow = bottomUp ? pictureHeight - 1 - mapped : mapped;
    // An enlargement repeats the row just sampled; only a new one is decoded.
    if (storageRow != lastStorageRow) {
      if (storageRow > nextStorageRow) decoder.SkipRows(storageRow - nextStorageRow);
      decoder.ReadRow(pictureRow.data());
      nextStorageRow = storageRow + 1;
      lastStorageRow = storageRow;
      for (std::size_t x = 0; x < columnMap.size(); ++x) {
        const std::uint8_t* from = &pictureRow[static_cast<std::size_t>(columnMap[x]) * 3];
        sampledRow[x * 3 + 0] = from[0];
        sampledRow[x * 3 + 1] = from[1];
        sampledRow[x * 3 + 2] = from[2];
      }
    }
    sink(y, sampledRow.data());
  }
}

}  // namespace kvl
