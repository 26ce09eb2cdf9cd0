#include "picture/compose/orientation.h"

namespace kvl {

int ValidOrientation(int orientation) {
  return orientation >= 1 && orientation <= 8 ? orientation : 1;
}

bool SwapsSides(int orientation) { return ValidOrientation(orientation) >= 5; }

PixelPosition StoredPosition(int orientation, int storedWidth, int storedHeight, int x, int y) {
  const int lastX = storedWidth - 1, lastY = storedHeight - 1;
  switch (ValidOrientation(orientation)) {
    case 2: return {lastX - x, y};
    case 3: return {lastX - x, lastY - y};
    case 4: return {x, lastY - y};
    // The stored rows become columns: row 0 shows as the left column (5, 8)
    // or the right one (6, 7), column 0 as the top row (5, 6) or the bottom (7, 8).
    case 5: return {y, x};
    case 6: return {y, lastY - x};
    case 7: return {lastX - y, lastY - x};
    case 8: return {lastX - y, x};
    default: return {x, y};
  }
}

int TurnedClockwise(int orientation, int quarterTurns) {
  int result = ValidOrientation(orientation);
  for (int turn = ((quarterTurns % 4) + 4) % 4; turn > 0; --turn) {
    // One quarter clockwise: upright (x, y) of the turned picture, whose
    // width is the old height, shows the old picture's (y, oldHeight - 1 - x).
    // Of the eight orientations, the one that maps every pixel of a 3 x 2
    // stored picture (which tells all eight apart) that way is the result.
    constexpr int kW = 3, kH = 2;
    const int oldHeight = SwapsSides(result) ? kW : kH;
    const int newWidth = oldHeight;
    const int newHeight = SwapsSides(result) ? kH : kW;
    for (int candidate = 1; candidate <= 8; ++candidate) {
      bool same = true;
      for (int y = 0; y < newHeight && same; ++y)
        for (int x = 0; x < newWidth && same; ++x) {
          const PixelPosition want = StoredPosition(result, kW, kH, y, oldHeight - 1 - x);
          const PixelPosition got = StoredPosition(candidate, kW, kH, x, y);
          same = want.x == got.x && want.y == got.y;
        }
      if (same && SwapsSides(candidate) != SwapsSides(result)) {
        result = candidate;
        break;
      }
    }
  }
  return result;
}

void TurnUpright(int orientation, int storedWidth, int storedHeight, const StoredRows& stored,
                 int uprightX, int uprightY, int width, int height, std::uint8_t* out,
                 std::size_t outStride) {
  for (int y = 0; y < height; ++y) {
    std::uint8_t* pixel = out + static_cast<std::size_t>(y) * outStride;
    for (int x = 0; x < width; ++x, pixel += 3) {
      const PixelPosition from =
          StoredPosition(orientation, storedWidth, storedHeight, uprightX + x, uprightY + y);
      const std::uint8_t* in = stored.first +
                               static_cast<std::size_t>(from.y - stored.top) * stored.stride +
                               static_cast<std::size_t>(from.x - stored.left) * 3;
      pixel[0] = in[0];
      pixel[1] = in[1];
      pixel[2] = in[2];
    }
  }
}

}  // namespace kvl
