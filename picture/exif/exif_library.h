#pragma once
// libexif, opened the first time an EXIF block is read rather than when kvl
// starts: its relocations alone cost every run, `kvl --version` and every
// picture without --auto-orient or {date} included, more than its use does.

#include <libexif/exif-data.h>

namespace kvl {

// The library's functions that the EXIF readers call, each of the type its
// header declares.
struct ExifFunctions {
  decltype(&exif_data_new) dataNew;
  decltype(&exif_data_unset_option) dataUnsetOption;
  decltype(&exif_data_load_data) dataLoadData;
  decltype(&exif_data_unref) dataUnref;
  decltype(&exif_data_get_byte_order) dataGetByteOrder;
  decltype(&exif_content_get_entry) contentGetEntry;
  decltype(&exif_get_short) getShort;
};

// The functions, all looked up on the first call, so that a library that
// lacks one fails there and not halfway through a block. A library or
// function that cannot be loaded raises EPictureError ("EXIF error: ..."),
// on every call.
const ExifFunctions& Exif();

}  // namespace kvl
