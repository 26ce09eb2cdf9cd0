/*
 * Resolves lcms2's functions into a single table: Resolve opens the library through a LazyLibrary
 * and looks up each function under the name lcms2's header declares, and Lcms keeps the first
 * table that resolves in full.
 */
#include "picture/libs/lcms_library.h"

#include "picture/libs/lazy_library.h"

namespace kvl {

namespace {

LcmsFunctions Resolve() {
  // Being static, the library survives a failed Lcms call, and its once_flag means a retry repeats
  // only the lookups, never the dlopen.
  static const LazyLibrary library(KVL_LIBLCMS2_SONAME, "colour profile");
  return {
      .openProfileFromMem = KVL_LAZY_FUNCTION(library, cmsOpenProfileFromMem),
      .closeProfile = KVL_LAZY_FUNCTION(library, cmsCloseProfile),
      .getColorSpace = KVL_LAZY_FUNCTION(library, cmsGetColorSpace),
      .getDeviceClass = KVL_LAZY_FUNCTION(library, cmsGetDeviceClass),
      .createSrgbProfile = KVL_LAZY_FUNCTION(library, cmsCreate_sRGBProfile),
      .createRgbProfile = KVL_LAZY_FUNCTION(library, cmsCreateRGBProfile),
      .buildParametricToneCurve = KVL_LAZY_FUNCTION(library, cmsBuildParametricToneCurve),
      .freeToneCurve = KVL_LAZY_FUNCTION(library, cmsFreeToneCurve),
      .createTransform = KVL_LAZY_FUNCTION(library, cmsCreateTransform),
      .deleteTransform = KVL_LAZY_FUNCTION(library, cmsDeleteTransform),
      .doTransform = KVL_LAZY_FUNCTION(library, cmsDoTransform),
  };
}

}  // namespace

const LcmsFunctions& Lcms() {
  // A static whose initialiser throws is tried again on the next call.
  static const LcmsFunctions functions = Resolve();
  return functions;
}

}  // namespace kvl
