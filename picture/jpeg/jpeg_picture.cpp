#include "picture/jpeg/jpeg_picture.h"

#include <algorithm>
#include <cstdint>
#include <exception>
#include <memory>
#include <mutex>
#include <new>
#include <optional>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <jerror.h>

#include "base/errors.h"
#include "base/file_io.h"
#include "picture/exif/exif_orientation.h"
#include "picture/jpeg/jpeg_decompressor.h"
#include "picture/out_of_memory.h"

namespace kvl {

static_assert(JPEG_MAX_DIMENSION <= kMaxDecodeWidth,
              "libjpeg's width limit keeps rows within ours");

namespace {

// The greyscale files' quantizer: the library's one-pass quantizer with
// Floyd-Steinberg dithering to this many evenly spread grey levels.
constexpr int kGreyLevels = 236;

// How the library's samples of one row become R,G,B.
enum class RowForm {
  kRgb,           // the library writes R,G,B itself
  kGreyIndex,     // one colour-map index per pixel
  kInvertedCmyk,  // Adobe files: C,M,Y,K stored as 255 minus the ink
  kCmyk,          // other four-component files: C,M,Y,K as ink amounts
};

// One channel from the light that its ink and the black ink each let through
// (0 to 255): their product scaled back to 0 to 255, rounded to nearest, which
// is what ImageMagick gives for the same samples.
inline std::uint8_t LightThrough(unsigned ink, unsigned black) {
  return static_cast<std::uint8_t>((ink * black + 127) / 255);
}

// Whether jpeg_skip_scanlines gives the rows of a full decode even when it
// starts or ends inside an iMCU row. It does when every component stretched
// vertically is stretched by 2 through one of the library's smoothing
// upsamplers, which keep the rows around the current row group; the plain
// replicating ones (used for 4x2 sampling, for a 2x2 component at most 2
// samples wide, and for every vertical factor of 4) lose track of it. Each
// sampling is held to a full decode by the tests.
bool SkipsExactlyInsideImcuRows(const jpeg_decompress_struct& info) {
  if (!info.do_fancy_upsampling || info.max_v_samp_factor > 2) return false;
  for (int c = 0; c < info.num_components; ++c) {
    const jpeg_component_info& component = info.comp_info[c];
    if (component.v_samp_factor == info.max_v_samp_factor) continue;  // not stretched vertically
    if (info.max_h_samp_factor % component.h_samp_factor != 0) return false;
    const int stretch = info.max_h_samp_factor / component.h_samp_factor;
    if (stretch == 1) continue;
    if (stretch == 2 && component.downsampled_width > 2) continue;
    return false;
  }
  return true;
}

// The least size a reduced decode must give, in every component.
struct LeastSize {
  int width = 0;
  int height = 0;
};

// Components stored smaller than luma are asked for this much more (in
// quarters) than the least size: the full decode widens them with its
// smoothing upsampler, which softens their finest detail, while the reduced
// decode gives them sharp at their own size. With a quarter to spare, that
// difference lies beyond what the smooth filter after it keeps.
constexpr std::uint64_t kSubsampledQuarters = 5;

// Whether every component comes out of the inverse DCT large enough, at the
// scale set in `info` (jpeg_calc_output_dimensions done).
bool EveryComponentHolds(const jpeg_decompress_struct& info, LeastSize least) {
  for (int c = 0; c < info.num_components; ++c) {
    const jpeg_component_info& component = info.comp_info[c];
    const bool subsampled = component.h_samp_factor < info.max_h_samp_factor ||
                            component.v_samp_factor < info.max_v_samp_factor;
    const std::uint64_t quarters = subsampled ? kSubsampledQuarters : 4;
    if (std::uint64_t{component.downsampled_width} * 4 <
            static_cast<std::uint64_t>(least.width) * quarters ||
        std::uint64_t{component.downsampled_height} * 4 <
            static_cast<std::uint64_t>(least.height) * quarters)
      return false;
  }
  return true;
}

// The bytes at the file's start that the EXIF reader looks at: every
// segment before the first scan (the reader walks the APPn segments from the
// start and stops at the first other marker), and after each APP1 segment's
// start as much as that reader takes of an EXIF block (its length field
// aside, up to 64 KiB). The rest of the file is never read for it.
FileBytes ExifHead(const PictureSource& source) {
  constexpr std::uint64_t kBlockReach = 3 + 0xFFFF;
  constexpr std::size_t kChunk = std::size_t{64} << 10;
  FileBytes head;
  // The bytes up to `end` (or the file's end), read a chunk at a time;
  // false when the file ends before `end`.
  const auto have = [&](std::uint64_t end) {
    const bool within = end <= source.Size();
    end = std::min(end, source.Size());
    while (head.size() < end) {
      const std::size_t from = head.size();
      const auto more = static_cast<std::size_t>(
          std::min<std::uint64_t>(end - from + kChunk, source.Size() - from));
      head.resize(from + more);
      const std::size_t got = source.ReadAt(from, std::span(head.data() + from, more));
      head.resize(from + got);
      if (got == 0) return false;
    }
    return within;
  };
  std::uint64_t at = 0;
  std::uint64_t reach = 0;  // what an APP1 segment's block may take
  for (;;) {
    while (have(at + 1) && head[at] == 0xFF) ++at;
    if (!have(at + 1)) break;
    const std::uint8_t marker = head[at];
    constexpr std::uint8_t kStartOfImage = 0xD8;
    if (marker == kStartOfImage || (marker >= JPEG_RST0 && marker <= JPEG_RST0 + 7) ||
        marker == 0x01) {
      ++at;
      continue;
    }
    if (marker == JPEG_APP0 + 1) reach = std::max(reach, at + kBlockReach);
    if (marker == JPEG_EOI || marker == 0xDA || !have(at + 3)) break;  // the first scan, or the end
    at += 1 + ((std::uint64_t{head[at + 1]} << 8) | head[at + 2]);
  }
  have(std::max(at + 1, reach));
  return head;
}

// The ICC profile of the APP2 segments the library kept, each
// "ICC_PROFILE\0", its 1-based number, the count, then its share. A profile
// whose shares do not make it whole (one missing, numbered twice, counts
// that differ) is kept empty: unreadable, not absent.
ColourProfile JpegColourProfile(const jpeg_decompress_struct& info) {
  static constexpr std::string_view kTag("ICC_PROFILE\0", 12);
  constexpr std::size_t kHead = kTag.size() + 2;
  std::vector<const jpeg_marker_struct*> shares;
  int count = 0;
  bool whole = true;
  for (const jpeg_marker_struct* m = info.marker_list; m != nullptr; m = m->next) {
    if (m->marker != JPEG_APP0 + 2 || m->data_length < kHead ||
        std::string_view(reinterpret_cast<const char*>(m->data), kTag.size()) != kTag)
      continue;
    const int number = m->data[kTag.size()];
    const int total = m->data[kTag.size() + 1];
    if (count == 0) {
      count = total;
      shares.assign(static_cast<std::size_t>(count), nullptr);
    }
    if (total != count || number < 1 || number > count ||
        shares[static_cast<std::size_t>(number - 1)] != nullptr) {
      whole = false;
      continue;
    }
    shares[static_cast<std::size_t>(number - 1)] = m;
  }
  ColourProfile profile;
  profile.convertedByDefault = false;
  // Four components are turned to R,G,B by formula, not by their profile.
  profile.cmykRows = info.num_components == 4;
  if (shares.empty() && whole) return profile;
  profile.kind = ColourProfile::Kind::kIcc;
  if (!whole || std::find(shares.begin(), shares.end(), nullptr) != shares.end()) return profile;
  for (const jpeg_marker_struct* m : shares)
    profile.icc.insert(profile.icc.end(), m->data + kHead, m->data + m->data_length);
  return profile;
}

}  // namespace

// The first warning of one load's decoding passes, which may run on several
// threads at once (the window's working copy beside its slide).
class JpegWarningNote {
 public:
  void Keep(std::string_view text) {
    const std::lock_guard lock(mutex_);
    if (first_.empty()) first_ = text;
  }
  std::string Text() const {
    const std::lock_guard lock(mutex_);
    return first_;
  }

 private:
  mutable std::mutex mutex_;
  std::string first_;
};

namespace {

class JpgRowDecoder : public RowDecoder {
 public:
  // With `least`, at the fewest eighths of the picture's size that still
  // give it (ChooseEighths); without, the full decode.
  // The first warning of this pass goes into `warning` when that is still
  // empty.
  JpgRowDecoder(const PictureSource& source, std::shared_ptr<JpegWarningNote> warning,
                std::optional<LeastSize> least = std::nullopt)
      : warning_(std::move(warning)), jpeg_(source) {
    Start(least);
    PassOnWarning();
  }

  int OutputWidth() const { return static_cast<int>(jpeg_.info().output_width); }
  int OutputHeight() const { return static_cast<int>(jpeg_.info().output_height); }

  void ReadRow(std::uint8_t* rgb) override {
    Guard([&] {
      RequireRows(1);
      if (form_ == RowForm::kRgb) {
        jpeg_.ReadScanline(rgb);
        return;
      }
      jpeg_.ReadScanline(samples_.data());
      ConvertRow(rgb);
    });
  }

  void SkipRows(int count) override {
    Guard([&] {
      RequireRows(count);
      if (!skipKeepsRowsExact_) {
        DiscardRows(count);
        return;
      }
      if (skipAnywhereExact_) {
        jpeg_.SkipScanlines(static_cast<JDIMENSION>(count));
        return;
      }
      // Otherwise jpeg_skip_scanlines gives exactly the rows of a full decode
      // only when it starts and ends on an iMCU row boundary, so the rows up
      // to the next boundary and the rows after the last whole iMCU row are
      // read and dropped.
      const int row = static_cast<int>(jpeg_.info().output_scanline);
      const int head = std::min(count, (iMcuRowHeight_ - row % iMcuRowHeight_) % iMcuRowHeight_);
      DiscardRows(head);
      count -= head;
      const int whole = count / iMcuRowHeight_ * iMcuRowHeight_;
      if (whole > 0) jpeg_.SkipScanlines(static_cast<JDIMENSION>(whole));
      DiscardRows(count - whole);
    });
  }

 private:
  // The scale of a reduced decode: 1, 2, 4 or 8 eighths, the fewest at
  // which every component, chroma too, still comes out of the inverse DCT
  // large enough (EveryComponentHolds), so that the smooth filter after it
  // sees the detail it sees in the full decode. The other scales widen 4:2:0
  // chroma by the transform itself (7/8 decodes it at 14/8), sharper than
  // the full decode's smoothing upsampler and several levels away from it
  // at saturated edges; here they are also slower than the full decode, as
  // their transforms have no vector code.
  int ChooseEighths(LeastSize least) {
    jpeg_decompress_struct& info = jpeg_.info();
    info.scale_denom = 8;
    for (int eighths = 1; eighths < 8; eighths *= 2) {
      info.scale_num = static_cast<unsigned>(eighths);
      jpeg_.CalcOutputDimensions();
      if (EveryComponentHolds(info, least)) return eighths;
    }
    return 8;
  }

  void Start(std::optional<LeastSize> least) {
    jpeg_.ReadHeader();
    jpeg_decompress_struct& info = jpeg_.info();
    // The library could decode them, but arithmetic-coded files are refused
    // here, when the picture is first decoded, not at load.
    if (info.arith_code) RaiseJpegError(JERR_ARITH_NOTIMPL);
    if (static_cast<std::uint64_t>(info.image_width) * info.image_height > kMaxJpegPixels)
      RaiseTooLarge(kJpegKind, info.image_width, info.image_height);
    const int eighths = least ? ChooseEighths(*least) : 8;

    info.scale_num = 1;
    info.scale_denom = 1;
    info.dct_method = JDCT_FLOAT;
    info.do_fancy_upsampling = TRUE;
    if (eighths < 8) {
      // A reduced decode feeds a smooth filter whose result must stay what
      // it gives on the full decode: the accurate integer transform (within
      // a level of the float one, and faster here) and, kept from above,
      // the full decode's smoothing upsampler. At full size the decode is
      // the default path's own, pixel for pixel.
      info.scale_num = static_cast<unsigned>(eighths);
      info.scale_denom = 8;
      info.dct_method = JDCT_ISLOW;
    }
    info.do_block_smoothing = TRUE;
    info.buffered_image = FALSE;
    switch (info.out_color_space) {
      case JCS_RGB: form_ = RowForm::kRgb; break;
      case JCS_GRAYSCALE:
        form_ = RowForm::kGreyIndex;
        info.quantize_colors = TRUE;
        info.desired_number_of_colors = kGreyLevels;
        info.dither_mode = JDITHER_FS;
        info.two_pass_quantize = FALSE;
        break;
      case JCS_CMYK:  // CMYK files, and YCCK files, which the library turns into CMYK
        form_ = info.saw_Adobe_marker ? RowForm::kInvertedCmyk : RowForm::kCmyk;
        break;
      default:  // two components, five, ...: no conversion to R,G,B exists
        RaiseJpegError(JERR_CONVERSION_NOTIMPL);
    }
    jpeg_.Start();

    const int expected = form_ == RowForm::kRgb ? 3 : form_ == RowForm::kGreyIndex ? 1 : 4;
    if (info.output_components != expected) RaiseJpegError(JERR_CONVERSION_NOTIMPL);
    OutOfMemoryAs<EOutOfResources>([&] {
      samples_.resize(static_cast<std::size_t>(info.output_width) *
                      static_cast<std::size_t>(expected));
    });
    iMcuRowHeight_ = info.max_v_samp_factor * info.min_DCT_scaled_size;
    // Dithering carries its error from row to row, so a quantized row is
    // only right after every row above it went through the quantizer.
    skipKeepsRowsExact_ = !info.quantize_colors && iMcuRowHeight_ > 0;
    skipAnywhereExact_ = skipKeepsRowsExact_ && SkipsExactlyInsideImcuRows(info);
  }

  // Runs a decoding step; once one has failed, the decompressor is left as
  // the library's longjmp left it, so every later call gives the same error.
  template <typename Step>
  void Guard(Step step) {
    if (failure_) std::rethrow_exception(failure_);
    try {
      step();
    } catch (...) {
      failure_ = std::current_exception();
      throw;
    }
    PassOnWarning();
  }

  void PassOnWarning() {
    if (!warned_ && !jpeg_.FirstWarning().empty()) {
      warning_->Keep(jpeg_.FirstWarning());
      warned_ = true;
    }
  }

  void RequireRows(int count) const {
    const jpeg_decompress_struct& info = jpeg_.info();
    if (count < 0 || static_cast<JDIMENSION>(count) > info.output_height - info.output_scanline)
      throw std::logic_error("JPEG rows asked for beyond the end of the picture");
  }

  void DiscardRows(int count) {
    for (int i = 0; i < count; ++i) jpeg_.ReadScanline(samples_.data());
  }

  void ConvertRow(std::uint8_t* rgb) const {
    const jpeg_decompress_struct& info = jpeg_.info();
    const std::size_t width = info.output_width;
    const std::uint8_t* in = samples_.data();
    switch (form_) {
      case RowForm::kRgb: break;
      case RowForm::kGreyIndex: {
        const JSAMPLE* levels = info.colormap[0];
        for (std::size_t x = 0; x < width; ++x) {
          const std::uint8_t level = levels[in[x]];
          rgb[3 * x] = level;
          rgb[3 * x + 1] = level;
          rgb[3 * x + 2] = level;
        }
        break;
      }
      case RowForm::kInvertedCmyk:
        // Stored inverted, the samples are the light each ink lets through:
        // channel = (255 - ink) * (255 - black) / 255, rounded to nearest.
        for (std::size_t x = 0; x < width; ++x, in += 4) {
          rgb[3 * x] = LightThrough(in[0], in[3]);
          rgb[3 * x + 1] = LightThrough(in[1], in[3]);
          rgb[3 * x + 2] = LightThrough(in[2], in[3]);
        }
        break;
      case RowForm::kCmyk:
        // Plain CMYK: invert first, then as above.
        for (std::size_t x = 0; x < width; ++x, in += 4) {
          const unsigned k = 255u - in[3];
          rgb[3 * x] = LightThrough(255u - in[0], k);
          rgb[3 * x + 1] = LightThrough(255u - in[1], k);
          rgb[3 * x + 2] = LightThrough(255u - in[2], k);
        }
        break;
    }
  }

  std::shared_ptr<JpegWarningNote> warning_;  // the picture's, or one of its own
  bool warned_ = false;                       // this pass's warning is passed on
  JpegDecompressor jpeg_;
  RowForm form_ = RowForm::kRgb;
  std::vector<std::uint8_t> samples_;  // one row as the library gives it
  int iMcuRowHeight_ = 0;
  bool skipKeepsRowsExact_ = false;
  bool skipAnywhereExact_ = false;
  std::exception_ptr failure_;
};

}  // namespace

struct JpegImage::Loaded {
  // The file kept open from the load, or the bytes it was loaded from;
  // each decoder shares it, so a decoder outlives a reload of its picture.
  PictureSource source;
  // The first warning of this load's decoding passes, shared with each.
  std::shared_ptr<JpegWarningNote> warning = std::make_shared<JpegWarningNote>();
  bool sizeKnown = false;  // false after a failed load: no usable size
  ColourProfile profile = {};
  int width = 0;
  int height = 0;
};

JpegImage::JpegImage() = default;
JpegImage::~JpegImage() = default;
JpegImage::JpegImage(JpegImage&&) noexcept = default;
JpegImage& JpegImage::operator=(JpegImage&&) noexcept = default;

// Unlike the library-decoded kinds, a failed load does not keep the previous
// picture (see Adopt).
void JpegImage::LoadFromFile(const std::string& path) {
  loaded_.reset();
  Adopt(PictureSource::OpenFile(path));
}

void JpegImage::LoadFromBytes(std::vector<std::uint8_t> bytes) {
  loaded_.reset();
  Adopt(PictureSource(CopySharedBytes(bytes)));
}

void JpegImage::Adopt(PictureSource source) {
  // The source stays even when the header fails, as the picture's content.
  loaded_ = std::make_unique<Loaded>(Loaded{std::move(source)});
  if (loaded_->source.Size() == 0) {
    loaded_->sizeKnown = true;  // the empty picture, 0 x 0; decoding it fails
    return;
  }
  JpegDecompressor jpeg(loaded_->source, kJpegHeaderReadBuffer);
  // Raises nothing: the marker code is a valid one.
  jpeg_save_markers(&jpeg.info(), JPEG_APP0 + 2, 0xFFFF);
  jpeg.ReadHeader();
  loaded_->width = static_cast<int>(jpeg.info().image_width);
  loaded_->height = static_cast<int>(jpeg.info().image_height);
  loaded_->profile = JpegColourProfile(jpeg.info());
  loaded_->sizeKnown = true;
}

int JpegImage::Width() const { return loaded_ && loaded_->sizeKnown ? loaded_->width : 0; }
int JpegImage::Height() const { return loaded_ && loaded_->sizeKnown ? loaded_->height : 0; }

std::unique_ptr<RowDecoder> JpegImage::Decode() const {
  return std::make_unique<JpgRowDecoder>(Source(), Note());
}

JpegImage::ScaledDecode JpegImage::DecodeScaled(int minWidth, int minHeight) const {
  auto decoder = std::make_unique<JpgRowDecoder>(Source(), Note(), LeastSize{minWidth, minHeight});
  ScaledDecode scaled;
  scaled.width = decoder->OutputWidth();
  scaled.height = decoder->OutputHeight();
  scaled.rows = std::move(decoder);
  return scaled;
}

PictureSource JpegImage::Source() const {
  // Nothing loaded decodes like an empty file, which fails with the
  // library's "empty input file".
  return loaded_ ? loaded_->source : PictureSource(std::make_shared<const FileBytes>());
}

std::shared_ptr<JpegWarningNote> JpegImage::Note() const {
  return loaded_ ? loaded_->warning : std::make_shared<JpegWarningNote>();
}

std::string JpegImage::Warning() const {
  return loaded_ ? loaded_->warning->Text() : std::string();
}

ColourProfile JpegImage::Profile() const {
  return loaded_ && loaded_->sizeKnown ? loaded_->profile : ColourProfile{};
}

int JpegImage::Orientation() const {
  return loaded_ && loaded_->sizeKnown ? ExifOrientation(ExifHead(loaded_->source)) : 1;
}

}  // namespace kvl
