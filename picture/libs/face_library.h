#pragma once
// Our face module (libkvl-faces.so, dlib's detector behind a C interface),
// opened the first time the attention crop looks for faces, never when kvl
// starts: the detector and the numeric libraries it brings would cost every
// run more than the rest of the program's start.

#include <cstdint>
#include <string>
#include <vector>

namespace kvl {

// The module's interface as its header declares it (modules/faces/
// kvl_faces.h); the core, which includes nothing from modules/, repeats it
// here, and a test holds the two together.
inline constexpr int kFaceModuleVersion = 1;
struct FaceModuleFace {
  int left;
  int top;
  int width;
  int height;
  double score;
};
using FaceModuleVersionFunction = int();
using FaceModuleFindFunction = int(const unsigned char* pixels, int width, int height, int stride,
                                   int channels, double minScore, FaceModuleFace* faces,
                                   int capacity, char* error, int errorSize);

// The detector's score a find needs to count as a face (its own threshold
// is 0). On photos of people every face it found whole scored 0.59 or more,
// while what it found below 0.3 was a pattern (a badge on a suit at 0.02,
// hair, a print) or a face turned too far to be sure of.
inline constexpr double kFaceMinScore = 0.3;

// A face, in pixels of the picture searched.
struct FoundFace {
  int left = 0;
  int top = 0;
  int width = 0;
  int height = 0;
  double score = 0.0;
};

// Where the module is looked for: $KVL_FACES_MODULE when set (tests point it
// elsewhere), else beside the running program, as installed
// (bin/../lib/kvl-converter/) or as built (cli/../modules/faces/).
std::vector<std::string> FaceModuleCandidates();

// Opens the module on the first call, once per process. Empty when it is
// usable; otherwise why not ("cannot load libkvl-faces.so: ...").
const std::string& FaceModuleFailure();

// The faces in a `width` x `height` grey picture (one byte a pixel, rows
// `width` bytes apart, top row first) scoring at least kFaceMinScore,
// strongest first. Nothing when the module is not usable or its search
// fails; the search never raises.
std::vector<FoundFace> FindFaces(const std::uint8_t* grey, int width, int height);

}  // namespace kvl
