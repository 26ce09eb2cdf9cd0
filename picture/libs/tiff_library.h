#pragma once
// libtiff as a table of its functions, looked up when the first TIFF is read
// rather than when kvl starts: with the codecs it brings (JPEG, WebP, zstd,
// LZMA, JBIG), loading it would cost every run, `kvl --version` and every
// other kind of picture included.

#include <tiffio.h>

namespace kvl {

// The functions the TIFF reader (picture/libs/tiff_picture.cpp) calls, each
// of the type libtiff's header declares.
struct TiffFunctions {
  decltype(&TIFFClose) close;
  decltype(&TIFFGetFieldDefaulted) getFieldDefaulted;
  decltype(&TIFFIsTiled) isTiled;
  decltype(&TIFFGetField) getField;
  decltype(&TIFFRGBAImageOK) rgbaImageOk;
  decltype(&TIFFTileSize64) tileSize64;
  decltype(&TIFFStripSize64) stripSize64;
  decltype(&TIFFComputeStrip) computeStrip;
  decltype(&TIFFReadRGBAStripExt) readRgbaStripExt;
  decltype(&TIFFComputeTile) computeTile;
  decltype(&TIFFReadRGBATileExt) readRgbaTileExt;
  decltype(&TIFFCurrentDirOffset) currentDirOffset;
  decltype(&TIFFReadDirectory) readDirectory;
  decltype(&TIFFSetSubDirectory) setSubDirectory;
  decltype(&TIFFGetStrileOffset) getStrileOffset;
  decltype(&TIFFGetStrileByteCount) getStrileByteCount;
  decltype(&TIFFOpenOptionsAlloc) openOptionsAlloc;
  decltype(&TIFFOpenOptionsSetErrorHandlerExtR) openOptionsSetErrorHandlerExtR;
  decltype(&TIFFOpenOptionsSetWarningHandlerExtR) openOptionsSetWarningHandlerExtR;
  decltype(&TIFFClientOpenExt) clientOpenExt;
  decltype(&TIFFOpenOptionsFree) openOptionsFree;
  decltype(&TIFFNumberOfTiles) numberOfTiles;
  decltype(&TIFFNumberOfStrips) numberOfStrips;
};

// The functions, all looked up on the first call, so that a library that
// lacks one fails there and not halfway through a picture. A library or
// function that cannot be loaded raises EPictureError ("TIFF error: ..."), on
// every call.
const TiffFunctions& Tiff();

}  // namespace kvl
