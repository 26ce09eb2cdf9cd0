#include "picture/reader_choice.h"

#include <exception>

#include <jerror.h>

#include "base/errors.h"
#include "base/file_io.h"
#include "picture/compose/compose.h"
#include "picture/kinds.h"

namespace kvl {

namespace {

// The extension key is at most this many characters, so "cat.bmp2" reads as "bmp".
constexpr std::size_t kKeyLength = 3;

// After `chosen` refused the file as not of its kind: the reader its first
// bytes name loads it, or, when they name `chosen`'s own kind or none, the
// refusal stands.
const Picture& LoadByContent(const std::string& path, PictureObjects& pictures,
                             const Picture& chosen, std::exception_ptr refusal) {
  const PictureKind* kind = SniffFileKind(path);
  Picture* reader = kind ? &kind->object(pictures) : nullptr;
  if (!reader || reader == &chosen) std::rethrow_exception(refusal);
  if (&chosen == &pictures.JpgPicture) {
    // The refused JPEG load holds a copy of the whole file, which nothing
    // reads again: let it go before the file is read once more.
    pictures.JpgPicture.LoadFromBytes({});
  }
  reader->LoadFromFile(path);
  return *reader;
}

// A JPEG picture is decoded when it is drawn, even an empty one, and that
// decoding is what refuses an empty file ("JPEG error #42"). An empty
// bitmap, by contrast, simply draws nothing.
void RefuseEmptyJpeg(const JpegImage& jpeg) {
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

// The reader of the kind other than JPEG and BMP that the first bytes of
// the file at `path` show, or none (a file that cannot be opened among them:
// the chosen reader says why).
Picture* LibraryKindReader(const std::string& path, PictureObjects& pictures) {
  const PictureKind* kind = nullptr;
  try {
    kind = SniffFileKind(path);
  } catch (const Error&) {
    return nullptr;
  }
  if (!kind) return nullptr;
  Picture* reader = &kind->object(pictures);
  if (reader == &pictures.JpgPicture || reader == &pictures.BmpPicture) return nullptr;
  return reader;
}

const Picture& LoadChosen(const std::string& path, PictureObjects& pictures) {
  if (IsBitmapPath(path)) {
    try {
      pictures.BmpPicture.LoadFromFile(path);
    } catch (const EInvalidGraphic&) {
      return LoadByContent(path, pictures, pictures.BmpPicture, std::current_exception());
    }
    return pictures.BmpPicture;
  }
  // None of those kinds starts as a JPEG does, so the JPEG loader would read
  // the whole file only to refuse it, as LoadByContent's first step: what
  // LoadByContent then does is done at once, and a PNG or TIFF, read as its
  // library asks, is never read whole.
  if (Picture* reader = LibraryKindReader(path, pictures)) {
    pictures.JpgPicture.LoadFromBytes({});
    reader->LoadFromFile(path);
    return *reader;
  }
  try {
    pictures.JpgPicture.LoadFromFile(path);
  } catch (const EJPEG& e) {
    if (e.code() != JERR_NO_SOI) throw;
    return LoadByContent(path, pictures, pictures.JpgPicture, std::current_exception());
  }
  RefuseEmptyJpeg(pictures.JpgPicture);
  return pictures.JpgPicture;
}

}  // namespace

const Picture& LoadPicture(const std::string& path, PictureObjects& pictures) {
  const Picture& loaded = LoadChosen(path, pictures);
  pictures.loaded = &loaded;
  return loaded;
}

std::unique_ptr<Surface> LoadAndCompose(const std::string& path, PictureObjects& pictures) {
  return ComposeNew(LoadPicture(path, pictures));
}

std::unique_ptr<Surface> LoadAndCompose(const std::string& path, PictureObjects& pictures,
                                        const ComposeOptions& options) {
  return ComposeNew(LoadPicture(path, pictures), options);
}

}  // namespace kvl
