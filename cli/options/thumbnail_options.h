#pragma once
// The options of `kvl thumbnail`.

#include <vector>

#include "cli/options/options.h"

namespace kvl::cli {

// The freedesktop thumbnail sizes end at 1024 ("xx-large"); nothing asks
// for more, and the limit keeps a mistyped size from costing much memory.
inline constexpr int kMaxThumbnailSize = 1024;
inline constexpr int kDefaultThumbnailSize = 128;

// -s, --size: the thumbnail's longer side, into `longerSide`.
std::vector<Option> ThumbnailOptionTable(int& longerSide);

}  // namespace kvl::cli
