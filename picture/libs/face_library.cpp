/*
 * Loads the face detection module at most once per process and wraps its C search for the rest of
 * kvl. Module() runs Open() in a function-local static, so the candidates from
 * FaceModuleCandidates() are tried only on the first call to FaceModuleFailure() or FindFaces().
 * The resulting FaceModule then answers both calls, either with the module's find function or with
 * the joined reasons every candidate failed.
 */
#include "picture/libs/face_library.h"

#include <dlfcn.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>

namespace kvl {

namespace {

constexpr const char* kModuleName = "libkvl-faces.so";

// A search with more faces than this keeps the strongest: a slide's crop
// has no use for the rest of a crowd.
constexpr int kMostFaces = 64;

// Open() leaves find null exactly when no candidate loaded, and only then sets failure.
struct FaceModule {
  FaceModuleFindFunction* find = nullptr;
  std::string failure;
};

std::string ProgramFolder() {
  std::error_code error;
  const std::filesystem::path program = std::filesystem::read_symlink("/proc/self/exe", error);
  return error ? std::string() : program.parent_path().string();
}

// Candidates are tried in order, and the first with both symbols and a matching version wins. Its
// handle stays open for the life of the process, since find points into it; each rejected library
// is closed before the next is tried.
FaceModule Open() {
  FaceModule module;
  std::string reasons;
  for (const std::string& candidate : FaceModuleCandidates()) {
    // RTLD_NOW: a module that lacks a function fails here, once.
    void* handle = ::dlopen(candidate.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!handle) {
      const char* why = ::dlerror();
      if (!reasons.empty()) reasons += "; ";
      reasons += why ? why : candidate + ": cannot be opened";
      continue;
    }
    auto* version =
        reinterpret_cast<FaceModuleVersionFunction*>(::dlsym(handle, "kvl_faces_version"));
    auto* find = reinterpret_cast<FaceModuleFindFunction*>(::dlsym(handle, "kvl_faces_find"));
    if (!version || !find || version() != kFaceModuleVersion) {
      if (!reasons.empty()) reasons += "; ";
      reasons += candidate + " is not a face module of this version";
      ::dlclose(handle);
      continue;
    }
    module.find = find;
    return module;
  }
  module.failure =
      "cannot load " + std::string(kModuleName) + (reasons.empty() ? "" : ": ") + reasons;
  return module;
}

const FaceModule& Module() {
  static const FaceModule module = Open();
  return module;
}

}  // namespace

std::vector<std::string> FaceModuleCandidates() {
  // An empty KVL_FACES_MODULE counts as unset. With no program folder, the bare name is left to
  // dlopen's own search.
  if (const char* chosen = std::getenv("KVL_FACES_MODULE"); chosen && *chosen) return {chosen};
  const std::string folder = ProgramFolder();
  if (folder.empty()) return {kModuleName};
  return {folder + "/../lib/kvl-converter/" + kModuleName,
          folder + "/../modules/faces/" + kModuleName};
}

const std::string& FaceModuleFailure() { return Module().failure; }

std::vector<FoundFace> FindFaces(const std::uint8_t* grey, int width, int height) {
  const FaceModule& module = Module();
  if (!module.find || width <= 0 || height <= 0) return {};
  FaceModuleFace faces[kMostFaces];
  char error[128] = {};
  const int found = module.find(grey, width, height, width, 1, kFaceMinScore, faces, kMostFaces,
                                error, static_cast<int>(sizeof error));
  std::vector<FoundFace> out;
  // A negative result from the search gives no faces, and a count above the capacity is capped at
  // kMostFaces.
  for (int i = 0; i < std::min(found, kMostFaces); ++i)
    out.push_back({faces[i].left, faces[i].top, faces[i].width, faces[i].height, faces[i].score});
  return out;
}

}  // namespace kvl
