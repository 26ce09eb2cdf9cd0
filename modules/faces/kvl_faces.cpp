/*
 * Provides the C entry points of the face module around dlib's frontal face detector. The detector
 * is deserialized once from the byte array linked in as kKvlFrontalModel, then copied into each
 * thread on that thread's first search, so threads never share scanner state. kvl_faces_find
 * checks its arguments and turns the pixels into an 8-bit grey dlib image. It then runs the
 * thread's detector with min_score as threshold, sorts the detections by confidence and copies as
 * many as fit. Any exception becomes -1, with its reason written through Say.
 */
#include "modules/faces/kvl_faces.h"

#include <dlib/image_processing/frontal_face_detector.h>

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <exception>
#include <sstream>
#include <string>
#include <vector>

extern const unsigned char kKvlFrontalModel[];
extern const std::size_t kKvlFrontalModelSize;

namespace {

const dlib::frontal_face_detector& Model() {
  // If deserialize throws, the exception reaches the first caller's try block, and the next call
  // tries the initialization again.
  static const dlib::frontal_face_detector model = [] {
    dlib::frontal_face_detector detector;
    std::istringstream stream(
        std::string(reinterpret_cast<const char*>(kKvlFrontalModel), kKvlFrontalModelSize));
    dlib::deserialize(detector, stream);
    return detector;
  }();
  return model;
}

// A search keeps its scanner's state in the detector, so each thread
// searches with its own copy.
dlib::frontal_face_detector& ThreadDetector() {
  thread_local dlib::frontal_face_detector detector = Model();
  return detector;
}

void Say(char* error, int size, const char* text) {
  if (!error || size <= 0) return;
  // strncpy copies at most size - 1 bytes and adds no terminator when the text is longer, so the
  // next line adds it; with size 8, "out of memory" becomes "out of ".
  std::strncpy(error, text, static_cast<std::size_t>(size) - 1);
  error[size - 1] = '\0';
}

}  // namespace

extern "C" __attribute__((visibility("default"))) int kvl_faces_version(void) {
  return KVL_FACES_VERSION;
}

extern "C" __attribute__((visibility("default"))) int kvl_faces_find(
    const unsigned char* pixels, int width, int height, int stride, int channels, double min_score,
    KvlFace* faces, int capacity, char* error, int error_size) {
  // stride must cover a whole row of bytes; a capacity of 0 allows a null faces, for a call that
  // only counts.
  if (!pixels || width <= 0 || height <= 0 || (channels != 1 && channels != 3) ||
      stride < width * channels || capacity < 0 || (capacity > 0 && !faces)) {
    Say(error, error_size, "bad arguments");
    return -1;
  }
  try {
    dlib::array2d<unsigned char> grey(height, width);
    for (int y = 0; y < height; ++y) {
      const unsigned char* row = pixels + static_cast<std::size_t>(y) * stride;
      for (int x = 0; x < width; ++x) {
        if (channels == 1) {
          grey[y][x] = row[x];
        } else {
          const unsigned char* p = row + 3 * x;
          // These are luma weights in thousandths, and adding 500 rounds to nearest: white (255,
          // 255, 255) gives (255000 + 500) / 1000 = 255.
          grey[y][x] =
              static_cast<unsigned char>((299 * p[0] + 587 * p[1] + 114 * p[2] + 500) / 1000);
        }
      }
    }
    std::vector<dlib::rect_detection> found;
    ThreadDetector()(grey, found, min_score);
    std::sort(found.begin(), found.end(), [](const auto& a, const auto& b) {
      return a.detection_confidence > b.detection_confidence;
    });
    // kept counts every detection, even past capacity, so the caller learns how many did not fit.
    const int kept = static_cast<int>(found.size());
    for (int i = 0; i < std::min(kept, capacity); ++i) {
      const dlib::rectangle& box = found[static_cast<std::size_t>(i)].rect;
      faces[i] = {static_cast<int>(box.left()), static_cast<int>(box.top()),
                  static_cast<int>(box.width()), static_cast<int>(box.height()),
                  found[static_cast<std::size_t>(i)].detection_confidence};
    }
    return kept;
  } catch (const std::bad_alloc&) {
    Say(error, error_size, "out of memory");
  } catch (const std::exception& e) {
    Say(error, error_size, e.what());
  }
  return -1;
}
