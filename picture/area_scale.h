#pragma once
// Scaling an RGB picture by exact area averaging: each target pixel is the
// average of the source area it covers, every source pixel weighted by how
// much of it lies inside, with one rounding at the end. A reduction blends
// every source pixel in; an enlargement repeats them.

#include <cstdint>
#include <deque>
#include <span>
#include <vector>

namespace kvl {

struct PictureSize {
  int width;
  int height;
};

// No side, of the source or of the target, is longer than this: the sums
// of one target pixel (at most 255 * source width * source height) then
// fit in 64 bits with room to spare.
inline constexpr int kMaxAreaScaleSide = 1 << 24;

// Takes the source row by row, top row first, and gives the target once the
// last row is in. Only the target rows still being summed are held, so the
// source never has to be in memory as a whole.
class AreaScaler {
 public:
  // Raises Error when a side is below 1 or above kMaxAreaScaleSide.
  AreaScaler(PictureSize from, PictureSize to);

  // The next source row: from.width R,G,B triples.
  void AddRow(std::span<const std::uint8_t> rgb);

  // The target, to.width * to.height R,G,B triples row by row; raises Error
  // when fewer than from.height rows came in.
  std::vector<std::uint8_t> TakeResult();

 private:
  // The source pixels one target pixel covers along an axis: all of each
  // from `first` to `last`, which count in full (the target's own count of
  // units), but for the shares of the two ends.
  struct Cover {
    int first, last;
    std::uint64_t firstShare, lastShare;
  };
  static Cover CoverOf(int target, int sourceCount, int targetCount);

  void FinishRow(std::vector<std::uint64_t>& sums);

  PictureSize from_, to_;
  std::vector<Cover> columns_;                       // for each target column
  std::vector<std::uint64_t> across_;                // the current source row, summed across
  std::deque<std::vector<std::uint64_t>> openRows_;  // target rows from firstOpen_ on
  int firstOpen_ = 0;
  int rowsIn_ = 0;
  std::vector<std::uint8_t> target_;
};

// The whole picture at once: `rgb` holds from.width * from.height triples.
std::vector<std::uint8_t> ScaleByAreaAverage(std::span<const std::uint8_t> rgb, PictureSize from,
                                             PictureSize to);

}  // namespace kvl
