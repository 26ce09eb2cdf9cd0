#include "picture/metadata/photo_text.h"

#include <dlfcn.h>

#include <string_view>

#include "base/utf8.h"
#include "modules/metadata/photo_text_module.h"
#include "picture/libs/own_module.h"

namespace kvl {

namespace {

constexpr const char* kModuleFile = "kvl-metadata.so";

struct Module {
  decltype(&kvl_photo_text_read) read = nullptr;
  decltype(&kvl_photo_text_free) free = nullptr;
  std::string failure;  // why `read` is missing
};

Module Open() {
  Module module;
  const std::string path = OwnModulePath(kModuleFile);
  // Local: exiv2's symbols stay the module's own. Now: a module whose
  // libraries are missing fails here, once.
  void* handle = ::dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (handle == nullptr) {
    // The loader names the module itself when it is what is missing, and
    // only the library when one of exiv2's is.
    const std::string why = ::dlerror() ?: "cannot be loaded";
    module.failure = why.rfind(path + ": ", 0) == 0 ? why : path + ": " + why;
    return module;
  }
  const auto interface = reinterpret_cast<decltype(&kvl_photo_text_interface)>(
      ::dlsym(handle, KVL_PHOTO_TEXT_INTERFACE_FUNCTION));
  const auto read = reinterpret_cast<decltype(&kvl_photo_text_read)>(
      ::dlsym(handle, KVL_PHOTO_TEXT_READ_FUNCTION));
  const auto release = reinterpret_cast<decltype(&kvl_photo_text_free)>(
      ::dlsym(handle, KVL_PHOTO_TEXT_FREE_FUNCTION));
  if (interface == nullptr || read == nullptr || release == nullptr ||
      interface() != KVL_PHOTO_TEXT_INTERFACE) {
    // Kept open: closing a library that may have started threads is unsafe.
    module.failure = path + " is not the module this program was built with";
    return module;
  }
  module.read = read;
  module.free = release;
  return module;
}

const Module& Opened() {
  static const Module module = Open();
  return module;
}

bool IsControl(char32_t code) { return code < 0x20 || (code >= 0x7F && code <= 0x9F); }

// The module's string as text, given back to the module.
class ModuleText {
 public:
  explicit ModuleText(const Module& module) : module_(module) {}
  ~ModuleText() { module_.free(text_); }
  ModuleText(const ModuleText&) = delete;
  ModuleText& operator=(const ModuleText&) = delete;
  char** Out() { return &text_; }
  std::string Tidied() const { return text_ ? TidiedPhotoText(text_) : std::string(); }

 private:
  const Module& module_;
  char* text_ = nullptr;
};

}  // namespace

std::string TidiedPhotoText(std::string_view utf8) {
  std::string out;
  bool space = false;  // a space is owed before the next character
  for (std::size_t i = 0; i < utf8.size();) {
    const std::size_t start = i;
    const std::optional<char32_t> code = NextCodePoint(utf8, i);
    if (!code) ++i;  // a stray byte: kept, for the code page's "?" to show
    if (code && (IsControl(*code) || *code == U' ')) {
      space = true;
      continue;
    }
    if (space && !out.empty()) out += ' ';
    space = false;
    out.append(utf8.substr(start, i - start));
  }
  return out;
}

PhotoText ReadPhotoText(const std::string& path) {
  try {
    const Module& module = Opened();
    if (module.read == nullptr) return {};
    ModuleText title(module), description(module);
    module.read(path.c_str(), title.Out(), description.Out());
    return {title.Tidied(), description.Tidied()};
  } catch (...) {
    // Only memory can run out here; a caption without the text is the
    // least of the run's troubles then.
    return {};
  }
}

std::optional<std::string> PhotoTextUnreadable() {
  const Module& module = Opened();
  if (module.read == nullptr) return module.failure;
  return std::nullopt;
}

}  // namespace kvl
