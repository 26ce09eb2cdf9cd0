#pragma once
// What the library-decoded kinds (PNG, GIF, WebP, TIFF, HEIF) share: the
// file held from the load (its bytes, or for the kinds whose library reads
// as it goes the file kept open), the size read from its header, the limits
// every such decode keeps, and a decoder over a picture decoded whole.

#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "base/file_io.h"
#include "base/memory_budget.h"
#include "picture/picture.h"

namespace kvl {

// No picture is decoded whole into more bytes than this (the library's
// output, alpha included): a 16000 x 8000 RGBA picture fits, a header that
// claims more is refused before anything is allocated. It is the process
// memory budget's cap for one picture; on a machine whose budget is smaller,
// PictureMemoryCap() is what the readers check.
inline constexpr std::uint64_t kMaxWholeDecodeBytes = kMaxPictureBytes;

// The bytes of a picture decoded whole, left unfilled when made, as a file's
// bytes are until read: a picture's buffer that its decoder writes row by
// row then costs memory only as far as the decoder gets, so a file that
// claims a large picture and ends early costs little.
using PictureBytes = std::vector<std::uint8_t, UninitialisedAllocator<std::uint8_t>>;

// A file's bytes as a picture and its decoders share them, so a decoder
// outlives a reload of its picture.
using SharedBytes = std::shared_ptr<const FileBytes>;

// The whole file at `path` (its error when it cannot be read), or a copy of
// `bytes`; EStreamError when memory runs out for them. Every reader that
// keeps its file's bytes (JPEG and the library-decoded kinds) loads so.
SharedBytes ReadSharedBytes(const std::string& path);
SharedBytes CopySharedBytes(std::span<const std::uint8_t> bytes);

// Where the kinds whose library reads as it asks (PNG, TIFF) read a picture
// from: the file kept open from the load, or the bytes it was loaded from.
// A copy shares them, so a decoder outlives a reload of its picture.
//
// A file is read where it is asked, never whole. A second decode (the
// window composes again under other choices) reads the same open file, so a
// file removed or renamed over since the load still gives the picture that
// was loaded. One written to since the load (another size or modification
// time) reads as ending there: its bytes are never mixed with the loaded
// ones, and the reader fails as for a cut file.
class PictureSource {
 public:
  explicit PictureSource(SharedBytes bytes);
  // EFOpenError when the file cannot be opened or is not a regular file, as
  // for ReadSharedBytes.
  static PictureSource OpenFile(const std::string& path);

  // The size at the load.
  std::uint64_t Size() const { return size_; }

  // Copies up to `into.size()` bytes at `offset`; fewer only where the
  // source ends, and none once a file has changed since the load or cannot
  // be read. Never raises: the libraries call it from their C callbacks.
  std::size_t ReadAt(std::uint64_t offset, std::span<std::uint8_t> into) const noexcept;

 private:
  PictureSource() = default;

  SharedBytes bytes_;
  std::shared_ptr<const InputFile> file_;
  std::uint64_t size_ = 0;
};

// Raises EPictureError(kind, ...) unless a width x height picture has pixels,
// is at most kMaxDecodeWidth wide, has at most kMaxDecodePixels and, at
// `bytesPerPixel`, fits in `budget` bytes.
void CheckDecodeSize(std::string_view kind, std::uint64_t width, std::uint64_t height,
                     unsigned bytesPerPixel, std::uint64_t budget = PictureMemoryCap());

// The reader's "too large" refusal of a width x height picture.
[[noreturn]] void RaiseTooLarge(std::string_view kind, std::uint64_t width, std::uint64_t height);

// A reservation of `bytes` of the process budget for one picture's buffer;
// raises the reader's "too large" refusal of the width x height picture when
// they are beyond one picture's cap, and DecodeStopped when this thread's
// decode is given up while it waits for room.
MemoryReservation ReservePicture(std::string_view kind, std::uint64_t bytes, std::uint64_t width,
                                 std::uint64_t height);

// --- Stopping a decode ------------------------------------------------------

// Raised out of a library decode once this thread's stop asks for it. No
// std::exception, so that the catch rule for decoding failures lets it by.
struct DecodeStopped {};

// While one lives, the library decoders of this thread ask `stop` between
// their steps (libpng's rows, WebP's chunks, TIFF's strips and tiles, GIF's
// lines) and raise DecodeStopped once it says so.
class DecodeStopScope {
 public:
  explicit DecodeStopScope(std::function<bool()> stop);
  ~DecodeStopScope();
  DecodeStopScope(const DecodeStopScope&) = delete;
  DecodeStopScope& operator=(const DecodeStopScope&) = delete;

 private:
  std::function<bool()> stop_;
  const std::function<bool()>* previous_;
};

// Whether this thread's decode has been asked to stop.
bool DecodeStopAsked();
// Raises DecodeStopped when DecodeStopAsked.
void StopIfAsked();

// R,G,B of one pixel with straight alpha `a`, composed over black (the
// slide's colour outside the picture), rounded to nearest.
inline std::uint8_t OverBlack(unsigned channel, unsigned alpha) {
  return static_cast<std::uint8_t>((channel * alpha + 127) / 255);
}

// Writes `width` R,G,B triples from R,G,B,A quadruples composed over black.
void RgbaRowOverBlack(const std::uint8_t* rgba, int width, std::uint8_t* rgb);

// Rows of a picture decoded whole into R,G,B rows, top row first.
class WholeRows : public RowDecoder {
 public:
  // `reservation` is the budget's share for `rgb`, held as long as they are.
  WholeRows(PictureBytes rgb, int width, int height, MemoryReservation reservation = {});
  void ReadRow(std::uint8_t* rgb) override;
  void SkipRows(int count) override;

 private:
  MemoryReservation reservation_;
  PictureBytes rgb_;
  std::size_t stride_;
  int height_;
  int next_ = 0;
};

class EncodedPicture : public Picture {
 public:
  EncodedPicture();
  ~EncodedPicture() override;
  EncodedPicture(EncodedPicture&&) noexcept;
  EncodedPicture& operator=(EncodedPicture&&) noexcept;

  void LoadFromFile(const std::string& path) override;
  // Reads the header; a failed load keeps the previous picture.
  void LoadFromBytes(std::vector<std::uint8_t> bytes) override;
  int Width() const override { return width_; }
  int Height() const override { return height_; }
  std::unique_ptr<RowDecoder> Decode() const override;

 protected:
  struct Size {
    int width = 0;
    int height = 0;
  };
  // The picture's size from the header of `bytes`, checked against the
  // limits; raises the kind's error.
  virtual Size ReadSize(const SharedBytes& bytes) const;
  // A decoding pass over bytes whose header ReadSize accepted.
  virtual std::unique_ptr<RowDecoder> DecodeBytes(const SharedBytes& bytes, Size size) const;

  // A kind whose library reads as it asks says so: its file is then kept
  // open from the load instead of read whole, and it overrides the two
  // below instead of the two above.
  virtual bool ReadsAsItGoes() const { return false; }
  // As ReadSize and DecodeBytes, over a source.
  virtual Size ReadSourceSize(const PictureSource& source) const;
  virtual std::unique_ptr<RowDecoder> DecodeSource(const PictureSource& source, Size size) const;
  // What LoadFromBytes kept for a kind read whole; null before anything
  // was loaded.
  const SharedBytes& Bytes() const { return bytes_; }
  // What the load kept open for a kind that reads as it goes; null for the
  // others and before anything was loaded.
  const PictureSource* Source() const { return source_.get(); }

 private:
  // Reads the header of `shared` and, only when it is accepted, keeps them.
  void Adopt(SharedBytes shared);
  void AdoptSource(PictureSource source);

  SharedBytes bytes_;
  std::shared_ptr<const PictureSource> source_;  // for a kind that reads as it goes
  int width_ = 0;
  int height_ = 0;
};

}  // namespace kvl
