#pragma once
// Where the program finds the modules of our own (modules/): shared
// libraries that each wrap one heavy C++ library and are opened with dlopen
// the first time they are needed.

#include <string>
#include <string_view>

namespace kvl {

// The full path of the module `fileName` ("kvl-metadata.so"): in the folder
// KVL_MODULE_DIR names when it is set (a test's, or a relocated
// installation's), else in the build tree's module folder for a program
// run from the build tree, else in lib/kvl-converter beside the program's
// own bin/ folder.
std::string OwnModulePath(std::string_view fileName);

}  // namespace kvl
