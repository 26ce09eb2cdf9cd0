#include "picture/libs/png_picture.h"

#include <csetjmp>
#include <cstdio>
#include <limits>
#include <stdexcept>
#include <utility>

#include <png.h>

#include "base/errors.h"
#include "picture/libs/memory_source.h"
#include "picture/out_of_memory.h"

namespace kvl {

namespace {

constexpr std::string_view kKind = "PNG";

// Where libpng's last error's text is kept.
struct PngMessage {
  char text[256] = {};
  bool stopped = false;  // the decode was given up, no fault of the file's
};

// Fatal errors leave libpng by longjmp back to RunGuarded, keeping the text.
[[noreturn]] void OnError(png_structp png, png_const_charp text) {
  auto* message = static_cast<PngMessage*>(png_get_error_ptr(png));
  std::snprintf(message->text, sizeof message->text, "%s", text);
  png_longjmp(png, 1);
}

// Warnings (a bad ancillary chunk, a damaged profile) change nothing we use.
void OnWarning(png_structp, png_const_charp) {}

// Called by libpng after each row it has read, every pass of an interlaced
// picture included: a decode given up stops within a row.
void WatchStop(png_structp png, png_uint_32, int) {
  if (!DecodeStopAsked()) return;
  static_cast<PngMessage*>(png_get_error_ptr(png))->stopped = true;
  png_error(png, "stopped");
}

void ReadFromMemory(png_structp png, png_bytep out, png_size_t count) {
  auto& source = *static_cast<MemorySource*>(png_get_io_ptr(png));
  // libpng's own reader says this of a file that ends early.
  if (count > source.left()) png_error(png, "Read Error");
  source.Read(out, count);
}

// Runs one library step. Neither this frame nor `step` holds a C++ object
// with a destructor, so the longjmp of OnError may leave them. Returns false,
// with the text in the reader's message, when the step failed.
bool RunGuarded(png_structp png, png_infop info, void (*step)(png_structp, png_infop, void*),
                void* argument) {
  if (setjmp(png_jmpbuf(png)) != 0) return false;
  step(png, info, argument);
  return true;
}

// The layout of the rows libpng gives once its transformations are set.
struct RowLayout {
  png_uint_32 width = 0;
  png_uint_32 height = 0;
  int channels = 0;  // 3 (R,G,B) or 4 (R,G,B,A)
  bool interlaced = false;
  std::size_t rowBytes = 0;
};

// Reads the header and asks for 8-bit R,G,B or R,G,B,A rows: palettes and
// grey expand, tRNS becomes alpha, 16-bit channels are rounded.
void ReadInfoStep(png_structp png, png_infop info, void* argument) {
  auto* layout = static_cast<RowLayout*>(argument);
  png_read_info(png, info);
  png_set_expand(png);
  if (png_get_bit_depth(png, info) == 16) png_set_scale_16(png);
  if ((png_get_color_type(png, info) & PNG_COLOR_MASK_COLOR) == 0) png_set_gray_to_rgb(png);
  layout->interlaced = png_set_interlace_handling(png) > 1;
  png_read_update_info(png, info);
  layout->width = png_get_image_width(png, info);
  layout->height = png_get_image_height(png, info);
  layout->channels = png_get_channels(png, info);
  layout->rowBytes = png_get_rowbytes(png, info);
}

void ReadRowStep(png_structp png, png_infop, void* argument) {
  png_read_row(png, static_cast<png_bytep>(argument), nullptr);
}

void ReadImageStep(png_structp png, png_infop, void* argument) {
  png_read_image(png, static_cast<png_bytepp>(argument));
}

// The library's two structures, released on every way out, a failing
// constructor of PngReader included.
struct PngHandles {
  png_structp png = nullptr;
  png_infop info = nullptr;
  PngHandles() = default;
  PngHandles(const PngHandles&) = delete;
  PngHandles& operator=(const PngHandles&) = delete;
  ~PngHandles() {
    if (png) png_destroy_read_struct(&png, &info, nullptr);
  }
};

// One libpng reader over bytes in memory.
class PngReader {
 public:
  explicit PngReader(SharedBytes bytes) : bytes_(std::move(bytes)), source_(*bytes_) {
    handles_.png = png_create_read_struct(PNG_LIBPNG_VER_STRING, &message_, OnError, OnWarning);
    if (handles_.png) handles_.info = png_create_info_struct(handles_.png);
    if (!handles_.png || !handles_.info) throw EOutOfResources();
    png_set_read_fn(handles_.png, &source_, ReadFromMemory);
    png_set_read_status_fn(handles_.png, WatchStop);
    // The width limit refuses a wild header before any row is made; the
    // height costs nothing row by row.
    png_set_user_limits(handles_.png, static_cast<png_uint_32>(kMaxDecodeWidth), PNG_UINT_31_MAX);
    Run(ReadInfoStep, &layout_);
    if (layout_.channels != 3 && layout_.channels != 4)
      throw EPictureError(kKind, "unexpected number of channels");
    // Row by row only one row is held; an interlaced file is decoded whole.
    CheckDecodeSize(
        kKind, layout_.width, layout_.height, static_cast<unsigned>(layout_.channels),
        layout_.interlaced ? PictureMemoryCap() : std::numeric_limits<std::uint64_t>::max());
  }
  PngReader(const PngReader&) = delete;
  PngReader& operator=(const PngReader&) = delete;

  const RowLayout& layout() const { return layout_; }

  void Run(void (*step)(png_structp, png_infop, void*), void* argument) {
    if (failed_ || !RunGuarded(handles_.png, handles_.info, step, argument)) {
      failed_ = true;  // libpng's state after a longjmp is good for nothing more
      if (message_.stopped) throw DecodeStopped();
      throw EPictureError(kKind, message_.text);
    }
  }

 private:
  SharedBytes bytes_;
  MemorySource source_;
  PngMessage message_;
  PngHandles handles_;
  RowLayout layout_;
  bool failed_ = false;
};

class PngRows : public RowDecoder {
 public:
  explicit PngRows(std::unique_ptr<PngReader> reader)
      : reader_(std::move(reader)), row_(reader_->layout().rowBytes) {}

  void ReadRow(std::uint8_t* rgb) override {
    const RowLayout& layout = reader_->layout();
    if (layout.channels == 3) {
      reader_->Run(ReadRowStep, rgb);
      return;
    }
    reader_->Run(ReadRowStep, row_.data());
    RgbaRowOverBlack(row_.data(), static_cast<int>(layout.width), rgb);
  }

  // Every row has to pass through the inflater; only the copy is saved.
  void SkipRows(int count) override {
    for (int i = 0; i < count; ++i) reader_->Run(ReadRowStep, row_.data());
  }

 private:
  std::unique_ptr<PngReader> reader_;
  std::vector<std::uint8_t> row_;
};

std::unique_ptr<RowDecoder> DecodeWhole(PngReader& reader) {
  const RowLayout& layout = reader.layout();
  // The picture and its table of rows, taken from the budget before either
  // is made; the header check keeps them within one picture's cap.
  MemoryReservation reservation = ReservePicture(
      kKind, std::uint64_t{layout.rowBytes} * layout.height + sizeof(png_bytep) * layout.height,
      layout.width, layout.height);
  std::vector<std::uint8_t> pixels;
  std::vector<png_bytep> rows;
  OutOfMemoryAs<EOutOfResources>([&] {
    pixels.resize(layout.rowBytes * layout.height);
    rows.resize(layout.height);
  });
  for (png_uint_32 y = 0; y < layout.height; ++y) rows[y] = pixels.data() + layout.rowBytes * y;
  reader.Run(ReadImageStep, rows.data());
  const int width = static_cast<int>(layout.width);
  const int height = static_cast<int>(layout.height);
  if (layout.channels == 4) {
    // Composed in place: each R,G,B triple lands at or before its source.
    for (int y = 0; y < height; ++y)
      RgbaRowOverBlack(rows[static_cast<std::size_t>(y)], width,
                       pixels.data() + static_cast<std::size_t>(y) * width * 3);
    pixels.resize(static_cast<std::size_t>(width) * height * 3);
  }
  rows = {};
  return std::make_unique<WholeRows>(std::move(pixels), width, height, std::move(reservation));
}

}  // namespace

PngImage::Size PngImage::ReadSize(const SharedBytes& bytes) const {
  PngReader reader(bytes);
  return {static_cast<int>(reader.layout().width), static_cast<int>(reader.layout().height)};
}

std::unique_ptr<RowDecoder> PngImage::DecodeBytes(const SharedBytes& bytes, Size) const {
  auto reader = std::make_unique<PngReader>(bytes);
  if (reader->layout().interlaced) return DecodeWhole(*reader);
  return std::make_unique<PngRows>(std::move(reader));
}

}  // namespace kvl
