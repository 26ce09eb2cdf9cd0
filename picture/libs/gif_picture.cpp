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

int ReadFromSource(GifFileType* gif, GifByteType* out, int count) {
  auto& source = *static_cast<SourceCursor*>(gif->UserData);
  return static_cast<int>(source.Read(out, static_cast<std::size_t>(std::max(count, 0))));
}

[[noreturn]] void RaiseGifError(int code) {
  const char* text = Gif().errorString(code);
  throw EPictureError(kKind, text ? text : "unknown error");
}

// One giflib decoder over the picture's source, read a block at a time; its
// constructor has read the logical screen descriptor.
class GifReader {
 public:
  explicit GifReader(const PictureSource& source) : source_(source) {
    int error = 0;
    gif_ = Gif().open(&source_, ReadFromSource, &error);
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
  SourceCursor source_;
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

// The first frame's place on the screen and the colours its indices stand for.
struct FirstFrame {
  int left = 0;  // the screen columns and rows it covers: [left, right) x [top, bottom)
  int right = 0;
  int top = 0;
  int bottom = 0;
  int frameLeft = 0;  // the frame's own left column and width, which its lines span
  int frameTop = 0;
  int frameWidth = 0;
  int frameHeight = 0;
  bool interlaced = false;
  std::array<std::uint8_t, 256 * 3> palette{};  // black where nothing is drawn
};

// An interlaced frame's four passes: every 8th line from 0, every 8th from 4,
// every 4th from 2, every 2nd from 1.
constexpr int kPassStart[] = {0, 4, 2, 1};
constexpr int kPassStep[] = {8, 8, 4, 2};

int PassOf(int line) {
  if (line % 8 == 0) return 0;
  if (line % 8 == 4) return 1;
  if (line % 4 == 2) return 2;
  return 3;
}

// The lines of the frame before pass `pass` begins in the stored order.
int LinesBeforePass(int pass, int height) {
  int lines = 0;
  for (int p = 0; p < pass; ++p)
    if (kPassStart[p] < height) lines += (height - kPassStart[p] + kPassStep[p] - 1) / kPassStep[p];
  return lines;
}

// One giflib decoder over the first frame's lines, from the first stored
// line on, reading one line at a time into a line of its own.
class FrameLines {
 public:
  FrameLines(const PictureSource& source, int width) : reader_(source) {
    ReadUpToFirstFrame(reader_);
    OutOfMemoryAs<EOutOfResources>([&] { line_.resize(static_cast<std::size_t>(width)); });
  }

  // Decodes the next stored line.
  const GifPixelType* Next() {
    StopIfAsked();
    reader_.Check(Gif().getLine(&reader_.gif(), line_.data(), static_cast<int>(line_.size())));
    return line_.data();
  }

 private:
  GifReader reader_;
  std::vector<GifPixelType> line_;
};

// The screen's rows made as they are asked for from the first frame and
// the black around it, each frame line decoded when its row comes: no
// canvas of the screen's size, nor the frame's indices, is ever held. An
// interlaced frame is read by four decoders over the same bytes, one a
// pass, each passing over the lines of the passes before its own, so the
// rows still come out top first with one line held a pass.
class GifRows : public RowDecoder {
 public:
  GifRows(const PictureSource& source, const FirstFrame& frame, int width, int height)
      : frame_(frame), width_(width), height_(height) {
    const int passes = frame_.interlaced ? 4 : 1;
    for (int pass = 0; pass < passes; ++pass) {
      passes_.push_back(std::make_unique<FrameLines>(source, frame_.frameWidth));
      // A pass decoder starts where its pass begins in the stored order.
      for (int skip = frame_.interlaced ? LinesBeforePass(pass, frame_.frameHeight) : 0; skip > 0;
           --skip)
        passes_.back()->Next();
    }
  }

  void ReadRow(std::uint8_t* rgb) override {
    if (next_ >= height_)
      throw std::logic_error("GIF rows asked for beyond the end of the picture");
    std::memset(rgb, 0, static_cast<std::size_t>(width_) * 3);
    if (next_ >= frame_.top && next_ < frame_.bottom) {
      const GifPixelType* in = LineOf(next_) + (frame_.left - frame_.frameLeft);
      std::uint8_t* out = rgb + 3 * frame_.left;
      for (int x = frame_.left; x < frame_.right; ++x, ++in, out += 3)
        std::memcpy(out, &frame_.palette[3 * std::size_t{*in}], 3);
    }
    ++next_;
  }

  void SkipRows(int count) override {
    if (count < 0 || count > height_ - next_)
      throw std::logic_error("GIF rows skipped beyond the end of the picture");
    // A frame's lines are compressed one after another: a row passed over is
    // still decoded, only not coloured.
    for (; count > 0; --count, ++next_)
      if (next_ >= frame_.top && next_ < frame_.bottom) LineOf(next_);
  }

 private:
  // The frame's line for screen row `row`, decoded by its pass's decoder,
  // whose lines come in the order of the rows.
  const GifPixelType* LineOf(int row) {
    const int line = row - frame_.frameTop;
    return passes_[frame_.interlaced ? static_cast<std::size_t>(PassOf(line)) : 0]->Next();
  }

  FirstFrame frame_;
  std::vector<std::unique_ptr<FrameLines>> passes_;
  int width_;
  int height_;
  int next_ = 0;
};

}  // namespace

GifImage::Size GifImage::ReadSourceSize(const PictureSource& source) const {
  GifReader reader(source);
  const GifFileType& gif = reader.gif();
  CheckDecodeSize(kKind, static_cast<std::uint64_t>(std::max(gif.SWidth, 0)),
                  static_cast<std::uint64_t>(std::max(gif.SHeight, 0)), 3);
  return {gif.SWidth, gif.SHeight};
}

std::unique_ptr<RowDecoder> GifImage::DecodeSource(const PictureSource& source, Size size) const {
  GifReader reader(source);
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
  // Only the part of the frame on the screen is drawn.
  first.left = std::min(frame.Left, size.width);
  first.right = std::min(frame.Left + frame.Width, size.width);
  first.top = std::min(frame.Top, size.height);
  first.bottom = std::min(frame.Top + frame.Height, size.height);
  first.frameLeft = frame.Left;
  first.frameTop = frame.Top;
  first.frameWidth = frame.Width;
  first.frameHeight = frame.Height;
  first.interlaced = frame.Interlace;

  // The whole frame is decoded once here, one line held, so that a frame
  // whose data is damaged or cut is refused before any row is given, even
  // where the damage lies in rows the composition would never ask for.
  std::vector<GifPixelType> line;
  OutOfMemoryAs<EOutOfResources>([&] { line.resize(static_cast<std::size_t>(frame.Width)); });
  GifFileType& decoding = reader.gif();
  for (int y = 0; y < frame.Height; ++y) {
    StopIfAsked();
    reader.Check(Gif().getLine(&decoding, line.data(), frame.Width));
  }
  return std::make_unique<GifRows>(source, first, size.width, size.height);
}

}  // namespace kvl
