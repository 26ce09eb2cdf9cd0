// How long the window's preview takes to redraw while the user drags, zooms
// or moves a slider: each redraw composes the working copy (the picture
// decoded once, at twice the size the crop needs) under the moved options.
//
//   preview_redraw PICTURE [REDRAWS]
//
// Prints the time the working copy took to make, then for each case its
// size and the median and slowest redraw in milliseconds, on one core.

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <memory>
#include <string>
#include <vector>

#include "base/surface.h"
#include "picture/compose/compose.h"
#include "picture/compose/fit.h"
#include "picture/memory_picture.h"
#include "picture/preview.h"
#include "picture/reader_choice.h"

namespace {

using Clock = std::chrono::steady_clock;

double Milliseconds(Clock::duration d) {
  return std::chrono::duration<double, std::milli>(d).count();
}

// The copy's scale the crop under `options` needs, as the window asks it.
double NeededScale(const kvl::Picture& picture, const kvl::ComposeOptions& options) {
  const kvl::Placement p =
      kvl::FrameOnSurface(options.fit, picture.Width(), picture.Height(), options.zoom, 0.5, 0.5);
  const double across = static_cast<double>(p.scaledWidth) / picture.Width();
  const double down = static_cast<double>(p.scaledHeight) / picture.Height();
  return std::min(1.0, 2.0 * std::max(across, down));
}

struct Case {
  const char* name;
  kvl::ComposeOptions options;
};

}  // namespace

int main(int argc, char** argv) try {
  if (argc < 2) {
    std::fprintf(stderr, "usage: preview_redraw PICTURE [REDRAWS]\n");
    return 2;
  }
  const int redraws = argc > 2 ? std::max(1, std::atoi(argv[2])) : 60;
  kvl::PictureObjects pictures;
  const kvl::Picture& picture = kvl::LoadPicture(argv[1], pictures);
  std::printf("%s: %d x %d\n", argv[1], picture.Width(), picture.Height());

  std::vector<Case> cases;
  kvl::ComposeOptions cover;
  cover.fit = kvl::Fit::kCover;
  cases.push_back({"cover, nearest", cover});
  kvl::ComposeOptions photo = cover;
  photo.filter = kvl::Filter::kLanczos;
  photo.dither = kvl::Dither::kFloydSteinberg;
  cases.push_back({"cover, Lanczos, Floyd-Steinberg", photo});
  kvl::ComposeOptions zoomed = photo;
  zoomed.zoom = 3.0;
  cases.push_back({"cover, Lanczos, FS, zoom 3", zoomed});
  kvl::ComposeOptions deep = photo;
  deep.zoom = 8.0;
  cases.push_back({"cover, Lanczos, FS, zoom 8", deep});
  kvl::ComposeOptions contained = photo;
  contained.fit = kvl::Fit::kContain;
  contained.fill.kind = kvl::Fill::Kind::kBlur;
  cases.push_back({"contain, blurred fill, Lanczos, FS", contained});
  kvl::ComposeOptions corrected = photo;
  corrected.corrections = {25, 15, -20, 1.3};
  cases.push_back({"cover, Lanczos, FS, corrections", corrected});

  for (const Case& c : cases) {
    const double scale = NeededScale(picture, c.options);
    const auto copyStart = Clock::now();
    const std::optional<kvl::Preview> preview =
        kvl::PreviewPicture(picture, static_cast<int>(std::ceil(picture.Width() * scale)),
                            static_cast<int>(std::ceil(picture.Height() * scale)), false);
    if (!preview || preview->pixels.Empty()) {
      std::fprintf(stderr, "no working copy: %s\n", preview ? preview->failure.c_str() : "");
      return 1;
    }
    const double copyMs = Milliseconds(Clock::now() - copyStart);
    const kvl::MemoryPicture copy(preview->pixels, picture.Orientation());
    std::vector<double> times;
    for (int i = 0; i < redraws; ++i) {
      kvl::ComposeOptions moved = c.options;
      // A drag across the picture and back.
      const double t = static_cast<double>(i) / redraws;
      moved.position.x = 0.5 + 0.4 * std::sin(6.283 * t);
      moved.position.y = 0.5 + 0.3 * std::cos(6.283 * t);
      const auto start = Clock::now();
      const std::unique_ptr<kvl::Surface> surface = kvl::ComposeNew(copy, moved);
      times.push_back(Milliseconds(Clock::now() - start));
      if (!surface) return 1;
    }
    std::sort(times.begin(), times.end());
    std::printf("%-36s copy %4d x %4d made in %6.1f ms; redraw median %5.2f ms, slowest %5.2f ms\n",
                c.name, copy.Width(), copy.Height(), copyMs, times[times.size() / 2], times.back());
  }
  return 0;
} catch (const std::exception& e) {
  std::fprintf(stderr, "preview_redraw: %s\n", e.what());
  return 1;
}
