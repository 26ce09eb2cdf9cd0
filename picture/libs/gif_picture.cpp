#include "picture/libs/gif_picture.h"

#include <gif_lib.h>

#include <algorithm>

#include "base/errors.h"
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
  const char* text = GifErrorString(code);
  throw EPictureError(kKind, text ? text : "unknown error");
}

// One giflib decoder over bytes in memory; its constructor has read the
// logical screen descriptor.
class GifReader {
 public:
  explicit GifReader(const SharedBytes& bytes) : source_(*bytes) {
    int error = 0;
    gif_ = DGifOpen(&source_, ReadFromMemory, &error);
    if (!gif_) RaiseGifError(error);
  }
  ~GifReader() {
    int error = 0;
    DGifCloseFile(gif_, &error);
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
    reader.Check(DGifGetRecordType(&gif, &record));
    if (record == IMAGE_DESC_RECORD_TYPE) {
      reader.Check(DGifGetImageDesc(&gif));
      return transparent;
    }
    if (record == TERMINATE_RECORD_TYPE) RaiseGifError(D_GIF_ERR_NO_IMAG_DSCR);
    if (record != EXTENSION_RECORD_TYPE) RaiseGifError(D_GIF_ERR_WRONG_RECORD);
    int code = 0;
    GifByteType* block = nullptr;
    reader.Check(DGifGetExtension(&gif, &code, &block));
    if (code == GRAPHICS_EXT_FUNC_CODE && block && block[0] >= 4) {
      GraphicsControlBlock control{};
      if (DGifExtensionToGCB(block[0], block + 1, &control) == GIF_OK)
        transparent = control.TransparentColor;
    }
    while (block) reader.Check(DGifGetExtensionNext(&gif, &block));
  }
}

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

  // The canvas starts transparent, which is black over the slide; so are the
  // frame's transparent pixels and any index past the colour map.
  std::vector<std::uint8_t> canvas;
  std::vector<GifPixelType> line;
  OutOfMemoryAs<EOutOfResources>([&] {
    canvas.assign(static_cast<std::size_t>(size.width) * size.height * 3, 0);
    line.resize(static_cast<std::size_t>(frame.Width));
  });
  const auto putLine = [&](int y) {
    const int row = frame.Top + y;
    if (row < 0 || row >= size.height) return;
    std::uint8_t* out = canvas.data() + static_cast<std::size_t>(row) * size.width * 3;
    for (int x = 0; x < frame.Width; ++x) {
      const int column = frame.Left + x;
      const int index = line[static_cast<std::size_t>(x)];
      if (column < 0 || column >= size.width || index == transparent || index >= map->ColorCount)
        continue;
      const GifColorType& colour = map->Colors[index];
      out[3 * column] = colour.Red;
      out[3 * column + 1] = colour.Green;
      out[3 * column + 2] = colour.Blue;
    }
  };
  GifFileType& decoding = reader.gif();
  if (frame.Interlace) {
    // Four passes: every 8th row from 0, every 8th from 4, every 4th from 2,
    // every 2nd from 1.
    constexpr int kStart[] = {0, 4, 2, 1};
    constexpr int kStep[] = {8, 8, 4, 2};
    for (int pass = 0; pass < 4; ++pass)
      for (int y = kStart[pass]; y < frame.Height; y += kStep[pass]) {
        reader.Check(DGifGetLine(&decoding, line.data(), frame.Width));
        putLine(y);
      }
  } else {
    for (int y = 0; y < frame.Height; ++y) {
      reader.Check(DGifGetLine(&decoding, line.data(), frame.Width));
      putLine(y);
    }
  }
  return std::make_unique<WholeRows>(std::move(canvas), size.width, size.height);
}

}  // namespace kvl
