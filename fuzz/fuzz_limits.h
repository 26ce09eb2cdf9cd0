#pragma once
// What the picture harnesses allow their inputs in a sanitized build (every
// fuzzer build is one). There a picture costs up to some hundred times its
// native time, and under the fuzzer its memory comes on top of the fuzzer's
// own hundreds of megabytes: a picture the product rightly accepts (a
// 500-megabyte picture within one picture's cap, a bitmap of 250 megapixels
// over no data, smoothly reduced) would stop the run as out of memory or
// hung. So there each picture may reserve at most 64 MiB, and the
// composition target composes no picture of more than 16 megapixels. The
// plain build's replays of the same inputs run with the product's own
// limits.

#include <cstddef>
#include <cstdint>

#include "base/memory_budget.h"
#include "base/sanitized.h"
#include "picture/picture.h"

namespace kvl::fuzz {

inline constexpr std::size_t kFuzzPictureBytes = std::size_t{64} << 20;
inline constexpr std::uint64_t kFuzzComposedPixels = 16'000'000;

// Called before each input: lowers the memory cap once, when sanitized.
inline void KeepPicturesSmall() {
  if constexpr (kSanitizedBuild) {
    static const bool lowered = [] {
      LowerPictureMemoryCap(kFuzzPictureBytes);
      return true;
    }();
    (void)lowered;
  }
}

// Whether `picture` is to be composed: always in a plain build, and when
// sanitized if it is no larger than kFuzzComposedPixels.
inline bool WorthComposing(const Picture& picture) {
  return !kSanitizedBuild || static_cast<std::uint64_t>(picture.Width()) *
                                     static_cast<std::uint64_t>(picture.Height()) <=
                                 kFuzzComposedPixels;
}

}  // namespace kvl::fuzz
