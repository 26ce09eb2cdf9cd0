#include "picture/reader_choice.h"

#include <exception>
#include <memory>
#include <utility>

#include <jerror.h>

#include "base/errors.h"
#include "base/file_io.h"
#include "picture/compose/compose.h"
#include "picture/kinds.h"

namespace kvl {

namespace {

// The extension key is at most this many characters, so "cat.bmp2" reads as "bmp".
constexpr std::size_t kKeyLength = 3;

// A reader and the row that made it.
struct Loaded {
  std::unique_ptr<Picture> picture;
  const PictureKind* kind;
};

// A new reader of `kind` with the file at `path` loaded.
Loaded LoadAs(const PictureKind& kind, const std::string& path) {
  Loaded loaded{kind.create(), &kind};
  loaded.picture->LoadFromFile(path);
  return loaded;
}

// After the reader of `chosen` refused the file as not of its kind: the
// reader of the kind its first bytes name loads it, or, when they name
// `chosen` or none, the refusal stands. The refused reader is let go first:
// a JPEG reader holds a copy of the whole file, which nothing reads again.
Loaded LoadByContent(const std::string& path, const PictureKind& chosen,
                     std::unique_ptr<Picture> refused, std::exception_ptr refusal) {
  const PictureKind* kind = SniffFileKind(path);
  if (!kind || kind == &chosen) std::rethrow_exception(refusal);
  refused.reset();
  return LoadAs(*kind, path);
}

// A JPEG picture is decoded when it is drawn, even an empty one, and that
// decoding is what refuses an empty file ("JPEG error #42"). An empty
// bitmap, by contrast, simply draws nothing.
void RefuseEmptyJpeg(const Picture& jpeg) {
  if (jpeg.Width() == 0 && jpeg.Height() == 0) jpeg.Decode();
}

char LowerAscii(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

}  // namespace

std::string ExtensionKey(std::string_view path) {
  std::string_view name = FileNameOf(path);
  // A hidden file's leading dot belongs to its stem: ".bmp" has no key.
  if (!name.empty() && name.front() == '.') name.remove_prefix(1);
  const std::size_t dot = name.find_last_of('.');
  if (dot == std::string_view::npos) return {};
  return std::string(name.substr(dot + 1, kKeyLength));
}

bool IsBitmapPath(std::string_view path) {
  const std::string key = ExtensionKey(path);
  constexpr std::string_view kBitmapKey = "bmp";
  if (key.size() != kBitmapKey.size()) return false;
  for (std::size_t i = 0; i < key.size(); ++i)
    if (LowerAscii(key[i]) != kBitmapKey[i]) return false;
  return true;
}

namespace {

// The kind other than JPEG and BMP that the first bytes of the file at
// `path` show, or none (a file that cannot be opened among them: the chosen
// reader says why).
const PictureKind* LibraryKind(const std::string& path) {
  const PictureKind* kind = nullptr;
  try {
    kind = SniffFileKind(path);
  } catch (const Error&) {
    return nullptr;
  }
  if (kind == &JpegKind() || kind == &BitmapKind()) return nullptr;
  return kind;
}

Loaded LoadChosen(const std::string& path) {
  if (IsBitmapPath(path)) {
    Loaded bitmap{BitmapKind().create(), &BitmapKind()};
    try {
      bitmap.picture->LoadFromFile(path);
    } catch (const EInvalidGraphic&) {
      return LoadByContent(path, BitmapKind(), std::move(bitmap.picture), std::current_exception());
    }
    return bitmap;
  }
  // None of those kinds starts as a JPEG does, so the JPEG loader would read
  // the whole file only to refuse it, as LoadByContent's first step: what
  // LoadByContent then does is done at once, and a PNG or TIFF, read as its
  // library asks, is never read whole.
  if (const PictureKind* kind = LibraryKind(path)) return LoadAs(*kind, path);
  Loaded jpeg{JpegKind().create(), &JpegKind()};
  try {
    jpeg.picture->LoadFromFile(path);
  } catch (const EJPEG& e) {
    if (e.code() != JERR_NO_SOI) throw;
    return LoadByContent(path, JpegKind(), std::move(jpeg.picture), std::current_exception());
  }
  RefuseEmptyJpeg(*jpeg.picture);
  return jpeg;
}

}  // namespace

const Picture& LoadPicture(const std::string& path, PictureObjects& pictures) {
  Loaded loaded = LoadChosen(path);
  pictures.loaded = std::move(loaded.picture);
  pictures.kind = loaded.kind;
  return *pictures.loaded;
}

std::unique_ptr<Surface> LoadAndCompose(const std::string& path, PictureObjects& pictures) {
  return ComposeNew(LoadPicture(path, pictures));
}

std::unique_ptr<Surface> LoadAndCompose(const std::string& path, PictureObjects& pictures,
                                        const ComposeOptions& options) {
  return ComposeNew(LoadPicture(path, pictures), options);
}

std::unique_ptr<Surface> LoadAndCompose(const std::string& path, PictureObjects& pictures,
                                        const ComposeOptions& options, AttentionReport* report) {
  return ComposeNew(LoadPicture(path, pictures), options, report);
}

}  // namespace kvl
