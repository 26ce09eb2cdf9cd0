#include "picture/exif/exif_block.h"

#include <algorithm>
#include <limits>

#include "picture/exif/exif_library.h"

namespace kvl {

// Only a block made by the library is released, so the library is open.
void ExifDataRelease::operator()(ExifData* data) const { Exif().dataUnref(data); }

ExifBlock LoadExifBlock(std::span<const std::uint8_t> jpeg) {
  const ExifFunctions& exif = Exif();
  ExifBlock data(exif.dataNew());
  if (!data) return data;
  // Only single tags are read: the library is not to add or fix entries.
  exif.dataUnsetOption(data.get(), EXIF_DATA_OPTION_FOLLOW_SPECIFICATION);
  // The segment sits among the first markers: a longer span adds nothing.
  const std::size_t size = std::min<std::size_t>(jpeg.size(), std::numeric_limits<unsigned>::max());
  exif.dataLoadData(data.get(), jpeg.data(), static_cast<unsigned>(size));
  return data;
}

}  // namespace kvl
