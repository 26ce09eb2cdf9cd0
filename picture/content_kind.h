#pragma once
// What a file's first bytes say it is. Consulted only after the reader its
// name chose has refused the file, so a file that its chosen reader reads
// never depends on its content.

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

namespace kvl {

enum class ContentKind { kUnknown, kBitmap, kJpeg, kPng, kGif, kWebp, kTiff, kHeif };

// Enough for every signature below, a HEIF's brand list included.
inline constexpr std::size_t kContentSniffLength = 64;

// The kind whose signature `head` (the file's first bytes, fewer when the
// file is shorter) begins with; kUnknown when none matches.
ContentKind SniffContentKind(std::span<const std::uint8_t> head);

// The first kContentSniffLength bytes of the file at `path` (EFOpenError
// when it cannot be opened).
ContentKind SniffFileKind(const std::string& path);

}  // namespace kvl
