// Writes a deterministic photo-like picture for the benchmarks: smooth colour
// fields, fine grain and a few hard edges, so a JPEG of it compresses like a
// photograph rather than like a flat test card.
//
//   make_picture WIDTH HEIGHT OUT.ppm|OUT.bmp

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

// Large enough for the benchmark pictures, small enough that a typo cannot fill the disk.
constexpr long kMaxSide = 20000;

std::uint8_t Clamp(double v) { return static_cast<std::uint8_t>(v < 0 ? 0 : v > 255 ? 255 : v); }

std::uint32_t Hash(std::uint32_t x, std::uint32_t y) {
  std::uint32_t h = x * 0x9E3779B1u ^ (y + 0x7F4A7C15u) * 0x85EBCA77u;
  h ^= h >> 15;
  h *= 0x2C1B3C6Du;
  h ^= h >> 12;
  return h;
}

void PixelRow(int width, int height, int y, std::uint8_t* rgb, const std::vector<double>& waveX) {
  const double fy = static_cast<double>(y) / height;
  const double skyR = 90 + 80 * std::sin(fy * 3.1 + 0.4),
               skyG = 110 + 70 * std::sin(fy * 2.3 + 1.1);
  const double skyB = 150 + 60 * std::cos(fy * 1.7);
  for (int x = 0; x < width; ++x) {
    const double fx = static_cast<double>(x) / width;
    double r = skyR + 40 * waveX[x] * std::sin(fy * 9.0);
    double g = skyG + 35 * waveX[x];
    double b = skyB - 30 * waveX[x] * std::cos(fy * 5.0);
    // A "horizon" with hard edges and darker, busier ground below it.
    const double horizon = 0.6 + 0.05 * std::sin(fx * 17.0);
    if (fy > horizon) {
      r = r * 0.55 + 30;
      g = g * 0.7 + 20;
      b = b * 0.4;
    }
    // Discs: sharp round edges as in objects of a photograph.
    for (int k = 0; k < 5; ++k) {
      const double cx = 0.15 + 0.17 * k, cy = 0.35 + 0.1 * std::sin(k * 2.0),
                   rad = 0.04 + 0.015 * k;
      const double dx = (fx - cx) * width / height, dy = fy - cy;
      if (dx * dx + dy * dy < rad * rad) {
        r = 200 - 30 * k;
        g = 60 + 35 * k;
        b = 90 + 20 * (k % 3);
      }
    }
    // Grain, as sensor noise and texture give.
    const int grain =
        static_cast<int>(Hash(static_cast<std::uint32_t>(x), static_cast<std::uint32_t>(y)) % 25) -
        12;
    rgb[x * 3 + 0] = Clamp(r + grain);
    rgb[x * 3 + 1] = Clamp(g + grain);
    rgb[x * 3 + 2] = Clamp(b + grain);
  }
}

void PutLe(std::FILE* f, std::uint32_t v, int bytes) {
  for (int i = 0; i < bytes; ++i) std::fputc(static_cast<int>((v >> (8 * i)) & 0xFF), f);
}

// An 8-bit bitmap compressed with RLE8 (bottom-up): the picture on a
// 6 x 6 x 6 colour cube, as repeated runs where neighbours share an entry
// and absolute runs where they do not, each row ended by its own code.
void WriteRle8(std::FILE* f, int w, int h, std::vector<std::uint8_t>& row,
               const std::vector<double>& waveX) {
  std::vector<std::uint8_t> codes, index(static_cast<std::size_t>(w));
  for (int y = h - 1; y >= 0; --y) {
    PixelRow(w, h, y, row.data(), waveX);
    for (int x = 0; x < w; ++x)
      index[x] = static_cast<std::uint8_t>(row[x * 3] / 43 * 36 + row[x * 3 + 1] / 43 * 6 +
                                           row[x * 3 + 2] / 43);
    for (int x = 0; x < w;) {
      int run = 1;
      while (x + run < w && run < 255 && index[x + run] == index[x]) ++run;
      if (run >= 2) {
        codes.insert(codes.end(), {static_cast<std::uint8_t>(run), index[x]});
        x += run;
        continue;
      }
      // Literal pixels up to the next pair of equal ones (at least 3, as
      // an absolute run must hold), padded to a whole word.
      int count = 1;
      while (x + count < w && count < 255 &&
             !(x + count + 1 < w && index[x + count] == index[x + count + 1]))
        ++count;
      if (count < 3) {
        for (int i = 0; i < count; ++i) codes.insert(codes.end(), {1, index[x + i]});
      } else {
        codes.insert(codes.end(), {0, static_cast<std::uint8_t>(count)});
        codes.insert(codes.end(), index.begin() + x, index.begin() + x + count);
        if (count % 2) codes.push_back(0);
      }
      x += count;
    }
    codes.insert(codes.end(), {0, y == 0 ? std::uint8_t{1} : std::uint8_t{0}});
  }
  const std::uint32_t offset = 54 + 256 * 4;
  std::fputs("BM", f);
  PutLe(f, offset + static_cast<std::uint32_t>(codes.size()), 4);
  PutLe(f, 0, 4);
  PutLe(f, offset, 4);
  PutLe(f, 40, 4);
  PutLe(f, static_cast<std::uint32_t>(w), 4);
  PutLe(f, static_cast<std::uint32_t>(h), 4);
  PutLe(f, 1, 2);
  PutLe(f, 8, 2);
  PutLe(f, 1, 4);  // BI_RLE8
  PutLe(f, static_cast<std::uint32_t>(codes.size()), 4);
  PutLe(f, 2835, 4);
  PutLe(f, 2835, 4);
  PutLe(f, 256, 4);
  PutLe(f, 0, 4);
  for (int i = 0; i < 256; ++i) {  // B, G, R, 0; entries past the cube black
    const int r = i < 216 ? i / 36 * 51 : 0, g = i < 216 ? i / 6 % 6 * 51 : 0,
              b = i < 216 ? i % 6 * 51 : 0;
    PutLe(f, static_cast<std::uint32_t>(b | g << 8 | r << 16), 4);
  }
  std::fwrite(codes.data(), 1, codes.size(), f);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 4) {
    std::fprintf(stderr, "usage: make_picture WIDTH HEIGHT OUT.ppm|OUT.bmp|OUT.rle8.bmp\n");
    return 2;
  }
  const long width = std::strtol(argv[1], nullptr, 10), height = std::strtol(argv[2], nullptr, 10);
  if (width < 1 || height < 1 || width > kMaxSide || height > kMaxSide) {
    std::fprintf(stderr, "make_picture: sides must be 1 to %ld\n", kMaxSide);
    return 2;
  }
  const std::string out = argv[3];
  const bool bmp = out.size() > 4 && out.compare(out.size() - 4, 4, ".bmp") == 0;
  const bool rle8 = out.size() > 9 && out.compare(out.size() - 9, 9, ".rle8.bmp") == 0;
  std::FILE* f = std::fopen(out.c_str(), "wb");
  if (!f) {
    std::perror(out.c_str());
    return 1;
  }
  const int w = static_cast<int>(width), h = static_cast<int>(height);
  std::vector<double> waveX(w);
  for (int x = 0; x < w; ++x) waveX[x] = std::sin(x * 0.0041) + 0.5 * std::sin(x * 0.013 + 1.3);
  std::vector<std::uint8_t> row(static_cast<std::size_t>(w) * 3);

  if (rle8) {
    WriteRle8(f, w, h, row, waveX);
  } else if (bmp) {
    const std::uint32_t stride = (static_cast<std::uint32_t>(w) * 3 + 3) & ~3u;
    const std::uint32_t pixels = stride * static_cast<std::uint32_t>(h);
    std::fputs("BM", f);
    PutLe(f, 54 + pixels, 4);
    PutLe(f, 0, 4);
    PutLe(f, 54, 4);
    PutLe(f, 40, 4);
    PutLe(f, static_cast<std::uint32_t>(w), 4);
    PutLe(f, static_cast<std::uint32_t>(h), 4);
    PutLe(f, 1, 2);
    PutLe(f, 24, 2);
    PutLe(f, 0, 4);
    PutLe(f, pixels, 4);
    PutLe(f, 2835, 4);
    PutLe(f, 2835, 4);
    PutLe(f, 0, 4);
    PutLe(f, 0, 4);
    std::vector<std::uint8_t> line(stride, 0);
    for (int y = h - 1; y >= 0; --y) {  // bottom-up, B, G, R
      PixelRow(w, h, y, row.data(), waveX);
      for (int x = 0; x < w; ++x) {
        line[x * 3 + 0] = row[x * 3 + 2];
        line[x * 3 + 1] = row[x * 3 + 1];
        line[x * 3 + 2] = row[x * 3 + 0];
      }
      std::fwrite(line.data(), 1, line.size(), f);
    }
  } else {
    std::fprintf(f, "P6\n%d %d\n255\n", w, h);
    for (int y = 0; y < h; ++y) {
      PixelRow(w, h, y, row.data(), waveX);
      std::fwrite(row.data(), 1, row.size(), f);
    }
  }
  if (std::fclose(f) != 0) {
    std::perror(out.c_str());
    return 1;
  }
  return 0;
}
