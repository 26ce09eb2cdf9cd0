/*
 * Resolves libheif's functions into a HeifFunctions table on the first call to Heif(), which the
 * HEIF and AVIF readers share.
 */
#include "picture/libs/heif_library.h"

#include "picture/libs/lazy_library.h"

namespace kvl {

namespace {

HeifFunctions Resolve() {
  // Once built, it is kept across calls: if a later function lookup raises and Heif() retries
  // Resolve(), the library is not opened again.
  static const LazyLibrary library(KVL_LIBHEIF_SONAME, "HEIF");
  // Each entry is looked up as the table is built, in the member order of HeifFunctions that
  // designated initialisers require. The first entry that cannot be found raises, and no table is
  // returned.
  return {
      .contextFree = KVL_LAZY_FUNCTION(library, heif_context_free),
      .imageHandleRelease = KVL_LAZY_FUNCTION(library, heif_image_handle_release),
      .contextAlloc = KVL_LAZY_FUNCTION(library, heif_context_alloc),
      .contextSetMaximumImageSizeLimit =
          KVL_LAZY_FUNCTION(library, heif_context_set_maximum_image_size_limit),
      .contextReadFromMemoryWithoutCopy =
          KVL_LAZY_FUNCTION(library, heif_context_read_from_memory_without_copy),
      .contextGetPrimaryImageHandle =
          KVL_LAZY_FUNCTION(library, heif_context_get_primary_image_handle),
      .imageGetPlaneReadonly = KVL_LAZY_FUNCTION(library, heif_image_get_plane_readonly),
      .imageHandleHasAlphaChannel = KVL_LAZY_FUNCTION(library, heif_image_handle_has_alpha_channel),
      .imageHandleGetLumaBitsPerPixel =
          KVL_LAZY_FUNCTION(library, heif_image_handle_get_luma_bits_per_pixel),
      .imageHandleGetWidth = KVL_LAZY_FUNCTION(library, heif_image_handle_get_width),
      .imageHandleGetHeight = KVL_LAZY_FUNCTION(library, heif_image_handle_get_height),
      .decodeImage = KVL_LAZY_FUNCTION(library, heif_decode_image),
      .imageRelease = KVL_LAZY_FUNCTION(library, heif_image_release),
      .imageGetWidth = KVL_LAZY_FUNCTION(library, heif_image_get_width),
      .imageGetHeight = KVL_LAZY_FUNCTION(library, heif_image_get_height),
      .imageGetColorspace = KVL_LAZY_FUNCTION(library, heif_image_get_colorspace),
      .imageGetChromaFormat = KVL_LAZY_FUNCTION(library, heif_image_get_chroma_format),
      .imageGetBitsPerPixelRange = KVL_LAZY_FUNCTION(library, heif_image_get_bits_per_pixel_range),
      .imageHasChannel = KVL_LAZY_FUNCTION(library, heif_image_has_channel),
      .imageGetNclxColorProfile = KVL_LAZY_FUNCTION(library, heif_image_get_nclx_color_profile),
      .nclxColorProfileFree = KVL_LAZY_FUNCTION(library, heif_nclx_color_profile_free),
  };
}

}  // namespace

const HeifFunctions& Heif() {
  // A static whose initialiser throws is tried again on the next call.
  static const HeifFunctions functions = Resolve();
  return functions;
}

}  // namespace kvl
