#include "picture/preview.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <span>
#include <utility>

#include <jerror.h>

#include "base/errors.h"
#include "base/file_io.h"
#include "picture/compose/orientation.h"
#include "picture/encoded_picture.h"
#include "picture/kinds.h"
#include "picture/reader_choice.h"
#include "picture/scale/sampler.h"

namespace kvl {

namespace {

// Raised between rows once the preview is no longer wanted. No
// std::exception, so that the catch rule for decoding failures lets it by.
struct Stopped {};

bool StopAsked(const PreviewStop& stop) { return stop && stop(); }

// A JPEG is read whole before its header is known; it is read in blocks
// this large, so a preview that is given up stops between them.
constexpr std::size_t kReadBlock = std::size_t{1} << 20;

// The whole file, read block by block; nothing once `stop` says so.
std::optional<std::vector<std::uint8_t>> ReadStoppably(const std::string& path,
                                                       const PreviewStop& stop) {
  const InputFile file(path);
  std::vector<std::uint8_t> bytes(static_cast<std::size_t>(file.Size()));
  for (std::size_t done = 0; done < bytes.size();) {
    if (StopAsked(stop)) return std::nullopt;
    const std::size_t want = std::min(kReadBlock, bytes.size() - done);
    const std::size_t got = file.ReadAt(done, std::span(bytes).subspan(done, want));
    done += got;
    if (got < want) bytes.resize(done);  // the file shrank meanwhile
  }
  return bytes;
}

struct Size {
  int width;
  int height;
};

// `picture` if it fits in `box`, else the largest size of its proportions
// that does, each side rounded down and at least 1.
Size Within(Size picture, Size box) {
  if (picture.width <= box.width && picture.height <= box.height) return picture;
  const std::int64_t widthAtBoxHeight =
      std::int64_t{box.height} * picture.width / std::max(1, picture.height);
  Size fitted = box;
  if (widthAtBoxHeight <= box.width)
    fitted.width = static_cast<int>(widthAtBoxHeight);
  else
    fitted.height = static_cast<int>(std::int64_t{box.width} * picture.height / picture.width);
  return {std::max(1, fitted.width), std::max(1, fitted.height)};
}

RgbPixels MadePixels(int width, int height) {
  RgbPixels pixels;
  pixels.width = width;
  pixels.height = height;
  pixels.rgb.resize(static_cast<std::size_t>(width) * static_cast<std::size_t>(height) * 3);
  return pixels;
}

// Samples the stored picture to `target` while it decodes, at the reduced
// scale that still gives at least that many pixels.
RgbPixels Sampled(const Picture& picture, Size target, const PreviewStop& stop) {
  RgbPixels pixels = MadePixels(target.width, target.height);
  const std::size_t rowBytes = static_cast<std::size_t>(target.width) * 3;
  const Picture::ScaledDecode scaled = picture.DecodeScaled(target.width, target.height);
  SampleNearest(*scaled.rows, scaled.width, scaled.height, target.width, target.height,
                [&pixels, &stop, rowBytes](int y, const std::uint8_t* rgb) {
                  if (StopAsked(stop)) throw Stopped();
                  std::memcpy(&pixels.rgb[static_cast<std::size_t>(y) * rowBytes], rgb, rowBytes);
                });
  return pixels;
}

RgbPixels Upright(const RgbPixels& stored, int orientation) {
  const bool swapped = SwapsSides(orientation);
  RgbPixels upright =
      MadePixels(swapped ? stored.height : stored.width, swapped ? stored.width : stored.height);
  TurnUpright(orientation, stored.width, stored.height,
              {stored.rgb.data(), static_cast<std::size_t>(stored.width) * 3, 0, 0}, 0, 0,
              upright.width, upright.height, upright.rgb.data(),
              static_cast<std::size_t>(upright.width) * 3);
  return upright;
}

// The picture at `path`, by the reader choice; none when the preview was
// given up while it was read.
std::unique_ptr<Picture> Loaded(const std::string& path, const PreviewStop& stop) {
  try {
    if (!IsBitmapPath(path)) {
      // Named as a JPEG: read here in blocks, so that a preview given up
      // stops reading; a file the JPEG reader refuses as no JPEG goes
      // through the reader choice, which reads it by its content.
      std::optional<std::vector<std::uint8_t>> bytes = ReadStoppably(path, stop);
      if (!bytes) return nullptr;
      std::unique_ptr<Picture> jpeg = JpegKind().create();
      try {
        jpeg->LoadFromBytes(std::move(*bytes));
        return jpeg;
      } catch (const EJPEG& e) {
        if (e.code() != JERR_NO_SOI) throw;
      }
    }
    PictureObjects pictures;
    LoadPicture(path, pictures);
    return std::move(pictures.loaded);
  } catch (const EJPEG& e) {
    // The reader choice refuses an empty JPEG file, which only its drawing
    // fails: here it is a picture of no pixels.
    if (e.code() != JERR_INPUT_EMPTY) throw;
    return JpegKind().create();
  }
}

}  // namespace

std::optional<Preview> PreviewPicture(const std::string& path, int maxWidth, int maxHeight,
                                      bool upright, const PreviewStop& stop) {
  if (StopAsked(stop)) return std::nullopt;
  const std::unique_ptr<Picture> picture = Loaded(path, stop);
  if (!picture) return std::nullopt;
  return PreviewPicture(*picture, maxWidth, maxHeight, upright, stop);
}

std::optional<Preview> PreviewPicture(const Picture& picture, int maxWidth, int maxHeight,
                                      bool upright, const PreviewStop& stop) {
  Preview preview;
  preview.width = picture.Width();
  preview.height = picture.Height();
  if (preview.width <= 0 || preview.height <= 0) return preview;  // nothing to draw

  const int orientation = upright ? ValidOrientation(picture.Orientation()) : 1;
  const bool swapped = SwapsSides(orientation);
  const Size shown =
      Within(swapped ? Size{preview.height, preview.width} : Size{preview.width, preview.height},
             {std::max(1, maxWidth), std::max(1, maxHeight)});
  const Size stored = swapped ? Size{shown.height, shown.width} : shown;
  try {
    // The library decoders ask it between their own steps too: a picture
    // decoded whole is given up within a few rows, strips or chunks.
    const DecodeStopScope libraryStop([&stop] { return StopAsked(stop); });
    const std::optional<std::string> failure = FailureOf([&] {
      RgbPixels pixels = Sampled(picture, stored, stop);
      if (orientation != 1) pixels = Upright(pixels, orientation);
      preview.pixels = std::move(pixels);
    });
    if (failure) {
      preview.failure = *failure;
      return preview;
    }
  } catch (const Stopped&) {
    return std::nullopt;
  } catch (const DecodeStopped&) {
    return std::nullopt;
  }
  if (swapped) std::swap(preview.width, preview.height);
  return preview;
}

}  // namespace kvl
