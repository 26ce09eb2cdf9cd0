// kvl export: renders a slide's picture as an 8-bit RGB PNG file.

#include <unistd.h>

#include <csetjmp>
#include <cstdio>
#include <iostream>
#include <new>
#include <string>
#include <vector>

#include <png.h>

#include "base/atomic_file.h"
#include "base/color.h"
#include "base/errors.h"
#include "cli/commands.h"
#include "slide/slide.h"

namespace kvl::cli {

namespace {

constexpr const char* kExportHelp =
    "Usage: kvl export SLIDE OUT.png\n"
    "\n"
    "Renders the slide's 320 x 240 picture as an 8-bit RGB PNG file, each\n"
    "RGB565 channel widened to 8 bits by repeating its top bits. An existing\n"
    "OUT.png is replaced only once the new one is complete; an OUT.png that\n"
    "is a device or a FIFO is written to directly. OUT.png \"-\" writes the\n"
    "PNG to standard output.\n"
    "\n"
    "Exit status: 0 written, 1 the slide or the PNG file failed, 2 bad usage.\n";

constexpr std::size_t kMaxPngMessage = 200;

// Where libpng puts the encoded file, and why it stopped if it did.
struct PngOutput {
  std::vector<std::uint8_t> bytes;
  char message[kMaxPngMessage] = {};
};

void OnPngError(png_structp png, png_const_charp message) {
  auto* output = static_cast<PngOutput*>(png_get_error_ptr(png));
  std::snprintf(output->message, sizeof output->message, "%s", message);
  png_longjmp(png, 1);
}

void OnPngWarning(png_structp, png_const_charp) {}

void OnPngWrite(png_structp png, png_bytep data, png_size_t length) {
  auto* output = static_cast<PngOutput*>(png_get_io_ptr(png));
  bool outOfMemory = false;
  try {
    output->bytes.insert(output->bytes.end(), data, data + length);
  } catch (const std::bad_alloc&) {
    outOfMemory = true;
  }
  // Leaves through longjmp only outside the handler, with nothing to unwind.
  if (outOfMemory) png_error(png, "Out of memory");
}

void OnPngFlush(png_structp) {}

// The setjmp frame holds no C++ object with a destructor, so libpng's
// longjmp out of a failure skips nothing.
bool EncodeRows(png_structp png, png_infop info, png_bytepp rows) {
  if (setjmp(png_jmpbuf(png))) return false;
  png_set_IHDR(png, info, kSlideWidth, kSlideHeight, 8, PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE,
               PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  png_write_info(png, info);
  png_write_image(png, rows);
  png_write_end(png, info);
  return true;
}

class PngEncoder {
 public:
  explicit PngEncoder(PngOutput& output) {
    png_ = png_create_write_struct(PNG_LIBPNG_VER_STRING, &output, OnPngError, OnPngWarning);
    if (png_ != nullptr) info_ = png_create_info_struct(png_);
    if (png_ == nullptr || info_ == nullptr) {
      png_destroy_write_struct(&png_, &info_);
      throw EOutOfMemory();
    }
    png_set_write_fn(png_, &output, OnPngWrite, OnPngFlush);
  }
  ~PngEncoder() { png_destroy_write_struct(&png_, &info_); }
  PngEncoder(const PngEncoder&) = delete;
  PngEncoder& operator=(const PngEncoder&) = delete;

  png_structp png() const { return png_; }
  png_infop info() const { return info_; }

 private:
  png_structp png_ = nullptr;
  png_infop info_ = nullptr;
};

std::vector<std::uint8_t> EncodePng(const Slide& slide) {
  constexpr std::size_t kRowBytes = std::size_t{kSlideWidth} * 3;
  std::vector<std::uint8_t> rgb(kRowBytes * kSlideHeight);
  for (int y = 0; y < kSlideHeight; ++y)
    for (int x = 0; x < kSlideWidth; ++x) {
      const TColor c = WidenRgb565(slide.PixelAt(x, y));
      std::uint8_t* p = &rgb[static_cast<std::size_t>(y) * kRowBytes + std::size_t(x) * 3];
      p[0] = RedOf(c);
      p[1] = GreenOf(c);
      p[2] = BlueOf(c);
    }
  std::vector<png_bytep> rows(kSlideHeight);
  for (int y = 0; y < kSlideHeight; ++y) rows[y] = &rgb[static_cast<std::size_t>(y) * kRowBytes];

  PngOutput output;
  PngEncoder encoder(output);
  if (!EncodeRows(encoder.png(), encoder.info(), rows.data()))
    throw Error(std::string("Cannot encode the PNG file: ") + output.message);
  return std::move(output.bytes);
}

}  // namespace

int RunExport(std::span<const std::string> args) {
  std::vector<std::string> names;
  if (const auto status = CollectOperands(args, "export", kExportHelp, names)) return *status;
  if (names.size() != 2) return UsageError("export", "expected a slide and a PNG file name");
  const std::string& slideName = names[0];
  const std::string& pngName = names[1];

  Slide slide;
  try {
    slide = ReadSlideFile(slideName);
  } catch (const Error& error) {
    ReportFailure(slideName, error.message());
    return kExitFailed;
  }
  const bool toStandardOutput = pngName == "-";
  try {
    const std::vector<std::uint8_t> png = EncodePng(slide);
    if (toStandardOutput) {
      std::cout.flush();
      WriteAllTo(STDOUT_FILENO, png);
    } else {
      // The slide writer's atomic replace: a failed export leaves neither a
      // partial PNG nor a damaged earlier one.
      WriteFileAtomically(pngName, png);
    }
  } catch (const Error& error) {
    ReportFailure(toStandardOutput ? "standard output" : pngName, error.message());
    return kExitFailed;
  }
  return kExitOk;
}

}  // namespace kvl::cli
