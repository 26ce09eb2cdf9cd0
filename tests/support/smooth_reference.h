#pragma once
// What the tests of the smooth paths compare against: the same picture
// with its reduced decode replaced by its full one, and how far two slides'
// surfaces are apart.

#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "base/color.h"
#include "base/surface.h"
#include "picture/picture.h"

namespace kvl::test {

// `picture` with its reduced decode made its full decode: what a filter
// gives on the picture's own pixels.
class FullDecodePicture : public Picture {
 public:
  explicit FullDecodePicture(const Picture& picture) : picture_(picture) {}
  void LoadFromFile(const std::string&) override {}
  void LoadFromBytes(std::vector<std::uint8_t>) override {}
  int Width() const override { return picture_.Width(); }
  int Height() const override { return picture_.Height(); }
  std::unique_ptr<RowDecoder> Decode() const override { return picture_.Decode(); }
  ScaledDecode DecodeScaled(int, int) const override { return {Decode(), Width(), Height()}; }

 private:
  const Picture& picture_;
};

struct Difference {
  double mean = 0;      // over every channel of every pixel, in levels
  double farShare = 0;  // the share of pixels with a channel more than 8 levels off
};

inline Difference Compare(const Surface& ours, const Surface& reference) {
  double total = 0;
  int far = 0;
  for (int y = 0; y < Surface::kHeight; ++y)
    for (int x = 0; x < Surface::kWidth; ++x) {
      const TColor a = ours.Pixel(x, y), b = reference.Pixel(x, y);
      const int d[3] = {std::abs(RedOf(a) - RedOf(b)), std::abs(GreenOf(a) - GreenOf(b)),
                        std::abs(BlueOf(a) - BlueOf(b))};
      total += d[0] + d[1] + d[2];
      if (d[0] > 8 || d[1] > 8 || d[2] > 8) ++far;
    }
  constexpr double kPixels = double{Surface::kWidth} * Surface::kHeight;
  return {total / (3 * kPixels), far / kPixels};
}

}  // namespace kvl::test
