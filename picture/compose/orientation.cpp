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

}  // namespace kvl
