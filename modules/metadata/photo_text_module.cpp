#include "modules/metadata/photo_text_module.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <exiv2/exiv2.hpp>
#include <initializer_list>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#define KVL_EXPORT __attribute__((visibility("default")))

namespace {

// The XMP toolkit inside exiv2 shares state between images; exiv2 asks for
// a lock around it once it has been given one. Its calls may nest.
std::recursive_mutex xmpToolkit;

void LockXmpToolkit(void* data, bool lock) {
  auto* mutex = static_cast<std::recursive_mutex*>(data);
  if (lock)
    mutex->lock();
  else
    mutex->unlock();
}

// exiv2 reports what it finds odd in a file on standard error unless told
// otherwise; a caption that stays empty is all the user needs to see.
void Quiet(int, const char*) {}

void Prepare() {
  static std::once_flag prepared;
  std::call_once(prepared, [] {
    Exiv2::LogMsg::setLevel(Exiv2::LogMsg::mute);
    Exiv2::LogMsg::setHandler(Quiet);
    Exiv2::XmpParser::initialize(LockXmpToolkit, &xmpToolkit);
    // HEIF and AVIF photos keep their XMP and EXIF in boxes exiv2 reads
    // only when asked to.
    Exiv2::enableBMFF(true);
  });
}

// True when `text` has something other than blanks and NULs: a field of
// spaces, as some cameras write, holds nothing.
bool Holds(std::string_view text) {
  return text.find_first_not_of(std::string_view(" \t\r\n\0", 5)) != std::string_view::npos;
}

// The text up to its first NUL: fixed-size fields are padded with them.
std::string UpToNul(std::string text) {
  text.resize(std::strlen(text.c_str()));
  return text;
}

bool IsUtf8(std::string_view text) {
  for (std::size_t i = 0; i < text.size();) {
    const auto lead = static_cast<unsigned char>(text[i]);
    std::size_t length;
    char32_t code;
    if (lead < 0x80) {
      ++i;
      continue;
    } else if (lead >= 0xC2 && lead <= 0xDF) {
      length = 2, code = lead & 0x1F;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
      length = 3, code = lead & 0x0F;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
      length = 4, code = lead & 0x07;
    } else {
      return false;
    }
    if (i + length > text.size()) return false;
    for (std::size_t k = 1; k < length; ++k) {
      const auto next = static_cast<unsigned char>(text[i + k]);
      if ((next & 0xC0) != 0x80) return false;
      code = code << 6 | (next & 0x3F);
    }
    // Overlong forms, surrogates and code points past Unicode's last.
    if ((length == 3 && code < 0x800) || (length == 4 && code < 0x10000) || code > 0x10FFFF ||
        (code >= 0xD800 && code <= 0xDFFF))
      return false;
    i += length;
  }
  return true;
}

void AppendUtf8(std::string& out, char32_t code) {
  if (code < 0x80) {
    out += static_cast<char>(code);
  } else if (code < 0x800) {
    out += static_cast<char>(0xC0 | code >> 6);
    out += static_cast<char>(0x80 | (code & 0x3F));
  } else if (code < 0x10000) {
    out += static_cast<char>(0xE0 | code >> 12);
    out += static_cast<char>(0x80 | (code >> 6 & 0x3F));
    out += static_cast<char>(0x80 | (code & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | code >> 18);
    out += static_cast<char>(0x80 | (code >> 12 & 0x3F));
    out += static_cast<char>(0x80 | (code >> 6 & 0x3F));
    out += static_cast<char>(0x80 | (code & 0x3F));
  }
}

// IPTC's and EXIF's texts name no code page of their own most of the time.
// Today's programs write UTF-8, which a text in another code page is almost
// never valid as; older ones wrote Latin-1, taken as the likeliest of the
// rest.
std::string AsUtf8(std::string text) {
  if (IsUtf8(text)) return text;
  std::string out;
  for (const char c : text) AppendUtf8(out, static_cast<unsigned char>(c));
  return out;
}

// Windows' XP tags: UTF-16 in little-endian order whatever the file's own,
// ending at a NUL character or with the bytes.
std::string Utf16LeToUtf8(const std::vector<Exiv2::byte>& bytes) {
  constexpr char32_t kReplacement = 0xFFFD;
  std::string out;
  for (std::size_t i = 0; i + 1 < bytes.size(); i += 2) {
    char32_t unit = bytes[i] | bytes[i + 1] << 8;
    if (unit == 0) break;
    if (unit >= 0xD800 && unit <= 0xDBFF && i + 3 < bytes.size()) {
      const char32_t low = bytes[i + 2] | bytes[i + 3] << 8;
      if (low >= 0xDC00 && low <= 0xDFFF) {
        unit = 0x10000 + ((unit - 0xD800) << 10) + (low - 0xDC00);
        i += 2;
      }
    }
    AppendUtf8(out, unit >= 0xD800 && unit <= 0xDFFF ? kReplacement : unit);
  }
  return out;
}

// An XMP property's text: of a text in several languages the "x-default"
// one, else the first that holds any.
std::string XmpText(const Exiv2::XmpData& xmp, const char* key) {
  const auto found = xmp.findKey(Exiv2::XmpKey(key));
  if (found == xmp.end()) return {};
  if (const auto* languages = dynamic_cast<const Exiv2::LangAltValue*>(&found->value())) {
    const auto fallback = languages->value_.find("x-default");
    if (fallback != languages->value_.end() && Holds(fallback->second)) return fallback->second;
    for (const auto& [language, text] : languages->value_)
      if (Holds(text)) return text;
    return {};
  }
  return found->toString();
}

// The first `key` of the IPTC data that holds text: a dataset may repeat.
std::string IptcText(const Exiv2::IptcData& iptc, std::string_view key) {
  for (const Exiv2::Iptcdatum& datum : iptc)
    if (datum.key() == key) {
      std::string text = UpToNul(datum.toString());
      if (Holds(text)) return AsUtf8(std::move(text));
    }
  return {};
}

std::string ExifAscii(const Exiv2::ExifData& exif, const char* key) {
  const auto found = exif.findKey(Exiv2::ExifKey(key));
  if (found == exif.end()) return {};
  return AsUtf8(UpToNul(found->toString()));
}

std::string ExifUtf16(const Exiv2::ExifData& exif, const char* key) {
  const auto found = exif.findKey(Exiv2::ExifKey(key));
  if (found == exif.end()) return {};
  std::vector<Exiv2::byte> bytes(static_cast<std::size_t>(found->size()));
  if (!bytes.empty()) found->copy(bytes.data(), Exiv2::littleEndian);
  return Utf16LeToUtf8(bytes);
}

std::string FirstHeld(std::initializer_list<std::string> texts) {
  for (const std::string& text : texts)
    if (Holds(text)) return text;
  return {};
}

// A copy the caller frees with kvl_photo_text_free; NULL for no text.
char* Handed(const std::string& text) {
  if (!Holds(text)) return nullptr;
  char* copy = static_cast<char*>(std::malloc(text.size() + 1));
  if (copy == nullptr) throw std::bad_alloc();
  std::memcpy(copy, text.c_str(), text.size() + 1);
  return copy;
}

class Descriptor {
 public:
  explicit Descriptor(int fd) : fd_(fd) {}
  ~Descriptor() {
    if (fd_ >= 0) ::close(fd_);
  }
  Descriptor(const Descriptor&) = delete;
  Descriptor& operator=(const Descriptor&) = delete;
  int get() const { return fd_; }

 private:
  int fd_;
};

int Read(const char* path, char** title, char** description) {
  Prepare();
  // Opened without waiting, so that a FIFO or a device planted under a
  // picture's name is refused rather than waited on; exiv2 then reads the
  // very file checked here, through its descriptor's name, which it cannot
  // take for a web address as it would a path such as "http://x".
  const Descriptor file(::open(path, O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY));
  if (file.get() < 0) return -1;
  struct stat status {};
  if (::fstat(file.get(), &status) != 0 || !S_ISREG(status.st_mode)) return -1;
  // Left to `auto`: exiv2 0.27's pointer type is std::auto_ptr, which a
  // compiler warns about wherever it is named.
  const auto image =
      Exiv2::ImageFactory::open("/proc/self/fd/" + std::to_string(file.get()), false);
  if (image.get() == nullptr) return -1;
  image->readMetadata();
  const Exiv2::XmpData& xmp = image->xmpData();
  const Exiv2::IptcData& iptc = image->iptcData();
  const Exiv2::ExifData& exif = image->exifData();
  const std::string titleText =
      FirstHeld({XmpText(xmp, "Xmp.dc.title"), IptcText(iptc, "Iptc.Application2.ObjectName"),
                 ExifUtf16(exif, "Exif.Image.XPTitle")});
  const std::string descriptionText =
      FirstHeld({XmpText(xmp, "Xmp.dc.description"), IptcText(iptc, "Iptc.Application2.Caption"),
                 ExifAscii(exif, "Exif.Image.ImageDescription")});
  *title = Handed(titleText);
  try {
    *description = Handed(descriptionText);
  } catch (...) {
    std::free(*title);
    *title = nullptr;
    throw;
  }
  return 0;
}

}  // namespace

extern "C" {

KVL_EXPORT int kvl_photo_text_interface(void) { return KVL_PHOTO_TEXT_INTERFACE; }

KVL_EXPORT int kvl_photo_text_read(const char* path, char** title, char** description) {
  if (title == nullptr || description == nullptr) return -1;
  *title = nullptr;
  *description = nullptr;
  if (path == nullptr) return -1;
  try {
    return Read(path, title, description);
  } catch (...) {
    // exiv2 says what it could not read by throwing; whatever it was, the
    // file holds no text to be had.
    return -1;
  }
}

KVL_EXPORT void kvl_photo_text_free(char* text) { std::free(text); }

}  // extern "C"
