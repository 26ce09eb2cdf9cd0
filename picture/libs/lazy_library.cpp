#include "picture/libs/lazy_library.h"

namespace kvl {

void* LazyLibrary::Symbol(const char* name) const {
  std::call_once(opened_, [this] {
    // RTLD_NOW: a library that lacks a function fails here, once, rather
    // than in the middle of a picture.
    handle_ = ::dlopen(soname_, RTLD_NOW | RTLD_LOCAL);
    if (!handle_) {
      const char* why = ::dlerror();
      failure_ = std::string("cannot load ") + soname_ + (why ? std::string(": ") + why : "");
    }
  });
  if (!handle_) throw EPictureError(kind_, failure_);
  void* symbol = ::dlsym(handle_, name);
  if (!symbol) throw EPictureError(kind_, std::string(soname_) + " has no " + name);
  return symbol;
}

}  // namespace kvl
