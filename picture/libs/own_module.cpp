#include "picture/libs/own_module.h"

#include <cstdlib>
#include <filesystem>
#include <system_error>

namespace kvl {

namespace {

namespace fs = std::filesystem;

// True when `path` lies inside the folder `folder`.
bool Inside(const fs::path& path, const fs::path& folder) {
  const fs::path relative = path.lexically_relative(folder);
  return !relative.empty() && *relative.begin() != "..";
}

}  // namespace

std::string OwnModulePath(std::string_view fileName) {
  if (const char* folder = std::getenv("KVL_MODULE_DIR"); folder != nullptr && *folder != '\0')
    return (fs::path(folder) / fileName).string();
  std::error_code error;
  const fs::path program = fs::read_symlink("/proc/self/exe", error);
  // Without /proc the program's place is unknown: the package's is likeliest.
  if (error) return (fs::path("/usr") / KVL_MODULE_INSTALL_DIR / fileName).string();
  // A program built here uses the modules built with it, even when the
  // package is installed too.
  if (Inside(program, KVL_BUILD_DIR)) return (fs::path(KVL_MODULE_BUILD_DIR) / fileName).string();
  return (program.parent_path().parent_path() / KVL_MODULE_INSTALL_DIR / fileName).string();
}

}  // namespace kvl
