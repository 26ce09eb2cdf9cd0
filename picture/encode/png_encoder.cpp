// libpng behind one call, through its table (picture/libs/png_library.h):
// its failures come back as an Error, never as a longjmp through C++
// frames.

#include "picture/encode/png_encoder.h"

#include <csetjmp>
#include <cstdio>
#include <string>

#include "base/errors.h"
#include "picture/libs/png_library.h"
#include "picture/out_of_memory.h"

namespace kvl {

namespace {

constexpr std::size_t kMaxPngMessage = 200;

// Where libpng puts the encoded file, and why it stopped if it did.
struct PngOutput {
  std::vector<std::uint8_t> bytes;
  char message[kMaxPngMessage] = {};
};

void OnPngError(png_structp png, png_const_charp message) {
  auto* output = static_cast<PngOutput*>(Png().getErrorPtr(png));
  std::snprintf(output->message, sizeof output->message, "%s", message);
  Png().Jump(png, 1);
}

void OnPngWarning(png_structp, png_const_charp) {}

void OnPngWrite(png_structp png, png_bytep data, png_size_t length) {
  auto* output = static_cast<PngOutput*>(Png().getIoPtr(png));
  const bool outOfMemory =
      RanOutOfMemory([&] { output->bytes.insert(output->bytes.end(), data, data + length); });
  // Leaves through longjmp only outside the handler, with nothing to unwind.
  if (outOfMemory) Png().Fail(png, "Out of memory");
}

void OnPngFlush(png_structp) {}

// The setjmp frame holds no C++ object with a destructor, so libpng's
// longjmp out of a failure skips nothing.
bool EncodeRows(const PngFunctions& library, png_structp png, png_infop info, png_uint_32 width,
                png_uint_32 height, png_bytepp rows) {
  if (setjmp(library.JumpBuffer(png))) return false;
  library.setIhdr(png, info, width, height, 8, PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE,
                  PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  library.writeInfo(png, info);
  library.writeImage(png, rows);
  library.writeEnd(png, info);
  return true;
}

class PngEncoder {
 public:
  explicit PngEncoder(PngOutput& output) : library_(Png()) {
    png_ = library_.createWriteStruct(PNG_LIBPNG_VER_STRING, &output, OnPngError, OnPngWarning);
    if (png_ != nullptr) info_ = library_.createInfoStruct(png_);
    if (png_ == nullptr || info_ == nullptr) {
      library_.destroyWriteStruct(&png_, &info_);
      throw EOutOfMemory();
    }
    library_.setWriteFn(png_, &output, OnPngWrite, OnPngFlush);
  }
  ~PngEncoder() { library_.destroyWriteStruct(&png_, &info_); }
  PngEncoder(const PngEncoder&) = delete;
  PngEncoder& operator=(const PngEncoder&) = delete;

  const PngFunctions& library() const { return library_; }
  png_structp png() const { return png_; }
  png_infop info() const { return info_; }

 private:
  const PngFunctions& library_;
  png_structp png_ = nullptr;
  png_infop info_ = nullptr;
};

}  // namespace

std::vector<std::uint8_t> EncodeRgbPng(int width, int height, std::span<const std::uint8_t> rgb) {
  const std::size_t rowBytes = static_cast<std::size_t>(width) * 3;
  if (width <= 0 || height <= 0 || rgb.size() != rowBytes * static_cast<std::size_t>(height))
    throw Error("Cannot encode the PNG file: the picture's size does not match its pixels");
  // libpng reads the rows but takes them as non-const pointers.
  std::vector<png_bytep> rows(static_cast<std::size_t>(height));
  for (int y = 0; y < height; ++y)
    rows[static_cast<std::size_t>(y)] =
        const_cast<png_bytep>(&rgb[static_cast<std::size_t>(y) * rowBytes]);

  PngOutput output;
  PngEncoder encoder(output);
  if (!EncodeRows(encoder.library(), encoder.png(), encoder.info(), static_cast<png_uint_32>(width),
                  static_cast<png_uint_32>(height), rows.data()))
    throw Error(std::string("Cannot encode the PNG file: ") + output.message);
  return std::move(output.bytes);
}

}  // namespace kvl
