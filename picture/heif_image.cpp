/*
 * Decodes HEIF pictures through libheif. OpenPrimary reads the shared bytes into a context without
 * copying them and takes the primary image's handle, both released by their unique_ptrs. ReadSize
 * checks the handle's size against the decode limits. DecodeBytes decodes to interleaved RGB or
 * RGBA, checks the result against the size it is given, and packs it into three bytes per pixel
 * for WholeRows.
 */
#include "picture/heif_image.h"

#include <libheif/heif.h>

#include <algorithm>
#include <cstring>
#include <new>

#include "base/errors.h"

namespace kvl {

namespace {

constexpr std::string_view kKind = "HEIF";

// Every libheif call's status passes through here; an empty or null message becomes "unknown
// error".
void Check(const heif_error& error) {
  if (error.code != heif_error_Ok)
    throw EPictureError(kKind, error.message && error.message[0] ? error.message : "unknown error");
}

using Context = std::unique_ptr<heif_context, void (*)(heif_context*)>;
using Handle = std::unique_ptr<const heif_image_handle, void (*)(const heif_image_handle*)>;
using Image = std::unique_ptr<const heif_image, void (*)(const heif_image*)>;

// The file's primary image, as the library sees it: its size is the size
// after the file's own rotation, mirror and crop.
struct Primary {
  // Declared before the handle, so that the handle is released before its context is freed, since
  // members are destroyed in reverse order.
  Context context{nullptr, heif_context_free};
  Handle handle{nullptr, heif_image_handle_release};
};

Primary OpenPrimary(const SharedBytes& bytes) {
  Primary primary;
  primary.context.reset(heif_context_alloc());
  if (!primary.context) throw EOutOfResources();
  heif_context_set_maximum_image_size_limit(primary.context.get(), kMaxDecodeWidth);
  // The bytes outlive the context: the picture and its decoders share them.
  Check(heif_context_read_from_memory_without_copy(primary.context.get(), bytes->data(),
                                                   bytes->size(), nullptr));
  heif_image_handle* handle = nullptr;
  Check(heif_context_get_primary_image_handle(primary.context.get(), &handle));
  // Owned only after the call succeeded; a failure throws before anything is owned.
  primary.handle.reset(handle);
  return primary;
}

}  // namespace

HeifImage::Size HeifImage::ReadSize(const SharedBytes& bytes) const {
  const Primary primary = OpenPrimary(bytes);
  const int width = heif_image_handle_get_width(primary.handle.get());
  const int height = heif_image_handle_get_height(primary.handle.get());
  CheckDecodeSize(kKind, static_cast<std::uint64_t>(std::max(width, 0)),
                  static_cast<std::uint64_t>(std::max(height, 0)), 4);
  return {width, height};
}

std::unique_ptr<RowDecoder> HeifImage::DecodeBytes(const SharedBytes& bytes, Size size) const {
  const Primary primary = OpenPrimary(bytes);
  const bool alpha = heif_image_handle_has_alpha_channel(primary.handle.get()) != 0;
  heif_image* decoded = nullptr;
  // Default options: the file's transformations are applied.
  Check(heif_decode_image(primary.handle.get(), &decoded, heif_colorspace_RGB,
                          alpha ? heif_chroma_interleaved_RGBA : heif_chroma_interleaved_RGB,
                          nullptr));
  // Owned from here, so the decoded image is released on each throw below.
  const Image image(decoded, heif_image_release);
  const int width = heif_image_get_width(image.get(), heif_channel_interleaved);
  const int height = heif_image_get_height(image.get(), heif_channel_interleaved);
  if (width != size.width || height != size.height)
    throw EPictureError(kKind, "the decoded image's size differs from its header");
  int stride = 0;
  // Rows lie stride bytes apart, which may exceed the row's own bytes, so each row is found by
  // stride.
  const std::uint8_t* plane =
      heif_image_get_plane_readonly(image.get(), heif_channel_interleaved, &stride);
  if (!plane) throw EPictureError(kKind, "the decoded image has no pixels");

  std::vector<std::uint8_t> rgb;
  try {
    // The product is taken in size_t: 40,000 x 40,000 x 3 is 4.8 billion, beyond int.
    rgb.resize(static_cast<std::size_t>(width) * height * 3);
  } catch (const std::bad_alloc&) {
    throw EOutOfResources();
  }
  const std::size_t rowBytes = static_cast<std::size_t>(width) * 3;
  for (int y = 0; y < height; ++y) {
    const std::uint8_t* in = plane + static_cast<std::ptrdiff_t>(stride) * y;
    std::uint8_t* out = rgb.data() + rowBytes * static_cast<std::size_t>(y);
    // With alpha the four-byte pixels are composited over black into three; without, the row is
    // already packed R,G,B and copied whole.
    if (alpha)
      RgbaRowOverBlack(in, width, out);
    else
      std::memcpy(out, in, rowBytes);
  }
  return std::make_unique<WholeRows>(std::move(rgb), width, height);
}

}  // namespace kvl
