#pragma once
// JpegDecompressor: libjpeg's decompressor over a picture's source, read a
// buffer at a time as the library asks, wrapped so that it is always destroyed and so that every
// fatal library error comes out as one of our exceptions. The library never prints and never exits;
// the first of its warnings is kept as text.

#include <csetjmp>
#include <cstddef>
#include <cstdint>
#include <cstdio>  // jpeglib.h needs FILE and size_t declared before it
#include <memory>
#include <string_view>

#include <jpeglib.h>

#include "base/memory_budget.h"
#include "picture/encoded_picture.h"
#include "picture/picture.h"

namespace kvl {

// The kind's name in the refusals the readers share ("JPEG error: the
// picture is too large (...)").
inline constexpr std::string_view kJpegKind = "JPEG";

// The decoder's working memory (libjpeg's own pools, including the
// whole-picture coefficient buffer of progressive files) may not exceed this.
// 256 MiB holds a progressive 4:2:0 picture of about 89 megapixels (cameras
// write baseline files, which need no such buffer), while a few kilobytes claiming 65,500 x 65,500
// progressive pixels (8 GiB of coefficients or more) is refused instead of exhausting the machine.
// A picture whose coefficients do not fit is refused as too large when its decode starts; anywhere
// else, going over the budget is the library's fatal error, which we report as "Out of memory".
inline constexpr long kJpegMemoryLimit = 256L * 1024 * 1024;

// Pictures of more pixels than this are refused as too large when decoding
// starts. 600 megapixels is
// far above any camera (the largest sensors, multi-shot modes included, give
// about 400) and bounds the work: a greyscale picture, every row of which
// must pass through the dithering quantizer, takes about five seconds at
// this size, while a few kilobytes of baseline data claiming 65,500 x 65,500
// pixels (4.3 gigapixels) would keep the window busy for most of a minute.
// Progressive files are bounded sooner, by kJpegMemoryLimit.
inline constexpr std::uint64_t kMaxJpegPixels = kMaxDecodePixels;

// Files with more scans than this are refused while they are read. Cameras
// and encoders write at most about ten; a few kilobytes of empty refinement
// scans, each of which makes the library pass over the whole picture's
// coefficients again, would otherwise cost minutes of processor time.
inline constexpr int kMaxJpegScans = 1000;

// The message code that stands for our scan limit, far beyond the library's
// own (about 130 of them).
inline constexpr int kJpegTooManyScansCode = 10000;

// Raises the exception for libjpeg's fatal message `code`: EOutOfMemory for
// the library's memory failures, EJPEG with the code for everything else.
[[noreturn]] void RaiseJpegError(int code);

// What the decompressor holds of its file at a time: the library asks for
// the next bytes when it has used these. A camera's file costs a few dozen
// reads, and memory no longer follows the file's size.
inline constexpr std::size_t kJpegReadBuffer = std::size_t{64} << 10;
// Enough for a header read alone (the segments before the first scan, a
// large EXIF block skipped in the file unread), so that the load reads
// little of what the decode reads again.
inline constexpr std::size_t kJpegHeaderReadBuffer = std::size_t{4} << 10;

class JpegDecompressor {
 public:
  // Reads `source` from its start (a copy shares its file). An empty source
  // fails at ReadHeader with the library's "empty input file" code; one that
  // ends early reads as a cut file (a warning, then the library's own end);
  // one whose file changed since its load, or cannot be read, stops the
  // decode there with the library's "premature end of input file", so its
  // bytes are never mixed with the loaded ones.
  // `bufferBytes`: what is read at a time.
  explicit JpegDecompressor(PictureSource source, std::size_t bufferBytes = kJpegReadBuffer);
  ~JpegDecompressor();
  JpegDecompressor(const JpegDecompressor&) = delete;
  JpegDecompressor& operator=(const JpegDecompressor&) = delete;

  jpeg_decompress_struct& info() { return info_; }
  const jpeg_decompress_struct& info() const { return info_; }

  // Each call below raises (RaiseJpegError) on a fatal library error; after
  // one, only destruction is left.
  void ReadHeader();            // jpeg_read_header, image required
  void CalcOutputDimensions();  // jpeg_calc_output_dimensions
  // jpeg_start_decompress, once the coefficient buffer of a file whose
  // scans must be gathered first has its share of the process's budget
  // (waiting for it; too large when it can never fit).
  void Start();
  void ReadScanline(JSAMPROW row);       // exactly one row
  void SkipScanlines(JDIMENSION count);  // jpeg_skip_scanlines

  // The library's text of the first warning it gave so far (corrupt data,
  // the file's end missing: it goes on, with grey where data is lacking),
  // empty when none.
  std::string_view FirstWarning() const { return errors_.warning; }

  // Our handlers, reached from libjpeg through these structs' first members.
  struct ErrorManager {
    jpeg_error_mgr pub;
    std::jmp_buf jump;
    int code;
    // Formatted inside the library's call, so into storage that needs no
    // allocation; empty until the first warning.
    char warning[JMSG_LENGTH_MAX];
  };
  struct BufferedSource {
    jpeg_source_mgr pub;
    const PictureSource* source;
    std::uint64_t next;  // where the next read of the file starts
    JOCTET* buffer;
    std::size_t capacity;  // the buffer's bytes
  };

 private:
  jpeg_decompress_struct info_{};
  ErrorManager errors_{};
  PictureSource picture_;
  std::unique_ptr<JOCTET[]> buffer_;
  BufferedSource source_{};
  jpeg_progress_mgr progress_{};
  // The whole-picture coefficient buffer's share of the process's budget,
  // held from Start until destruction.
  MemoryReservation reservation_;
  bool created_ = false;
};

}  // namespace kvl
