/*
 * Resolves libpng's reading and writing functions together into a single table on the first Png
 * call, through one lazily opened library, so that a library lacking any of them fails before any
 * PNG is touched.
 */
#include "picture/libs/png_library.h"

#include "picture/libs/lazy_library.h"

namespace kvl {

namespace {

// The library is built on its first use and shared by every lookup in Resolve and by each retry
// after a failure; its dlopen runs at most once, so a missing library gives the same message every
// time.
const LazyLibrary& PngLibrary() {
  static const LazyLibrary library(KVL_LIBPNG_SONAME, "PNG");
  return library;
}

// The braced initialisers run in declaration order, so the first lookup that fails throws
// EPictureError, and no partly filled table is ever returned.
PngFunctions Resolve() {
  return {
      .createInfoStruct = KVL_LAZY_FUNCTION(PngLibrary(), png_create_info_struct),
      .error = KVL_LAZY_FUNCTION(PngLibrary(), png_error),
      .getErrorPtr = KVL_LAZY_FUNCTION(PngLibrary(), png_get_error_ptr),
      .getIoPtr = KVL_LAZY_FUNCTION(PngLibrary(), png_get_io_ptr),
      .longJump = KVL_LAZY_FUNCTION(PngLibrary(), png_longjmp),
      .setLongjmpFn = KVL_LAZY_FUNCTION(PngLibrary(), png_set_longjmp_fn),
      .createReadStruct = KVL_LAZY_FUNCTION(PngLibrary(), png_create_read_struct),
      .destroyReadStruct = KVL_LAZY_FUNCTION(PngLibrary(), png_destroy_read_struct),
      .setReadFn = KVL_LAZY_FUNCTION(PngLibrary(), png_set_read_fn),
      .setReadStatusFn = KVL_LAZY_FUNCTION(PngLibrary(), png_set_read_status_fn),
      .setUserLimits = KVL_LAZY_FUNCTION(PngLibrary(), png_set_user_limits),
      .readInfo = KVL_LAZY_FUNCTION(PngLibrary(), png_read_info),
      .getImageWidth = KVL_LAZY_FUNCTION(PngLibrary(), png_get_image_width),
      .getImageHeight = KVL_LAZY_FUNCTION(PngLibrary(), png_get_image_height),
      .getBitDepth = KVL_LAZY_FUNCTION(PngLibrary(), png_get_bit_depth),
      .getColorType = KVL_LAZY_FUNCTION(PngLibrary(), png_get_color_type),
      .getChannels = KVL_LAZY_FUNCTION(PngLibrary(), png_get_channels),
      .getRowbytes = KVL_LAZY_FUNCTION(PngLibrary(), png_get_rowbytes),
      .setExpand = KVL_LAZY_FUNCTION(PngLibrary(), png_set_expand),
      .setGrayToRgb = KVL_LAZY_FUNCTION(PngLibrary(), png_set_gray_to_rgb),
      .setScale16 = KVL_LAZY_FUNCTION(PngLibrary(), png_set_scale_16),
      .setInterlaceHandling = KVL_LAZY_FUNCTION(PngLibrary(), png_set_interlace_handling),
      .readUpdateInfo = KVL_LAZY_FUNCTION(PngLibrary(), png_read_update_info),
      .readRow = KVL_LAZY_FUNCTION(PngLibrary(), png_read_row),
      .readImage = KVL_LAZY_FUNCTION(PngLibrary(), png_read_image),
      .getIccp = KVL_LAZY_FUNCTION(PngLibrary(), png_get_iCCP),
      .getSrgb = KVL_LAZY_FUNCTION(PngLibrary(), png_get_sRGB),
      .getGama = KVL_LAZY_FUNCTION(PngLibrary(), png_get_gAMA),
      .getChrm = KVL_LAZY_FUNCTION(PngLibrary(), png_get_cHRM),
      .createWriteStruct = KVL_LAZY_FUNCTION(PngLibrary(), png_create_write_struct),
      .destroyWriteStruct = KVL_LAZY_FUNCTION(PngLibrary(), png_destroy_write_struct),
      .setWriteFn = KVL_LAZY_FUNCTION(PngLibrary(), png_set_write_fn),
      .setIhdr = KVL_LAZY_FUNCTION(PngLibrary(), png_set_IHDR),
      .writeInfo = KVL_LAZY_FUNCTION(PngLibrary(), png_write_info),
      .writeImage = KVL_LAZY_FUNCTION(PngLibrary(), png_write_image),
      .writeEnd = KVL_LAZY_FUNCTION(PngLibrary(), png_write_end),
  };
}

}  // namespace

const PngFunctions& Png() {
  // A static whose initialiser throws is tried again on the next call.
  static const PngFunctions functions = Resolve();
  // The table is fixed only once Resolve has returned it whole, so every reference handed out has
  // all its pointers set.
  return functions;
}

}  // namespace kvl
