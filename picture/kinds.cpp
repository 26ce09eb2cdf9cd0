/*
 * Recognises picture kinds by a file's first bytes and describes them through one constant table.
 * Each row pairs a kind's name, note, extensions and MIME types with a byte test and a factory for
 * its reader. SniffContentKind walks the rows in order and returns the first whose test passes.
 * The usage-text helpers read the same rows, so a new row shows up in each of them.
 */
#include "picture/kinds.h"

#include <algorithm>
#include <array>

#include "base/file_io.h"
#include "picture/bmp/bmp_picture.h"
#include "picture/jpeg/jpeg_picture.h"
#include "picture/libs/avif_picture.h"
#include "picture/libs/gif_picture.h"
#include "picture/libs/heif_picture.h"
#include "picture/libs/png_picture.h"
#include "picture/libs/tiff_picture.h"
#include "picture/libs/webp_picture.h"

namespace kvl {

namespace {

using Head = std::span<const std::uint8_t>;

// False when the head is too short for the magic at `at`, so a truncated file is never read past
// its end. Each char is cast to a byte before comparing, because a plain char above 0x7F may be
// negative.
bool StartsWith(Head head, std::size_t at, std::string_view magic) {
  if (head.size() < at + magic.size()) return false;
  return std::equal(magic.begin(), magic.end(), head.begin() + static_cast<std::ptrdiff_t>(at),
                    [](char m, std::uint8_t b) { return static_cast<std::uint8_t>(m) == b; });
}

// The caller must make sure four bytes exist at `at`. NamesBrand does, since it reads offset 0
// only after seeing at least 12 bytes.
std::uint32_t BigEndian32(Head head, std::size_t at) {
  return (std::uint32_t{head[at]} << 24) | (std::uint32_t{head[at + 1]} << 16) |
         (std::uint32_t{head[at + 2]} << 8) | head[at + 3];
}

// An ISO base media file opens with its "ftyp" box: size, "ftyp", the major
// brand, a minor version, then compatible brands to the box's end. A still
// picture names one of its family's brands among them.
bool NamesBrand(Head head, std::span<const std::string_view> brands) {
  if (!StartsWith(head, 4, "ftyp") || head.size() < 12) return false;
  const auto named = [&](std::size_t at) {
    return std::any_of(brands.begin(), brands.end(),
                       [&](std::string_view brand) { return StartsWith(head, at, brand); });
  };
  if (named(8)) return true;
  // Compatible brands start at 16 and stop at the box's own size or the head's end, whichever
  // comes first. A box of size 24 in a 64-byte head checks offsets 16 and 20 only.
  const std::size_t boxEnd = std::min<std::size_t>(BigEndian32(head, 0), head.size());
  for (std::size_t at = 16; at + 4 <= boxEnd; at += 4)
    if (named(at)) return true;
  return false;
}

constexpr std::array<std::string_view, 4> kHeifBrands = {"heic", "heix", "mif1", "msf1"};
constexpr std::array<std::string_view, 2> kAvifBrands = {"avif", "avis"};

bool IsBitmap(Head head) { return StartsWith(head, 0, "BM"); }
bool IsJpeg(Head head) { return StartsWith(head, 0, "\xFF\xD8\xFF"); }
bool IsPng(Head head) { return StartsWith(head, 0, "\x89PNG\r\n\x1A\n"); }
bool IsGif(Head head) { return StartsWith(head, 0, "GIF87a") || StartsWith(head, 0, "GIF89a"); }
bool IsWebp(Head head) { return StartsWith(head, 0, "RIFF") && StartsWith(head, 8, "WEBP"); }
bool IsTiff(Head head) {
  return StartsWith(head, 0, std::string_view("II*\0", 4)) ||
         StartsWith(head, 0, std::string_view("MM\0*", 4));
}
// An AVIF names the generic HEIF brands too ("mif1"); its own brand decides.
bool IsHeif(Head head) { return NamesBrand(head, kHeifBrands) && !NamesBrand(head, kAvifBrands); }
bool IsAvif(Head head) { return NamesBrand(head, kAvifBrands); }

// One instantiation per reader, so each row can hold a plain function pointer as its factory.
template <typename Reader>
std::unique_ptr<Picture> Make() {
  return std::make_unique<Reader>();
}

using Names = std::string_view[];
constexpr Names kBmpExtensions = {"bmp"}, kBmpTypes = {"image/bmp"};
constexpr Names kJpegExtensions = {"jpg", "jpeg"}, kJpegTypes = {"image/jpeg"};
constexpr Names kPngExtensions = {"png"}, kPngTypes = {"image/png"};
constexpr Names kGifExtensions = {"gif"}, kGifTypes = {"image/gif"};
constexpr Names kWebpExtensions = {"webp"}, kWebpTypes = {"image/webp"};
constexpr Names kTiffExtensions = {"tif", "tiff"}, kTiffTypes = {"image/tiff"};
constexpr Names kHeifExtensions = {"heic", "heif"}, kHeifTypes = {"image/heic", "image/heif"};
constexpr Names kAvifExtensions = {"avif"}, kAvifTypes = {"image/avif"};

// The notes say what the readers take of an animation or a multi-page file.
// The two kinds chosen by the extension key come first: BitmapKind and JpegKind are these rows.
constexpr PictureKind kKinds[] = {
    {"BMP", "", kBmpExtensions, kBmpTypes, IsBitmap, Make<Bitmap>},
    {"JPEG", "", kJpegExtensions, kJpegTypes, IsJpeg, Make<JpegImage>},
    {"PNG", "", kPngExtensions, kPngTypes, IsPng, Make<PngImage>},
    {"GIF", "its first frame", kGifExtensions, kGifTypes, IsGif, Make<GifImage>},
    {"WebP", "", kWebpExtensions, kWebpTypes, IsWebp, Make<WebpImage>},
    {"TIFF", "its first page", kTiffExtensions, kTiffTypes, IsTiff, Make<TiffImage>},
    {"HEIC/HEIF", "", kHeifExtensions, kHeifTypes, IsHeif, Make<HeifImage>},
    {"AVIF", "", kAvifExtensions, kAvifTypes, IsAvif, Make<AvifImage>},
};
// BitmapKind and JpegKind return rows by index, so reordering the table fails this check at
// compile time instead of returning the wrong kind.
static_assert(kKinds[0].name == "BMP" && kKinds[1].name == "JPEG");

}  // namespace

std::span<const PictureKind> PictureKindTable() { return kKinds; }

const PictureKind& BitmapKind() { return kKinds[0]; }
const PictureKind& JpegKind() { return kKinds[1]; }

// Table order settles heads that several tests could accept. HEIF comes before AVIF, but IsHeif
// refuses heads that name an AVIF brand, so an AVIF still reaches its own row.
const PictureKind* SniffContentKind(std::span<const std::uint8_t> head) {
  for (const PictureKind& kind : kKinds)
    if (kind.matches(head)) return &kind;
  return nullptr;
}

const PictureKind* SniffFileKind(const std::string& path) {
  // Only the `got` bytes actually read are passed on, so a file shorter than kContentSniffLength
  // is never tested against the zeroed tail of the array.
  std::array<std::uint8_t, kContentSniffLength> head{};
  const std::size_t got = InputFile(path).ReadAt(0, head);
  return SniffContentKind(std::span(head).first(got));
}

std::string KindsInWords() {
  std::string words;
  const std::size_t count = std::size(kKinds);
  for (std::size_t i = 0; i < count; ++i) {
    // The last separator is " and ", the others ", ". With kinds A, B and C, i=1 adds ", " and i=2
    // adds " and ", giving "A, B and C".
    if (i > 0) words += i + 1 == count ? " and " : ", ";
    words += kKinds[i].name;
    if (!kKinds[i].note.empty()) words += " (" + std::string(kKinds[i].note) + ")";
  }
  return words;
}

std::string KindNames(std::string_view separator) {
  std::string names;
  for (const PictureKind& kind : kKinds) {
    // The separator goes only between names, so a single kind gives its name alone and an empty
    // table gives an empty string.
    if (!names.empty()) names += separator;
    names += kind.name;
  }
  return names;
}

}  // namespace kvl
