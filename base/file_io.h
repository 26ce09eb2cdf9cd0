#pragma once
// Reading whole files and taking paths apart, for every folder of the core.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace kvl {

// Reads a whole file, opened read-only. EFOpenError when it cannot be opened,
// EStreamError when it cannot be held in memory.
std::vector<std::uint8_t> ReadWholeFile(const std::string& path);

// The part of `path` after its last "/", or all of it when there is none.
std::string_view FileNameOf(std::string_view path);

// The part of `path` up to and including its last "/", or empty for a bare name.
std::string_view FolderOf(std::string_view path);

}  // namespace kvl
