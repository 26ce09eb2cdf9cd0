// Writes a still GIF of WIDTH x HEIGHT pixels, a pattern of 256 colours,
// interlaced when asked: the still GIF bench/run.sh measures kvl's memory on.
//
//   make_still_gif WIDTH HEIGHT OUT.gif [interlaced]

#include <gif_lib.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

int main(int argc, char** argv) {
  if (argc < 4) {
    std::fprintf(stderr, "usage: make_still_gif WIDTH HEIGHT OUT.gif [interlaced]\n");
    return 2;
  }
  const int width = std::atoi(argv[1]);
  const int height = std::atoi(argv[2]);
  const bool interlaced = argc > 4 && std::strcmp(argv[4], "interlaced") == 0;
  int error = 0;
  GifFileType* gif = EGifOpenFileName(argv[3], false, &error);
  if (!gif) {
    std::fprintf(stderr, "make_still_gif: %s\n", GifErrorString(error));
    return 1;
  }
  GifColorType colours[256];
  for (int i = 0; i < 256; ++i)
    colours[i] = {static_cast<GifByteType>(i), static_cast<GifByteType>(255 - i),
                  static_cast<GifByteType>((i * 7) & 255)};
  ColorMapObject* map = GifMakeMapObject(256, colours);
  EGifSetGifVersion(gif, true);
  if (EGifPutScreenDesc(gif, width, height, 8, 0, map) != GIF_OK ||
      EGifPutImageDesc(gif, 0, 0, width, height, interlaced, nullptr) != GIF_OK) {
    std::fprintf(stderr, "make_still_gif: %s\n", GifErrorString(gif->Error));
    return 1;
  }
  // Lines in the order they are stored: an interlaced frame's four passes.
  std::vector<int> order;
  if (interlaced) {
    const int start[] = {0, 4, 2, 1}, step[] = {8, 8, 4, 2};
    for (int pass = 0; pass < 4; ++pass)
      for (int y = start[pass]; y < height; y += step[pass]) order.push_back(y);
  } else {
    for (int y = 0; y < height; ++y) order.push_back(y);
  }
  std::vector<GifPixelType> line(static_cast<std::size_t>(width));
  for (int y : order) {
    for (int x = 0; x < width; ++x)
      line[static_cast<std::size_t>(x)] = static_cast<GifPixelType>((x / 16 + y / 16 * 3) & 255);
    if (EGifPutLine(gif, line.data(), width) != GIF_OK) {
      std::fprintf(stderr, "make_still_gif: %s\n", GifErrorString(gif->Error));
      return 1;
    }
  }
  GifFreeMapObject(map);
  return EGifCloseFile(gif, &error) == GIF_OK ? 0 : 1;
}
