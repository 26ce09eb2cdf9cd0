/*
 * Builds an R,G,B row decoder over decoded Y, Cb, Cr planes. YcbcrToRgb::For derives the four
 * matrix factors from a pair kr, kb, and SamplePlane::At reads one sample of one or two bytes.
 * YcbcrRows checks the planes once in its constructor; each ReadRow then converts the next row as
 * grey, G,B,R or matrixed colour and folds any alpha over black. ReadRow and SkipRows move the
 * same cursor from the top, and the decoder holds the planes' owner and the memory reservation for
 * as long as it lives.
 */
#include "picture/libs/heif_ycbcr_rows.h"

#include <algorithm>
#include <cstring>
#include <stdexcept>
#include <string_view>
#include <utility>

#include "base/errors.h"
#include "picture/encoded_picture.h"

namespace kvl {

// kr and kb start at the 0.299 and 0.114 pair, which every number not listed keeps; case 0 sets
// identity, and then ReadRow never reaches the factors.
YcbcrToRgb YcbcrToRgb::For(unsigned matrixCoefficients, bool fullRange) {
  float kr = 0.299F, kb = 0.114F;
  YcbcrToRgb matrix;
  matrix.fullRange = fullRange;
  switch (matrixCoefficients) {
    case 0: matrix.identity = true; break;
    case 1: kr = 0.2126F, kb = 0.0722F; break;
    case 4: kr = 0.30F, kb = 0.11F; break;
    case 7: kr = 0.212F, kb = 0.087F; break;
    case 9:
    case 10: kr = 0.2627F, kb = 0.0593F; break;
    default: break;
  }
  // kg follows from kr + kg + kb = 1; for matrix 1, kr 0.2126 and kb 0.0722 give kg 0.7152, crToR
  // 1.5748, cbToB 1.8556, cbToG about -0.1873 and crToG about -0.4681.
  const float kg = 1 - kr - kb;
  matrix.crToR = 2 * (1 - kr);
  matrix.cbToB = 2 * (1 - kb);
  matrix.cbToG = -2 * kb * (1 - kb) / kg;
  matrix.crToG = -2 * kr * (1 - kr) / kg;
  return matrix;
}

// The row start is stride bytes times y; a wide sample is taken with memcpy, in native order,
// because the row may not be aligned for a uint16_t. No bounds are checked here: the YcbcrRows
// constructor's Covers checks stand in for them.
unsigned SamplePlane::At(int x, int y, bool wide) const {
  const std::uint8_t* row = data + stride * y;
  if (!wide) return row[x];
  std::uint16_t sample;
  std::memcpy(&sample, row + 2 * static_cast<std::ptrdiff_t>(x), 2);
  return sample;
}

namespace {

// A converted sample as a byte: rounded at its own depth, then its low bits
// dropped, as libheif narrows deep pictures.
inline std::uint8_t ToByte(float value, float maximum, int shift) {
  // Clamping before the cast keeps negative values from wrapping; at 10 bits (maximum 1023, shift
  // 2), 1020.3 rounds to 1020 and gives 255, and -5 gives 0.
  return static_cast<std::uint8_t>(static_cast<unsigned>(std::clamp(value, 0.0F, maximum) + 0.5F) >>
                                   shift);
}

// A plane with no data never covers; a plane larger than the picture is accepted.
bool Covers(const SamplePlane& plane, int width, int height) {
  return plane.data && plane.width >= width && plane.height >= height;
}

class YcbcrRows : public RowDecoder {
 public:
  YcbcrRows(std::string_view kind, const YcbcrPlanes& planes, std::shared_ptr<const void> owner,
            MemoryReservation reservation)
      : reservation_(std::move(reservation)), owner_(std::move(owner)), planes_(planes) {
    // A depth below 8 would make the narrowing shift negative, and one above 16 would not fit the
    // two bytes At reads.
    if (planes_.bits < 8 || planes_.bits > 16 ||
        (planes_.alpha.data && (planes_.alphaBits < 8 || planes_.alphaBits > 16)))
      throw EPictureError(kind, "the decoded image has an unknown depth");
    // Chroma sizes round up: a width of 5 with shiftX 1 needs (5 + 1) >> 1 = 3 chroma columns, so
    // the odd last column has its own sample.
    const int chromaWidth = (planes_.width + planes_.shiftX) >> planes_.shiftX;
    const int chromaHeight = (planes_.height + planes_.shiftY) >> planes_.shiftY;
    // Coverage is checked once here so the row loops can read without checks; cb and cr are left
    // unchecked for a monochrome picture, whose rows read luma only.
    if (!Covers(planes_.luma, planes_.width, planes_.height) ||
        (!planes_.monochrome && (!Covers(planes_.cb, chromaWidth, chromaHeight) ||
                                 !Covers(planes_.cr, chromaWidth, chromaHeight))) ||
        (planes_.alpha.data && !Covers(planes_.alpha, planes_.width, planes_.height)))
      throw EPictureError(kind, "the decoded image's planes do not cover it");
    // At 10 bits: maximum 1023, half 512, shift 2, two-byte samples.
    maximum_ = static_cast<float>((1U << planes_.bits) - 1);
    half_ = static_cast<float>(1U << (planes_.bits - 1));
    shift_ = planes_.bits - 8;
    wide_ = planes_.bits > 8;
  }

  void ReadRow(std::uint8_t* rgb) override {
    if (next_ >= planes_.height)
      throw std::logic_error("rows of Y, Cb, Cr asked for beyond the end of the picture");
    if (planes_.monochrome)
      GreyRow(rgb);
    else if (planes_.matrix.identity)
      GbrRow(rgb);
    else
      ColourRow(rgb);
    // Alpha is narrowed by its own depth, which may differ from that of luma and chroma.
    if (planes_.alpha.data) {
      const bool wide = planes_.alphaBits > 8;
      const int shift = planes_.alphaBits - 8;
      for (int x = 0; x < planes_.width; ++x, rgb += 3) {
        const unsigned alpha = planes_.alpha.At(x, next_, wide) >> shift;
        for (int c = 0; c < 3; ++c) rgb[c] = OverBlack(rgb[c], alpha);
      }
    }
    // The cursor moves only after colour and alpha have both read the same row.
    ++next_;
  }

  void SkipRows(int count) override {
    // Comparing with height - next_ rather than adding to next_ keeps a large count from
    // overflowing; a count of 0 is allowed.
    if (count < 0 || count > planes_.height - next_)
      throw std::logic_error("rows of Y, Cb, Cr skipped beyond the end of the picture");
    next_ += count;
  }

 private:
  // Luma goes to all three channels, narrowed by the shift alone, with no offset or scale applied.
  void GreyRow(std::uint8_t* rgb) const {
    for (int x = 0; x < planes_.width; ++x, rgb += 3)
      rgb[0] = rgb[1] = rgb[2] =
          static_cast<std::uint8_t>(planes_.luma.At(x, next_, wide_) >> shift_);
  }

  void GbrRow(std::uint8_t* rgb) const {
    // With shiftY 1, rows 4 and 5 both read chroma row 2.
    const int chromaRow = next_ >> planes_.shiftY;
    for (int x = 0; x < planes_.width; ++x, rgb += 3) {
      const int cx = x >> planes_.shiftX;
      rgb[0] = static_cast<std::uint8_t>(planes_.cr.At(cx, chromaRow, wide_) >> shift_);
      rgb[1] = static_cast<std::uint8_t>(planes_.luma.At(x, next_, wide_) >> shift_);
      rgb[2] = static_cast<std::uint8_t>(planes_.cb.At(cx, chromaRow, wide_) >> shift_);
    }
  }

  // Each pixel takes the chroma sample that covers it, as libheif's own
  // conversion does, not one interpolated between samples.
  void ColourRow(std::uint8_t* rgb) const {
    const YcbcrToRgb& m = planes_.matrix;
    // Full range spans 0 ... maximum; limited range 16 ... 235 for luma and
    // 16 ... 240 for chroma at 8 bits, scaled by the depth.
    const float depth = (maximum_ + 1) / 256;
    // At 8 bits, limited range gives an offset of 16 and a luma scale of 255/219, so a luma of 235
    // becomes 255; at 10 bits, depth is 4, giving an offset of 64 and a scale of 1023/876.
    const float lumaOffset = m.fullRange ? 0 : 16 * depth;
    const float lumaScale = m.fullRange ? 1 : maximum_ / (219 * depth);
    const float chromaScale = m.fullRange ? 1 : maximum_ / (224 * depth);
    const int chromaRow = next_ >> planes_.shiftY;
    for (int x = 0; x < planes_.width; ++x, rgb += 3) {
      const int cx = x >> planes_.shiftX;
      const float y =
          (static_cast<float>(planes_.luma.At(x, next_, wide_)) - lumaOffset) * lumaScale;
      const float cb =
          (static_cast<float>(planes_.cb.At(cx, chromaRow, wide_)) - half_) * chromaScale;
      const float cr =
          (static_cast<float>(planes_.cr.At(cx, chromaRow, wide_)) - half_) * chromaScale;
      rgb[0] = ToByte(y + m.crToR * cr, maximum_, shift_);
      rgb[1] = ToByte(y + m.cbToG * cb + m.crToG * cr, maximum_, shift_);
      rgb[2] = ToByte(y + m.cbToB * cb, maximum_, shift_);
    }
  }

  // Declared first, so destroyed last, after owner_ and planes_.
  MemoryReservation reservation_;  // released after the planes
  // Keeps the memory that planes_' pointers point into alive.
  std::shared_ptr<const void> owner_;
  YcbcrPlanes planes_;
  float maximum_ = 255;
  float half_ = 128;
  int shift_ = 0;  // the bits a deep sample loses as a byte
  bool wide_ = false;
  int next_ = 0;
};

}  // namespace

// Errors from the constructor's checks reach the caller from here, before any row is read.
std::unique_ptr<RowDecoder> MakeYcbcrRows(std::string_view kind, const YcbcrPlanes& planes,
                                          std::shared_ptr<const void> owner,
                                          MemoryReservation reservation) {
  return std::make_unique<YcbcrRows>(kind, planes, std::move(owner), std::move(reservation));
}

}  // namespace kvl
