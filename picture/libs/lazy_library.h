#pragma once
// A picture library opened the first time a picture of its kind is read,
// not when kvl starts: HEIF and TIFF bring a dozen codecs with them, whose
// loading would otherwise cost every run, `kvl --version` included, more
// than the rest of the program's start. Every library that is opened so
// (libpng, giflib, libwebp, libtiff, libheif, libexif) goes through this
// class: a table of the functions its reader calls (picture/libs/*_library.h),
// each bound by KVL_LAZY_FUNCTION.

#include <dlfcn.h>

#include <mutex>
#include <string>
#include <string_view>

#include "base/errors.h"

namespace kvl {

class LazyLibrary {
 public:
  // `soname` is the library's file name as the loader finds it
  // ("libheif.so.1"); `kind` names the picture kind in the messages.
  LazyLibrary(const char* soname, std::string_view kind) : soname_(soname), kind_(kind) {}

  // The library's function `name`, declared as `Function` by the library's
  // own header (so its type is the header's: Function<decltype(f)>("f")).
  // A library or function that cannot be loaded raises EPictureError.
  template <typename Function>
  Function* Get(const char* name) const {
    return reinterpret_cast<Function*>(Symbol(name));
  }

 private:
  void* Symbol(const char* name) const;

  const char* soname_;
  std::string_view kind_;
  mutable std::once_flag opened_;
  mutable void* handle_ = nullptr;
  mutable std::string failure_;
};

}  // namespace kvl

// The function `f` of `library` (a LazyLibrary), looked up by its name and
// of the type the library's own header declares for it. The one macro of the
// binding: the name must be spelt once, both as the header's declaration and
// as the string the loader looks up.
#define KVL_LAZY_FUNCTION(library, f) ((library).Get<decltype(f)>(#f))
