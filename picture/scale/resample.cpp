#include "picture/scale/resample.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <numbers>
#include <stdexcept>
#include <utility>

#include "picture/scale/hot_loop.h"

namespace kvl {

namespace {

constexpr int kChannels = 3;

// Lanczos weights are fixed point with this many fractional bits: their
// rounding moves an output by far less than one level.
constexpr int kLanczosBits = 14;
constexpr std::int32_t kLanczosOne = std::int32_t{1} << kLanczosBits;
constexpr double kLanczosLobes = 3.0;

// Linear interpolation's shares are exact up to this total, a few
// thousandths of a level apart beyond it.
constexpr std::int64_t kInterpolationOne = std::int64_t{1} << 16;

double Sinc(double x) {
  if (x == 0.0) return 1.0;
  const double px = std::numbers::pi * x;
  return std::sin(px) / px;
}

double Lanczos3(double x) {
  if (x <= -kLanczosLobes || x >= kLanczosLobes) return 0.0;
  return Sinc(x) * Sinc(x / kLanczosLobes);
}

// sums[i] += weight * row[i] for a whole filtered row: the filter down.
KVL_HOT_LOOP(AddWeighted,
             (std::int64_t * sums, const std::int32_t* row, std::size_t count, std::int64_t weight),
             (sums, row, count, weight)) {
  for (std::size_t i = 0; i < count; ++i) sums[i] += weight * row[i];
}

AxisTaps Reserved(int windowCount) {
  AxisTaps taps;
  taps.first.reserve(static_cast<std::size_t>(windowCount));
  taps.weights.reserve(static_cast<std::size_t>(windowCount));
  return taps;
}

}  // namespace

AxisTaps NearestTaps(int sourceCount, int scaledCount, int windowBegin, int windowCount) {
  AxisTaps taps = Reserved(windowCount);
  // The sampler's rule: floor((d + 1/2) * S / D).
  const std::int64_t s = sourceCount, twiceD = std::int64_t{2} * scaledCount;
  for (std::int64_t d = windowBegin; d < windowBegin + windowCount; ++d) {
    taps.first.push_back(static_cast<int>((2 * d + 1) * s / twiceD));
    taps.weights.push_back({1});
  }
  return taps;
}

AxisTaps AreaTaps(int sourceCount, int scaledCount, int windowBegin, int windowCount) {
  AxisTaps taps = Reserved(windowCount);
  const std::int64_t s = sourceCount, d = scaledCount;
  if (d <= s) {
    // The area scaler's covers, each line's share as a weight: the shares
    // of every output add up to S.
    taps.total = s;
    for (int i = windowBegin; i < windowBegin + windowCount; ++i) {
      const AreaCover cover = CoverOf(i, sourceCount, scaledCount);
      std::vector<std::int32_t> weights;
      for (int j = cover.first; j <= cover.last; ++j)
        weights.push_back(static_cast<std::int32_t>(cover.ShareOf(j, scaledCount)));
      taps.first.push_back(cover.first);
      taps.weights.push_back(std::move(weights));
    }
    return taps;
  }
  // Enlarging: output i's centre lies at ((2i + 1) * S - D) / (2D) in source
  // lines; the two lines around it share 2D by their distances. Centres
  // beyond the outermost lines take those lines. Past kInterpolationOne the
  // shares are scaled down to it, so that filtered sums stay within 32 bits.
  const std::int64_t twiceD = 2 * d;
  const std::int64_t one = std::min(twiceD, kInterpolationOne);
  taps.total = one;
  for (std::int64_t i = windowBegin; i < windowBegin + windowCount; ++i) {
    const std::int64_t position = (2 * i + 1) * s - d;
    if (position <= 0) {
      taps.first.push_back(0);
      taps.weights.push_back({static_cast<std::int32_t>(one)});
      continue;
    }
    const std::int64_t line = position / twiceD, fraction = position % twiceD;
    if (line >= s - 1 || fraction == 0) {
      taps.first.push_back(static_cast<int>(std::min(line, s - 1)));
      taps.weights.push_back({static_cast<std::int32_t>(one)});
      continue;
    }
    const std::int64_t share = (fraction * one + d) / twiceD;
    taps.first.push_back(static_cast<int>(line));
    taps.weights.push_back(
        {static_cast<std::int32_t>(one - share), static_cast<std::int32_t>(share)});
  }
  return taps;
}

AxisTaps LanczosTaps(int sourceCount, int scaledCount, int windowBegin, int windowCount) {
  AxisTaps taps = Reserved(windowCount);
  taps.total = kLanczosOne;
  const double ratio = static_cast<double>(sourceCount) / scaledCount;
  // A reduction stretches the kernel over the source so that it stays a
  // low-pass filter for the output's spacing.
  const double spread = std::max(ratio, 1.0);
  const double reach = kLanczosLobes * spread;
  std::vector<double> real;
  for (int i = windowBegin; i < windowBegin + windowCount; ++i) {
    const double centre = (i + 0.5) * ratio - 0.5;
    const int lo = std::max(0, static_cast<int>(std::floor(centre - reach)) + 1);
    const int hi = std::min(sourceCount - 1, static_cast<int>(std::ceil(centre + reach)) - 1);
    real.clear();
    double sum = 0.0;
    for (int j = lo; j <= hi; ++j) {
      real.push_back(Lanczos3((j - centre) / spread));
      sum += real.back();
    }
    // Whole-number weights that add up to exactly kLanczosOne: the rounding
    // left over goes to the heaviest tap.
    std::vector<std::int32_t> weights(real.size());
    std::int32_t given = 0;
    std::size_t heaviest = 0;
    for (std::size_t k = 0; k < real.size(); ++k) {
      weights[k] = static_cast<std::int32_t>(std::lround(real[k] / sum * kLanczosOne));
      given += weights[k];
      if (weights[k] > weights[heaviest]) heaviest = k;
    }
    weights[heaviest] += kLanczosOne - given;
    // Zero taps at either end cost time and hold rows for nothing.
    std::size_t from = 0, to = weights.size();
    while (to - from > 1 && weights[from] == 0) ++from;
    while (to - from > 1 && weights[to - 1] == 0) --to;
    taps.first.push_back(lo + static_cast<int>(from));
    taps.weights.emplace_back(weights.begin() + static_cast<std::ptrdiff_t>(from),
                              weights.begin() + static_cast<std::ptrdiff_t>(to));
  }
  return taps;
}

SeparableResampler::SeparableResampler(RowDecoder& decoder, int sourceWidth, int sourceHeight,
                                       AxisTaps columns, AxisTaps rows)
    : decoder_(decoder), bottomUp_(decoder.BottomUp()), columns_(std::move(columns)) {
  const int height = static_cast<int>(rows.first.size());
  storageRows_.total = rows.total;
  order_.resize(static_cast<std::size_t>(height));
  storageRows_.first.resize(static_cast<std::size_t>(height));
  storageRows_.weights.resize(static_cast<std::size_t>(height));
  for (int k = 0; k < height; ++k) {
    // A bottom-up decoder gives the lowest rows first: the outputs then come
    // from the bottom up, their taps turned over into storage rows.
    const int y = bottomUp_ ? height - 1 - k : k;
    auto weights = rows.weights[static_cast<std::size_t>(y)];
    int first = rows.first[static_cast<std::size_t>(y)];
    if (bottomUp_) {
      first = sourceHeight - first - static_cast<int>(weights.size());
      std::reverse(weights.begin(), weights.end());
    }
    ringRows_ = std::max(ringRows_, static_cast<int>(weights.size()));
    order_[static_cast<std::size_t>(k)] = y;
    storageRows_.first[static_cast<std::size_t>(k)] = first;
    storageRows_.weights[static_cast<std::size_t>(k)] = std::move(weights);
  }
  columnStart_.reserve(columns_.first.size() + 1);
  columnStart_.push_back(0);
  for (const auto& weights : columns_.weights) {
    columnWeights_.insert(columnWeights_.end(), weights.begin(), weights.end());
    columnStart_.push_back(columnWeights_.size());
  }
  sourceRow_.resize(static_cast<std::size_t>(sourceWidth) * kChannels);
  ring_.resize(static_cast<std::size_t>(ringRows_) * columns_.first.size() * kChannels);
}

void SeparableResampler::TakeSourceRow(int storageRow) {
  decoder_.ReadRow(sourceRow_.data());
  const std::size_t width = columns_.first.size();
  std::int32_t* out = &ring_[static_cast<std::size_t>(storageRow % ringRows_) * width * kChannels];
  const std::uint8_t* in = sourceRow_.data();
  // 255 times a column total (at most 2^20, the widest rows a reader gives)
  // stays within 32 bits, negative Lanczos lobes included.
  const std::int32_t* weights = columnWeights_.data();
  for (std::size_t x = 0; x < width; ++x) {
    const std::uint8_t* from = in + static_cast<std::size_t>(columns_.first[x]) * kChannels;
    std::int32_t r = 0, g = 0, b = 0;
    for (std::size_t t = columnStart_[x]; t < columnStart_[x + 1]; ++t) {
      const std::int32_t w = weights[t];
      r += w * from[0];
      g += w * from[1];
      b += w * from[2];
      from += kChannels;
    }
    out[x * kChannels + 0] = r;
    out[x * kChannels + 1] = g;
    out[x * kChannels + 2] = b;
  }
}

int SeparableResampler::ReadRow(std::uint8_t* rgb) {
  if (next_ >= Height()) throw std::logic_error("resampled rows asked for beyond the last one");
  const std::size_t k = static_cast<std::size_t>(next_++);
  const int first = storageRows_.first[k];
  const auto& weights = storageRows_.weights[k];
  const int last = first + static_cast<int>(weights.size()) - 1;
  if (first > nextStorage_) {
    decoder_.SkipRows(first - nextStorage_);
    nextStorage_ = first;
  }
  while (nextStorage_ <= last) TakeSourceRow(nextStorage_++);

  const std::size_t values = columns_.first.size() * kChannels;
  const std::int64_t total = columns_.total * storageRows_.total;
  std::vector<std::int64_t>& sums = sums_;
  sums.assign(values, 0);
  for (std::size_t t = 0; t < weights.size(); ++t) {
    const std::int32_t* row =
        &ring_[static_cast<std::size_t>((first + static_cast<int>(t)) % ringRows_) * values];
    AddWeighted(sums.data(), row, values, weights[t]);
  }
  for (std::size_t i = 0; i < values; ++i) {
    // Rounded to the nearest value; Lanczos overshoots are clamped.
    const std::int64_t sum = sums[i];
    rgb[i] =
        sum <= 0
            ? 0
            : static_cast<std::uint8_t>(std::min<std::int64_t>(255, (sum + total / 2) / total));
  }
  return order_[k];
}

void SeparableResampler::SkipRows(int count) {
  if (count < 0 || count > Height() - next_)
    throw std::logic_error("resampled rows skipped beyond the last one");
  // The source rows they alone weigh are skipped by the next ReadRow.
  next_ += count;
}

AreaShrinkDecoder::AreaShrinkDecoder(std::unique_ptr<RowDecoder> source, int sourceWidth,
                                     int sourceHeight, int width, int height)
    : source_(std::move(source)),
      scaler_({sourceWidth, sourceHeight}, {width, height}),
      sourceRow_(static_cast<std::size_t>(sourceWidth) * kChannels),
      height_(height) {}

void AreaShrinkDecoder::ReadRow(std::uint8_t* rgb) {
  if (next_ >= height_) throw std::logic_error("area-shrunk rows asked for beyond the last one");
  while (!scaler_.HasRow()) {
    source_->ReadRow(sourceRow_.data());
    scaler_.AddRow(sourceRow_);
  }
  scaler_.TakeRow(rgb);
  ++next_;
}

void AreaShrinkDecoder::SkipRows(int count) {
  if (count < 0 || count > height_ - next_)
    throw std::logic_error("area-shrunk rows skipped beyond the last one");
  next_ += count;
  if (const int passed = scaler_.DropRowsBefore(next_); passed > 0) source_->SkipRows(passed);
}

}  // namespace kvl
