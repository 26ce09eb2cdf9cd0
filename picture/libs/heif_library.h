#pragma once
// libheif as a table of its functions, looked up when the first HEIF or AVIF
// is read rather than when kvl starts: with the dozen codecs it brings,
// loading it would cost every run, `kvl --version` and every other kind of
// picture included, more than the rest of the program's start.

#include <libheif/heif.h>

namespace kvl {

// The functions the HEIF reader (picture/libs/heif_picture.cpp) calls, each
// of the type libheif's header declares.
struct HeifFunctions {
  decltype(&heif_context_free) contextFree;
  decltype(&heif_image_handle_release) imageHandleRelease;
  decltype(&heif_context_alloc) contextAlloc;
  decltype(&heif_context_set_maximum_image_size_limit) contextSetMaximumImageSizeLimit;
  decltype(&heif_context_read_from_memory_without_copy) contextReadFromMemoryWithoutCopy;
  decltype(&heif_context_get_primary_image_handle) contextGetPrimaryImageHandle;
  decltype(&heif_image_get_plane_readonly) imageGetPlaneReadonly;
  decltype(&heif_image_handle_has_alpha_channel) imageHandleHasAlphaChannel;
  decltype(&heif_image_handle_get_luma_bits_per_pixel) imageHandleGetLumaBitsPerPixel;
  decltype(&heif_image_handle_get_width) imageHandleGetWidth;
  decltype(&heif_image_handle_get_height) imageHandleGetHeight;
  decltype(&heif_decode_image) decodeImage;
  decltype(&heif_image_release) imageRelease;
  decltype(&heif_image_get_width) imageGetWidth;
  decltype(&heif_image_get_height) imageGetHeight;
  decltype(&heif_image_get_colorspace) imageGetColorspace;
  decltype(&heif_image_get_chroma_format) imageGetChromaFormat;
  decltype(&heif_image_get_bits_per_pixel_range) imageGetBitsPerPixelRange;
  decltype(&heif_image_has_channel) imageHasChannel;
  decltype(&heif_image_get_nclx_color_profile) imageGetNclxColorProfile;
  decltype(&heif_nclx_color_profile_free) nclxColorProfileFree;
};

// The functions, all looked up on the first call, so that a library that
// lacks one fails there and not halfway through a picture. A library or
// function that cannot be loaded raises EPictureError ("HEIF error: ..."), on
// every call.
const HeifFunctions& Heif();

}  // namespace kvl
