#pragma once
// The eight EXIF orientations: how stored rows are turned to be seen upright.

#include <cstddef>
#include <cstdint>

namespace kvl {

// Orientations outside 1 to 8 are taken as 1, rows as stored.
int ValidOrientation(int orientation);

// True for 5 to 8, which exchange the picture's width and height.
bool SwapsSides(int orientation);

struct PixelPosition {
  int x;
  int y;
};

// The stored pixel shown at (x, y) of the upright picture, for a stored
// picture of storedWidth x storedHeight:
//   1 as stored, 2 mirrored left to right, 3 turned half round, 4 mirrored
//   top to bottom, 5 mirrored along the main diagonal, 6 turned a quarter
//   clockwise, 7 mirrored along the other diagonal, 8 turned a quarter
//   anticlockwise.
PixelPosition StoredPosition(int orientation, int storedWidth, int storedHeight, int x, int y);

// The one orientation that shows the stored rows as `orientation` shows
// them, then turned clockwise by `quarterTurns` quarters (any whole number,
// taken modulo 4).
int TurnedClockwise(int orientation, int quarterTurns);

// Stored R,G,B rows in memory, `stride` bytes apart: `first` is the stored
// pixel (left, top), so a part of a larger stored picture will do.
struct StoredRows {
  const std::uint8_t* first = nullptr;
  std::size_t stride = 0;
  int left = 0;
  int top = 0;
};

// The one turning loop: writes the width x height pixels of the upright
// picture from its pixel (uprightX, uprightY) on into R,G,B rows `outStride`
// bytes apart at `out`, each the stored pixel StoredPosition names for a
// stored picture of storedWidth x storedHeight. `stored` must hold every
// stored pixel that rectangle shows.
void TurnUpright(int orientation, int storedWidth, int storedHeight, const StoredRows& stored,
                 int uprightX, int uprightY, int width, int height, std::uint8_t* out,
                 std::size_t outStride);

}  // namespace kvl
