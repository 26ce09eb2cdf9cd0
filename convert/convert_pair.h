#pragma once
// Two portraits' conversion into one slide, side by side.

#include <string>

#include "convert/convert_one.h"

namespace kvl {

// Loads both pictures, composes them as a pair (ComposePair) and writes
// the slide under `slidePath`, captioned from the first. A picture that
// cannot be read fails the slide; when it is the second, the failure names
// it. The same warnings as ConvertOne, for either picture.
ConvertResult ConvertPair(const std::string& first, const std::string& second,
                          const std::string& slidePath, const ConvertOptions& options);

}  // namespace kvl
