#include "convert/repeated_pictures.h"

#include <sys/stat.h>

#include <algorithm>
#include <cstdint>
#include <exception>
#include <map>

#include "base/file_io.h"

namespace kvl {

namespace {

// FNV-1a, 64 bits: enough to tell files of one size apart before their
// bytes are compared, and cheap beside the decoding a slide costs.
std::uint64_t HashOf(const FileBytes& bytes) {
  std::uint64_t hash = 14695981039346656037ull;
  for (const std::uint8_t byte : bytes) {
    hash ^= byte;
    hash *= 1099511628211ull;
  }
  return hash;
}

std::optional<std::uint64_t> SizeOf(const std::string& path) {
  struct stat status {};
  if (stat(path.c_str(), &status) != 0 || !S_ISREG(status.st_mode)) return std::nullopt;
  return static_cast<std::uint64_t>(status.st_size);
}

std::optional<FileBytes> BytesOf(const std::string& path) {
  try {
    return ReadWholeFile(path);
  } catch (const std::exception&) {
    return std::nullopt;
  }
}

}  // namespace

std::vector<std::optional<std::size_t>> SameBytesAsEarlier(const std::vector<std::string>& paths) {
  std::vector<std::optional<std::size_t>> repeats(paths.size());
  // The first path of each size, and then of each size and hash, once hashed.
  std::map<std::uint64_t, std::vector<std::size_t>> bySize;
  std::vector<std::optional<std::uint64_t>> hashes(paths.size());
  const auto hashAt = [&](std::size_t n) -> std::optional<std::uint64_t> {
    if (!hashes[n]) {
      const std::optional<FileBytes> bytes = BytesOf(paths[n]);
      if (bytes) hashes[n] = HashOf(*bytes);
    }
    return hashes[n];
  };
  for (std::size_t n = 0; n < paths.size(); ++n) {
    const std::optional<std::uint64_t> size = SizeOf(paths[n]);
    if (!size) continue;
    std::vector<std::size_t>& sameSize = bySize[*size];
    if (!sameSize.empty()) {
      const std::optional<std::uint64_t> hash = hashAt(n);
      if (hash) {
        for (const std::size_t earlier : sameSize) {
          if (hashAt(earlier) != hash) continue;
          const std::optional<FileBytes> mine = BytesOf(paths[n]);
          const std::optional<FileBytes> theirs = BytesOf(paths[earlier]);
          if (mine && theirs && *mine == *theirs) {
            repeats[n] = earlier;
            break;
          }
        }
      }
    }
    // Only the originals are compared with: a repeat is its original's bytes.
    if (!repeats[n]) sameSize.push_back(n);
  }
  return repeats;
}

}  // namespace kvl
