#pragma once
// Tiny files whose headers claim huge pictures: what the memory budget, the
// canvas rules and the pixel limit are there for. Written byte by byte (the
// frames with libwebp's encoder, the zeros with zlib), so the tests and
// bench/make_bombs share them. Nothing here needs the test framework.

#include <webp/encode.h>
#include <zlib.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <stdexcept>
#include <string>
#include <vector>

namespace kvl::bombs {

using Bytes = std::vector<std::uint8_t>;

inline void Put16(Bytes& b, std::uint32_t v) {
  b.push_back(static_cast<std::uint8_t>(v));
  b.push_back(static_cast<std::uint8_t>(v >> 8));
}
inline void Put24(Bytes& b, std::uint32_t v) {
  Put16(b, v);
  b.push_back(static_cast<std::uint8_t>(v >> 16));
}
inline void Put32(Bytes& b, std::uint32_t v) {
  Put16(b, v);
  Put16(b, v >> 16);
}
inline void PutBig32(Bytes& b, std::uint32_t v) {
  for (int shift = 24; shift >= 0; shift -= 8) b.push_back(static_cast<std::uint8_t>(v >> shift));
}

// --- WebP -----------------------------------------------------------------

inline void WebpChunk(Bytes& out, const char* type, const Bytes& data) {
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<std::uint8_t>(type[i]));
  Put32(out, static_cast<std::uint32_t>(data.size()));
  out.insert(out.end(), data.begin(), data.end());
  if (data.size() % 2) out.push_back(0);
}

// The VP8L chunk (header and payload) of a lossless width x height picture
// of one opaque grey, 200 on every channel.
inline Bytes LosslessFrameChunk(int width, int height) {
  std::vector<std::uint8_t> rgba(static_cast<std::size_t>(width) * height * 4, 200);
  for (std::size_t i = 3; i < rgba.size(); i += 4) rgba[i] = 255;
  std::uint8_t* data = nullptr;
  const std::size_t size = WebPEncodeLosslessRGBA(rgba.data(), width, height, width * 4, &data);
  if (size < 20) throw std::runtime_error("libwebp could not write the test frame");
  // RIFF, size, WEBP, then the one VP8L chunk.
  Bytes chunk(data + 12, data + size);
  WebPFree(data);
  return chunk;
}

// An animation whose canvas is canvasWidth x canvasHeight, with one
// frameWidth x frameHeight frame at the top left. With `cutFrame` the
// frame's bitstream keeps its header but loses its data, so it cannot be
// decoded.
inline Bytes WebpAnimationClaiming(std::uint32_t canvasWidth, std::uint32_t canvasHeight,
                                   int frameWidth, int frameHeight, bool cutFrame) {
  Bytes frame = LosslessFrameChunk(frameWidth, frameHeight);
  if (cutFrame) {
    // 8 bytes of chunk header and the 5 of the lossless header stay.
    frame.resize(8 + 5 + 2);
    frame[4] = 7;  // the chunk's length: the signature, the header and two bytes
    frame[5] = frame[6] = frame[7] = 0;
    frame.push_back(0);  // padding to an even length
  }
  Bytes vp8x = {0x02 | 0x10, 0, 0, 0};  // animation, alpha
  Put24(vp8x, canvasWidth - 1);
  Put24(vp8x, canvasHeight - 1);
  Bytes anim;
  Put32(anim, 0);  // background: transparent black
  Put16(anim, 0);  // loops forever
  Bytes anmf;
  Put24(anmf, 0);  // x / 2
  Put24(anmf, 0);  // y / 2
  Put24(anmf, static_cast<std::uint32_t>(frameWidth - 1));
  Put24(anmf, static_cast<std::uint32_t>(frameHeight - 1));
  Put24(anmf, 100);      // duration
  anmf.push_back(0x02);  // no blending, no disposal
  anmf.insert(anmf.end(), frame.begin(), frame.end());
  Bytes body = {'W', 'E', 'B', 'P'};
  WebpChunk(body, "VP8X", vp8x);
  WebpChunk(body, "ANIM", anim);
  WebpChunk(body, "ANMF", anmf);
  Bytes webp = {'R', 'I', 'F', 'F'};
  Put32(webp, static_cast<std::uint32_t>(body.size()));
  webp.insert(webp.end(), body.begin(), body.end());
  return webp;
}

// --- GIF ------------------------------------------------------------------

// A GIF89a screen of screenWidth x screenHeight with a two-colour table and
// one frameWidth x frameHeight frame at the top left. A `defective` frame's
// first code is past the code table; otherwise every pixel is colour 1.
inline Bytes GifScreenClaiming(std::uint16_t screenWidth, std::uint16_t screenHeight,
                               std::uint16_t frameWidth, std::uint16_t frameHeight,
                               bool defective) {
  Bytes gif = {'G', 'I', 'F', '8', '9', 'a'};
  Put16(gif, screenWidth);
  Put16(gif, screenHeight);
  gif.insert(gif.end(), {0x80, 0x00, 0x00});      // a global table of 2 colours
  gif.insert(gif.end(), {0, 0, 0, 250, 10, 20});  // black, red
  gif.push_back(',');
  Put16(gif, 0);
  Put16(gif, 0);
  Put16(gif, frameWidth);
  Put16(gif, frameHeight);
  gif.push_back(0x00);  // no local table, not interlaced
  gif.push_back(2);     // LZW minimum code size: clear is 4, end 5
  Bytes codes;
  if (defective) {
    codes = {0x07};  // the 3-bit code 7 before any was defined
  } else {
    // Clear, then colour 1 for every pixel, then end, 3 bits a code
    // (frames of up to 3 pixels keep the codes 3 bits wide).
    std::uint32_t bits = 0;
    int count = 0;
    const auto put = [&](std::uint32_t code) {
      bits |= code << count;
      count += 3;
      while (count >= 8) {
        codes.push_back(static_cast<std::uint8_t>(bits));
        bits >>= 8;
        count -= 8;
      }
    };
    put(4);
    for (int i = 0; i < frameWidth * frameHeight; ++i) {
      put(1);
      put(4);  // a clear after each pixel keeps the width at 3 bits
    }
    put(5);
    if (count > 0) codes.push_back(static_cast<std::uint8_t>(bits));
  }
  for (std::size_t at = 0; at < codes.size(); at += 255) {
    const std::size_t n = std::min<std::size_t>(255, codes.size() - at);
    gif.push_back(static_cast<std::uint8_t>(n));
    gif.insert(gif.end(), codes.begin() + static_cast<std::ptrdiff_t>(at),
               codes.begin() + static_cast<std::ptrdiff_t>(at + n));
  }
  gif.push_back(0);  // the end of the data
  gif.push_back(';');
  return gif;
}

// --- PNG ------------------------------------------------------------------

// A zlib stream of `count` zero bytes, made without ever holding them: one
// megabyte compressed once with a full flush (so that it does not depend on
// what came before) stands for every whole megabyte.
inline Bytes ZlibZeros(std::uint64_t count) {
  constexpr std::size_t kPiece = std::size_t{1} << 20;
  const std::vector<std::uint8_t> zeros(kPiece, 0);
  const auto deflateRaw = [&](std::size_t n, int flush) {
    z_stream z{};
    if (deflateInit2(&z, 9, Z_DEFLATED, -15, 9, Z_DEFAULT_STRATEGY) != Z_OK)
      throw std::runtime_error("zlib");
    Bytes out(deflateBound(&z, n) + 64);
    z.next_in = const_cast<Bytef*>(zeros.data());
    z.avail_in = static_cast<uInt>(n);
    z.next_out = out.data();
    z.avail_out = static_cast<uInt>(out.size());
    deflate(&z, flush);
    const std::size_t made = static_cast<std::size_t>(z.next_out - out.data());
    deflateEnd(&z);
    return Bytes(out.begin(), out.begin() + static_cast<std::ptrdiff_t>(made));
  };
  Bytes stream = {0x78, 0xDA};
  const Bytes piece = deflateRaw(kPiece, Z_FULL_FLUSH);
  for (std::uint64_t left = count / kPiece; left > 0; --left)
    stream.insert(stream.end(), piece.begin(), piece.end());
  const Bytes last = deflateRaw(static_cast<std::size_t>(count % kPiece), Z_FINISH);
  stream.insert(stream.end(), last.begin(), last.end());
  // Adler-32 of zeros: the first sum stays 1, the second adds 1 a byte.
  PutBig32(stream, static_cast<std::uint32_t>((count % 65521) << 16 | 1));
  return stream;
}

inline void PngChunk(Bytes& png, const char* type, const std::uint8_t* data, std::size_t size) {
  PutBig32(png, static_cast<std::uint32_t>(size));
  const std::size_t start = png.size();
  for (int i = 0; i < 4; ++i) png.push_back(static_cast<std::uint8_t>(type[i]));
  png.insert(png.end(), data, data + size);
  PutBig32(png, static_cast<std::uint32_t>(
                    crc32(0, png.data() + start, static_cast<uInt>(png.size() - start))));
}

// A width x height 8-bit PNG (colorType 0 grey, 2 R,G,B) of black pixels,
// Adam7-interlaced or not: its rows are zeros, which zlib makes tiny.
inline Bytes ZeroPng(std::uint32_t width, std::uint32_t height, int colorType, bool interlaced) {
  const std::uint64_t channels = colorType == 2 ? 3 : 1;
  std::uint64_t raw = 0;
  if (!interlaced) {
    raw = std::uint64_t{height} * (1 + channels * width);
  } else {
    constexpr int kX0[] = {0, 4, 0, 2, 0, 1, 0}, kDx[] = {8, 8, 4, 4, 2, 2, 1};
    constexpr int kY0[] = {0, 0, 4, 0, 2, 0, 1}, kDy[] = {8, 8, 8, 4, 4, 2, 2};
    for (int pass = 0; pass < 7; ++pass) {
      const std::uint64_t columns = width > static_cast<std::uint32_t>(kX0[pass])
                                        ? (width - kX0[pass] + kDx[pass] - 1) / kDx[pass]
                                        : 0;
      const std::uint64_t rows = height > static_cast<std::uint32_t>(kY0[pass])
                                     ? (height - kY0[pass] + kDy[pass] - 1) / kDy[pass]
                                     : 0;
      if (columns > 0) raw += rows * (1 + channels * columns);
    }
  }
  Bytes png = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
  Bytes ihdr;
  PutBig32(ihdr, width);
  PutBig32(ihdr, height);
  ihdr.insert(ihdr.end(), {8, static_cast<std::uint8_t>(colorType), 0, 0,
                           static_cast<std::uint8_t>(interlaced)});
  PngChunk(png, "IHDR", ihdr.data(), ihdr.size());
  const Bytes stream = ZlibZeros(raw);
  constexpr std::size_t kIdat = std::size_t{1} << 20;
  for (std::size_t at = 0; at < stream.size(); at += kIdat)
    PngChunk(png, "IDAT", stream.data() + at, std::min(kIdat, stream.size() - at));
  PngChunk(png, "IEND", nullptr, 0);
  return png;
}

}  // namespace kvl::bombs
