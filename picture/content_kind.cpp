/*
 * Tells a picture's format from its leading bytes by comparing fixed signatures at fixed offsets.
 * SniffFileKind reads up to kContentSniffLength bytes and passes on only those it got.
 * SniffContentKind tries each signature in turn and ends with the HEIF brand scan. Every
 * comparison checks the length first, so a short head matches nothing and is never read past its
 * end.
 */
#include "picture/content_kind.h"

#include <algorithm>
#include <array>
#include <string_view>

#include "base/file_io.h"

namespace kvl {

namespace {

bool StartsWith(std::span<const std::uint8_t> head, std::size_t at, std::string_view magic) {
  // A head too short for the signature at `at` is simply no match.
  if (head.size() < at + magic.size()) return false;
  return std::equal(magic.begin(), magic.end(), head.begin() + static_cast<std::ptrdiff_t>(at),
                    [](char m, std::uint8_t b) { return static_cast<std::uint8_t>(m) == b; });
}

std::uint32_t BigEndian32(std::span<const std::uint8_t> head, std::size_t at) {
  return (std::uint32_t{head[at]} << 24) | (std::uint32_t{head[at + 1]} << 16) |
         (std::uint32_t{head[at + 2]} << 8) | head[at + 3];
}

// An ISO base media file opens with its "ftyp" box: size, "ftyp", the major
// brand, a minor version, then compatible brands to the box's end. A HEIF
// still picture names one of these brands among them.
bool IsHeifFileType(std::span<const std::uint8_t> head) {
  // Twelve bytes ensure that the box size and the major brand are present.
  if (!StartsWith(head, 4, "ftyp") || head.size() < 12) return false;
  constexpr std::array<std::string_view, 6> kBrands = {"heic", "heix", "mif1",
                                                       "msf1", "avif", "avis"};
  const auto named = [&](std::size_t at) {
    return std::any_of(kBrands.begin(), kBrands.end(),
                       [&](std::string_view brand) { return StartsWith(head, at, brand); });
  };
  if (named(8)) return true;
  // Clamped to the bytes actually read. Compatible brands start at 16, after the minor version;
  // with a box size of 24 the brands at 16 and 20 are checked.
  const std::size_t boxEnd = std::min<std::size_t>(BigEndian32(head, 0), head.size());
  for (std::size_t at = 16; at + 4 <= boxEnd; at += 4)
    if (named(at)) return true;
  return false;
}

}  // namespace

ContentKind SniffContentKind(std::span<const std::uint8_t> head) {
  if (StartsWith(head, 0, "BM")) return ContentKind::kBitmap;
  if (StartsWith(head, 0, "\xFF\xD8\xFF")) return ContentKind::kJpeg;
  if (StartsWith(head, 0, "\x89PNG\r\n\x1A\n")) return ContentKind::kPng;
  if (StartsWith(head, 0, "GIF87a") || StartsWith(head, 0, "GIF89a")) return ContentKind::kGif;
  if (StartsWith(head, 0, "RIFF") && StartsWith(head, 8, "WEBP")) return ContentKind::kWebp;
  // Given explicit lengths because the signatures contain a NUL byte, at which a plain literal
  // would end.
  if (StartsWith(head, 0, std::string_view("II*\0", 4)) ||
      StartsWith(head, 0, std::string_view("MM\0*", 4)))
    return ContentKind::kTiff;
  if (IsHeifFileType(head)) return ContentKind::kHeif;
  return ContentKind::kUnknown;
}

ContentKind SniffFileKind(const std::string& path) {
  std::array<std::uint8_t, kContentSniffLength> head{};
  const std::size_t got = InputFile(path).ReadAt(0, head);
  // Only the bytes read are passed on, so the zeroed tail of a short file's buffer can match no
  // signature.
  return SniffContentKind(std::span(head).first(got));
}

}  // namespace kvl
