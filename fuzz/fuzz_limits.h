#pragma once
// What the picture harnesses allow their inputs under the fuzzer. There,
// with the sanitizers, a picture costs up to some hundred times its native
// time, and its memory comes on top of the fuzzer's own hundreds of
// megabytes: a picture the product rightly accepts (a 500-megabyte picture
// within one picture's cap, a bitmap of 250 megapixels over no data,
// smoothly reduced) would stop the run as out of memory or hung. So under
// the fuzzer each picture may reserve at most 64 MiB, and the composition
// target composes no picture of more than 16 megapixels. The replays of the
// same inputs in the tests run with the product's own limits.

#include <cstddef>
#include <cstdint>

#include "base/memory_budget.h"
#include "picture/picture.h"

namespace kvl::fuzz {

#ifdef KVL_UNDER_FUZZER
inline constexpr bool kUnderFuzzer = true;
#else
inline constexpr bool kUnderFuzzer = false;
#endif

inline constexpr std::size_t kFuzzPictureBytes = std::size_t{64} << 20;
inline constexpr std::uint64_t kFuzzComposedPixels = 16'000'000;

// Called before each input: lowers the memory cap once, under the fuzzer.
inline void KeepPicturesSmall() {
  if constexpr (kUnderFuzzer) {
    static const bool lowered = [] {
      LowerPictureMemoryCap(kFuzzPictureBytes);
      return true;
    }();
    (void)lowered;
  }
}

// Whether `picture` is to be composed: always in a replay, and under the
// fuzzer when it is no larger than kFuzzComposedPixels.
inline bool WorthComposing(const Picture& picture) {
  return !kUnderFuzzer || static_cast<std::uint64_t>(picture.Width()) *
                                  static_cast<std::uint64_t>(picture.Height()) <=
                              kFuzzComposedPixels;
}

}  // namespace kvl::fuzz
