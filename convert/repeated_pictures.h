#pragma once
// Pictures a batch has already: files whose bytes are those of an earlier
// file of the run, so that a copy under another name makes no second slide.

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

namespace kvl {

// For each of `paths`, in their order, the index of the first earlier path
// whose file has the very same bytes, or nothing. Sizes are compared first,
// then a hash of the bytes, then the bytes themselves, so that a file is
// read only when another of its size is there. A file that cannot be read
// repeats nothing and is repeated by nothing: its conversion says why.
std::vector<std::optional<std::size_t>> SameBytesAsEarlier(const std::vector<std::string>& paths);

}  // namespace kvl
