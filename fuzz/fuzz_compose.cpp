// A picture of any kind through kvl's own load and composition under fuzzed
// composition choices: the paths only those choices reach (the EXIF
// orientation, a JPEG's scaled decode, the area and Lanczos resamplers, the
// dithers, the turn by hand, the crop's position and zoom, the fill and the
// colour corrections). The input's first bytes are the choices, one byte each, then one
// byte for the kind; the rest is the picture, written to a file named with
// that kind's usual extension and loaded by path as kvl convert loads it, so
// the name's reader and the fallback by content both take part.

#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <iterator>
#include <string>

#include "base/errors.h"
#include "fuzz/fuzz_limits.h"
#include "picture/compose/compose.h"
#include "picture/compose/compose_options.h"
#include "picture/kinds.h"
#include "picture/reader_choice.h"

namespace {

// `byte` as one of the values from the first up to `last`.
template <typename Choice>
Choice OneOf(std::uint8_t byte, Choice last) {
  return static_cast<Choice>(byte % (static_cast<unsigned>(last) + 1));
}

// Every field of ComposeOptions, in the order of the input's first bytes:
// a new field is one more line here.
using SetChoice = void (*)(kvl::ComposeOptions&, std::uint8_t);
constexpr SetChoice kChoices[] = {
    [](kvl::ComposeOptions& o, std::uint8_t b) { o.fit = OneOf(b, kvl::Fit::kCover); },
    [](kvl::ComposeOptions& o, std::uint8_t b) { o.filter = OneOf(b, kvl::Filter::kLanczos); },
    [](kvl::ComposeOptions& o, std::uint8_t b) { o.dither = OneOf(b, kvl::Dither::kOrdered); },
    [](kvl::ComposeOptions& o, std::uint8_t b) { o.autoOrient = (b & 1) != 0; },
    [](kvl::ComposeOptions& o, std::uint8_t b) { o.rotate = 90 * (b % 4); },
    [](kvl::ComposeOptions& o, std::uint8_t b) {
      // A point of a 3 x 3 grid, or the picture's own attention.
      if (b % 10 == 9)
        o.position.kind = kvl::Position::Kind::kAttention;
      else
        o.position = {kvl::Position::Kind::kPoint, (b % 3) / 2.0, (b / 3 % 3) / 2.0};
    },
    [](kvl::ComposeOptions& o, std::uint8_t b) { o.zoom = kvl::kMinZoom + (b % 225) / 32.0; },
    [](kvl::ComposeOptions& o, std::uint8_t b) {
      o.fill.kind = static_cast<kvl::Fill::Kind>(b % 3);
      o.fill.colour = kvl::MakeColor(b, static_cast<std::uint8_t>(b * 3), 0x40);
    },
    [](kvl::ComposeOptions& o, std::uint8_t b) { o.corrections.brightness = b % 201 - 100; },
    [](kvl::ComposeOptions& o, std::uint8_t b) { o.corrections.contrast = b % 201 - 100; },
    [](kvl::ComposeOptions& o, std::uint8_t b) { o.corrections.saturation = b % 201 - 100; },
    [](kvl::ComposeOptions& o, std::uint8_t b) { o.corrections.gamma = 0.3 + (b % 28) / 10.0; },
};

// The choices' bytes, then the kind's.
constexpr std::size_t kHeadBytes = std::size(kChoices) + 1;

// A folder of this process's own for the picture file, removed at exit.
class ScratchFolder {
 public:
  ScratchFolder() {
    const char* tmp = std::getenv("TMPDIR");
    std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/kvl-fuzz-compose-XXXXXX";
    if (!mkdtemp(pattern.data())) {
      std::perror("fuzz_compose: mkdtemp");
      std::abort();
    }
    path_ = pattern;
  }
  ~ScratchFolder() { rmdir(path_.c_str()); }
  const std::string& path() const { return path_; }

 private:
  std::string path_;
};

void WriteWhole(const std::string& path, const std::uint8_t* data, std::size_t size) {
  std::FILE* file = std::fopen(path.c_str(), "wb");
  if (!file || std::fwrite(data, 1, size, file) != size || std::fclose(file) != 0) {
    std::perror("fuzz_compose: writing the picture");
    std::abort();
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < kHeadBytes) return 0;
  kvl::ComposeOptions options;
  for (std::size_t i = 0; i < std::size(kChoices); ++i) kChoices[i](options, data[i]);
  const auto kinds = kvl::PictureKindTable();
  const kvl::PictureKind& kind = kinds[data[kHeadBytes - 1] % kinds.size()];

  static const ScratchFolder folder;
  const std::string path = folder.path() + "/picture." + std::string(kind.extensions.front());
  WriteWhole(path, data + kHeadBytes, size - kHeadBytes);
  kvl::fuzz::KeepPicturesSmall();
  try {
    kvl::PictureObjects pictures;
    const kvl::Picture& picture = kvl::LoadPicture(path, pictures);
    if (kvl::fuzz::WorthComposing(picture)) kvl::ComposeNew(picture, options);
  } catch (const kvl::Error&) {
  }
  unlink(path.c_str());
  return 0;
}
