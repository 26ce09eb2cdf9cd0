#pragma once
// R,G,B rows made one at a time from a decoded picture's Y, Cb, Cr planes,
// as HEIC and AVIF pictures are decoded: only the rows composition asks for
// are converted, and no R,G,B copy of the picture is ever made. The
// conversion is the one libheif's own gives for its RGB output, so a slide
// stays what it was when the library converted the whole picture.

#include <cstddef>
#include <cstdint>
#include <memory>

#include "base/memory_budget.h"
#include "picture/picture.h"

namespace kvl {

// The matrix and range that turn Y, Cb, Cr into R, G, B.
struct YcbcrToRgb {
  bool identity = false;  // the planes hold G, B, R
  bool fullRange = true;
  float crToR = 0, cbToG = 0, crToG = 0, cbToB = 0;

  // For nclx matrix coefficients (ISO/IEC 23091-2 numbers: 1 BT.709, 5 and
  // 6 BT.601, 9 BT.2020, ...); the ones libheif reads as BT.601 are BT.601.
  static YcbcrToRgb For(unsigned matrixCoefficients, bool fullRange);
  // What libheif converts with where a decoded image carries no nclx.
  static YcbcrToRgb Default() { return For(6, true); }
};

// One plane of samples one byte wide, or two (native order) for pictures
// deeper than 8 bits.
struct SamplePlane {
  const std::uint8_t* data = nullptr;
  std::ptrdiff_t stride = 0;
  int width = 0;
  int height = 0;

  unsigned At(int x, int y, bool wide) const;
};

struct YcbcrPlanes {
  int width = 0;
  int height = 0;
  int bits = 8;  // of luma and chroma, 8 ... 16
  bool monochrome = false;
  int shiftX = 0;  // chroma subsampling: 1 where a chroma sample covers two columns
  int shiftY = 0;  // ... or two rows
  SamplePlane luma, cb, cr;
  SamplePlane alpha;  // no data when the picture has none
  int alphaBits = 8;
  YcbcrToRgb matrix = YcbcrToRgb::Default();
};

// Rows of `planes`, which `owner` keeps alive as long as the decoder lives;
// `reservation` is the budget's share for them, released after. Raises
// EPictureError(kind, ...) when the planes do not cover the picture.
std::unique_ptr<RowDecoder> MakeYcbcrRows(std::string_view kind, const YcbcrPlanes& planes,
                                          std::shared_ptr<const void> owner,
                                          MemoryReservation reservation);

}  // namespace kvl
