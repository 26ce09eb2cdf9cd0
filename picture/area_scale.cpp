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

// Along one axis, source pixel s spans [s * targetCount, (s + 1) * targetCount)
// and target pixel i spans [i * sourceCount, (i + 1) * sourceCount): in these
// units every share is a whole number, and each target pixel's shares add up
// to sourceCount.
AreaScaler::Cover AreaScaler::CoverOf(int target, int sourceCount, int targetCount) {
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
  across_.resize(static_cast<std::size_t>(to.width) * kChannels);
  target_.reserve(static_cast<std::size_t>(to.width) * static_cast<std::size_t>(to.height) *
                  kChannels);
}

void AreaScaler::AddRow(std::span<const std::uint8_t> rgb) {
  if (rowsIn_ == from_.height || rgb.size() != static_cast<std::size_t>(from_.width) * kChannels)
    throw Error("Cannot scale the picture: a row does not fit its size");
  // Across first, in whole numbers; the one division comes at the end.
  const auto at = [&](int source, int c) {
    return std::uint64_t{rgb[static_cast<std::size_t>(source) * kChannels + c]};
  };
  const auto full = static_cast<std::uint64_t>(to_.width);
  for (int x = 0; x < to_.width; ++x) {
    const Cover& cover = columns_[static_cast<std::size_t>(x)];
    std::uint64_t* out = &across_[static_cast<std::size_t>(x) * kChannels];
    for (int c = 0; c < kChannels; ++c) {
      std::uint64_t inside = 0;
      for (int source = cover.first + 1; source < cover.last; ++source) inside += at(source, c);
      out[c] = cover.firstShare * at(cover.first, c) + full * inside +
               (cover.last != cover.first ? cover.lastShare * at(cover.last, c) : 0);
    }
  }

  // Then down: this row's share of every target row it overlaps.
  const int s = rowsIn_++;
  const std::int64_t begin = std::int64_t{s} * to_.height, end = begin + to_.height;
  for (int i = static_cast<int>(begin / from_.height); i < to_.height; ++i) {
    const std::int64_t share = std::min(end, (std::int64_t{i} + 1) * from_.height) -
                               std::max(begin, std::int64_t{i} * from_.height);
    if (share <= 0) break;
    while (firstOpen_ + static_cast<int>(openRows_.size()) <= i)
      openRows_.emplace_back(across_.size(), 0);
    std::vector<std::uint64_t>& sums = openRows_[static_cast<std::size_t>(i - firstOpen_)];
    for (std::size_t k = 0; k < sums.size(); ++k)
      sums[k] += static_cast<std::uint64_t>(share) * across_[k];
  }

  // Target rows that end within the rows so far are complete.
  while (!openRows_.empty() &&
         std::int64_t{firstOpen_ + 1} * from_.height <= std::int64_t{rowsIn_} * to_.height) {
    FinishRow(openRows_.front());
    openRows_.pop_front();
    ++firstOpen_;
  }
}

void AreaScaler::FinishRow(std::vector<std::uint64_t>& sums) {
  // Each target pixel's weights add up to from.width * from.height.
  const std::uint64_t total =
      static_cast<std::uint64_t>(from_.width) * static_cast<std::uint64_t>(from_.height);
  for (const std::uint64_t sum : sums)
    target_.push_back(static_cast<std::uint8_t>((sum + total / 2) / total));
}

std::vector<std::uint8_t> AreaScaler::TakeResult() {
  if (rowsIn_ != from_.height || firstOpen_ != to_.height)
    throw Error("Cannot scale the picture: " + std::to_string(rowsIn_) + " of its " +
                std::to_string(from_.height) + " rows came in");
  return std::move(target_);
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
