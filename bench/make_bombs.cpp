// Writes the tiny files that claim huge pictures, as the tests make them
// (tests/support/test_bombs.h), for bench/bombs.sh to measure.
//
//   make_bombs DIR

#include <cstdio>
#include <string>

#include "tests/support/test_bombs.h"

namespace {

// Returns true only when every byte went out and the file closed; fclose comes first in the final
// test, so the file is closed even after a short write.
bool Write(const std::string& path, const kvl::bombs::Bytes& bytes) {
  std::FILE* file = std::fopen(path.c_str(), "wb");
  if (!file) return false;
  const bool ok = std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
  return std::fclose(file) == 0 && ok;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: make_bombs DIR\n");
    return 2;
  }
  using namespace kvl::bombs;
  const std::string dir = argv[1];
  // The && chain stops at the first file that fails, so the files after it are not written.
  const bool ok =
      Write(dir + "/webp_canvas.webp", WebpAnimationClaiming(11000, 11000, 2, 2, false)) &&
      Write(dir + "/webp_tall.webp", WebpAnimationClaiming(23, 3'803'217, 23, 16, true)) &&
      Write(dir + "/gif_screen.gif", GifScreenClaiming(65279, 2048, 12, 8, true)) &&
      Write(dir + "/png_interlaced.png", ZeroPng(10000, 10000, 2, true)) &&
      Write(dir + "/png_grey.png", ZeroPng(100000, 100000, 0, false));
  // perror prints, under the folder's name, the errno left by the call that failed.
  if (!ok) std::perror(dir.c_str());
  return ok ? 0 : 1;
}
