#include "picture/libs/gif_picture.h"

#include <gif_lib.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <stdexcept>
#include <utility>

#include "base/errors.h"
#include "picture/libs/gif_library.h"
#include "picture/libs/memory_source.h"
#include "picture/out_of_memory.h"

namespace kvl {

namespace {

constexpr std::string_view kKind = "GIF";

int ReadFromMemory(GifFileType* gif, GifByteType* out, int count) {
  auto& source = *static_cast<MemorySource*>(gif->UserData);
  return static_cast<int>(source.Read(out, static_cast<std::size_t>(std::max(count, 0))));
}

[[noreturn]] void RaiseGifError(int code) {
  const char* text = Gif().errorString(code);
  throw EPictureError(kKind, text ? text : "unknown error");
}

// One giflib decoder over bytes in memory; its constructor has read the
// logical screen descriptor.
class GifReader {
 public:
  explicit GifReader(const SharedBytes& bytes) : source_(*bytes) {
    int error = 0;
    gif_ = Gif().open(&source_, ReadFromMemory, &error);
    if (!gif_) RaiseGifError(error);
  }
  ~GifReader() {
    int error = 0;
    Gif().closeFile(gif_, &error);
  }
  GifReader(const GifReader&) = delete;
  GifReader& operator=(const GifReader&) = delete;

  GifFileType& gif() { return *gif_; }
  // Raises the error of the last call when it did not succeed.
  void Check(int result) const {
    if (result != GIF_OK) RaiseGifError(gif_->Error);
  }

 private:
  MemorySource source_;
  GifFileType* gif_ = nullptr;
};

// The transparent index of the graphic control extension before the first
// frame, or NO_TRANSPARENT_COLOR; reads up to and including that frame's
// image descriptor.
int ReadUpToFirstFrame(GifReader& reader) {
  GifFileType& gif = reader.gif();
  int transparent = NO_TRANSPARENT_COLOR;
  for (;;) {
    GifRecordType record = UNDEFINED_RECORD_TYPE;
    reader.Check(Gif().getRecordType(&gif, &record));
    if (record == IMAGE_DESC_RECORD_TYPE) {
      reader.Check(Gif().getImageDesc(&gif));
      return transparent;
    }
    if (record == TERMINATE_RECORD_TYPE) RaiseGifError(D_GIF_ERR_NO_IMAG_DSCR);
    if (record != EXTENSION_RECORD_TYPE) RaiseGifError(D_GIF_ERR_WRONG_RECORD);
    int code = 0;
    GifByteType* block = nullptr;
    reader.Check(Gif().getExtension(&gif, &code, &block));
    if (code == GRAPHICS_EXT_FUNC_CODE && block && block[0] >= 4) {
      GraphicsControlBlock control{};
      if (Gif().extensionToGcb(block[0], block + 1, &control) == GIF_OK)
        transparent = control.TransparentColor;
    }
    while (block) reader.Check(Gif().getExtensionNext(&gif, &block));
  }
}

// The first frame as far as it lies on the screen, as colour indices, with
// the colours they stand for.
struct FirstFrame {
  int left = 0;  // the screen columns and rows it covers: [left, right) x [top, bottom)
  int right = 0;
  int top = 0;
  int bottom = 0;
  std::array<std::uint8_t, 256 * 3> palette{};  // black where nothing is drawn
  MemoryReservation reservation;                // for `indices`, released after them
  std::unique_ptr<std::uint8_t[]> indices;

  std::size_t Offset(int row) const {
    return static_cast<std::size_t>(row - top) * static_cast<std::size_t>(right - left);
  }
};

// The screen's rows made as they are asked for from the first frame and
// the black around it: no canvas of the screen's size is ever held.
class GifRows : public RowDecoder {
 public:
  GifRows(FirstFrame frame, int width, int height)
      : frame_(std::move(frame)), width_(width), height_(height) {}

  void ReadRow(std::uint8_t* rgb) override {
    if (next_ >= height_)
      throw std::logic_error("GIF rows asked for beyond the end of the picture");
    std::memset(rgb, 0, static_cast<std::size_t>(width_) * 3);
    if (next_ >= frame_.top && next_ < frame_.bottom) {
      const std::uint8_t* in = frame_.indices.get() + frame_.Offset(next_);
      std::uint8_t* out = rgb + 3 * frame_.left;
      for (int x = frame_.left; x < frame_.right; ++x, ++in, out += 3)
        std::memcpy(out, &frame_.palette[3 * std::size_t{*in}], 3);
    }
    ++next_;
  }

  void SkipRows(int count) override {
    if (count < 0 || count > height_ - next_)
      throw std::logic_error("GIF rows skipped beyond the end of the picture");
    next_ += count;
  }

 private:
  FirstFrame frame_;
  int width_;
  int height_;
  int next_ = 0;
};

}  // namespace

GifImage::Size GifImage::ReadSize(const SharedBytes& bytes) const {
  GifReader reader(bytes);
  const GifFileType& gif = reader.gif();
  CheckDecodeSize(kKind, static_cast<std::uint64_t>(std::max(gif.SWidth, 0)),
                  static_cast<std::uint64_t>(std::max(gif.SHeight, 0)), 3);
  return {gif.SWidth, gif.SHeight};
}

std::unique_ptr<RowDecoder> GifImage::DecodeBytes(const SharedBytes& bytes, Size size) const {
  GifReader reader(bytes);
  const int transparent = ReadUpToFirstFrame(reader);
  const GifFileType& gif = reader.gif();
  const GifImageDesc& frame = gif.Image;
  const ColorMapObject* map = frame.ColorMap ? frame.ColorMap : gif.SColorMap;
  if (!map) RaiseGifError(D_GIF_ERR_NO_COLOR_MAP);
  if (frame.Width <= 0 || frame.Height <= 0 || frame.Width > kMaxDecodeWidth)
    RaiseGifError(D_GIF_ERR_IMAGE_DEFECT);

  // The screen starts transparent, which is black over the slide; so are the
  // frame's transparent pixels and any index past the colour map.
  FirstFrame first;
  for (int index = 0; index < std::min(map->ColorCount, 256); ++index) {
    if (index == transparent) continue;
    first.palette[3 * index] = map->Colors[index].Red;
    first.palette[3 * index + 1] = map->Colors[index].Green;
    first.palette[3 * index + 2] = map->Colors[index].Blue;
  }
  // Only the part of the frame on the screen is kept, one index a pixel.
  first.left = std::min(frame.Left, size.width);
  first.right = std::min(frame.Left + frame.Width, size.width);
  first.top = std::min(frame.Top, size.height);
  first.bottom = std::min(frame.Top + frame.Height, size.height);
  const std::size_t kept = static_cast<std::size_t>(first.right - first.left) *
                           static_cast<std::size_t>(first.bottom - first.top);
  first.reservation = ReservePicture(kKind, kept, static_cast<std::uint64_t>(size.width),
                                     static_cast<std::uint64_t>(size.height));
  std::vector<GifPixelType> line;
  OutOfMemoryAs<EOutOfResources>([&] {
    // Left unwritten until the frame's rows come, so its pages are only
    // taken as the data fills them.
    first.indices = std::make_unique_for_overwrite<std::uint8_t[]>(std::max<std::size_t>(kept, 1));
    line.resize(static_cast<std::size_t>(frame.Width));
  });
  const auto keepLine = [&](int y) {
    const int row = frame.Top + y;
    if (row >= first.bottom) return;
    std::memcpy(first.indices.get() + first.Offset(row), line.data() + (first.left - frame.Left),
                static_cast<std::size_t>(first.right - first.left));
  };
  GifFileType& decoding = reader.gif();
  const auto readLine = [&](int y) {
    StopIfAsked();
    reader.Check(Gif().getLine(&decoding, line.data(), frame.Width));
    keepLine(y);
  };
  if (frame.Interlace) {
    // Four passes: every 8th row from 0, every 8th from 4, every 4th from 2,
    // every 2nd from 1.
    constexpr int kStart[] = {0, 4, 2, 1};
    constexpr int kStep[] = {8, 8, 4, 2};
    for (int pass = 0; pass < 4; ++pass)
      for (int y = kStart[pass]; y < frame.Height; y += kStep[pass]) readLine(y);
  } else {
    for (int y = 0; y < frame.Height; ++y) readLine(y);
  }
  return std::make_unique<GifRows>(std::move(first), size.width, size.height);
}

}  // namespace kvl
