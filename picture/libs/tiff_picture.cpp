#include "picture/libs/tiff_picture.h"

#include <tiffio.h>

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <limits>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "base/errors.h"
#include "picture/libs/memory_source.h"
#include "picture/libs/tiff_library.h"
#include "picture/out_of_memory.h"

namespace kvl {

namespace {

constexpr std::string_view kKind = "TIFF";

// What libtiff reads through: the picture's source by reads and seeks as
// it asks, a strip or tile when it is decoded. Uncompressed tiles are the
// one layout this libtiff misreads that way (it asks for a whole R,G,B,A
// tile's bytes and refuses the tile's true count: "Invalid tile byte count
// for tile 0. Expected 768, got 1024"), so such a file is read whole and
// given through a map, as every file was before.
struct TiffInput {
  explicit TiffInput(const PictureSource& source) : cursor(source) {}
  SourceCursor cursor;
  FileBytes whole;
  bool mapped = false;
};

TiffInput& InputOf(thandle_t handle) { return *static_cast<TiffInput*>(handle); }
SourceCursor& CursorOf(thandle_t handle) { return InputOf(handle).cursor; }

// The name the file is opened under, which libtiff puts before some texts.
constexpr char kHandleName[] = "picture";

// The first error libtiff reported: the later ones follow from it.
struct TiffMessage {
  char text[512] = {};
};

tmsize_t ReadFromSource(thandle_t handle, void* out, tmsize_t count) {
  return static_cast<tmsize_t>(
      CursorOf(handle).Read(out, static_cast<std::size_t>(std::max<tmsize_t>(count, 0))));
}

tmsize_t WriteNothing(thandle_t, void*, tmsize_t) { return 0; }

toff_t SeekInSource(thandle_t handle, toff_t offset, int whence) {
  const SeekFrom from = whence == SEEK_CUR   ? SeekFrom::kCursor
                        : whence == SEEK_END ? SeekFrom::kEnd
                                             : SeekFrom::kStart;
  return CursorOf(handle).Seek(offset, from).value_or(static_cast<toff_t>(-1));
}

int CloseNothing(thandle_t) { return 0; }

toff_t SizeOfSource(thandle_t handle) { return CursorOf(handle).size(); }

// No map (libtiff reads instead) unless the file is held whole.
int MapWhole(thandle_t handle, void** base, toff_t* size) {
  TiffInput& input = InputOf(handle);
  if (!input.mapped) return 0;
  *base = input.whole.data();
  *size = input.whole.size();
  return 1;
}

void UnmapNothing(thandle_t, void*, toff_t) {}

int KeepFirstError(TIFF*, void* user, const char*, const char* format, va_list arguments) {
  auto* message = static_cast<TiffMessage*>(user);
  if (message->text[0] != '\0') return 1;
  std::vsnprintf(message->text, sizeof message->text, format, arguments);
  // Read, not mapped, libtiff puts the file's name before a few texts that
  // it gives without one from a map ("picture: Can not read TIFF directory
  // count"); the texts stay those of the bytes held in memory.
  constexpr std::string_view kPrefix = "%s: ";
  const std::string named = std::string(kHandleName) + ": ";
  if (std::string_view(format).starts_with(kPrefix) &&
      std::string_view(message->text).starts_with(named))
    std::memmove(message->text, message->text + named.size(),
                 std::strlen(message->text) - named.size() + 1);
  return 1;  // handled: nothing is printed
}

int IgnoreWarning(TIFF*, void*, const char*, const char*, va_list) { return 1; }

struct TiffCloser {
  void operator()(TIFF* tiff) const { Tiff().close(tiff); }
};

// A reduced-resolution page of the first page's picture: where its
// directory is in the file, and its size.
struct ReducedPage {
  std::uint64_t offset = 0;
  std::uint32_t width = 0;
  std::uint32_t height = 0;
};

// No file is searched for reduced pages past this many directories.
constexpr int kMostPagesSearched = 64;

// One libtiff handle over a picture's source, at the first page or at the
// directory `page` of the file (one that ReducedPages found).
class TiffReader {
 public:
  explicit TiffReader(const PictureSource& source, std::uint64_t page = 0)
      : input_(source), page_(page) {
    Open();
    std::uint16_t compression = COMPRESSION_NONE;
    Tiff().getFieldDefaulted(tiff_.get(), TIFFTAG_COMPRESSION, &compression);
    if (Tiff().isTiled(tiff_.get()) && compression == COMPRESSION_NONE) {
      tiff_.reset();
      OutOfMemoryAs<EStreamError>([&] { input_.whole.resize(input_.cursor.size()); });
      input_.cursor.Seek(0, SeekFrom::kStart);
      // Short where the file changed since the load: libtiff then finds it cut.
      input_.whole.resize(input_.cursor.Read(input_.whole.data(), input_.whole.size()));
      input_.cursor.Seek(0, SeekFrom::kStart);  // libtiff reads its header from where it is
      input_.mapped = true;
      Open();
    }
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    Tiff().getField(tiff_.get(), TIFFTAG_IMAGEWIDTH, &width);
    Tiff().getField(tiff_.get(), TIFFTAG_IMAGELENGTH, &height);
    char refusal[1024] = {};
    if (!Tiff().rgbaImageOk(tiff_.get(), refusal)) throw EPictureError(kKind, refusal);
    width_ = width;
    height_ = height;
    // Decoded a band at a time: a strip, or a row of tiles.
    tiled_ = Tiff().isTiled(tiff_.get()) != 0;
    std::uint32_t bandRows = 0;
    if (tiled_) {
      Tiff().getField(tiff_.get(), TIFFTAG_TILEWIDTH, &tileWidth_);
      Tiff().getField(tiff_.get(), TIFFTAG_TILELENGTH, &bandRows);
      if (tileWidth_ == 0 || bandRows == 0) throw EPictureError(kKind, "invalid tile size");
    } else {
      Tiff().getFieldDefaulted(tiff_.get(), TIFFTAG_ROWSPERSTRIP, &bandRows);
      bandRows = std::clamp<std::uint32_t>(bandRows, 1, std::max<std::uint32_t>(height, 1));
    }
    bandRows_ = bandRows;
    std::uint16_t planar = PLANARCONFIG_CONTIG;
    std::uint16_t samples = 1;
    Tiff().getFieldDefaulted(tiff_.get(), TIFFTAG_PLANARCONFIG, &planar);
    Tiff().getFieldDefaulted(tiff_.get(), TIFFTAG_SAMPLESPERPIXEL, &samples);
    planes_ = planar == PLANARCONFIG_SEPARATE ? std::max<std::uint16_t>(samples, 1) : 1;
    CheckDecodeSize(kKind, width, height, 1, std::numeric_limits<std::uint64_t>::max());
    // What a decoder holds: our band and the library's R,G,B,A words for one
    // strip or tile (a tile row as wide as its tiles), the library's own
    // buffer of one decoded strip or tile, and the one it reads a strip or
    // tile's coded bytes into. All of it must fit in one picture's cap.
    const std::uint64_t scratchWidth = tiled_ ? tileWidth_ : width;
    const std::uint64_t library = static_cast<std::uint64_t>(std::max<std::int64_t>(
        tiled_ ? Tiff().tileSize64(tiff_.get()) : Tiff().stripSize64(tiff_.get()), 0));
    const std::uint64_t coded = LargestCodedBlock();
    const std::uint64_t cap = PictureMemoryCap();
    // A tile that alone is beyond the cap is named by its own size.
    if (tiled_ && (scratchWidth * bandRows > cap / 4 || library > cap || coded > cap))
      throw EPictureError(kKind, "a tile is too large (" + std::to_string(tileWidth_) + " x " +
                                     std::to_string(bandRows) + " pixels)");
    if (std::uint64_t{width} * bandRows > cap / 4 || scratchWidth * bandRows > cap / 4 ||
        library > cap || coded > cap)
      RaiseTooLarge(kKind, width, height);
    decodeBytes_ = 4 * (std::uint64_t{width} + scratchWidth) * bandRows + library + coded;
    if (decodeBytes_ > cap) RaiseTooLarge(kKind, width, height);
  }
  TiffReader(const TiffReader&) = delete;
  TiffReader& operator=(const TiffReader&) = delete;

  int width() const { return static_cast<int>(width_); }
  int height() const { return static_cast<int>(height_); }
  std::uint32_t bandRows() const { return bandRows_; }
  // The bytes a decoder's band, scratch and the library's buffer take.
  std::uint64_t decodeBytes() const { return decodeBytes_; }

  // Decodes the band that starts at `top` into `band` (width x bandRows
  // packed A,B,G,R words, top row first); returns how many rows it holds.
  std::uint32_t ReadBand(std::uint32_t top, std::vector<std::uint32_t>& band) {
    const std::uint32_t rows = std::min(bandRows_, height_ - top);
    if (!tiled_) {
      StopIfAsked();
      for (std::uint16_t plane = 0; plane < planes_; ++plane)
        CheckInFile(Tiff().computeStrip(tiff_.get(), top, plane), false);
      scratch_.resize(std::size_t{width_} * bandRows_);
      Check(Tiff().readRgbaStripExt(tiff_.get(), top, scratch_.data(), 1));
      // The strip comes bottom row first.
      for (std::uint32_t i = 0; i < rows; ++i)
        std::memcpy(band.data() + std::size_t{i} * width_,
                    scratch_.data() + std::size_t{rows - 1 - i} * width_, width_ * 4);
      return rows;
    }
    scratch_.resize(std::size_t{tileWidth_} * bandRows_);
    for (std::uint32_t left = 0; left < width_; left += tileWidth_) {
      StopIfAsked();
      for (std::uint16_t plane = 0; plane < planes_; ++plane)
        CheckInFile(Tiff().computeTile(tiff_.get(), left, top, 0, plane), true);
      Check(Tiff().readRgbaTileExt(tiff_.get(), left, top, scratch_.data(), 1));
      // A tile comes bottom row first, its picture rows at the tile's top.
      const std::uint32_t columns = std::min(tileWidth_, width_ - left);
      for (std::uint32_t i = 0; i < rows; ++i)
        std::memcpy(band.data() + std::size_t{i} * width_ + left,
                    scratch_.data() + std::size_t{bandRows_ - 1 - i} * tileWidth_, columns * 4);
    }
    return rows;
  }

  // The reduced-resolution pages of `source` in its first page's
  // proportions: the pages after it and its sub-pages whose kind says so.
  // Only the file's directories are read.
  static std::vector<ReducedPage> ReducedPagesOf(const PictureSource& source) {
    return TiffReader(source, DirectoriesOnly{}).ReducedPages();
  }

 private:
  struct DirectoriesOnly {};
  // A handle at the first page that knows its size and nothing more.
  TiffReader(const PictureSource& source, DirectoriesOnly) : input_(source), page_(0) {
    Open();
    Tiff().getField(tiff_.get(), TIFFTAG_IMAGEWIDTH, &width_);
    Tiff().getField(tiff_.get(), TIFFTAG_IMAGELENGTH, &height_);
  }

  // ReducedPagesOf's walk; it leaves the handle at the last directory looked
  // at, so the handle serves nothing after it.
  std::vector<ReducedPage> ReducedPages() {
    TIFF* tiff = tiff_.get();
    std::vector<std::uint64_t> subPages;
    std::uint16_t count = 0;
    const std::uint64_t* offsets = nullptr;
    if (Tiff().getField(tiff, TIFFTAG_SUBIFD, &count, &offsets) && offsets)
      subPages.assign(offsets, offsets + std::min<int>(count, kMostPagesSearched));
    std::vector<ReducedPage> pages;
    const auto consider = [&] {
      std::uint32_t kind = 0;
      std::uint32_t width = 0;
      std::uint32_t height = 0;
      Tiff().getFieldDefaulted(tiff, TIFFTAG_SUBFILETYPE, &kind);
      Tiff().getField(tiff, TIFFTAG_IMAGEWIDTH, &width);
      Tiff().getField(tiff, TIFFTAG_IMAGELENGTH, &height);
      // Each side the first page's times one scale, give or take a pixel.
      const std::uint64_t across = std::uint64_t{width} * height_;
      const std::uint64_t down = std::uint64_t{height} * width_;
      const std::uint64_t apart = across > down ? across - down : down - across;
      if ((kind & FILETYPE_REDUCEDIMAGE) != 0 && width > 0 && height > 0 && width < width_ &&
          height < height_ && apart < std::uint64_t{width_} + height_)
        pages.push_back({Tiff().currentDirOffset(tiff), width, height});
    };
    for (int n = 0; n < kMostPagesSearched && Tiff().readDirectory(tiff); ++n) consider();
    for (const std::uint64_t offset : subPages)
      if (Tiff().setSubDirectory(tiff, offset)) consider();
    return pages;
  }

  // Read, not mapped, libtiff words a strip or tile that lies past the
  // file's end otherwise than from a map ("Read error at scanline 24; ..."
  // for "Read error on strip 7; ..."; a tile was refused without a word):
  // the check it makes on a map, made here first, keeps the texts a cut file
  // had when every file was held in memory.
  void CheckInFile(std::uint32_t block, bool tile) const {
    if (input_.mapped) return;  // libtiff checks it itself
    const std::uint64_t offset = Tiff().getStrileOffset(tiff_.get(), block);
    const std::uint64_t count = Tiff().getStrileByteCount(tiff_.get(), block);
    const std::uint64_t size = input_.cursor.size();
    if (count == 0 || (count <= size && offset <= size - count)) return;
    if (tile) Raise();
    char text[160];
    // As libtiff words it, its sizes signed: what the file holds past the
    // offset, less than nothing when the offset is past the end.
    std::snprintf(text, sizeof text, "Read error on strip %u; got %lld bytes, expected %lld",
                  static_cast<unsigned>(block),
                  static_cast<long long>(size) - static_cast<long long>(offset),
                  static_cast<long long>(count));
    throw EPictureError(kKind, text);
  }

  void Open() {
    message_ = {};
    TIFFOpenOptions* options = Tiff().openOptionsAlloc();
    if (!options) throw EOutOfResources();
    Tiff().openOptionsSetErrorHandlerExtR(options, KeepFirstError, &message_);
    Tiff().openOptionsSetWarningHandlerExtR(options, IgnoreWarning, &message_);
    tiff_.reset(Tiff().clientOpenExt(kHandleName, "r", &input_, ReadFromSource, WriteNothing,
                                     SeekInSource, CloseNothing, SizeOfSource, MapWhole,
                                     UnmapNothing, options));
    Tiff().openOptionsFree(options);
    if (!tiff_) Raise();
    if (page_ != 0 && !Tiff().setSubDirectory(tiff_.get(), page_)) Raise();
  }

  // The most bytes libtiff reads one strip or tile's coded data into: its
  // byte count, of which no more than the file holds, rounded up to the
  // kibibyte libtiff's buffer grows by.
  std::uint64_t LargestCodedBlock() const {
    const auto count = Tiff().getStrileByteCount;
    const std::uint32_t blocks =
        tiled_ ? Tiff().numberOfTiles(tiff_.get()) : Tiff().numberOfStrips(tiff_.get());
    std::uint64_t largest = 0;
    for (std::uint32_t i = 0; i < blocks; ++i) largest = std::max(largest, count(tiff_.get(), i));
    constexpr std::uint64_t kGrowth = 1024;
    if (input_.mapped) return 0;  // read from the map, in place
    const std::uint64_t held = std::min(largest, input_.cursor.size());
    return (held + kGrowth - 1) / kGrowth * kGrowth;
  }

  [[noreturn]] void Raise() const {
    throw EPictureError(kKind, message_.text[0] ? message_.text : "cannot read the file");
  }
  void Check(int ok) const {
    if (!ok || message_.text[0]) Raise();
  }

  TiffInput input_;
  std::uint64_t page_;
  TiffMessage message_;
  std::unique_ptr<TIFF, TiffCloser> tiff_;
  std::uint32_t width_ = 0;
  std::uint32_t height_ = 0;
  bool tiled_ = false;
  std::uint32_t tileWidth_ = 0;
  std::uint32_t bandRows_ = 0;
  std::uint16_t planes_ = 1;  // strips or tiles a band reads at each place
  std::uint64_t decodeBytes_ = 0;
  std::vector<std::uint32_t> scratch_;
};

// Rows a band at a time; skipped bands are never decoded.
class TiffRows : public RowDecoder {
 public:
  explicit TiffRows(std::unique_ptr<TiffReader> reader)
      : reservation_(ReservePicture(kKind, reader->decodeBytes(),
                                    static_cast<std::uint64_t>(reader->width()),
                                    static_cast<std::uint64_t>(reader->height()))),
        reader_(std::move(reader)) {
    OutOfMemoryAs<EOutOfResources>(
        [&] { band_.resize(static_cast<std::size_t>(reader_->width()) * reader_->bandRows()); });
  }

  void ReadRow(std::uint8_t* rgb) override {
    if (next_ >= reader_->height())
      throw std::logic_error("TIFF rows asked for beyond the end of the picture");
    const auto row = static_cast<std::uint32_t>(next_);
    if (!haveBand_ || row < bandTop_ || row >= bandTop_ + bandHeld_) {
      bandTop_ = row / reader_->bandRows() * reader_->bandRows();
      haveBand_ = false;
      bandHeld_ = reader_->ReadBand(bandTop_, band_);
      haveBand_ = true;
    }
    // libtiff gives alpha premultiplied, which is the colour over black.
    const std::uint32_t* in = band_.data() + std::size_t{row - bandTop_} * reader_->width();
    for (int x = 0; x < reader_->width(); ++x) {
      rgb[3 * x] = static_cast<std::uint8_t>(TIFFGetR(in[x]));
      rgb[3 * x + 1] = static_cast<std::uint8_t>(TIFFGetG(in[x]));
      rgb[3 * x + 2] = static_cast<std::uint8_t>(TIFFGetB(in[x]));
    }
    ++next_;
  }

  void SkipRows(int count) override {
    if (count < 0 || count > reader_->height() - next_)
      throw std::logic_error("TIFF rows skipped beyond the end of the picture");
    next_ += count;
  }

 private:
  MemoryReservation reservation_;  // released after the buffers below
  std::unique_ptr<TiffReader> reader_;
  std::vector<std::uint32_t> band_;
  std::uint32_t bandTop_ = 0;
  std::uint32_t bandHeld_ = 0;
  bool haveBand_ = false;
  int next_ = 0;
};

}  // namespace

TiffImage::Size TiffImage::ReadSourceSize(const PictureSource& source) const {
  TiffReader reader(source);
  return {reader.width(), reader.height()};
}

std::unique_ptr<RowDecoder> TiffImage::DecodeSource(const PictureSource& source, Size) const {
  return std::make_unique<TiffRows>(std::make_unique<TiffReader>(source));
}

TiffImage::ScaledDecode TiffImage::DecodeScaled(int minWidth, int minHeight) const {
  const PictureSource* source = Source();
  if (!source) return {Decode(), Width(), Height()};
  std::optional<ReducedPage> smallest;
  for (const ReducedPage& page : TiffReader::ReducedPagesOf(*source))
    if (static_cast<std::int64_t>(page.width) >= minWidth &&
        static_cast<std::int64_t>(page.height) >= minHeight &&
        (!smallest || page.width < smallest->width))
      smallest = page;
  if (smallest) {
    try {
      auto reader = std::make_unique<TiffReader>(*source, smallest->offset);
      const int width = reader->width(), height = reader->height();
      return {std::make_unique<TiffRows>(std::move(reader)), width, height};
    } catch (const EPictureError&) {
      // A page libtiff cannot give as R,G,B: the first page serves.
    }
  }
  return {Decode(), Width(), Height()};
}

}  // namespace kvl
