#include "picture/compose/attention.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "base/surface.h"
#include "picture/compose/orientation.h"
#include "picture/libs/face_library.h"
#include "picture/scale/resample.h"

namespace kvl {

namespace {

// A head's room around a detector's box, in the box's own size: the hair
// above the brows, the ears beside, the chin below.
constexpr double kHeadAbove = 0.4;
constexpr double kHeadBeside = 0.15;
constexpr double kHeadBelow = 0.15;

// Of the room a crop leaves around the heads it keeps, this share goes
// above them: a slide cuts a person from the bottom first.
constexpr double kRoomAboveShare = 1.0 / 3.0;

// In a picture taller than the slide, a window at the very top counts this
// much more than the same score at the very bottom (linearly between):
// that is where heads are, even when none was found.
constexpr double kTallLean = 0.25;

struct Reduced {
  int width = 0;
  int height = 0;
  std::vector<std::uint8_t> pixels;  // upright, top-down, `channels` bytes a pixel
};

// `rows` (`sw` x `sh`, stored) turned upright, `channels` bytes a pixel
// (3: R,G,B; 1: grey).
Reduced Upright(RowDecoder& rows, int sw, int sh, int orientation, int channels) {
  const std::size_t rowBytes = static_cast<std::size_t>(sw) * 3;
  Reduced out;
  const bool swapped = SwapsSides(orientation);
  out.width = swapped ? sh : sw;
  out.height = swapped ? sw : sh;
  out.pixels.resize(static_cast<std::size_t>(out.width) * out.height * channels);
  const auto put = [channels](const std::uint8_t* p, std::uint8_t* to) {
    if (channels == 3)
      std::copy(p, p + 3, to);
    else
      *to = static_cast<std::uint8_t>((299 * p[0] + 587 * p[1] + 114 * p[2] + 500) / 1000);
  };
  if (orientation == 1) {
    // Upright as stored: each row goes to its place as it comes.
    std::vector<std::uint8_t> row(rowBytes);
    for (int i = 0; i < sh; ++i) {
      const int y = rows.BottomUp() ? sh - 1 - i : i;
      rows.ReadRow(row.data());
      std::uint8_t* to = &out.pixels[static_cast<std::size_t>(y) * sw * channels];
      for (int x = 0; x < sw; ++x) put(&row[static_cast<std::size_t>(x) * 3], to + x * channels);
    }
    return out;
  }
  // Fresh memory, written whole before it is read: not cleared first.
  const std::unique_ptr<std::uint8_t[]> stored(new std::uint8_t[rowBytes * sh]);
  for (int i = 0; i < sh; ++i) {
    const int y = rows.BottomUp() ? sh - 1 - i : i;
    rows.ReadRow(&stored[static_cast<std::size_t>(y) * rowBytes]);
  }
  for (int y = 0; y < out.height; ++y)
    for (int x = 0; x < out.width; ++x) {
      const PixelPosition from = StoredPosition(orientation, sw, sh, x, y);
      put(&stored[static_cast<std::size_t>(from.y) * rowBytes +
                  static_cast<std::size_t>(from.x) * 3],
          &out.pixels[(static_cast<std::size_t>(y) * out.width + x) * channels]);
    }
  return out;
}

// The size a `w` x `h` picture is reduced to for a longer side of `side`.
void ReducedSize(int w, int h, int side, int& sw, int& sh) {
  const double scale = std::min(1.0, static_cast<double>(side) / std::max(w, h));
  sw = std::max(1, static_cast<int>(std::lround(w * scale)));
  sh = std::max(1, static_cast<int>(std::lround(h * scale)));
}

bool SkinTone(int r, int g, int b) {
  // A common rule for skin under daylight, in 8-bit RGB.
  return r > 95 && g > 40 && b > 20 && r > g && r > b && r - std::min(g, b) > 15 &&
         std::abs(r - g) > 15;
}

// Per pixel: the luma's change to the right and below (detail), the spread
// of the channels (saturation) and a bonus for skin.
std::vector<double> Scores(const Reduced& picture) {
  const int w = picture.width, h = picture.height;
  std::vector<double> luma(static_cast<std::size_t>(w) * h);
  for (std::size_t i = 0; i < luma.size(); ++i) {
    const std::uint8_t* p = &picture.pixels[i * 3];
    luma[i] = 0.299 * p[0] + 0.587 * p[1] + 0.114 * p[2];
  }
  std::vector<double> score(luma.size());
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      const std::size_t i = static_cast<std::size_t>(y) * w + x;
      const double right = x + 1 < w ? std::abs(luma[i + 1] - luma[i]) : 0.0;
      const double below =
          y + 1 < h ? std::abs(luma[i + static_cast<std::size_t>(w)] - luma[i]) : 0.0;
      const std::uint8_t* p = &picture.pixels[i * 3];
      const int hi = std::max({p[0], p[1], p[2]}), lo = std::min({p[0], p[1], p[2]});
      score[i] = right + below + 0.5 * (hi - lo) + (SkinTone(p[0], p[1], p[2]) ? 64.0 : 0.0);
    }
  return score;
}

// The point of the window, of the shown part's share of `placement`, that
// scores highest on `reduced` (upright R,G,B).
PositionPoint ScorePoint(const Reduced& reduced, const Placement& placement) {
  const int w = reduced.width, h = reduced.height;
  const std::vector<double> score = Scores(reduced);

  // Summed-area table, one row and column of zeros in front.
  std::vector<double> sum(static_cast<std::size_t>(w + 1) * (h + 1), 0.0);
  const auto at = [&](int x, int y) -> double& {
    return sum[static_cast<std::size_t>(y) * (w + 1) + x];
  };
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x)
      at(x + 1, y + 1) =
          score[static_cast<std::size_t>(y) * w + x] + at(x, y + 1) + at(x + 1, y) - at(x, y);

  const auto share = [](int shown, int scaled, int size) {
    const double part = static_cast<double>(shown) / std::max(1, scaled);
    return std::clamp(static_cast<int>(std::lround(part * size)), 1, size);
  };
  const int ww = share(placement.width, placement.scaledWidth, w);
  const int wh = share(placement.height, placement.scaledHeight, h);
  // Taller than the slide's 4:3: windows lean to the top.
  const bool tall = std::int64_t{placement.scaledWidth} * Surface::kHeight <
                    std::int64_t{placement.scaledHeight} * Surface::kWidth;
  double best = -1.0, bestDistance = 0.0;
  int bestX = (w - ww) / 2, bestY = (h - wh) / 2;
  for (int y = 0; y + wh <= h; ++y) {
    const double lean =
        tall && h > wh ? 1.0 + kTallLean * (1.0 - static_cast<double>(y) / (h - wh)) : 1.0;
    for (int x = 0; x + ww <= w; ++x) {
      const double total = lean * (at(x + ww, y + wh) - at(x, y + wh) - at(x + ww, y) + at(x, y));
      // Of equal windows, the one nearest the middle, or in a tall picture
      // nearest the middle of the top.
      const double dx = x - (w - ww) / 2.0, dy = tall ? y : y - (h - wh) / 2.0;
      const double distance = dx * dx + dy * dy;
      // Sums of the same pixels in another order may differ in the last
      // bits: a window counts as better only by more than that.
      const double margin = 1e-9 * std::max(1.0, best);
      if (total > best + margin || (std::abs(total - best) <= margin && distance < bestDistance)) {
        best = total;
        bestDistance = distance;
        bestX = x;
        bestY = y;
      }
    }
  }
  return {(bestX + ww / 2.0) / w, (bestY + wh / 2.0) / h};
}

// The faces the module finds on a grey upright copy of `stored`, as
// fractions of the upright picture; `report` learns whether it could look.
std::vector<FaceBox> FacesIn(const HeldDecode& stored, int storedWidth, int storedHeight,
                             int orientation, AttentionReport* report) {
  const std::string& failure = FaceModuleFailure();
  if (report) report->facesUnavailable = failure;
  if (!failure.empty()) return {};
  int fw = 0, fh = 0;
  ReducedSize(storedWidth, storedHeight, kFaceSearchSide, fw, fh);
  fw = std::min(fw, stored.Width());
  fh = std::min(fh, stored.Height());
  AreaShrinkDecoder rows(stored.Replay(), stored.Width(), stored.Height(), fw, fh);
  const Reduced grey = Upright(rows, fw, fh, orientation, 1);
  std::vector<FaceBox> faces;
  for (const FoundFace& found : FindFaces(grey.pixels.data(), grey.width, grey.height)) {
    FaceBox box;
    box.left = std::clamp(static_cast<double>(found.left) / grey.width, 0.0, 1.0);
    box.top = std::clamp(static_cast<double>(found.top) / grey.height, 0.0, 1.0);
    const double right =
        std::clamp(static_cast<double>(found.left + found.width) / grey.width, 0.0, 1.0);
    const double bottom =
        std::clamp(static_cast<double>(found.top + found.height) / grey.height, 0.0, 1.0);
    box.width = right - box.left;
    box.height = bottom - box.top;
    if (box.width > 0 && box.height > 0) faces.push_back(box);
  }
  return faces;
}

// Within a window's edges, allowing for the rounding of fractions.
constexpr double kEdgeSlack = 1e-9;

bool Holds(double x, double y, double shownX, double shownY, const FaceBox& box) {
  return box.left >= x - kEdgeSlack && box.top >= y - kEdgeSlack &&
         box.left + box.width <= x + shownX + kEdgeSlack &&
         box.top + box.height <= y + shownY + kEdgeSlack;
}

}  // namespace

HeldDecode::HeldDecode(Picture::ScaledDecode decode)
    : width_(decode.width), height_(decode.height), bottomUp_(decode.rows->BottomUp()) {
  const std::size_t rowBytes = static_cast<std::size_t>(width_) * 3;
  // Fresh memory, written whole by the decode: not cleared first.
  std::shared_ptr<std::uint8_t[]> rows(new std::uint8_t[rowBytes * height_]);
  for (int i = 0; i < height_; ++i) decode.rows->ReadRow(&rows[rowBytes * i]);
  rows_ = std::move(rows);
}

namespace {

class ReplayedRows : public RowDecoder {
 public:
  ReplayedRows(std::shared_ptr<const std::uint8_t[]> rows, int width, bool bottomUp)
      : rows_(std::move(rows)),
        rowBytes_(static_cast<std::size_t>(width) * 3),
        bottomUp_(bottomUp) {}
  bool BottomUp() const override { return bottomUp_; }
  void ReadRow(std::uint8_t* rgb) override {
    std::memcpy(rgb, rows_.get() + rowBytes_ * next_++, rowBytes_);
  }
  void SkipRows(int count) override { next_ += static_cast<std::size_t>(count); }

 private:
  std::shared_ptr<const std::uint8_t[]> rows_;
  std::size_t rowBytes_;
  bool bottomUp_;
  std::size_t next_ = 0;
};

}  // namespace

std::unique_ptr<RowDecoder> HeldDecode::Replay() const {
  return std::make_unique<ReplayedRows>(rows_, width_, bottomUp_);
}

FaceBox HeadAround(const FaceBox& face) {
  const double left = std::max(0.0, face.left - kHeadBeside * face.width);
  const double top = std::max(0.0, face.top - kHeadAbove * face.height);
  const double right = std::min(1.0, face.left + face.width * (1.0 + kHeadBeside));
  const double bottom = std::min(1.0, face.top + face.height * (1.0 + kHeadBelow));
  return {left, top, right - left, bottom - top};
}

bool ChooseByFaces(const std::vector<FaceBox>& faces, double shownX, double shownY,
                   FaceChoice& choice) {
  if (faces.empty()) return false;
  shownX = std::clamp(shownX, 0.0, 1.0);
  shownY = std::clamp(shownY, 0.0, 1.0);
  std::vector<FaceBox> heads;
  for (const FaceBox& face : faces) heads.push_back(HeadAround(face));

  // The windows worth trying: each head at a window's edge or centre.
  std::vector<double> xs, ys;
  for (const FaceBox& head : heads) {
    for (const double x :
         {head.left, head.left + head.width - shownX, head.left + head.width / 2 - shownX / 2})
      xs.push_back(std::clamp(x, 0.0, 1.0 - shownX));
    for (const double y : {head.top, head.top + head.height - shownY})
      ys.push_back(std::clamp(y, 0.0, 1.0 - shownY));
  }
  int bestCount = 0;
  double bestArea = 0.0;
  std::vector<bool> bestSet;
  for (const double x : xs)
    for (const double y : ys) {
      int count = 0;
      double area = 0.0;
      std::vector<bool> set(heads.size());
      for (std::size_t i = 0; i < heads.size(); ++i)
        if (Holds(x, y, shownX, shownY, heads[i])) {
          set[i] = true;
          ++count;
          area += faces[i].width * faces[i].height;
        }
      if (count > bestCount || (count == bestCount && count > 0 && area > bestArea)) {
        bestCount = count;
        bestArea = area;
        bestSet = std::move(set);
      }
    }

  double x = 0.0, y = 0.0;
  if (bestCount == 0) {
    // No head fits whole: the largest one, from its top down.
    const auto largest = std::max_element(
        faces.begin(), faces.end(),
        [](const FaceBox& a, const FaceBox& b) { return a.width * a.height < b.width * b.height; });
    const FaceBox& head = heads[static_cast<std::size_t>(largest - faces.begin())];
    x = head.left + head.width / 2 - shownX / 2;
    y = head.top;
  } else {
    // The kept heads' bounds, centred across, most of the room below.
    double left = 1.0, top = 1.0, right = 0.0, bottom = 0.0;
    for (std::size_t i = 0; i < heads.size(); ++i) {
      if (!bestSet[i]) continue;
      left = std::min(left, heads[i].left);
      top = std::min(top, heads[i].top);
      right = std::max(right, heads[i].left + heads[i].width);
      bottom = std::max(bottom, heads[i].top + heads[i].height);
    }
    x = (left + right) / 2 - shownX / 2;
    y = top - kRoomAboveShare * std::max(0.0, shownY - (bottom - top));
  }
  x = std::clamp(x, 0.0, 1.0 - shownX);
  y = std::clamp(y, 0.0, 1.0 - shownY);
  choice.point = {x + shownX / 2, y + shownY / 2};
  choice.kept = 0;
  for (const FaceBox& face : faces)
    if (Holds(x, y, shownX, shownY, face)) ++choice.kept;
  return true;
}

PositionPoint AttentionPointOf(const HeldDecode& stored, int storedWidth, int storedHeight,
                               int orientation, const Placement& placement,
                               AttentionReport* report) {
  orientation = ValidOrientation(orientation);
  if (report) {
    *report = AttentionReport{};
    report->searched = true;
  }
  const std::vector<FaceBox> faces =
      FacesIn(stored, storedWidth, storedHeight, orientation, report);
  FaceChoice choice;
  const double shownX = static_cast<double>(placement.width) / std::max(1, placement.scaledWidth);
  const double shownY = static_cast<double>(placement.height) / std::max(1, placement.scaledHeight);
  if (ChooseByFaces(faces, shownX, shownY, choice)) {
    if (report) {
      report->facesFound = static_cast<int>(faces.size());
      report->facesKept = choice.kept;
    }
    return choice.point;
  }
  int sw = 0, sh = 0;
  ReducedSize(storedWidth, storedHeight, kAttentionSide, sw, sh);
  AreaShrinkDecoder rows(stored.Replay(), stored.Width(), stored.Height(), sw, sh);
  return ScorePoint(Upright(rows, sw, sh, orientation, 3), placement);
}

PositionPoint AttentionPoint(const Picture& picture, int orientation, const Placement& placement,
                             AttentionReport* report) {
  const int w = picture.Width(), h = picture.Height();
  if (w <= 0 || h <= 0) return {};
  int sw = 0, sh = 0;
  if (!FaceModuleFailure().empty()) {
    // Without faces, the score's own small decode is all it takes.
    ReducedSize(w, h, kAttentionSide, sw, sh);
  } else {
    ReducedSize(w, h, kFaceSearchSide, sw, sh);
  }
  Picture::ScaledDecode decode = picture.DecodeScaled(sw, sh);
  auto rows = std::make_unique<AreaShrinkDecoder>(std::move(decode.rows), decode.width,
                                                  decode.height, sw, sh);
  const HeldDecode held({std::move(rows), sw, sh});
  return AttentionPointOf(held, w, h, orientation, placement, report);
}

}  // namespace kvl
