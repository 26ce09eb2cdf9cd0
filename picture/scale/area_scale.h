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

// The source lines one target line covers along an axis of `sourceCount`
// lines scaled to `targetCount`. In units of 1 / (sourceCount *
// targetCount) of the axis, source line s spans [s * targetCount, (s + 1) *
// targetCount) and target line i spans [i * sourceCount, (i + 1) *
// sourceCount): every share is a whole number, the lines from `first` to
// `last` count in full (targetCount units) but for the shares of the two
// ends, and the shares add up to sourceCount. This is the one definition of
// area averaging: the scaler below and the resampler's area taps both use
// it.
struct AreaCover {
  int first, last;
  std::uint64_t firstShare, lastShare;  // lastShare is 0 when first == last

  // The share of source line `line`, first <= line <= last.
  std::uint64_t ShareOf(int line, int targetCount) const {
    if (line == first) return firstShare;
    return line == last ? lastShare : static_cast<std::uint64_t>(targetCount);
  }
};
AreaCover CoverOf(int target, int sourceCount, int targetCount);

// Takes the source row by row, top row first (or bottom row first, giving
// the target bottom row first: the averaging is the same either way), and
// gives each target row as soon as the source rows it covers are in. Each
// source row is summed down into the target rows it covers, at its full
// width; a target row is summed across once, when it is complete. Only the
// target rows still being summed are held, so the source never has to be
// in memory as a whole.
class AreaScaler {
 public:
  // Raises Error when a side is below 1 or above kMaxAreaScaleSide.
  AreaScaler(PictureSize from, PictureSize to);

  // The next source row: from.width R,G,B triples.
  void AddRow(std::span<const std::uint8_t> rgb);

  // True when a complete target row waits to be taken.
  bool HasRow() const { return !ready_.empty(); }
  // The next complete target row, to.width R,G,B triples (HasRow() first).
  void TakeRow(std::uint8_t* rgb);

  // Passes over the target rows before `target` (counted in the order the
  // rows come) that are not taken yet, and returns how many source rows
  // the caller may pass over before its next AddRow: those that only
  // dropped target rows cover.
  int DropRowsBefore(int target);

  // The target rows not taken yet, R,G,B triples row by row; raises Error
  // when fewer than from.height rows came in.
  std::vector<std::uint8_t> TakeResult();

 private:
  void FinishRow(const std::vector<std::uint32_t>& sums);

  PictureSize from_, to_;
  std::vector<AreaCover> columns_;  // for each target column
  std::vector<AreaCover> rows_;     // for each target row
  // Target rows from firstOpen_ on, summed down at the source's width; the
  // sums of 255 times a column's shares (at most from.height) fit 32 bits.
  std::deque<std::vector<std::uint32_t>> openRows_;
  std::vector<std::vector<std::uint32_t>> spare_;
  int firstOpen_ = 0;
  int rowsIn_ = 0;
  int nextOut_ = 0;  // the next target row to be taken; those before it are dropped
  std::deque<std::vector<std::uint8_t>> ready_;  // target rows from nextOut_ on
};

// The whole picture at once: `rgb` holds from.width * from.height triples.
std::vector<std::uint8_t> ScaleByAreaAverage(std::span<const std::uint8_t> rgb, PictureSize from,
                                             PictureSize to);

}  // namespace kvl
