/*
 * Wraps the PNG, GIF, WebP, TIFF and HEIF libraries' encoders so tests can turn plain pixel
 * buffers into encoded pictures. Apart from TIFF, which libtiff writes to a path, output is
 * collected into a byte vector through a write callback. PngLayout, GifFrame and TiffPage describe
 * what to write, Pattern makes pixels whose values encode their position, and OverBlack gives the
 * expected result of composing alpha over black. Where encoding is lossy, a libheif decode
 * provides the expected pixels. Write failures are reported as std::runtime_error.
 */
#pragma once
// Pictures of the library-decoded kinds made in the tests with each
// library's own encoder, and the pixels they are expected to give.

#include <gif_lib.h>
#include <libheif/heif.h>
#include <tiffio.h>
#include <webp/decode.h>
#include <webp/encode.h>
#include <webp/mux.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include <png.h>

#include "tests/support/test_support.h"

namespace kvl::test {

using Bytes = std::vector<std::uint8_t>;

// A picture whose colours encode their own position, so a shifted, flipped
// or cropped row shows; with `channels` 4 its alpha runs through 0..255.
inline Bytes Pattern(int width, int height, int channels) {
  // Pixels come out row by row as R,G,B, then A when channels is 4; any other channels value gives
  // 3 bytes. The casts wrap values mod 256: at x = 2, y = 1 the pixel is 77, 31, 226 with alpha
  // 123.
  Bytes pixels;
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) {
      pixels.push_back(static_cast<std::uint8_t>(x * 37 + y * 3));
      pixels.push_back(static_cast<std::uint8_t>(y * 29 + x));
      pixels.push_back(static_cast<std::uint8_t>(255 - x * 11 - y * 7));
      if (channels == 4) pixels.push_back(static_cast<std::uint8_t>((x * 53 + y * 17) % 256));
    }
  return pixels;
}

inline std::uint8_t OverBlack(unsigned c, unsigned a) {
  // Rounds c * a / 255 to the nearest integer: c = 200, a = 128 gives (25600 + 127) / 255 = 100.
  return static_cast<std::uint8_t>((c * a + 127) / 255);
}

// R,G,B,A pixels composed over black.
inline Bytes OverBlack(const Bytes& rgba) {
  Bytes rgb;
  // Walks whole 4-byte pixels only; trailing bytes short of a pixel are dropped, and the alpha
  // itself is not copied out.
  for (std::size_t i = 0; i + 3 < rgba.size(); i += 4)
    for (int c = 0; c < 3; ++c) rgb.push_back(OverBlack(rgba[i + c], rgba[i + 3]));
  return rgb;
}

// --- PNG ------------------------------------------------------------------

struct PngLayout {
  int width = 0;
  int height = 0;
  // Passed straight to png_set_IHDR with bitDepth, so rows must already be packed for that type
  // and depth.
  int colorType = PNG_COLOR_TYPE_RGB;
  int bitDepth = 8;
  bool interlaced = false;
  Bytes rows{};  // the rows as the format stores them, big-endian 16-bit
  std::vector<png_color> palette{};
  Bytes transparency{};  // tRNS alphas of the palette entries
  Bytes iccProfile{};    // an iCCP chunk's profile
  bool srgbChunk = false;
  double fileGamma = 0;  // a gAMA chunk's, when above 0
};

inline Bytes MakePng(const PngLayout& layout) {
  Bytes out;
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png_create_info_struct(png);
  // libpng reports errors by longjmp back here, where the structs are destroyed and a
  // runtime_error is thrown.
  if (setjmp(png_jmpbuf(png))) {
    png_destroy_write_struct(&png, &info);
    throw std::runtime_error("libpng could not write the test picture");
  }
  // Output goes to out through this callback, which appends each block libpng hands it; the flush
  // callback is null.
  png_set_write_fn(
      png, &out,
      [](png_structp p, png_bytep data, png_size_t n) {
        auto* o = static_cast<Bytes*>(png_get_io_ptr(p));
        o->insert(o->end(), data, data + n);
      },
      nullptr);
  png_set_IHDR(png, info, static_cast<png_uint_32>(layout.width),
               static_cast<png_uint_32>(layout.height), layout.bitDepth, layout.colorType,
               layout.interlaced ? PNG_INTERLACE_ADAM7 : PNG_INTERLACE_NONE,
               PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  // Each optional chunk is set only when its field is filled, so a default layout adds none of
  // PLTE, tRNS, iCCP, sRGB or gAMA.
  if (!layout.palette.empty())
    png_set_PLTE(png, info, layout.palette.data(), static_cast<int>(layout.palette.size()));
  if (!layout.transparency.empty())
    png_set_tRNS(png, info, layout.transparency.data(),
                 static_cast<int>(layout.transparency.size()), nullptr);
  if (!layout.iccProfile.empty())
    png_set_iCCP(png, info, "test", PNG_COMPRESSION_TYPE_BASE, layout.iccProfile.data(),
                 static_cast<png_uint_32>(layout.iccProfile.size()));
  if (layout.srgbChunk) png_set_sRGB(png, info, PNG_sRGB_INTENT_PERCEPTUAL);
  if (layout.fileGamma > 0) png_set_gAMA(png, info, layout.fileGamma);
  png_write_info(png, info);
  // The row length is rows.size() / height, so rows must hold exactly height equal rows: 23 x 17
  // RGB gives 1173 / 17 = 69 bytes a row.
  const std::size_t stride = layout.rows.size() / static_cast<std::size_t>(layout.height);
  std::vector<png_bytep> rows;
  for (int y = 0; y < layout.height; ++y)
    rows.push_back(const_cast<png_bytep>(layout.rows.data()) +
                   stride * static_cast<std::size_t>(y));
  // png_write_image takes the whole picture at once and does the Adam7 passes itself when the
  // header asks for interlacing.
  png_write_image(png, rows.data());
  png_write_end(png, nullptr);
  png_destroy_write_struct(&png, &info);
  return out;
}

// --- GIF ------------------------------------------------------------------

struct GifFrame {
  int left = 0;
  int top = 0;
  int width = 0;
  int height = 0;
  // The indices stay top row first either way; MakeGif reorders lines into pass order.
  bool interlaced = false;
  int transparent = -1;  // NO_TRANSPARENT_COLOR
  Bytes indices{};       // width x height, top row first
};

// `palette` holds R,G,B triples, 2^k of them.
inline Bytes MakeGif(int screenWidth, int screenHeight, const Bytes& palette,
                     const std::vector<GifFrame>& frames) {
  Bytes out;
  int error = 0;
  GifFileType* gif = EGifOpen(
      &out,
      [](GifFileType* g, const GifByteType* data, int n) {
        auto* o = static_cast<Bytes*>(g->UserData);
        o->insert(o->end(), data, data + n);
        return n;
      },
      &error);
  // Colour count is palette.size() / 3.
  const int colours = static_cast<int>(palette.size() / 3);
  ColorMapObject* map =
      GifMakeMapObject(colours, reinterpret_cast<const GifColorType*>(palette.data()));
  // Asks for a GIF89 header, which the graphics control extensions below belong to.
  EGifSetGifVersion(gif, true);
  // 8 is the colour resolution and 0 the background index; ok then carries the first failure
  // through, since every later call is skipped once it is false.
  bool ok = EGifPutScreenDesc(gif, screenWidth, screenHeight, 8, 0, map) == GIF_OK;
  for (const GifFrame& frame : frames) {
    if (frame.transparent >= 0) {
      // A graphics control block is written only for a frame with a transparent index, with
      // disposal set to do-not-dispose.
      GraphicsControlBlock control{};
      control.DisposalMode = DISPOSE_DO_NOT;
      control.TransparentColor = frame.transparent;
      GifByteType block[4];
      EGifGCBToExtension(&control, block);
      ok = ok && EGifPutExtension(gif, GRAPHICS_EXT_FUNC_CODE, 4, block) == GIF_OK;
    }
    ok = ok && EGifPutImageDesc(gif, frame.left, frame.top, frame.width, frame.height,
                                frame.interlaced, nullptr) == GIF_OK;
    // An interlaced frame's lines go in the order of its four passes.
    std::vector<int> order;
    if (frame.interlaced) {
      // Passes start at rows 0, 4, 2, 1 and step by 8, 8, 4, 2: a 19-row frame goes 0, 8, 16, then
      // 4, 12, then 2, 6, 10, 14, 18, then the odd rows.
      const int start[] = {0, 4, 2, 1}, step[] = {8, 8, 4, 2};
      for (int pass = 0; pass < 4; ++pass)
        for (int y = start[pass]; y < frame.height; y += step[pass]) order.push_back(y);
    } else {
      for (int y = 0; y < frame.height; ++y) order.push_back(y);
    }
    for (int y : order)
      ok = ok && EGifPutLine(gif,
                             const_cast<GifPixelType*>(frame.indices.data()) +
                                 static_cast<std::size_t>(y) * frame.width,
                             frame.width) == GIF_OK;
  }
  // The close is evaluated before ok, so it always runs, even after a failure; the colour map is
  // freed only after the close.
  ok = EGifCloseFile(gif, &error) == GIF_OK && ok;
  GifFreeMapObject(map);
  if (!ok) throw std::runtime_error("giflib could not write the test picture");
  return out;
}

// --- WebP -----------------------------------------------------------------

inline Bytes TakeWebp(std::uint8_t* data, std::size_t size) {
  // A null buffer or zero size means the encoder failed; otherwise the bytes are copied and the
  // library's buffer released with WebPFree.
  if (!data || size == 0) throw std::runtime_error("libwebp could not write the test picture");
  Bytes out(data, data + size);
  WebPFree(data);
  return out;
}

inline Bytes MakeWebpLossless(const Bytes& pixels, int width, int height, int channels) {
  std::uint8_t* data = nullptr;
  // The stride is width times channels, and any channels value other than 4 is read as packed RGB.
  const std::size_t size =
      channels == 4 ? WebPEncodeLosslessRGBA(pixels.data(), width, height, width * 4, &data)
                    : WebPEncodeLosslessRGB(pixels.data(), width, height, width * 3, &data);
  return TakeWebp(data, size);
}

inline Bytes MakeWebpLossy(const Bytes& rgb, int width, int height) {
  std::uint8_t* data = nullptr;
  // Quality 90 on libwebp's 0..100 scale.
  const std::size_t size = WebPEncodeRGB(rgb.data(), width, height, width * 3, 90, &data);
  return TakeWebp(data, size);
}

// An animation of R,G,B,A frames of width x height, lossless, or lossy at
// `lossyQuality` when that is given.
inline Bytes MakeWebpAnimation(const std::vector<Bytes>& frames, int width, int height,
                               std::optional<float> lossyQuality = std::nullopt) {
  WebPAnimEncoderOptions options;
  WebPAnimEncoderOptionsInit(&options);
  WebPAnimEncoder* encoder = WebPAnimEncoderNew(width, height, &options);
  WebPConfig config;
  WebPConfigInit(&config);
  // One config serves every frame: lossless unless a quality is given.
  config.lossless = lossyQuality ? 0 : 1;
  if (lossyQuality) config.quality = *lossyQuality;
  int timestamp = 0;
  for (const Bytes& frame : frames) {
    WebPPicture picture;
    WebPPictureInit(&picture);
    // use_argb makes the picture hold ARGB, which WebPPictureImportRGBA fills from the R,G,B,A
    // rows.
    picture.use_argb = 1;
    picture.width = width;
    picture.height = height;
    WebPPictureImportRGBA(&picture, frame.data(), width * 4);
    WebPAnimEncoderAdd(encoder, &picture, timestamp, &config);
    WebPPictureFree(&picture);
    // Frames start 100 ms apart.
    timestamp += 100;
  }
  // A null picture ends the stream at the last timestamp, which gives the last frame its 100 ms
  // duration.
  WebPAnimEncoderAdd(encoder, nullptr, timestamp, nullptr);
  WebPData data;
  WebPDataInit(&data);
  WebPAnimEncoderAssemble(encoder, &data);
  WebPAnimEncoderDelete(encoder);
  // The assembled bytes are copied out before WebPDataClear frees them; an empty result is the
  // only failure reported.
  Bytes out(data.bytes, data.bytes + data.size);
  WebPDataClear(&data);
  if (out.empty()) throw std::runtime_error("libwebpmux could not write the test animation");
  return out;
}

// --- TIFF -----------------------------------------------------------------

struct TiffPage {
  int width = 0;
  int height = 0;
  int samples = 3;  // per pixel
  int bitsPerSample = 8;
  int photometric = PHOTOMETRIC_RGB;
  int rowsPerStrip = 0;  // 0: tiled with the tile size below
  // Side of each square tile, used only when rowsPerStrip is 0.
  int tileSide = 16;
  bool unassociatedAlpha = false;
  int compression = COMPRESSION_LZW;
  Bytes data{};                           // contiguous samples, native byte order for 16 bits
  std::vector<std::uint16_t> colormap{};  // 3 * 2^bits entries: reds, greens, blues
  std::uint32_t subfileType = 0;          // FILETYPE_REDUCEDIMAGE for a reduced page
  int subPages = 0;                       // the next this many pages are this one's sub-pages
  Bytes iccProfile{};                     // TIFFTAG_ICCPROFILE
};

// Writes `pages` into a TIFF file at `path` with libtiff.
inline void WriteTiff(const std::string& path, const std::vector<TiffPage>& pages) {
  // Creates or replaces the file at path; each page then becomes one directory, written in order.
  TIFF* tiff = TIFFOpen(path.c_str(), "w");
  if (!tiff) throw std::runtime_error("libtiff could not create the test picture");
  for (const TiffPage& page : pages) {
    TIFFSetField(tiff, TIFFTAG_IMAGEWIDTH, page.width);
    TIFFSetField(tiff, TIFFTAG_IMAGELENGTH, page.height);
    TIFFSetField(tiff, TIFFTAG_SAMPLESPERPIXEL, page.samples);
    TIFFSetField(tiff, TIFFTAG_BITSPERSAMPLE, page.bitsPerSample);
    TIFFSetField(tiff, TIFFTAG_PHOTOMETRIC, page.photometric);
    TIFFSetField(tiff, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
    TIFFSetField(tiff, TIFFTAG_COMPRESSION, page.compression);
    // SUBFILETYPE is written only when non-zero.
    if (page.subfileType != 0) TIFFSetField(tiff, TIFFTAG_SUBFILETYPE, page.subfileType);
    if (page.subPages > 0) {
      // libtiff writes the offsets as it writes the next directories.
      const std::vector<toff_t> offsets(static_cast<std::size_t>(page.subPages), 0);
      TIFFSetField(tiff, TIFFTAG_SUBIFD, static_cast<std::uint16_t>(page.subPages), offsets.data());
    }
    if (!page.iccProfile.empty())
      TIFFSetField(tiff, TIFFTAG_ICCPROFILE, static_cast<std::uint32_t>(page.iccProfile.size()),
                   page.iccProfile.data());
    if (page.unassociatedAlpha) {
      const std::uint16_t extra[] = {EXTRASAMPLE_UNASSALPHA};
      TIFFSetField(tiff, TIFFTAG_EXTRASAMPLES, 1, extra);
    }
    if (!page.colormap.empty()) {
      const std::size_t n = page.colormap.size() / 3;
      TIFFSetField(tiff, TIFFTAG_COLORMAP, page.colormap.data(), page.colormap.data() + n,
                   page.colormap.data() + 2 * n);
    }
    // Bytes in one row of contiguous samples: 37 x 3 x 8 / 8 = 111 for 8-bit RGB, 13 x 3 x 16 / 8
    // = 78 for 16-bit.
    const std::size_t rowBytes =
        static_cast<std::size_t>(page.width) * page.samples * page.bitsPerSample / 8;
    if (page.rowsPerStrip > 0) {
      // In strips, rows go in one at a time from top to bottom, the order libtiff needs for
      // scanlines of a compressed file.
      TIFFSetField(tiff, TIFFTAG_ROWSPERSTRIP, page.rowsPerStrip);
      for (int y = 0; y < page.height; ++y)
        TIFFWriteScanline(tiff, const_cast<std::uint8_t*>(page.data.data()) + rowBytes * y, y, 0);
    } else {
      TIFFSetField(tiff, TIFFTAG_TILEWIDTH, page.tileSide);
      TIFFSetField(tiff, TIFFTAG_TILELENGTH, page.tileSide);
      const std::size_t pixelBytes =
          static_cast<std::size_t>(page.samples) * page.bitsPerSample / 8;
      // One tile buffer of tileSide squared pixels, reused for every tile.
      Bytes tile(static_cast<std::size_t>(page.tileSide) * page.tileSide * pixelBytes);
      for (int ty = 0; ty < page.height; ty += page.tileSide)
        for (int tx = 0; tx < page.width; tx += page.tileSide) {
          // Each tile is zeroed first, so the part past the picture's edge is 0: a 37 x 7 page in
          // 16-pixel tiles has tiles at columns 0, 16 and 32, the last holding 5 columns, and each
          // holding 7 rows.
          std::fill(tile.begin(), tile.end(), 0);
          for (int y = 0; y < page.tileSide && ty + y < page.height; ++y)
            for (int x = 0; x < page.tileSide && tx + x < page.width; ++x)
              std::memcpy(&tile[(static_cast<std::size_t>(y) * page.tileSide + x) * pixelBytes],
                          &page.data[rowBytes * (ty + y) + (tx + x) * pixelBytes], pixelBytes);
          TIFFWriteTile(tiff, tile.data(), tx, ty, 0, 0);
        }
    }
    // Finishes this page's directory, so the next page starts a new one.
    TIFFWriteDirectory(tiff);
  }
  TIFFClose(tiff);
}

// --- HEIF -----------------------------------------------------------------

// Encodes R,G,B pixels as HEIC (HEVC) or AVIF (AV1), with the orientation
// the library writes as rotation and mirror boxes.
inline Bytes MakeHeif(const Bytes& rgb, int width, int height, heif_compression_format format,
                      heif_orientation orientation = heif_orientation_normal) {
  heif_context* context = heif_context_alloc();
  heif_encoder* encoder = nullptr;
  heif_error error = heif_context_get_encoder_for_format(context, format, &encoder);
  // Without an encoder for the format, the context is freed and a runtime_error carries libheif's
  // message.
  if (error.code != heif_error_Ok) {
    heif_context_free(context);
    throw std::runtime_error(std::string("no HEIF encoder: ") + error.message);
  }
  heif_encoder_set_lossy_quality(encoder, 90);
  heif_image* image = nullptr;
  // One interleaved 8-bit R,G,B plane; its stride may be wider than width * 3, so rows are copied
  // one at a time.
  heif_image_create(width, height, heif_colorspace_RGB, heif_chroma_interleaved_RGB, &image);
  heif_image_add_plane(image, heif_channel_interleaved, width, height, 8);
  int stride = 0;
  std::uint8_t* plane = heif_image_get_plane(image, heif_channel_interleaved, &stride);
  for (int y = 0; y < height; ++y)
    std::memcpy(plane + static_cast<std::ptrdiff_t>(stride) * y,
                rgb.data() + static_cast<std::size_t>(y) * width * 3,
                static_cast<std::size_t>(width) * 3);
  heif_encoding_options* options = heif_encoding_options_alloc();
  // The orientation travels in the encoding options.
  options->image_orientation = orientation;
  error = heif_context_encode_image(context, image, encoder, options, nullptr);
  heif_encoding_options_free(options);
  // Image and encoder are released before the write, which needs only the context.
  heif_image_release(image);
  heif_encoder_release(encoder);
  Bytes out;
  if (error.code == heif_error_Ok) {
    heif_writer writer{};
    writer.writer_api_version = 1;
    // A captureless lambda, so it converts to the C function pointer; it appends each block to the
    // vector passed as user data and always reports success.
    writer.write = [](heif_context*, const void* data, size_t size, void* user) {
      auto* o = static_cast<Bytes*>(user);
      o->insert(o->end(), static_cast<const std::uint8_t*>(data),
                static_cast<const std::uint8_t*>(data) + size);
      return heif_error{heif_error_Ok, heif_suberror_Unspecified, "ok"};
    };
    error = heif_context_write(context, &writer, &out);
  }
  heif_context_free(context);
  // The context is freed on every path before an encode or write error is thrown.
  if (error.code != heif_error_Ok)
    throw std::runtime_error(std::string("libheif could not write the test picture: ") +
                             error.message);
  return out;
}

// The library's own decode of a HEIF file's primary image to R,G,B, with its
// transformations; fills `width` and `height`.
inline Bytes DecodeHeifWithLibrary(const Bytes& file, int& width, int& height) {
  heif_context* context = heif_context_alloc();
  // Reads without copying, so file must outlive the context, which is freed before returning.
  heif_context_read_from_memory_without_copy(context, file.data(), file.size(), nullptr);
  heif_image_handle* handle = nullptr;
  heif_context_get_primary_image_handle(context, &handle);
  heif_image* image = nullptr;
  const heif_error error =
      heif_decode_image(handle, &image, heif_colorspace_RGB, heif_chroma_interleaved_RGB, nullptr);
  Bytes rgb;
  if (error.code == heif_error_Ok) {
    // Size comes from the decoded image, so it can differ from the encoded size when the
    // orientation turns the picture.
    width = heif_image_get_width(image, heif_channel_interleaved);
    height = heif_image_get_height(image, heif_channel_interleaved);
    int stride = 0;
    const std::uint8_t* plane =
        heif_image_get_plane_readonly(image, heif_channel_interleaved, &stride);
    for (int y = 0; y < height; ++y)
      rgb.insert(rgb.end(), plane + static_cast<std::ptrdiff_t>(stride) * y,
                 plane + static_cast<std::ptrdiff_t>(stride) * y + width * 3);
    heif_image_release(image);
  }
  heif_image_handle_release(handle);
  heif_context_free(context);
  // The handle and context are released before a decode error is thrown.
  if (error.code != heif_error_Ok) throw std::runtime_error("libheif could not decode");
  return rgb;
}

}  // namespace kvl::test
