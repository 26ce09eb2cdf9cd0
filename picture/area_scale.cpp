/*
 * Scales an RGB picture by area averaging as a stream. The constructor checks the sides and works
 * out, for each target column and row, which source pixels it covers and with what weights. AddRow
 * takes the source rows in order and adds each row's weighted share into every target row it
 * touches. Once a target row has its last source row, FinishRow sums it across and queues it in
 * ready_. TakeRow hands rows out one at a time, and TakeResult hands out the rest after the last
 * source row; the summing buffers of finished rows are zeroed and reused.
 */
#include "picture/area_scale.h"

#include <algorithm>
#include <cstddef>
#include <string>

#include "base/errors.h"

namespace kvl {

namespace {

constexpr int kChannels = 3;

bool SideFits(int side) { return side >= 1 && side <= kMaxAreaScaleSide; }

std::string SizeText(PictureSize size) {
  return std::to_string(size.width) + " x " + std::to_string(size.height);
}

}  // namespace

// Measures an axis in units where a source pixel spans targetCount and a target pixel spans
// sourceCount, so one target's shares always add up to sourceCount. Example: 3 sources onto 2
// targets, target 1 spans units 3 to 6, giving first 1, last 2, firstShare 2*2-3 = 1 and lastShare
// 6-2*2 = 2. When both ends fall in one source pixel, as in an enlargement, that pixel takes the
// whole sourceCount.
AreaCover CoverOf(int target, int sourceCount, int targetCount) {
  // Computed in 64 bits because, with sides up to kMaxAreaScaleSide, the product reaches 2^48.
  const std::int64_t begin = std::int64_t{target} * sourceCount, end = begin + sourceCount;
  const auto first = static_cast<int>(begin / targetCount);
  const auto last = static_cast<int>((end - 1) / targetCount);
  if (first == last) return {first, last, static_cast<std::uint64_t>(sourceCount), 0};
  return {first, last, static_cast<std::uint64_t>((std::int64_t{first} + 1) * targetCount - begin),
          static_cast<std::uint64_t>(end - std::int64_t{last} * targetCount)};
}

// Works out every column and row cover once, so AddRow and FinishRow only look them up.
AreaScaler::AreaScaler(PictureSize from, PictureSize to) : from_(from), to_(to) {
  if (!SideFits(from.width) || !SideFits(from.height) || !SideFits(to.width) ||
      !SideFits(to.height))
    throw Error("Cannot scale a picture of " + SizeText(from) + " pixels to " + SizeText(to) +
                ": each side must be 1 to " + std::to_string(kMaxAreaScaleSide));
  columns_.reserve(static_cast<std::size_t>(to.width));
  for (int i = 0; i < to.width; ++i) columns_.push_back(CoverOf(i, from.width, to.width));
  rows_.reserve(static_cast<std::size_t>(to.height));
  for (int i = 0; i < to.height; ++i) rows_.push_back(CoverOf(i, from.height, to.height));
}

void AreaScaler::AddRow(std::span<const std::uint8_t> rgb) {
  if (rowsIn_ == from_.height || rgb.size() != static_cast<std::size_t>(from_.width) * kChannels)
    throw Error("Cannot scale the picture: a row does not fit its size");
  // Down first: this row's share of every target row it covers, at the
  // source's full width (a loop the compiler vectorises).
  const int s = rowsIn_++;
  // Covers rise with i, so the loop stops at the first target row that starts after source row s.
  for (int i = firstOpen_; i < to_.height && rows_[static_cast<std::size_t>(i)].first <= s; ++i) {
    // i is one past the open rows, so a new target row opens here, reusing a zeroed buffer from
    // spare_ when there is one.
    if (i - firstOpen_ == static_cast<int>(openRows_.size())) {
      if (spare_.empty()) {
        openRows_.emplace_back(rgb.size(), 0);
      } else {
        openRows_.push_back(std::move(spare_.back()));
        spare_.pop_back();
      }
    }
    const auto share =
        static_cast<std::uint32_t>(rows_[static_cast<std::size_t>(i)].ShareOf(s, to_.height));
    std::uint32_t* sums = openRows_[static_cast<std::size_t>(i - firstOpen_)].data();
    for (std::size_t k = 0; k < rgb.size(); ++k) sums[k] += share * rgb[k];
  }
  // Target rows whose last source row is in are complete: across, once.
  while (firstOpen_ < to_.height && rows_[static_cast<std::size_t>(firstOpen_)].last < rowsIn_) {
    FinishRow(openRows_.front());
    std::vector<std::uint32_t> done = std::move(openRows_.front());
    openRows_.pop_front();
    // Zeroed before going back to spare_, because AddRow adds into reused buffers without clearing
    // them.
    std::fill(done.begin(), done.end(), 0u);
    spare_.push_back(std::move(done));
    ++firstOpen_;
  }
}

void AreaScaler::FinishRow(const std::vector<std::uint32_t>& sums) {
  // Each target pixel's weights add up to from.width * from.height.
  const std::uint64_t total =
      static_cast<std::uint64_t>(from_.width) * static_cast<std::uint64_t>(from_.height);
  const auto full = static_cast<std::uint64_t>(to_.width);
  std::vector<std::uint8_t> row(static_cast<std::size_t>(to_.width) * kChannels);
  for (int x = 0; x < to_.width; ++x) {
    const AreaCover& cover = columns_[static_cast<std::size_t>(x)];
    const auto at = [&](int source, int c) {
      return std::uint64_t{sums[static_cast<std::size_t>(source) * kChannels + c]};
    };
    for (int c = 0; c < kChannels; ++c) {
      std::uint64_t inside = 0;
      // The source columns strictly between the two ends lie wholly inside, each weighted full,
      // that is to.width units.
      for (int source = cover.first + 1; source < cover.last; ++source) inside += at(source, c);
      const std::uint64_t sum =
          cover.firstShare * at(cover.first, c) + full * inside +
          (cover.last != cover.first ? cover.lastShare * at(cover.last, c) : 0);
      // One division by total, with half of total added first, rounds to the nearest value.
      row[static_cast<std::size_t>(x) * kChannels + c] =
          static_cast<std::uint8_t>((sum + total / 2) / total);
    }
  }
  ready_.push_back(std::move(row));
}

// rgb needs room for to.width triples. Rows come out in target order, and a row taken here is no
// longer part of TakeResult.
void AreaScaler::TakeRow(std::uint8_t* rgb) {
  if (ready_.empty()) throw Error("Cannot scale the picture: no target row is complete");
  std::copy(ready_.front().begin(), ready_.front().end(), rgb);
  ready_.pop_front();
}

std::vector<std::uint8_t> AreaScaler::TakeResult() {
  // Requires every source row to be in and every target row to be finished.
  if (rowsIn_ != from_.height || firstOpen_ != to_.height)
    throw Error("Cannot scale the picture: " + std::to_string(rowsIn_) + " of its " +
                std::to_string(from_.height) + " rows came in");
  std::vector<std::uint8_t> target;
  target.reserve(ready_.size() * static_cast<std::size_t>(to_.width) * kChannels);
  for (const std::vector<std::uint8_t>& row : ready_)
    target.insert(target.end(), row.begin(), row.end());
  ready_.clear();
  return target;
}

std::vector<std::uint8_t> ScaleByAreaAverage(std::span<const std::uint8_t> rgb, PictureSize from,
                                             PictureSize to) {
  // Built first so that the sides are checked before they size rowBytes.
  AreaScaler scaler(from, to);
  const std::size_t rowBytes = static_cast<std::size_t>(from.width) * kChannels;
  if (rgb.size() != rowBytes * static_cast<std::size_t>(from.height))
    throw Error("Cannot scale the picture: its size does not match its pixels");
  for (int y = 0; y < from.height; ++y)
    scaler.AddRow(rgb.subspan(static_cast<std::size_t>(y) * rowBytes, rowBytes));
  return scaler.TakeResult();
}

}  // namespace kvl
