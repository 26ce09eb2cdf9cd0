#pragma once
// The smooth resamplers beside the nearest-neighbour sampler: exact area
// averaging and Lanczos-3, both separable, both working on the rows as the
// decoder gives them and holding only the rows one output row weighs.

#include <cstdint>
#include <memory>
#include <vector>

#include "picture/picture.h"
#include "picture/scale/area_scale.h"

namespace kvl {

// One axis of a separable resampling, for a run of output lines: output i
// weighs the source lines [first[i], first[i] + weights[i].size()) by whole
// numbers that add up to `total` for every output. Runs never go back: first
// and last lines grow (or stay) from one output to the next.
struct AxisTaps {
  std::vector<int> first;
  std::vector<std::vector<std::int32_t>> weights;
  std::int64_t total = 1;
};

// Taps for the outputs [windowBegin, windowBegin + windowCount) of an axis of
// `sourceCount` lines scaled to `scaledCount` lines (both at least 1).
//  - nearest: the one line under each output's centre, as the sampler takes it;
//  - area: a reduction averages exactly the source area each output covers;
//    an enlargement (or a side kept) interpolates linearly between the two
//    nearest centres, so nothing turns into blocks;
//  - Lanczos-3 on the decoded values, its window widened by the reduction
//    factor, cut at the picture's edges and weighted to 2^14.
AxisTaps NearestTaps(int sourceCount, int scaledCount, int windowBegin, int windowCount);
AxisTaps AreaTaps(int sourceCount, int scaledCount, int windowBegin, int windowCount);
AxisTaps LanczosTaps(int sourceCount, int scaledCount, int windowBegin, int windowCount);

// Resamples the rows of a decoding pass through column and row taps. Row
// taps are given for picture lines top down; the rows come out in the order
// the decoder gives them (bottom row first for a bottom-up decoder). Each
// source row is filtered across once as it arrives and kept only while an
// output row still weighs it; rows no output weighs are skipped.
class SeparableResampler {
 public:
  SeparableResampler(RowDecoder& decoder, int sourceWidth, int sourceHeight, AxisTaps columns,
                     AxisTaps rows);

  int Width() const { return static_cast<int>(columns_.first.size()); }
  int Height() const { return static_cast<int>(order_.size()); }

  // The next output row as Width() R,G,B triples; returns its index, top down.
  int ReadRow(std::uint8_t* rgb);
  // Passes over the next `count` output rows without making them.
  void SkipRows(int count);

 private:
  void TakeSourceRow(int storageRow);

  RowDecoder& decoder_;
  bool bottomUp_;
  AxisTaps columns_;
  // Per output row, in the order they come out: its top-down index, and its
  // taps over storage rows.
  std::vector<int> order_;
  AxisTaps storageRows_;
  int next_ = 0;         // the next output row to come out
  int nextStorage_ = 0;  // the first storage row the decoder has not passed
  int ringRows_ = 1;
  // The column taps laid out flat, for the filter across: output x weighs
  // columnWeights_[columnStart_[x] .. columnStart_[x + 1]).
  std::vector<std::size_t> columnStart_;
  std::vector<std::int32_t> columnWeights_;
  std::vector<std::uint8_t> sourceRow_;
  std::vector<std::int32_t> ring_;  // filtered rows, storage row modulo ringRows_
  std::vector<std::int64_t> sums_;
};

// A decoding pass whose rows are another pass's rows averaged down by area
// to `width` x `height` (AreaScaler): a reduction by area both ways, and
// the pre-shrink in front of Lanczos when the reduction is large, as image
// libraries do it. Rows come in the source's order.
class AreaShrinkDecoder : public RowDecoder {
 public:
  AreaShrinkDecoder(std::unique_ptr<RowDecoder> source, int sourceWidth, int sourceHeight,
                    int width, int height);
  bool BottomUp() const override { return source_->BottomUp(); }
  void ReadRow(std::uint8_t* rgb) override;
  // The source rows that only skipped rows cover are skipped too.
  void SkipRows(int count) override;

 private:
  std::unique_ptr<RowDecoder> source_;
  AreaScaler scaler_;
  std::vector<std::uint8_t> sourceRow_;
  int height_;
  int next_ = 0;  // the next output row, in the order they come
};

}  // namespace kvl
