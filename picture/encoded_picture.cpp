/*
 * Holds what the library-decoded kinds share: size and memory checks before a decode, a per-thread
 * stop hook, a byte source read on demand, RGBA-over-black conversion, and rows served from a
 * buffer decoded whole. EncodedPicture's loads ask ReadsAsItGoes whether to hold the file's bytes
 * or keep a PictureSource. They read the header through the matching virtual, and only then
 * replace the stored state. Decode dispatches the same way. The four base virtuals raise
 * logic_error, so a kind overrides the pair that matches its ReadsAsItGoes answer.
 */
#include "picture/encoded_picture.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <stdexcept>
#include <string>
#include <utility>

#include "base/errors.h"
#include "base/file_io.h"
#include "picture/out_of_memory.h"

namespace kvl {

void CheckDecodeSize(std::string_view kind, std::uint64_t width, std::uint64_t height,
                     unsigned bytesPerPixel, std::uint64_t budget) {
  // Empty pictures are refused before the size limits. The pixel budget is budget / bytesPerPixel,
  // rounded down: a budget of 100 bytes at 3 bytes a pixel allows 33 pixels.
  if (width == 0 || height == 0) throw EPictureError(kind, "the picture has no pixels");
  // Both sides are below 2^32 in every format, so the product cannot wrap.
  if (width > static_cast<std::uint64_t>(kMaxDecodeWidth) ||
      height > static_cast<std::uint64_t>(std::numeric_limits<int>::max()) ||
      width * height > kMaxDecodePixels || width * height > budget / bytesPerPixel)
    RaiseTooLarge(kind, width, height);
}

void RaiseTooLarge(std::string_view kind, std::uint64_t width, std::uint64_t height) {
  throw EPictureError(kind, "the picture is too large (" + std::to_string(width) + " x " +
                                std::to_string(height) + " pixels)");
}

MemoryReservation ReservePicture(std::string_view kind, std::uint64_t bytes, std::uint64_t width,
                                 std::uint64_t height) {
  // Checked against one picture's cap before waiting on the shared budget.
  if (bytes > PictureMemoryCap()) RaiseTooLarge(kind, width, height);
  // A preview given up while it waits for room leaves the queue at once.
  MemoryReservation reservation(static_cast<std::size_t>(bytes), DecodeStopAsked);
  // givenUp means the stop was asked while this reservation was waiting for room.
  if (reservation.givenUp()) throw DecodeStopped();
  return reservation;
}

namespace {
// Points at the innermost live scope's function on this thread, or null when there is none.
thread_local const std::function<bool()>* theStop = nullptr;
}  // namespace

DecodeStopScope::DecodeStopScope(std::function<bool()> stop)
    : stop_(std::move(stop)), previous_(theStop) {
  // Scopes nest: each one remembers the one it hides and restores it on destruction, so they must
  // end in reverse order of creation.
  theStop = &stop_;
}

DecodeStopScope::~DecodeStopScope() { theStop = previous_; }

// A scope holding an empty function never asks for a stop.
bool DecodeStopAsked() { return theStop && *theStop && (*theStop)(); }

void StopIfAsked() {
  if (DecodeStopAsked()) throw DecodeStopped();
}

SharedBytes ReadSharedBytes(const std::string& path) {
  // Running out of memory while reading becomes EStreamError.
  return OutOfMemoryAs<EStreamError>(
      [&] { return std::make_shared<const FileBytes>(ReadWholeFile(path)); });
}

SharedBytes CopySharedBytes(std::span<const std::uint8_t> bytes) {
  return OutOfMemoryAs<EStreamError>(
      [&] { return std::make_shared<const FileBytes>(bytes.begin(), bytes.end()); });
}

PictureSource::PictureSource(SharedBytes bytes) : bytes_(std::move(bytes)) {
  // Only a file source may go without bytes, and OpenFile builds those through the private
  // constructor.
  if (!bytes_) throw std::logic_error("a picture source without bytes");
  size_ = bytes_->size();
}

PictureSource PictureSource::OpenFile(const std::string& path) {
  PictureSource source;
  source.file_ = std::make_shared<const InputFile>(path);
  // The size is fixed at open, so reads stop at the loaded length even if the file grows.
  source.size_ = source.file_->Size();
  return source;
}

std::size_t PictureSource::ReadAt(std::uint64_t offset,
                                  std::span<std::uint8_t> into) const noexcept {
  if (offset >= size_) return 0;
  // Clamped to the source's end: with a size of 100, offset 90 and a 32-byte span, 10 bytes are
  // copied.
  const auto given = static_cast<std::size_t>(std::min<std::uint64_t>(into.size(), size_ - offset));
  if (bytes_) {
    std::memcpy(into.data(), bytes_->data() + offset, given);
    return given;
  }
  // Asked at every read, not once per decode, so that a file written to
  // while it is decoded is refused too; a stat costs little beside a read.
  try {
    if (file_->ChangedSinceOpen()) return 0;
    return file_->ReadAt(offset, into.first(given));
  } catch (const Error&) {
    return 0;  // a failed read ends the file there
  }
}

void RgbaRowOverBlack(const std::uint8_t* rgba, int width, std::uint8_t* rgb) {
  for (int x = 0; x < width; ++x, rgba += 4, rgb += 3) {
    // Rounded to nearest: channel 200 at alpha 128 gives (25600 + 127) / 255 = 100.
    rgb[0] = OverBlack(rgba[0], rgba[3]);
    rgb[1] = OverBlack(rgba[1], rgba[3]);
    rgb[2] = OverBlack(rgba[2], rgba[3]);
  }
}

WholeRows::WholeRows(PictureBytes rgb, int width, int height, MemoryReservation reservation)
    : reservation_(std::move(reservation)),
      rgb_(std::move(rgb)),
      stride_(static_cast<std::size_t>(width) * 3),
      height_(height) {
  // The buffer must hold exactly width x 3 x height bytes, which lets ReadRow copy whole strides
  // without further checks.
  if (rgb_.size() != stride_ * static_cast<std::size_t>(height))
    throw std::logic_error("a whole picture's rows do not match its size");
}

void WholeRows::ReadRow(std::uint8_t* rgb) {
  if (next_ >= height_) throw std::logic_error("rows asked for beyond the end of the picture");
  // The caller's buffer must hold width x 3 bytes.
  std::memcpy(rgb, rgb_.data() + stride_ * static_cast<std::size_t>(next_), stride_);
  ++next_;
}

void WholeRows::SkipRows(int count) {
  // Compared against the rows that remain rather than as next_ + count, which cannot overflow.
  if (count < 0 || count > height_ - next_)
    throw std::logic_error("rows skipped beyond the end of the picture");
  next_ += count;
}

EncodedPicture::EncodedPicture() = default;
EncodedPicture::~EncodedPicture() = default;
EncodedPicture::EncodedPicture(EncodedPicture&&) noexcept = default;
EncodedPicture& EncodedPicture::operator=(EncodedPicture&&) noexcept = default;

void EncodedPicture::LoadFromFile(const std::string& path) {
  if (ReadsAsItGoes())
    AdoptSource(PictureSource::OpenFile(path));
  else
    Adopt(ReadSharedBytes(path));
}

void EncodedPicture::LoadFromBytes(std::vector<std::uint8_t> bytes) {
  if (ReadsAsItGoes())
    AdoptSource(PictureSource(CopySharedBytes(bytes)));
  else
    Adopt(CopySharedBytes(bytes));
}

void EncodedPicture::Adopt(SharedBytes shared) {
  // May raise; nothing has been changed yet at this point.
  const Size size = ReadSize(shared);
  // Only now: a failed load keeps the previous picture.
  bytes_ = std::move(shared);
  // Exactly one of the bytes and the source is held after a load.
  source_.reset();
  width_ = size.width;
  height_ = size.height;
}

void EncodedPicture::AdoptSource(PictureSource source) {
  const Size size = ReadSourceSize(source);
  auto kept = std::make_shared<const PictureSource>(std::move(source));
  // Only now: a failed load keeps the previous picture.
  source_ = std::move(kept);
  // Drops the bytes so that Decode cannot fall back to a previous whole-file load.
  bytes_.reset();
  width_ = size.width;
  height_ = size.height;
}

std::unique_ptr<RowDecoder> EncodedPicture::Decode() const {
  // The source is checked first, so a kind that reads as it goes never reaches DecodeBytes.
  if (source_) return DecodeSource(*source_, Size{width_, height_});
  if (!bytes_) throw std::logic_error("a picture decoded before anything was loaded");
  return DecodeBytes(bytes_, Size{width_, height_});
}

// Reached only by a kind that overrides ReadsAsItGoes without overriding this method.
EncodedPicture::Size EncodedPicture::ReadSize(const SharedBytes&) const {
  throw std::logic_error("a picture kind that reads as it goes asked for its bytes' size");
}

std::unique_ptr<RowDecoder> EncodedPicture::DecodeBytes(const SharedBytes&, Size) const {
  throw std::logic_error("a picture kind that reads as it goes decoded from its bytes");
}

EncodedPicture::Size EncodedPicture::ReadSourceSize(const PictureSource&) const {
  throw std::logic_error("a picture kind that holds its bytes asked for a source's size");
}

std::unique_ptr<RowDecoder> EncodedPicture::DecodeSource(const PictureSource&, Size) const {
  throw std::logic_error("a picture kind that holds its bytes decoded from a source");
}

}  // namespace kvl
