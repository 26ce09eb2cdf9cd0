// What {title} and {description} cost: the metadata module's opening (exiv2
// and the libraries it brings, once in a process), then each photo's read,
// beside the conversion of the same photo (load and compose) in the same run.
//
//   photo_text PHOTO... [-n READS]
//
// Prints the opening's time, then for each photo the median read and the
// median conversion in milliseconds and their ratio.

#include "picture/metadata/photo_text.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <memory>
#include <string>
#include <vector>

#include "base/surface.h"
#include "picture/reader_choice.h"

namespace {

using Clock = std::chrono::steady_clock;

double Milliseconds(Clock::duration d) {
  return std::chrono::duration<double, std::milli>(d).count();
}

template <typename Action>
double MedianMilliseconds(int runs, Action&& action) {
  std::vector<double> times;
  for (int n = 0; n < runs; ++n) {
    const Clock::time_point start = Clock::now();
    action();
    times.push_back(Milliseconds(Clock::now() - start));
  }
  std::sort(times.begin(), times.end());
  return times[times.size() / 2];
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<std::string> photos;
  int reads = 51;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg == "-n" && i + 1 < argc)
      reads = std::max(1, std::atoi(argv[++i]));
    else
      photos.push_back(arg);
  }
  if (photos.empty()) {
    std::fprintf(stderr, "usage: photo_text PHOTO... [-n READS]\n");
    return 2;
  }
  try {
    const Clock::time_point start = Clock::now();
    if (const auto why = kvl::PhotoTextUnreadable()) {
      std::fprintf(stderr, "photo_text: %s\n", why->c_str());
      return 1;
    }
    std::printf("module opened in %.2f ms\n", Milliseconds(Clock::now() - start));
    std::printf("%-40s %10s %12s %8s  %s\n", "photo", "read ms", "convert ms", "ratio",
                "title / description");
    for (const std::string& photo : photos) {
      kvl::PhotoText text;
      const double read = MedianMilliseconds(reads, [&] { text = kvl::ReadPhotoText(photo); });
      // Conversions are slower: fewer of them give as steady a median.
      const double convert = MedianMilliseconds(std::max(3, reads / 10), [&] {
        kvl::PictureObjects pictures;
        const std::unique_ptr<kvl::Surface> surface = kvl::LoadAndCompose(photo, pictures);
      });
      std::printf("%-40s %10.3f %12.2f %7.2f%%  %s / %s\n", photo.c_str(), read, convert,
                  100.0 * read / convert, text.title.c_str(), text.description.c_str());
    }
  } catch (const std::exception& error) {
    std::fprintf(stderr, "photo_text: %s\n", error.what());
    return 1;
  }
  return 0;
}
