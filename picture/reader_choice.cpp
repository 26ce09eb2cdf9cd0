#include "picture/reader_choice.h"

#include "base/file_io.h"
#include "picture/compose.h"

namespace kvl {

namespace {

// The extension key is at most this many characters, so "cat.bmp2" reads as "bmp".
constexpr std::size_t kKeyLength = 3;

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

std::unique_ptr<Surface> LoadAndCompose(const std::string& path, PictureObjects& pictures) {
  if (IsBitmapPath(path)) {
    pictures.BmpPicture.LoadFromFile(path);
    return ComposeNew(pictures.BmpPicture);
  }
  pictures.JpgPicture.LoadFromFile(path);
  if (pictures.JpgPicture.Width() == 0 && pictures.JpgPicture.Height() == 0) {
    // A JPEG picture is decoded when it is drawn, even an empty one, and that
    // decoding is what refuses an empty file ("JPEG error #42"). An empty
    // bitmap, by contrast, simply draws nothing.
    pictures.JpgPicture.Decode();
  }
  return ComposeNew(pictures.JpgPicture);
}

}  // namespace kvl
