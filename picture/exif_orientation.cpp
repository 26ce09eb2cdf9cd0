#include "picture/exif_orientation.h"

#include <libexif/exif-data.h>
#include <memory>

namespace kvl {

namespace {

struct ExifDataRelease {
  void operator()(ExifData* data) const { exif_data_unref(data); }
};

}  // namespace

int ExifOrientation(std::span<const std::uint8_t> jpeg) {
  if (jpeg.empty()) return 1;
  const std::unique_ptr<ExifData, ExifDataRelease> data(exif_data_new());
  if (!data) return 1;
  // Only one tag is read: the library is not to add or fix entries.
  exif_data_unset_option(data.get(), EXIF_DATA_OPTION_FOLLOW_SPECIFICATION);
  // The library looks for the APP1 segment among the file's first markers
  // and leaves the block empty when it finds none or cannot parse it.
  exif_data_load_data(data.get(), jpeg.data(), static_cast<unsigned>(jpeg.size()));
  const ExifEntry* entry = exif_content_get_entry(data->ifd[EXIF_IFD_0], EXIF_TAG_ORIENTATION);
  if (entry == nullptr || entry->format != EXIF_FORMAT_SHORT || entry->components < 1 ||
      entry->size < 2 || entry->data == nullptr)
    return 1;
  const int orientation = exif_get_short(entry->data, exif_data_get_byte_order(data.get()));
  return orientation >= 1 && orientation <= 8 ? orientation : 1;
}

}  // namespace kvl
