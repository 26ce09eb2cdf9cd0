#pragma once
// libpng as a table of its functions, looked up when the first PNG is read
// or written instead of when kvl starts: with zlib, which it brings, it is
// a fifth of the start of `kvl --version`. The PNG reader calls through it;
// the writer moves onto it from its direct calls.

#include <csetjmp>
#include <cstdlib>

#include <png.h>

namespace kvl {

// The functions the PNG reader (picture/libs/png_picture.cpp) and writer
// (picture/encode/png_encoder.cpp) call, each of the type libpng's header
// declares.
struct PngFunctions {
  // Both ways.
  decltype(&png_create_info_struct) createInfoStruct;
  decltype(&png_error) error;
  decltype(&png_get_error_ptr) getErrorPtr;
  decltype(&png_get_io_ptr) getIoPtr;
  decltype(&png_longjmp) longJump;
  decltype(&png_set_longjmp_fn) setLongjmpFn;
  // Reading.
  decltype(&png_create_read_struct) createReadStruct;
  decltype(&png_destroy_read_struct) destroyReadStruct;
  decltype(&png_set_read_fn) setReadFn;
  decltype(&png_set_read_status_fn) setReadStatusFn;
  decltype(&png_set_user_limits) setUserLimits;
  decltype(&png_read_info) readInfo;
  decltype(&png_get_image_width) getImageWidth;
  decltype(&png_get_image_height) getImageHeight;
  decltype(&png_get_bit_depth) getBitDepth;
  decltype(&png_get_color_type) getColorType;
  decltype(&png_get_channels) getChannels;
  decltype(&png_get_rowbytes) getRowbytes;
  decltype(&png_set_expand) setExpand;
  decltype(&png_set_gray_to_rgb) setGrayToRgb;
  decltype(&png_set_scale_16) setScale16;
  decltype(&png_set_interlace_handling) setInterlaceHandling;
  decltype(&png_read_update_info) readUpdateInfo;
  decltype(&png_read_row) readRow;
  decltype(&png_read_image) readImage;
  // What the file says of its colours.
  decltype(&png_get_iCCP) getIccp;
  decltype(&png_get_sRGB) getSrgb;
  decltype(&png_get_gAMA) getGama;
  decltype(&png_get_cHRM) getChrm;
  // Writing.
  decltype(&png_create_write_struct) createWriteStruct;
  decltype(&png_destroy_write_struct) destroyWriteStruct;
  decltype(&png_set_write_fn) setWriteFn;
  decltype(&png_set_IHDR) setIhdr;
  decltype(&png_write_info) writeInfo;
  decltype(&png_write_image) writeImage;
  decltype(&png_write_end) writeEnd;

  // What png_jmpbuf(png) gives, through the table: the buffer a fatal
  // error longjmps to, set up for the C library's longjmp.
  std::jmp_buf& JumpBuffer(png_structp png) const {
    return *setLongjmpFn(png, std::longjmp, sizeof(std::jmp_buf));
  }

  // png_error and png_longjmp, which never return; a pointer to a function
  // cannot say so, these can.
  [[noreturn]] void Fail(png_const_structrp png, png_const_charp text) const {
    error(png, text);
    std::abort();
  }
  [[noreturn]] void Jump(png_const_structrp png, int value) const {
    longJump(png, value);
    std::abort();
  }
};

// The functions, all looked up on the first call, so that a library that
// lacks one fails there and not halfway through a picture. A library or
// function that cannot be loaded raises EPictureError ("PNG error: ..."), on
// every call.
const PngFunctions& Png();

}  // namespace kvl
