// HEIC and AVIF composed from their Y, Cb, Cr planes, a row at a time: each
// picture is made in the test with libheif's own encoders and its rows are
// checked against libheif's own conversion of the whole picture to R,G,B,
// which is what the slides of these kinds were made from before.

#include <libheif/heif.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "picture/reader_choice.h"
#include "tests/support/test_kinds_support.h"
#include "tests/support/test_support.h"

// The HEVC encoder leaks a small block each time it opens (see
// test_picture_kinds.cpp); this program already tells the leak check so.

namespace kvl {
namespace {

using test::Bytes;

// How a test picture is stored.
struct Layout {
  heif_compression_format format = heif_compression_HEVC;
  const char* chroma = nullptr;  // the encoder's "chroma" parameter: "420", "422", "444"
  int bits = 8;
  bool alpha = false;
  bool monochrome = false;
  heif_orientation orientation = heif_orientation_normal;
  const heif_color_profile_nclx* nclx = nullptr;  // colour information given to the encoder
};

// Colours that vary from pixel to pixel in every channel, so each chroma
// sample covers pixels of different colours, kept inside the gamut's edges
// (where libheif's 4:2:0 conversion differs from sample to sample).
std::uint16_t Sample(int x, int y, int channel, int bits) {
  const int value = 40 + (x * (37 + 13 * channel) + y * (5 + 7 * channel)) % 176;
  return static_cast<std::uint16_t>(value << (bits - 8) | value >> (16 - bits));
}

Bytes Encode(int width, int height, const Layout& layout) {
  heif_image* image = nullptr;
  if (layout.monochrome) {
    heif_image_create(width, height, heif_colorspace_monochrome, heif_chroma_monochrome, &image);
    heif_image_add_plane(image, heif_channel_Y, width, height, 8);
    int stride = 0;
    std::uint8_t* plane = heif_image_get_plane(image, heif_channel_Y, &stride);
    for (int y = 0; y < height; ++y)
      for (int x = 0; x < width; ++x)
        plane[static_cast<std::ptrdiff_t>(stride) * y + x] =
            static_cast<std::uint8_t>(Sample(x, y, 0, 8));
  } else {
    const int channels = layout.alpha ? 4 : 3;
    const bool deep = layout.bits > 8;
    const heif_chroma chroma =
        deep ? (layout.alpha ? heif_chroma_interleaved_RRGGBBAA_LE
                             : heif_chroma_interleaved_RRGGBB_LE)
             : (layout.alpha ? heif_chroma_interleaved_RGBA : heif_chroma_interleaved_RGB);
    heif_image_create(width, height, heif_colorspace_RGB, chroma, &image);
    heif_image_add_plane(image, heif_channel_interleaved, width, height, layout.bits);
    int stride = 0;
    std::uint8_t* plane = heif_image_get_plane(image, heif_channel_interleaved, &stride);
    for (int y = 0; y < height; ++y)
      for (int x = 0; x < width; ++x)
        for (int c = 0; c < channels; ++c) {
          const std::uint16_t v = Sample(x, y, c, layout.bits);
          std::uint8_t* at =
              plane + static_cast<std::ptrdiff_t>(stride) * y + (x * channels + c) * (deep ? 2 : 1);
          if (deep) {
            at[0] = static_cast<std::uint8_t>(v & 0xFF);
            at[1] = static_cast<std::uint8_t>(v >> 8);
          } else {
            *at = static_cast<std::uint8_t>(v);
          }
        }
  }
  if (layout.nclx) heif_image_set_nclx_color_profile(image, layout.nclx);
  heif_context* context = heif_context_alloc();
  heif_encoder* encoder = nullptr;
  heif_error error = heif_context_get_encoder_for_format(context, layout.format, &encoder);
  if (error.code != heif_error_Ok) throw std::runtime_error(error.message);
  heif_encoder_set_lossy_quality(encoder, 90);
  if (layout.chroma) heif_encoder_set_parameter_string(encoder, "chroma", layout.chroma);
  heif_encoding_options* options = heif_encoding_options_alloc();
  options->image_orientation = layout.orientation;
  error = heif_context_encode_image(context, image, encoder, options, nullptr);
  heif_encoding_options_free(options);
  heif_encoder_release(encoder);
  heif_image_release(image);
  Bytes out;
  if (error.code == heif_error_Ok) {
    heif_writer writer{};
    writer.writer_api_version = 1;
    writer.write = [](heif_context*, const void* data, size_t size, void* user) {
      auto* o = static_cast<Bytes*>(user);
      o->insert(o->end(), static_cast<const std::uint8_t*>(data),
                static_cast<const std::uint8_t*>(data) + size);
      return heif_error{heif_error_Ok, heif_suberror_Unspecified, "ok"};
    };
    error = heif_context_write(context, &writer, &out);
  }
  heif_context_free(context);
  if (error.code != heif_error_Ok) throw std::runtime_error(error.message);
  return out;
}

// libheif's own R,G,B (alpha composed over black, rounded as the readers do)
// of the file's primary image, with its size.
Bytes LibraryRgb(const Bytes& file, int& width, int& height) {
  heif_context* context = heif_context_alloc();
  heif_context_read_from_memory_without_copy(context, file.data(), file.size(), nullptr);
  heif_image_handle* handle = nullptr;
  heif_context_get_primary_image_handle(context, &handle);
  const bool alpha = heif_image_handle_has_alpha_channel(handle) != 0;
  heif_image* image = nullptr;
  const heif_error error = heif_decode_image(
      handle, &image, heif_colorspace_RGB,
      alpha ? heif_chroma_interleaved_RGBA : heif_chroma_interleaved_RGB, nullptr);
  Bytes rgb;
  if (error.code == heif_error_Ok) {
    width = heif_image_get_width(image, heif_channel_interleaved);
    height = heif_image_get_height(image, heif_channel_interleaved);
    int stride = 0;
    const std::uint8_t* plane =
        heif_image_get_plane_readonly(image, heif_channel_interleaved, &stride);
    for (int y = 0; y < height; ++y)
      for (int x = 0; x < width; ++x) {
        const std::uint8_t* p =
            plane + static_cast<std::ptrdiff_t>(stride) * y + x * (alpha ? 4 : 3);
        for (int c = 0; c < 3; ++c) rgb.push_back(alpha ? test::OverBlack(p[c], p[3]) : p[c]);
      }
    heif_image_release(image);
  }
  heif_image_handle_release(handle);
  heif_context_free(context);
  if (error.code != heif_error_Ok) throw std::runtime_error("libheif could not decode");
  return rgb;
}

struct PlaneCase {
  const char* name;
  const char* fileName;
  Layout layout;
  int worst = 1;          // the most any sample may differ from libheif's
  int equalPercent = 95;  // the least share of samples equal to libheif's
};
void PrintTo(const PlaneCase& c, std::ostream* os) { *os << c.name; }

class HeifPlanes : public ::testing::TestWithParam<PlaneCase> {};

// Every sample within one level of libheif's, and nearly all equal: a wrong
// matrix, range, depth, chroma position or alpha is off by many levels in
// most pixels, so it cannot pass.
TEST_P(HeifPlanes, RowsMatchTheLibrarysOwnConversion) {
  const PlaneCase& c = GetParam();
  constexpr int kWidth = 61, kHeight = 35;  // odd: the last chroma column and row cover one pixel
  const Bytes file = Encode(kWidth, kHeight, c.layout);
  int width = 0, height = 0;
  const Bytes expected = LibraryRgb(file, width, height);
  test::ScratchDir dir;
  const std::string path = dir / c.fileName;
  test::WriteBytes(path, file);
  PictureObjects pictures;
  const Picture& picture = LoadPicture(path, pictures);
  ASSERT_EQ(picture.Width(), width);
  ASSERT_EQ(picture.Height(), height);
  const Bytes rows = test::DecodeAll(picture);
  ASSERT_EQ(rows.size(), expected.size());
  std::size_t equal = 0;
  int worst = 0;
  for (std::size_t i = 0; i < rows.size(); ++i) {
    const int difference = std::abs(int{rows[i]} - int{expected[i]});
    worst = std::max(worst, difference);
    equal += difference == 0;
  }
  EXPECT_LE(worst, c.worst);
  EXPECT_GE(equal * 100, rows.size() * static_cast<std::size_t>(c.equalPercent))
      << equal << " of " << rows.size() << " equal";

  // Rows passed over are not converted, yet the next row is the same.
  auto decoder = picture.Decode();
  decoder->SkipRows(height - 1);
  Bytes last(static_cast<std::size_t>(width) * 3);
  decoder->ReadRow(last.data());
  EXPECT_TRUE(
      std::equal(last.begin(), last.end(), rows.end() - static_cast<std::ptrdiff_t>(last.size())));
}

const heif_color_profile_nclx kBt709Limited = [] {
  heif_color_profile_nclx nclx{};
  nclx.version = 1;
  nclx.color_primaries = heif_color_primaries_ITU_R_BT_709_5;
  nclx.transfer_characteristics = heif_transfer_characteristic_ITU_R_BT_709_5;
  nclx.matrix_coefficients = heif_matrix_coefficients_ITU_R_BT_709_5;
  nclx.full_range_flag = 0;
  return nclx;
}();

INSTANTIATE_TEST_SUITE_P(
    Table, HeifPlanes,
    ::testing::Values(
        PlaneCase{"heic_420", "a.heic", {.format = heif_compression_HEVC, .chroma = "420"}},
        PlaneCase{"heic_422", "a.heic", {.format = heif_compression_HEVC, .chroma = "422"}},
        PlaneCase{"heic_444", "a.heic", {.format = heif_compression_HEVC, .chroma = "444"}},
        PlaneCase{"heic_alpha", "a.heic", {.format = heif_compression_HEVC, .alpha = true}},
        // Coded at limited range, with no colour information a decoder
        // reads: libheif's own conversion of this picture and its planes
        // differ by up to two levels (measured), the planes then by two.
        PlaneCase{"heic_bt709_limited",
                  "a.heic",
                  {.format = heif_compression_HEVC, .nclx = &kBt709Limited},
                  2,
                  60},
        PlaneCase{"heic_rotated",
                  "a.heic",
                  {.format = heif_compression_HEVC, .orientation = heif_orientation_rotate_90_cw}},
        PlaneCase{"avif_420", "a.avif", {.format = heif_compression_AV1, .chroma = "420"}},
        PlaneCase{"avif_444", "a.avif", {.format = heif_compression_AV1, .chroma = "444"}},
        PlaneCase{
            "avif_monochrome", "a.avif", {.format = heif_compression_AV1, .monochrome = true}},
        PlaneCase{"avif_alpha", "a.avif", {.format = heif_compression_AV1, .alpha = true}},
        // libheif rounds limited range otherwise than full: every sample
        // within one level, about half of them equal (measured).
        PlaneCase{"avif_bt709_limited",
                  "a.avif",
                  {.format = heif_compression_AV1, .nclx = &kBt709Limited},
                  1,
                  45},
        // Turned: read through libheif, which turns it.
        PlaneCase{"avif_rotated",
                  "a.avif",
                  {.format = heif_compression_AV1, .orientation = heif_orientation_rotate_90_cw}}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace kvl
