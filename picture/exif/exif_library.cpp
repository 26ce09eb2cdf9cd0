#include "picture/exif/exif_library.h"

#include "picture/libs/lazy_library.h"

namespace kvl {

namespace {

const LazyLibrary& ExifLibrary() {
  static const LazyLibrary library(KVL_LIBEXIF_SONAME, "EXIF");
  return library;
}

template <typename Function>
Function* Find(const char* name) {
  return ExifLibrary().Get<Function>(name);
}

// The function `f` of the library, of the type its header declares.
#define KVL_EXIF(f) Find<decltype(f)>(#f)

ExifFunctions Resolve() {
  return {
      .dataNew = KVL_EXIF(exif_data_new),
      .dataUnsetOption = KVL_EXIF(exif_data_unset_option),
      .dataLoadData = KVL_EXIF(exif_data_load_data),
      .dataUnref = KVL_EXIF(exif_data_unref),
      .dataGetByteOrder = KVL_EXIF(exif_data_get_byte_order),
      .contentGetEntry = KVL_EXIF(exif_content_get_entry),
      .getShort = KVL_EXIF(exif_get_short),
  };
}

}  // namespace

const ExifFunctions& Exif() {
  // A static whose initialiser throws is tried again on the next call.
  static const ExifFunctions functions = Resolve();
  return functions;
}

}  // namespace kvl
