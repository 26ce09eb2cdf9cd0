#pragma once
// A loaded picture and the row-by-row decoding that composition pulls from.
// No reader ever holds the whole decoded picture: composition asks for the
// rows it needs as the reader produces them and skips the others.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "picture/colour/colour_profile.h"

namespace kvl {

// No reader decodes rows wider than this: one decoded R,G,B row then stays
// within 3 MiB, whatever a header claims. Wider pictures are refused.
inline constexpr int kMaxDecodeWidth = 1 << 20;

// No reader decodes a picture of more pixels than this, whatever its kind:
// 600 megapixels is far above any camera (the largest sensors, multi-shot
// modes included, give about 400), while a few kilobytes of compressed
// zeros claiming 100000 x 100000 pixels would keep the converter busy for
// most of a minute. Each reader refuses such a header with its own message.
inline constexpr std::uint64_t kMaxDecodePixels = 600'000'000;

// One decoding pass over a loaded picture. A decoder shares the bytes it
// decodes from: it stays valid after its picture loads another file or is
// destroyed.
class RowDecoder {
 public:
  virtual ~RowDecoder() = default;

  // Rows come out in storage order: the top row first, or the bottom row
  // first when this is true (bottom-up bitmaps, whose data is sequential).
  virtual bool BottomUp() const { return false; }

  // Decodes the next row as width R,G,B triples (3 * width bytes).
  virtual void ReadRow(std::uint8_t* rgb) = 0;

  // Passes over the next `count` rows (0 <= count <= rows left) as cheaply as
  // the format allows; later rows come out exactly as after reading them.
  virtual void SkipRows(int count) = 0;
};

class Picture {
 public:
  virtual ~Picture() = default;

  // Reads the file at `path`; raises an error of the kvl::Error family.
  virtual void LoadFromFile(const std::string& path) = 0;
  // Loads from bytes already in memory (what LoadFromFile does after reading).
  virtual void LoadFromBytes(std::vector<std::uint8_t> bytes) = 0;

  virtual int Width() const = 0;
  virtual int Height() const = 0;

  // Starts decoding the loaded picture; raises on failure, as may the
  // decoder's own calls. Not called for an empty (0 x 0) picture.
  virtual std::unique_ptr<RowDecoder> Decode() const = 0;

  // A decoding pass whose rows may be smaller than the picture, where the
  // format can decode at a reduced scale (a JPEG's DCT scaling): still at
  // least minWidth x minHeight, or the full size. Not what Decode gives,
  // pixel for pixel. Kinds without such a scale decode at full size.
  struct ScaledDecode {
    std::unique_ptr<RowDecoder> rows;
    int width = 0;  // the size of the rows that come out
    int height = 0;
  };
  virtual ScaledDecode DecodeScaled(int minWidth, int minHeight) const {
    (void)minWidth;
    (void)minHeight;
    return {Decode(), Width(), Height()};
  }

  // How the stored rows are to be turned to be seen upright, as an EXIF
  // orientation (1 = as stored ... 8); 1 for kinds that carry none or that
  // apply their own transformations while decoding.
  virtual int Orientation() const { return 1; }

  // The first warning a decoding pass of the loaded picture met, in the
  // reader's words (the file damaged, decoded as far as it goes); empty when
  // none did or the kind has none. Asked once the passes are done.
  virtual std::string Warning() const { return {}; }

  // What the parts of a damaged picture that its file lacks show as: grey
  // where the library fills them in (JPEG), black where the reader leaves
  // them dark (BMP).
  enum class MissingPart { kGrey, kBlack };
  virtual MissingPart MissingShows() const { return MissingPart::kGrey; }

  // What the loaded file says about its colours, read from it when asked;
  // nothing for kinds that carry none. Composition turns them into sRGB.
  virtual ColourProfile Profile() const { return {}; }
};

}  // namespace kvl
