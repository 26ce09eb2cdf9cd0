/*
 * Opens libexif once, through a function-local static LazyLibrary, and resolves the functions the
 * EXIF readers call into one ExifFunctions table. That table is held in a second static and built
 * by Resolve on the first call to Exif.
 */
#include "picture/exif/exif_library.h"

#include "picture/libs/lazy_library.h"

namespace kvl {

namespace {

const LazyLibrary& ExifLibrary() {
  static const LazyLibrary library(KVL_LIBEXIF_SONAME, "EXIF");
  return library;
}

// Every function is looked up here at once, not at its first use.
ExifFunctions Resolve() {
  return {
      .dataNew = KVL_LAZY_FUNCTION(ExifLibrary(), exif_data_new),
      .dataUnsetOption = KVL_LAZY_FUNCTION(ExifLibrary(), exif_data_unset_option),
      .dataLoadData = KVL_LAZY_FUNCTION(ExifLibrary(), exif_data_load_data),
      .dataUnref = KVL_LAZY_FUNCTION(ExifLibrary(), exif_data_unref),
      .dataGetByteOrder = KVL_LAZY_FUNCTION(ExifLibrary(), exif_data_get_byte_order),
      .contentGetEntry = KVL_LAZY_FUNCTION(ExifLibrary(), exif_content_get_entry),
      .getShort = KVL_LAZY_FUNCTION(ExifLibrary(), exif_get_short),
  };
}

}  // namespace

const ExifFunctions& Exif() {
  // A static whose initialiser throws is tried again on the next call.
  static const ExifFunctions functions = Resolve();
  return functions;
}

}  // namespace kvl
