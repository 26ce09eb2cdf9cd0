/*
 * Builds libtiff's function table on first use. Resolve opens the shared library through a
 * function-local static LazyLibrary and fills each TiffFunctions field with KVL_LAZY_FUNCTION.
 * Tiff keeps the result in its own static, so every later caller shares one table.
 */
#include "picture/libs/tiff_library.h"

#include "picture/libs/lazy_library.h"

namespace kvl {

namespace {

TiffFunctions Resolve() {
  // Static, so the library handle is opened once and kept; if a later lookup throws and Resolve
  // runs again, the handle opened before is reused.
  static const LazyLibrary library(KVL_LIBTIFF_SONAME, "TIFF");
  // Designated initialisers must follow TiffFunctions' declaration order. All entries are looked
  // up here, so one missing symbol fails the whole table.
  return {
      .close = KVL_LAZY_FUNCTION(library, TIFFClose),
      .getFieldDefaulted = KVL_LAZY_FUNCTION(library, TIFFGetFieldDefaulted),
      .isTiled = KVL_LAZY_FUNCTION(library, TIFFIsTiled),
      .getField = KVL_LAZY_FUNCTION(library, TIFFGetField),
      .rgbaImageOk = KVL_LAZY_FUNCTION(library, TIFFRGBAImageOK),
      .tileSize64 = KVL_LAZY_FUNCTION(library, TIFFTileSize64),
      .stripSize64 = KVL_LAZY_FUNCTION(library, TIFFStripSize64),
      .computeStrip = KVL_LAZY_FUNCTION(library, TIFFComputeStrip),
      .readRgbaStripExt = KVL_LAZY_FUNCTION(library, TIFFReadRGBAStripExt),
      .computeTile = KVL_LAZY_FUNCTION(library, TIFFComputeTile),
      .readRgbaTileExt = KVL_LAZY_FUNCTION(library, TIFFReadRGBATileExt),
      .currentDirOffset = KVL_LAZY_FUNCTION(library, TIFFCurrentDirOffset),
      .readDirectory = KVL_LAZY_FUNCTION(library, TIFFReadDirectory),
      .setSubDirectory = KVL_LAZY_FUNCTION(library, TIFFSetSubDirectory),
      .getStrileOffset = KVL_LAZY_FUNCTION(library, TIFFGetStrileOffset),
      .getStrileByteCount = KVL_LAZY_FUNCTION(library, TIFFGetStrileByteCount),
      .openOptionsAlloc = KVL_LAZY_FUNCTION(library, TIFFOpenOptionsAlloc),
      .openOptionsSetErrorHandlerExtR =
          KVL_LAZY_FUNCTION(library, TIFFOpenOptionsSetErrorHandlerExtR),
      .openOptionsSetWarningHandlerExtR =
          KVL_LAZY_FUNCTION(library, TIFFOpenOptionsSetWarningHandlerExtR),
      .clientOpenExt = KVL_LAZY_FUNCTION(library, TIFFClientOpenExt),
      .openOptionsFree = KVL_LAZY_FUNCTION(library, TIFFOpenOptionsFree),
      .numberOfTiles = KVL_LAZY_FUNCTION(library, TIFFNumberOfTiles),
      .numberOfStrips = KVL_LAZY_FUNCTION(library, TIFFNumberOfStrips),
  };
}

}  // namespace

const TiffFunctions& Tiff() {
  // A static whose initialiser throws is tried again on the next call.
  static const TiffFunctions functions = Resolve();
  // A reference to a static, so it stays valid for the rest of the run and callers may keep it.
  return functions;
}

}  // namespace kvl
