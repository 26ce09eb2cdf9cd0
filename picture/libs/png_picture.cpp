#include "picture/libs/png_picture.h"

#include <cmath>
#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <limits>
#include <stdexcept>
#include <utility>

#include "base/errors.h"
#include "picture/libs/memory_source.h"
#include "picture/libs/png_library.h"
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
  const PngFunctions& lib = Png();
  auto* message = static_cast<PngMessage*>(lib.getErrorPtr(png));
  std::snprintf(message->text, sizeof message->text, "%s", text);
  lib.Jump(png, 1);
}

// Warnings (a bad ancillary chunk, a damaged profile) change nothing we use.
void OnWarning(png_structp, png_const_charp) {}

// Called by libpng after each row it has read, every pass of an interlaced
// picture included: a decode given up stops within a row.
void WatchStop(png_structp png, png_uint_32, int) {
  if (!DecodeStopAsked()) return;
  const PngFunctions& lib = Png();
  static_cast<PngMessage*>(lib.getErrorPtr(png))->stopped = true;
  lib.Fail(png, "stopped");
}

void ReadFromSource(png_structp png, png_bytep out, png_size_t count) {
  const PngFunctions& lib = Png();
  auto& cursor = *static_cast<SourceCursor*>(lib.getIoPtr(png));
  // libpng's own reader says this of a file that ends early.
  if (cursor.Read(out, count) != count) lib.Fail(png, "Read Error");
}

// Runs one library step. Neither this frame nor `step` holds a C++ object
// with a destructor, so the longjmp of OnError may leave them. Returns false,
// with the text in the reader's message, when the step failed.
bool RunGuarded(const PngFunctions& lib, png_structp png, png_infop info,
                void (*step)(const PngFunctions&, png_structp, png_infop, void*), void* argument) {
  if (setjmp(lib.JumpBuffer(png)) != 0) return false;
  step(lib, png, info, argument);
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
void ReadInfoStep(const PngFunctions& lib, png_structp png, png_infop info, void* argument) {
  auto* layout = static_cast<RowLayout*>(argument);
  lib.readInfo(png, info);
  lib.setExpand(png);
  if (lib.getBitDepth(png, info) == 16) lib.setScale16(png);
  if ((lib.getColorType(png, info) & PNG_COLOR_MASK_COLOR) == 0) lib.setGrayToRgb(png);
  layout->interlaced = lib.setInterlaceHandling(png) > 1;
  lib.readUpdateInfo(png, info);
  layout->width = lib.getImageWidth(png, info);
  layout->height = lib.getImageHeight(png, info);
  layout->channels = lib.getChannels(png, info);
  layout->rowBytes = lib.getRowbytes(png, info);
}

void ReadRowStep(const PngFunctions& lib, png_structp png, png_infop, void* argument) {
  lib.readRow(png, static_cast<png_bytep>(argument), nullptr);
}

// The rows an interlaced picture's first six passes give, and where they go.
struct EvenPasses {
  png_bytep even = nullptr;     // the even rows, one after the other
  png_bytep scratch = nullptr;  // a row libpng leaves alone (odd rows)
  std::size_t rowBytes = 0;
  png_uint_32 height = 0;
};

// Adam7's first six passes hold the pixels of the even rows only, and every
// one of them; the seventh holds the odd rows whole. libpng, handling the
// interlace, is asked for every row in every pass and fills in only the
// pixels of that pass, leaving a row of none (an odd row before the seventh
// pass) untouched.
void ReadEvenPassesStep(const PngFunctions& lib, png_structp png, png_infop, void* argument) {
  const auto& passes = *static_cast<const EvenPasses*>(argument);
  for (int pass = 0; pass < 6; ++pass)
    for (png_uint_32 y = 0; y < passes.height; ++y)
      lib.readRow(png, y % 2 == 0 ? passes.even + passes.rowBytes * (y / 2) : passes.scratch,
                  nullptr);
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
    if (png) Png().destroyReadStruct(&png, &info, nullptr);
  }
};

// One libpng reader over a picture's source, read as libpng asks for it.
class PngReader {
 public:
  explicit PngReader(const PictureSource& source) : lib_(Png()), cursor_(source) {
    handles_.png = lib_.createReadStruct(PNG_LIBPNG_VER_STRING, &message_, OnError, OnWarning);
    if (handles_.png) handles_.info = lib_.createInfoStruct(handles_.png);
    if (!handles_.png || !handles_.info) throw EOutOfResources();
    lib_.setReadFn(handles_.png, &cursor_, ReadFromSource);
    lib_.setReadStatusFn(handles_.png, WatchStop);
    // The width limit refuses a wild header before any row is made; the
    // height costs nothing row by row.
    lib_.setUserLimits(handles_.png, static_cast<png_uint_32>(kMaxDecodeWidth), PNG_UINT_31_MAX);
    Run(ReadInfoStep, &layout_);
    if (layout_.channels != 3 && layout_.channels != 4)
      throw EPictureError(kKind, "unexpected number of channels");
    // Row by row only one row is held; an interlaced file holds its even
    // rows, and is refused where the whole picture would not fit.
    CheckDecodeSize(
        kKind, layout_.width, layout_.height, static_cast<unsigned>(layout_.channels),
        layout_.interlaced ? PictureMemoryCap() : std::numeric_limits<std::uint64_t>::max());
  }
  PngReader(const PngReader&) = delete;
  PngReader& operator=(const PngReader&) = delete;

  const RowLayout& layout() const { return layout_; }

  // The colours' space as the header's chunks give it: iCCP first, then
  // sRGB, then gAMA and cHRM. A gamma near 2.2 without primaries is what
  // most writers put beside sRGB samples, and is taken as sRGB.
  ColourProfile Profile() const {
    png_structp png = handles_.png;
    png_infop info = handles_.info;
    ColourProfile profile;
    png_charp name = nullptr;
    int compression = 0;
    png_bytep icc = nullptr;
    png_uint_32 length = 0;
    if (lib_.getIccp(png, info, &name, &compression, &icc, &length) != 0 && icc != nullptr) {
      profile.kind = ColourProfile::Kind::kIcc;
      profile.icc.assign(icc, icc + length);
      return profile;
    }
    int intent = 0;
    if (lib_.getSrgb(png, info, &intent) != 0) {
      profile.kind = ColourProfile::Kind::kSrgb;
      return profile;
    }
    double fileGamma = 0;
    const bool hasGamma = lib_.getGama(png, info, &fileGamma) != 0 && fileGamma > 0;
    DescribedSpace& space = profile.described;
    const bool hasPrimaries =
        lib_.getChrm(png, info, &space.white.x, &space.white.y, &space.red.x, &space.red.y,
                     &space.green.x, &space.green.y, &space.blue.x, &space.blue.y) != 0;
    if (!hasPrimaries) space = DescribedSpace{};
    if (hasGamma) {
      space.curve = ToneCurve::kGamma;
      space.gamma = 1 / fileGamma;
    }
    constexpr double kNearSrgb = 0.05;
    if (!hasPrimaries && (!hasGamma || std::abs(space.gamma - 2.2) <= kNearSrgb)) return profile;
    profile.kind = ColourProfile::Kind::kDescribed;
    return profile;
  }

  void Run(void (*step)(const PngFunctions&, png_structp, png_infop, void*), void* argument) {
    if (failed_ || !RunGuarded(lib_, handles_.png, handles_.info, step, argument)) {
      failed_ = true;  // libpng's state after a longjmp is good for nothing more
      if (message_.stopped) throw DecodeStopped();
      throw EPictureError(kKind, message_.text);
    }
  }

 private:
  const PngFunctions& lib_;
  SourceCursor cursor_;
  PngMessage message_;
  PngHandles handles_;
  RowLayout layout_;
  bool failed_ = false;
};

// Writes one row as libpng gives it as R,G,B.
void PutRgb(const RowLayout& layout, const std::uint8_t* row, std::uint8_t* rgb) {
  if (layout.channels == 4)
    RgbaRowOverBlack(row, static_cast<int>(layout.width), rgb);
  else
    std::memcpy(rgb, row, std::size_t{layout.width} * 3);
}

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
    PutRgb(layout, row_.data(), rgb);
  }

  // Every row has to pass through the inflater; only the copy is saved.
  void SkipRows(int count) override {
    for (int i = 0; i < count; ++i) reader_->Run(ReadRowStep, row_.data());
  }

 private:
  std::unique_ptr<PngReader> reader_;
  std::vector<std::uint8_t> row_;
};

// An interlaced picture: its even rows are decoded when the decode starts
// and held, its odd rows come from the seventh pass as they are asked for.
// Half the picture is held, never the whole of it.
class PngInterlacedRows : public RowDecoder {
 public:
  explicit PngInterlacedRows(std::unique_ptr<PngReader> reader) : reader_(std::move(reader)) {
    const RowLayout& layout = reader_->layout();
    const std::uint64_t evenRows = (std::uint64_t{layout.height} + 1) / 2;
    // The even rows and one more, taken from the budget before they are
    // made; the header check keeps them within one picture's cap.
    reservation_ = ReservePicture(kKind, std::uint64_t{layout.rowBytes} * (evenRows + 1),
                                  layout.width, layout.height);
    OutOfMemoryAs<EOutOfResources>([&] {
      even_.resize(layout.rowBytes * static_cast<std::size_t>(evenRows));
      row_.resize(layout.rowBytes);
    });
    EvenPasses passes{even_.data(), row_.data(), layout.rowBytes, layout.height};
    reader_->Run(ReadEvenPassesStep, &passes);
  }

  void ReadRow(std::uint8_t* rgb) override {
    const RowLayout& layout = reader_->layout();
    if (next_ >= layout.height)
      throw std::logic_error("PNG rows asked for beyond the end of the picture");
    // The seventh pass is asked for every row; an even one it leaves alone.
    reader_->Run(ReadRowStep, row_.data());
    const std::uint8_t* row =
        next_ % 2 == 0 ? even_.data() + layout.rowBytes * (next_ / 2) : row_.data();
    PutRgb(layout, row, rgb);
    ++next_;
  }

  // The odd rows still pass through the inflater; the even ones cost nothing.
  void SkipRows(int count) override {
    const RowLayout& layout = reader_->layout();
    if (count < 0 || static_cast<png_uint_32>(count) > layout.height - next_)
      throw std::logic_error("PNG rows skipped beyond the end of the picture");
    for (int i = 0; i < count; ++i, ++next_) reader_->Run(ReadRowStep, row_.data());
  }

 private:
  MemoryReservation reservation_;  // released after the buffers below
  std::unique_ptr<PngReader> reader_;
  std::vector<std::uint8_t> even_;
  std::vector<std::uint8_t> row_;
  png_uint_32 next_ = 0;
};

}  // namespace

PngImage::Size PngImage::ReadSourceSize(const PictureSource& source) const {
  PngReader reader(source);
  return {static_cast<int>(reader.layout().width), static_cast<int>(reader.layout().height)};
}

ColourProfile PngImage::Profile() const {
  return Source() ? PngReader(*Source()).Profile() : ColourProfile{};
}

std::unique_ptr<RowDecoder> PngImage::DecodeSource(const PictureSource& source, Size) const {
  auto reader = std::make_unique<PngReader>(source);
  if (reader->layout().interlaced) return std::make_unique<PngInterlacedRows>(std::move(reader));
  return std::make_unique<PngRows>(std::move(reader));
}

}  // namespace kvl
