#include "picture/libs/png_library.h"

#include "picture/libs/lazy_library.h"

namespace kvl {

namespace {

const LazyLibrary& PngLibrary() {
  static const LazyLibrary library(KVL_LIBPNG_SONAME, "PNG");
  return library;
}

template <typename Function>
Function* Find(const char* name) {
  return PngLibrary().Get<Function>(name);
}

// The function `f` of the library, of the type its header declares.
#define KVL_PNG(f) Find<decltype(f)>(#f)

PngFunctions Resolve() {
  return {
      .createInfoStruct = KVL_PNG(png_create_info_struct),
      .error = KVL_PNG(png_error),
      .getErrorPtr = KVL_PNG(png_get_error_ptr),
      .getIoPtr = KVL_PNG(png_get_io_ptr),
      .longJump = KVL_PNG(png_longjmp),
      .setLongjmpFn = KVL_PNG(png_set_longjmp_fn),
      .createReadStruct = KVL_PNG(png_create_read_struct),
      .destroyReadStruct = KVL_PNG(png_destroy_read_struct),
      .setReadFn = KVL_PNG(png_set_read_fn),
      .setReadStatusFn = KVL_PNG(png_set_read_status_fn),
      .setUserLimits = KVL_PNG(png_set_user_limits),
      .readInfo = KVL_PNG(png_read_info),
      .getImageWidth = KVL_PNG(png_get_image_width),
      .getImageHeight = KVL_PNG(png_get_image_height),
      .getBitDepth = KVL_PNG(png_get_bit_depth),
      .getColorType = KVL_PNG(png_get_color_type),
      .getChannels = KVL_PNG(png_get_channels),
      .getRowbytes = KVL_PNG(png_get_rowbytes),
      .setExpand = KVL_PNG(png_set_expand),
      .setGrayToRgb = KVL_PNG(png_set_gray_to_rgb),
      .setScale16 = KVL_PNG(png_set_scale_16),
      .setInterlaceHandling = KVL_PNG(png_set_interlace_handling),
      .readUpdateInfo = KVL_PNG(png_read_update_info),
      .readRow = KVL_PNG(png_read_row),
      .readImage = KVL_PNG(png_read_image),
      .createWriteStruct = KVL_PNG(png_create_write_struct),
      .destroyWriteStruct = KVL_PNG(png_destroy_write_struct),
      .setWriteFn = KVL_PNG(png_set_write_fn),
      .setIhdr = KVL_PNG(png_set_IHDR),
      .writeInfo = KVL_PNG(png_write_info),
      .writeImage = KVL_PNG(png_write_image),
      .writeEnd = KVL_PNG(png_write_end),
  };
}

}  // namespace

const PngFunctions& Png() {
  // A static whose initialiser throws is tried again on the next call.
  static const PngFunctions functions = Resolve();
  return functions;
}

}  // namespace kvl
