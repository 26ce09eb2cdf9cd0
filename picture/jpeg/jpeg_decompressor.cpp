#include "picture/jpeg/jpeg_decompressor.h"

#include <span>
#include <utility>

#include <jerror.h>

#include "base/errors.h"

namespace kvl {

static_assert(kJpegTooManyScansCode > JMSG_LASTMSGCODE,
              "our code collides with none of the library's");

namespace {

using ErrorManager = JpegDecompressor::ErrorManager;
using BufferedSource = JpegDecompressor::BufferedSource;

// --- Errors ---------------------------------------------------------------

// Fatal errors leave the library by longjmp back to RunGuarded; the message
// code is all we keep of them.
[[noreturn]] void ExitOnError(j_common_ptr cinfo) {
  auto* errors = reinterpret_cast<ErrorManager*>(cinfo->err);
  errors->code = cinfo->err->msg_code;
  std::longjmp(errors->jump, 1);
}

// Warnings (a corrupt stretch of data, a file that ends early) leave the
// decoding as it was: the first one's text is kept for whoever wants to tell
// the user, and nothing is ever printed. Trace messages (level 0 and up) are
// dropped.
void KeepFirstWarning(j_common_ptr cinfo, int level) {
  if (level >= 0) return;
  auto* errors = reinterpret_cast<ErrorManager*>(cinfo->err);
  if (errors->warning[0] != '\0') return;
  cinfo->err->format_message(cinfo, errors->warning);
}
void PrintNothing(j_common_ptr) {}

// Runs one library step. Neither this frame nor `step` holds a C++ object
// with a destructor, so the longjmp of ExitOnError may leave them. Returns
// false, with the message code in errors.code, when the step failed.
bool RunGuarded(ErrorManager& errors, j_decompress_ptr cinfo, void (*step)(j_decompress_ptr, void*),
                void* argument) {
  if (setjmp(errors.jump) != 0) return false;
  step(cinfo, argument);
  return true;
}

// Called by the library as it reads a file whose scans it must gather first
// (progressive or multi-scan): the scan limit is enforced here, through the
// same exit as the library's own fatal errors.
void WatchScans(j_common_ptr cinfo) {
  const auto* info = reinterpret_cast<j_decompress_ptr>(cinfo);
  if (info->input_scan_number > kMaxJpegScans) {
    cinfo->err->msg_code = kJpegTooManyScansCode;
    cinfo->err->error_exit(cinfo);
  }
}

// The bytes of the whole-picture coefficient buffer that the library makes
// for a file whose scans it must gather before the first row (progressive,
// or sequential with components in separate scans): one block of 64
// coefficients per 8 x 8 samples of every component, rows rounded up to the
// component's sampling.
std::size_t CoefficientBufferBytes(const jpeg_decompress_struct& info) {
  if (!info.progressive_mode && info.comps_in_scan >= info.num_components) return 0;
  std::size_t bytes = 0;
  for (int c = 0; c < info.num_components; ++c) {
    const jpeg_component_info& component = info.comp_info[c];
    const std::size_t v = static_cast<std::size_t>(component.v_samp_factor);
    const std::size_t rows = (component.height_in_blocks + v - 1) / v * v;
    bytes += rows * component.width_in_blocks * sizeof(JBLOCK);
  }
  return bytes;
}

// --- Source ---------------------------------------------------------------

// Stands in for the data after its end: libjpeg then finishes the picture
// with its own substitute for the missing part, as for a file cut short.
const JOCTET kFakeEndOfImage[2] = {0xFF, JPEG_EOI};

void InitSource(j_decompress_ptr cinfo) {
  if (reinterpret_cast<BufferedSource*>(cinfo->src)->source->Size() == 0)
    ERREXIT(cinfo, JERR_INPUT_EMPTY);
}

boolean FillInputBuffer(j_decompress_ptr cinfo) {
  auto* src = reinterpret_cast<BufferedSource*>(cinfo->src);
  const std::uint64_t size = src->source->Size();
  if (src->next < size) {
    const std::size_t got = src->source->ReadAt(src->next, std::span(src->buffer, src->capacity));
    // Short of the size seen at the load: the file changed, or reading it
    // failed. Neither is the picture's fault, and going on would mix files.
    if (got == 0) ERREXIT(cinfo, JERR_INPUT_EOF);
    src->next += got;
    src->pub.next_input_byte = src->buffer;
    src->pub.bytes_in_buffer = got;
    return TRUE;
  }
  WARNMS(cinfo, JWRN_JPEG_EOF);
  src->pub.next_input_byte = kFakeEndOfImage;
  src->pub.bytes_in_buffer = sizeof kFakeEndOfImage;
  return TRUE;
}

// Skipped data (a large APPn segment) is passed over in the file, not read.
void SkipInputData(j_decompress_ptr cinfo, long count) {
  if (count <= 0) return;
  auto* src = reinterpret_cast<BufferedSource*>(cinfo->src);
  const auto wanted = static_cast<unsigned long>(count);
  if (wanted <= src->pub.bytes_in_buffer) {
    src->pub.next_input_byte += wanted;
    src->pub.bytes_in_buffer -= wanted;
    return;
  }
  const std::uint64_t beyond = wanted - src->pub.bytes_in_buffer;
  src->pub.bytes_in_buffer = 0;
  if (beyond > src->source->Size() - src->next) {
    // Skipping past the end of the data lands on the end-of-image marker.
    src->next = src->source->Size();
    FillInputBuffer(cinfo);
    return;
  }
  src->next += beyond;
}

void TermSource(j_decompress_ptr) {}

// --- Steps run under RunGuarded -------------------------------------------

void CreateStep(j_decompress_ptr cinfo, void*) { jpeg_create_decompress(cinfo); }
void ReadHeaderStep(j_decompress_ptr cinfo, void*) { jpeg_read_header(cinfo, TRUE); }
void CalcOutputDimensionsStep(j_decompress_ptr cinfo, void*) { jpeg_calc_output_dimensions(cinfo); }
void StartStep(j_decompress_ptr cinfo, void*) { jpeg_start_decompress(cinfo); }

struct ScanlineCall {
  JSAMPROW row;
  JDIMENSION done;
};
void ReadScanlineStep(j_decompress_ptr cinfo, void* argument) {
  auto* call = static_cast<ScanlineCall*>(argument);
  call->done = jpeg_read_scanlines(cinfo, &call->row, 1);
}

struct SkipCall {
  JDIMENSION count;
  JDIMENSION done;
};
void SkipScanlinesStep(j_decompress_ptr cinfo, void* argument) {
  auto* call = static_cast<SkipCall*>(argument);
  call->done = jpeg_skip_scanlines(cinfo, call->count);
}

}  // namespace

void RaiseJpegError(int code) {
  if (code == kJpegTooManyScansCode) throw EJPEG("too many scans");
  // The budget of kJpegMemoryLimit shows up as a refused backing store when a
  // virtual array does not fit, and as an allocation failure elsewhere.
  if (code == JERR_OUT_OF_MEMORY || code == JERR_NO_BACKING_STORE) throw EOutOfMemory();
  throw EJPEG(code);
}

JpegDecompressor::JpegDecompressor(PictureSource source, std::size_t bufferBytes)
    : picture_(std::move(source)) {
  info_.err = jpeg_std_error(&errors_.pub);
  errors_.pub.error_exit = ExitOnError;
  errors_.pub.emit_message = KeepFirstWarning;
  errors_.pub.output_message = PrintNothing;
  if (!RunGuarded(errors_, &info_, CreateStep, nullptr)) {
    // A half-made decompressor is released as far as it was made.
    jpeg_destroy_decompress(&info_);
    RaiseJpegError(errors_.code);
  }
  created_ = true;
  info_.mem->max_memory_to_use = kJpegMemoryLimit;
  progress_.progress_monitor = WatchScans;
  info_.progress = &progress_;

  buffer_ = std::make_unique_for_overwrite<JOCTET[]>(bufferBytes);
  source_.source = &picture_;
  source_.next = 0;
  source_.buffer = buffer_.get();
  source_.capacity = bufferBytes;
  source_.pub.next_input_byte = nullptr;
  source_.pub.bytes_in_buffer = 0;
  source_.pub.init_source = InitSource;
  source_.pub.fill_input_buffer = FillInputBuffer;
  source_.pub.skip_input_data = SkipInputData;
  source_.pub.resync_to_restart = jpeg_resync_to_restart;
  source_.pub.term_source = TermSource;
  info_.src = &source_.pub;
}

JpegDecompressor::~JpegDecompressor() {
  if (created_) jpeg_destroy_decompress(&info_);
}

void JpegDecompressor::ReadHeader() {
  if (!RunGuarded(errors_, &info_, ReadHeaderStep, nullptr)) RaiseJpegError(errors_.code);
}

void JpegDecompressor::CalcOutputDimensions() {
  if (!RunGuarded(errors_, &info_, CalcOutputDimensionsStep, nullptr)) RaiseJpegError(errors_.code);
}

void JpegDecompressor::Start() {
  // The coefficient buffer is made while starting; decoders running at once
  // wait here for their share of the process's budget rather than each
  // taking a budget of its own. One that could never fit is refused as too
  // large before anything waits or is made.
  const std::size_t coefficients = CoefficientBufferBytes(info_);
  if (coefficients > static_cast<std::size_t>(kJpegMemoryLimit))
    RaiseTooLarge(kJpegKind, info_.image_width, info_.image_height);
  if (coefficients > 0)
    reservation_ = ReservePicture(kJpegKind, coefficients, info_.image_width, info_.image_height);
  if (!RunGuarded(errors_, &info_, StartStep, nullptr)) {
    // The buffer fitted, but not beside the library's other working memory.
    if (errors_.code == JERR_NO_BACKING_STORE)
      RaiseTooLarge(kJpegKind, info_.image_width, info_.image_height);
    RaiseJpegError(errors_.code);
  }
}

void JpegDecompressor::ReadScanline(JSAMPROW row) {
  ScanlineCall call{row, 0};
  if (!RunGuarded(errors_, &info_, ReadScanlineStep, &call)) RaiseJpegError(errors_.code);
  // Our source never suspends, so a row always comes while rows are left.
  if (call.done != 1) RaiseJpegError(JERR_INPUT_EOF);
}

void JpegDecompressor::SkipScanlines(JDIMENSION count) {
  SkipCall call{count, 0};
  if (!RunGuarded(errors_, &info_, SkipScanlinesStep, &call)) RaiseJpegError(errors_.code);
  if (call.done != count) RaiseJpegError(JERR_INPUT_EOF);
}

}  // namespace kvl
