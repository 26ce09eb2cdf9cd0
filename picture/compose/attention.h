#pragma once
// A crop that finds the picture's subject by itself: the faces in it, kept
// whole with room above them, or without faces the window of the crop's
// size with the most detail, saturated colour and skin tones.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "picture/compose/fit.h"
#include "picture/picture.h"

namespace kvl {

// The longer side of the reduced picture the score is counted on: enough to
// tell a face or a flower from the sky, and a few milliseconds' work.
inline constexpr int kAttentionSide = 96;

// The longest side of the grey copy faces are looked for on: the detector
// finds faces from about 80 pixels, a tenth of a group shot's width here,
// in some 20-40 ms; a 1000-pixel copy found no more on photos of people
// and took half as long again.
inline constexpr int kFaceSearchSide = 800;

struct PositionPoint {
  double x = 0.5;
  double y = 0.5;
};

// A face's box in fractions of the upright picture's width and height.
struct FaceBox {
  double left = 0.0;
  double top = 0.0;
  double width = 0.0;
  double height = 0.0;
};

// What the crop found, for whoever reports it.
struct AttentionReport {
  bool searched = false;  // the crop could move, and faces were looked for
  int facesKept = 0;      // wholly inside the crop
  int facesFound = 0;
  std::string facesUnavailable;  // why faces could not be looked for; empty when they were
};

// One decoding pass held in memory as its rows came out, so the crop's
// choice and the resampling share one decode.
class HeldDecode {
 public:
  // Reads every row of `decode`.
  explicit HeldDecode(Picture::ScaledDecode decode);
  int Width() const { return width_; }
  int Height() const { return height_; }
  // The rows again, in the order and at the size they first came.
  std::unique_ptr<RowDecoder> Replay() const;

 private:
  int width_ = 0;
  int height_ = 0;
  bool bottomUp_ = false;
  std::shared_ptr<const std::uint8_t[]> rows_;  // in storage order
};

// The face's box grown to the head it belongs to: a detector's box runs
// from the brows to the chin, and the crop keeps hair and chin too.
FaceBox HeadAround(const FaceBox& face);

// The crop's choice from faces (fractions of the upright picture), for a
// crop that shows `shownX` x `shownY` of the picture's width and height
// (fractions up to 1): the window keeping the most heads whole (ties to the
// larger faces), or when none fits, the largest face's head from its top,
// cut from the bottom. Returns the window's centre and how many faces it
// holds whole; nothing when there are no faces.
struct FaceChoice {
  PositionPoint point;
  int kept = 0;
};
bool ChooseByFaces(const std::vector<FaceBox>& faces, double shownX, double shownY,
                   FaceChoice& choice);

// The point (fractions of the turned picture's width and height) at the
// centre of the crop of `placement` (the fit's centred placement of the
// turned picture) chosen by its faces, or without faces, the window of the
// shown part's share that scores highest; of equal windows the one nearest
// the centre, in a picture taller than the slide nearer the top. `stored`
// is one decode of the picture (stored rows of a `storedWidth` x
// `storedHeight` picture, at any scale), shown turned by `orientation`.
PositionPoint AttentionPointOf(const HeldDecode& stored, int storedWidth, int storedHeight,
                               int orientation, const Placement& placement,
                               AttentionReport* report = nullptr);

// The same from `picture` itself, decoded once, reduced. The middle for an
// empty picture.
PositionPoint AttentionPoint(const Picture& picture, int orientation, const Placement& placement,
                             AttentionReport* report = nullptr);

}  // namespace kvl
