#include "picture/scale/area_scale.h"

#include <algorithm>
#include <cstddef>
#include <string>

#include "base/errors.h"
#include "picture/scale/hot_loop.h"

namespace kvl {

namespace {

constexpr int kChannels = 3;

bool SideFits(int side) { return side >= 1 && side <= kMaxAreaScaleSide; }

std::string SizeText(PictureSize size) {
  return std::to_string(size.width) + " x " + std::to_string(size.height);
}

// sums[k] += share * rgb[k] for a whole row: most of a large reduction's
// time.
KVL_HOT_LOOP(SumDown,
             (std::uint32_t * sums, const std::uint8_t* rgb, std::size_t count,
              std::uint32_t share),
             (sums, rgb, count, share)) {
  for (std::size_t k = 0; k < count; ++k) sums[k] += share * rgb[k];
}

// (sum + total / 2) / total, a level from 0 to 255, without a division per
// value: the reciprocal's guess is off by at most one either way, and the
// whole-number checks put it right.
std::uint8_t RoundedQuotient(std::uint64_t sum, std::uint64_t total, double reciprocal) {
  const std::uint64_t n = sum + total / 2;
  auto q = static_cast<std::uint64_t>(static_cast<double>(n) * reciprocal);
  if (q * total > n) --q;
  if ((q + 1) * total <= n) ++q;
  return static_cast<std::uint8_t>(q);
}

}  // namespace

AreaCover CoverOf(int target, int sourceCount, int targetCount) {
  const std::int64_t begin = std::int64_t{target} * sourceCount, end = begin + sourceCount;
  const auto first = static_cast<int>(begin / targetCount);
  const auto last = static_cast<int>((end - 1) / targetCount);
  if (first == last) return {first, last, static_cast<std::uint64_t>(sourceCount), 0};
  return {first, last, static_cast<std::uint64_t>((std::int64_t{first} + 1) * targetCount - begin),
          static_cast<std::uint64_t>(end - std::int64_t{last} * targetCount)};
}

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
  for (int i = firstOpen_; i < to_.height && rows_[static_cast<std::size_t>(i)].first <= s; ++i) {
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
    SumDown(openRows_[static_cast<std::size_t>(i - firstOpen_)].data(), rgb.data(), rgb.size(),
            share);
  }
  // Target rows whose last source row is in are complete: across, once.
  while (firstOpen_ < to_.height && rows_[static_cast<std::size_t>(firstOpen_)].last < rowsIn_) {
    FinishRow(openRows_.front());
    std::vector<std::uint32_t> done = std::move(openRows_.front());
    openRows_.pop_front();
    std::fill(done.begin(), done.end(), 0u);
    spare_.push_back(std::move(done));
    ++firstOpen_;
  }
}

void AreaScaler::FinishRow(const std::vector<std::uint32_t>& sums) {
  if (firstOpen_ < nextOut_) return;  // dropped
  // Each target pixel's weights add up to from.width * from.height.
  const std::uint64_t total =
      static_cast<std::uint64_t>(from_.width) * static_cast<std::uint64_t>(from_.height);
  const double reciprocal = 1.0 / static_cast<double>(total);
  const auto full = static_cast<std::uint64_t>(to_.width);
  std::vector<std::uint8_t> row(static_cast<std::size_t>(to_.width) * kChannels);
  for (int x = 0; x < to_.width; ++x) {
    const AreaCover& cover = columns_[static_cast<std::size_t>(x)];
    // The whole pixels inside, then the two ends by their shares; the
    // three channels of a pixel side by side.
    std::uint64_t inside[kChannels] = {};
    const std::uint32_t* from = &sums[static_cast<std::size_t>(cover.first) * kChannels];
    for (int source = cover.first + 1; source < cover.last; ++source)
      for (int c = 0; c < kChannels; ++c) inside[c] += from[(source - cover.first) * kChannels + c];
    const std::uint32_t* last = &sums[static_cast<std::size_t>(cover.last) * kChannels];
    for (int c = 0; c < kChannels; ++c) {
      const std::uint64_t sum = cover.firstShare * from[c] + full * inside[c] +
                                (cover.last != cover.first ? cover.lastShare * last[c] : 0);
      row[static_cast<std::size_t>(x) * kChannels + c] = RoundedQuotient(sum, total, reciprocal);
    }
  }
  ready_.push_back(std::move(row));
}

void AreaScaler::TakeRow(std::uint8_t* rgb) {
  if (ready_.empty()) throw Error("Cannot scale the picture: no target row is complete");
  std::copy(ready_.front().begin(), ready_.front().end(), rgb);
  ready_.pop_front();
  ++nextOut_;
}

int AreaScaler::DropRowsBefore(int target) {
  target = std::min(target, to_.height);
  for (; nextOut_ < target && !ready_.empty(); ++nextOut_) ready_.pop_front();
  if (nextOut_ >= target) return 0;
  nextOut_ = target;
  // Rows still open are finished as they come and dropped then, unless no
  // source row of `target` is in yet: then they go now, and the source rows
  // up to the first of `target` need not be read at all.
  const int wantedFirst =
      target < to_.height ? rows_[static_cast<std::size_t>(target)].first : from_.height;
  if (wantedFirst < rowsIn_) return 0;
  while (!openRows_.empty()) {
    std::vector<std::uint32_t> done = std::move(openRows_.front());
    openRows_.pop_front();
    std::fill(done.begin(), done.end(), 0u);
    spare_.push_back(std::move(done));
  }
  firstOpen_ = target;
  const int skipped = wantedFirst - rowsIn_;
  rowsIn_ = wantedFirst;
  return skipped;
}

std::vector<std::uint8_t> AreaScaler::TakeResult() {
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
  AreaScaler scaler(from, to);
  const std::size_t rowBytes = static_cast<std::size_t>(from.width) * kChannels;
  if (rgb.size() != rowBytes * static_cast<std::size_t>(from.height))
    throw Error("Cannot scale the picture: its size does not match its pixels");
  for (int y = 0; y < from.height; ++y)
    scaler.AddRow(rgb.subspan(static_cast<std::size_t>(y) * rowBytes, rowBytes));
  return scaler.TakeResult();
}

}  // namespace kvl
