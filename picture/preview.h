#pragma once
// A picture made small for looking at: the chooser's preview pane, and any
// view that needs the picture's own pixels rather than the slide's surface.
// It is sampled while it decodes (a JPEG at the library's reduced scale),
// so it never holds the picture's whole decoded size.

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "picture/picture.h"

namespace kvl {

// R,G,B pixels row by row, the top row first.
struct RgbPixels {
  int width = 0;
  int height = 0;
  std::vector<std::uint8_t> rgb;  // width * height * 3 bytes

  bool Empty() const { return width == 0 || height == 0; }
};

struct Preview {
  // The picture's own size, seen as `pixels` show it: turned when they are.
  int width = 0;
  int height = 0;
  // Empty when the picture has no pixels or decoding it failed.
  RgbPixels pixels;
  // Why decoding failed, as the user would be told; empty when it did not.
  std::string failure;
};

// Asked between the steps of a preview's work; true once nobody wants it.
using PreviewStop = std::function<bool()>;

// The preview of the picture at `path`, loaded by the reader choice
// (LoadPicture), at most maxWidth x maxHeight: the picture's own size when
// it fits, else the largest size of its proportions that does (rounded down,
// at least 1 x 1). With `upright`, an EXIF orientation is applied first, so
// the box holds the upright picture. The picture is decoded with the fewest
// pixels that still give that size after the turn, never more than its own.
//
// A file no reader loads raises that reader's error; a failed decoding is
// given in `failure`. When `stop` says so, which it is asked before the file
// is read, between blocks of a JPEG-named file being read, between rows, and
// inside a library's decode of a picture decoded whole (libpng's rows,
// WebP's chunks, TIFF's strips and tiles, GIF's lines), nothing comes back. Sides below 1 count
// as 1.
std::optional<Preview> PreviewPicture(const std::string& path, int maxWidth, int maxHeight,
                                      bool upright, const PreviewStop& stop = {});

// The same for a picture loaded already.
std::optional<Preview> PreviewPicture(const Picture& picture, int maxWidth, int maxHeight,
                                      bool upright, const PreviewStop& stop = {});

}  // namespace kvl
