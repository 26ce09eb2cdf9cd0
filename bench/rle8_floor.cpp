// The floor of converting an RLE8 bitmap larger than the slide: read the
// codes once in 64 KiB blocks, pass over the rows the slide does not keep
// and expand only the 240 it keeps (nearest rows of a stretch) into RGB.
// Prints a checksum of the kept rows, so none of the work can be left out.
//
//   rle8_floor PICTURE.bmp

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <vector>

namespace {

class Codes {
 public:
  explicit Codes(int fd) : fd_(fd) {}
  // The next byte, or -1 at the end of the file.
  int Next() {
    if (at_ == end_) {
      const ssize_t got = ::read(fd_, block_, sizeof block_);
      if (got <= 0) return -1;
      at_ = 0;
      end_ = static_cast<std::size_t>(got);
    }
    return block_[at_++];
  }
  // Passes over `count` bytes.
  void Skip(std::size_t count) {
    while (count > 0) {
      if (at_ == end_ && Next() >= 0) --at_;
      if (at_ == end_) return;
      const std::size_t step = std::min(count, end_ - at_);
      at_ += step;
      count -= step;
    }
  }

 private:
  int fd_;
  std::uint8_t block_[64 * 1024];
  std::size_t at_ = 0, end_ = 0;
};

std::uint32_t Le(const std::uint8_t* p, int bytes) {
  std::uint32_t v = 0;
  for (int i = bytes - 1; i >= 0; --i) v = v << 8 | p[i];
  return v;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) return 2;
  const int fd = ::open(argv[1], O_RDONLY);
  std::uint8_t header[54 + 1024];
  if (fd < 0 || ::read(fd, header, sizeof header) != sizeof header) return 1;
  const int width = static_cast<int>(Le(header + 18, 4)),
            height = static_cast<int>(Le(header + 22, 4));
  if (Le(header + 10, 4) != sizeof header || Le(header + 30, 4) != 1) return 1;
  const std::uint8_t* palette = header + 54;
  // Bottom-up rows; a row is kept when the nearest sampling of 240 rows
  // reaches it.
  std::vector<bool> kept(static_cast<std::size_t>(height));
  for (int y = 0; y < 240; ++y)
    kept[height - 1 - static_cast<int>(std::int64_t{y} * height / 240)] = true;
  std::vector<std::uint8_t> rgb(static_cast<std::size_t>(width) * 3);
  std::uint32_t sum = 0;
  Codes codes(fd);
  int x = 0, y = 0;
  bool keep = kept[0];
  const auto put = [&](int entry) {
    if (x < width) {
      const std::uint8_t* c = palette + 4 * entry;
      rgb[3 * x] = c[2], rgb[3 * x + 1] = c[1], rgb[3 * x + 2] = c[0];
    }
    ++x;
  };
  const auto endRow = [&] {
    if (kept[y])
      for (const std::uint8_t v : rgb) sum = sum * 31 + v;
    x = 0;
    ++y;
    keep = y < height && kept[y];
  };
  for (int first; y < height && (first = codes.Next()) >= 0;) {
    const int second = codes.Next();
    if (second < 0) break;
    if (first > 0) {
      if (keep)
        for (int i = 0; i < first; ++i) put(second);
      else
        x += first;
    } else if (second == 0) {
      endRow();
    } else if (second == 1) {
      break;
    } else if (second == 2) {
      x += codes.Next();
      for (int down = codes.Next(); down > 0 && y < height; --down) endRow();
    } else {
      if (keep) {
        for (int i = 0; i < second; ++i) put(codes.Next());
        if (second % 2) codes.Next();
      } else {
        x += second;
        codes.Skip(static_cast<std::size_t>(second + second % 2));
      }
    }
  }
  std::printf("%u\n", sum);
  return 0;
}
