#pragma once
// Replacing a file as a whole: slides and exported pictures alike.

#include <cstdint>
#include <span>
#include <string>

namespace kvl {

// Writes `bytes` to `path` atomically: a temporary file in the same folder,
// every write checked, fsync, rename over the target. On failure the
// temporary file is gone, an existing file is untouched, and EInOutError
// carries the code of the first failure.
void WriteFileAtomically(const std::string& path, std::span<const std::uint8_t> bytes);

}  // namespace kvl
