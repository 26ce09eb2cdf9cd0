#pragma once
// lcms2 as a table of its functions, looked up when the first picture whose
// colours are to be turned into sRGB is composed: a conversion of a picture
// without a profile, and kvl's start, never open it.

#include <lcms2.h>

namespace kvl {

// The functions the profile transform (picture/colour/) calls, each of the
// type lcms2's header declares.
struct LcmsFunctions {
  decltype(&cmsOpenProfileFromMem) openProfileFromMem;
  decltype(&cmsCloseProfile) closeProfile;
  decltype(&cmsGetColorSpace) getColorSpace;
  decltype(&cmsGetDeviceClass) getDeviceClass;
  decltype(&cmsCreate_sRGBProfile) createSrgbProfile;
  decltype(&cmsCreateRGBProfile) createRgbProfile;
  decltype(&cmsBuildParametricToneCurve) buildParametricToneCurve;
  decltype(&cmsFreeToneCurve) freeToneCurve;
  decltype(&cmsCreateTransform) createTransform;
  decltype(&cmsDeleteTransform) deleteTransform;
  decltype(&cmsDoTransform) doTransform;
};

// The functions, all looked up on the first call. A library or function
// that cannot be loaded raises EPictureError ("colour profile error: ..."),
// on every call.
const LcmsFunctions& Lcms();

}  // namespace kvl
