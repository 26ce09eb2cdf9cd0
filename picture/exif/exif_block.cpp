#include "picture/exif/exif_block.h"

#include <algorithm>
#include <limits>

namespace kvl {

ExifBlock LoadExifBlock(std::span<const std::uint8_t> jpeg) {
  ExifBlock data(exif_data_new());
  if (!data) return data;
  // Only single tags are read: the library is not to add or fix entries.
  exif_data_unset_option(data.get(), EXIF_DATA_OPTION_FOLLOW_SPECIFICATION);
  // The segment sits among the first markers: a longer span adds nothing.
  const std::size_t size = std::min<std::size_t>(jpeg.size(), std::numeric_limits<unsigned>::max());
  exif_data_load_data(data.get(), jpeg.data(), static_cast<unsigned>(size));
  return data;
}

}  // namespace kvl
