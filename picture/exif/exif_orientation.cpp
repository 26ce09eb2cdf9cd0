/*
 * Reads the orientation short from the first image directory of the block LoadExifBlock makes,
 * through the table Exif resolves; every missing or unusable step gives 1.
 */
#include "picture/exif/exif_orientation.h"

#include "picture/exif/exif_block.h"
#include "picture/exif/exif_library.h"

namespace kvl {

int ExifOrientation(std::span<const std::uint8_t> jpeg) {
  if (jpeg.empty()) return 1;
  const ExifBlock data = LoadExifBlock(jpeg);
  if (!data) return 1;
  const ExifFunctions& exif = Exif();
  const ExifEntry* entry = exif.contentGetEntry(data->ifd[EXIF_IFD_0], EXIF_TAG_ORIENTATION);
  // getShort reads two bytes, so a shorter entry is refused.
  if (entry == nullptr || entry->format != EXIF_FORMAT_SHORT || entry->components < 1 ||
      entry->size < 2 || entry->data == nullptr)
    return 1;
  const int orientation = exif.getShort(entry->data, exif.dataGetByteOrder(data.get()));
  return orientation >= 1 && orientation <= 8 ? orientation : 1;
}

}  // namespace kvl
