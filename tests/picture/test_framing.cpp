// The framing stages: the crop's position and zoom, the turn by hand, the
// fill around a picture and the colour corrections, each against a
// reference computed here.

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "base/color.h"
#include "base/surface.h"
#include "picture/compose/compose.h"
#include "picture/compose/corrections.h"
#include "picture/compose/fill.h"
#include "picture/compose/fit.h"
#include "picture/compose/orientation.h"
#include "tests/support/function_picture.h"

namespace kvl {
namespace {

constexpr int kW = Surface::kWidth;
constexpr int kH = Surface::kHeight;

// Each pixel names its own coordinates (x in red and the low bits of blue,
// y in green and the high bits of blue), so a composed pixel tells which
// picture pixel it came from.
TColor Coordinates(int x, int y) {
  // Packs x into red plus the low nibble of blue and y into green plus the high nibble, so both
  // must stay below 4096; x = 333 gives red 77 and blue low nibble 1.
  return MakeColor(static_cast<std::uint8_t>(x), static_cast<std::uint8_t>(y),
                   static_cast<std::uint8_t>(((x >> 8) & 0x0F) | ((y >> 8) << 4)));
}
// Undoes Coordinates for x: with red 77 and blue low nibble 1, 77 | 1 << 8 is 333.
int XOf(TColor c) { return RedOf(c) | ((BlueOf(c) & 0x0F) << 8); }
int YOf(TColor c) { return GreenOf(c) | ((BlueOf(c) >> 4) << 8); }

// At zoom 1 with the point at the middle, framing must add nothing to the fit's own placement, for
// every fit.
TEST(FrameOnSurface, ZoomOneAtTheMiddleIsTheFitsOwnPlacement) {
  const struct {
    int width, height;
  } sizes[] = {{100, 50}, {320, 240}, {641, 240}, {320, 999}, {4000, 3000}, {1, 5000}};
  for (const Fit fit : {Fit::kStretch, Fit::kContain, Fit::kCover})
    for (const auto& size : sizes)
      EXPECT_EQ(FrameOnSurface(fit, size.width, size.height, 1.0, 0.5, 0.5),
                PlaceOnSurface(fit, size.width, size.height))
          << static_cast<int>(fit) << ": " << size.width << " x " << size.height;
}

TEST(FrameOnSurface, ThePointStaysNearTheCentreAndTheCropStopsAtTheEdges) {
  // A 640 x 240 picture covers at its own size: 320 columns to move over.
  const struct {
    const char* name;
    double x;
    int cropX;
  } rows[] = {
      {"left edge", 0.0, 0},      {"inside the left half-surface", 0.2, 0},
      {"a quarter", 0.375, 80},   {"middle", 0.5, 160},
      {"right edge", 1.0, 320},   {"past the right edge", 1.5, 320},
      {"before the left", -1, 0},
  };
  for (const auto& row : rows) {
    // The 640 x 240 picture keeps scale 1 under cover, so the crop is 320 wide and starts at x *
    // 640 - 160, clamped to 0..320: 0.375 gives 240 - 160 = 80, 0.2 gives a negative start and so
    // 0, and 1.0 gives 480, clamped to 320.
    const Placement p = FrameOnSurface(Fit::kCover, 640, 240, 1.0, row.x, 0.5);
    EXPECT_EQ(p.cropX, row.cropX) << row.name;
    EXPECT_EQ(p.width, kW) << row.name;
    EXPECT_EQ(p.cropY, 0) << row.name;  // nothing to move down
  }
}

TEST(FrameOnSurface, ZoomOnAContainedPictureCropsOnlyWhereItOutgrowsTheSurface) {
  // 640 x 240 contained is 320 x 120; twice that is 640 x 240: cut across,
  // still whole and centred down.
  const Placement p = FrameOnSurface(Fit::kContain, 640, 240, 2.0, 0.5, 0.5);
  // Contained at zoom 1 the picture is 320 x 120; zoom 2 doubles that, and the 320 columns shown
  // start at (640 - 320) / 2 = 160.
  EXPECT_EQ(p.scaledWidth, 640);
  EXPECT_EQ(p.scaledHeight, 240);
  EXPECT_EQ(p.cropX, 160);
  EXPECT_EQ(p.width, kW);
  EXPECT_EQ(p.height, 240);
  EXPECT_EQ(p.top, 0);
  // At zoom 1.5 the picture is 480 x 180, so it is still whole down and centred at (240 - 180) / 2
  // = 30.
  const Placement q = FrameOnSurface(Fit::kContain, 640, 240, 1.5, 0.5, 0.5);
  EXPECT_EQ(q.scaledHeight, 180);
  EXPECT_EQ(q.top, 30);
}

// A surface-sized picture under the default fit at zoom 2 shows columns 80..239 and rows 60..179,
// each picture pixel covering two surface pixels: surface x maps to 80 + x / 2.
TEST(Framing, ZoomTwoShowsTheMiddleHalf) {
  FunctionPicture picture(kW, kH, Coordinates);
  ComposeOptions options;
  options.zoom = 2;
  const auto surface = ComposeNew(picture, options);
  // Every 7th row and 5th column is checked, which keeps the loop short while still reaching both
  // odd and even pixels.
  for (int y = 0; y < kH; y += 7)
    for (int x = 0; x < kW; x += 5) {
      const TColor c = surface->Pixel(x, y);
      ASSERT_EQ(XOf(c), 80 + x / 2) << x << "," << y;
      ASSERT_EQ(YOf(c), 60 + y / 2) << x << "," << y;
    }
}

TEST(Framing, ThePositionMovesTheCropOfAZoomedStretch) {
  FunctionPicture picture(kW, kH, Coordinates);
  ComposeOptions options;
  options.zoom = 2;
  // With the point at the bottom-left corner, the crop clamps to the left and bottom edges, so
  // surface row 0 shows picture row 120 and the last row shows picture row 239.
  options.position = {Position::Kind::kPoint, 0.0, 1.0};  // the bottom-left corner
  const auto surface = ComposeNew(picture, options);
  EXPECT_EQ(XOf(surface->Pixel(0, 0)), 0);
  EXPECT_EQ(YOf(surface->Pixel(0, 0)), 120);
  EXPECT_EQ(YOf(surface->Pixel(0, kH - 1)), kH - 1);
}

// A grey field of 640 x 240 with a red square well right of the middle.
TColor GreyWithRedSquare(int x, int y) {
  // The square spans columns 500..559 and rows 90..149, wholly outside the centre crop of a 640 x
  // 240 cover.
  return x >= 500 && x < 560 && y >= 90 && y < 150 ? MakeColor(220, 20, 30)
                                                   : MakeColor(128, 128, 128);
}

int RedPixels(const Surface& surface) {
  int red = 0;
  for (int y = 0; y < kH; ++y)
    for (int x = 0; x < kW; ++x) red += RedOf(surface.Pixel(x, y)) > 180;
  return red;
}

TEST(Framing, AttentionKeepsTheSubjectThatTheCentreCutsOff) {
  FunctionPicture picture(640, 240, GreyWithRedSquare);
  ComposeOptions options;
  options.fit = Fit::kCover;
  EXPECT_EQ(RedPixels(*ComposeNew(picture, options)), 0) << "the centre crop is 160..479";
  options.position.kind = Position::Kind::kAttention;
  // The whole 60 x 60 square must come into the crop, not merely part of it.
  EXPECT_EQ(RedPixels(*ComposeNew(picture, options)), 60 * 60);
}

TEST(Framing, AttentionOnAPlainPictureIsTheCentre) {
  // Every window scores alike: the one nearest the middle wins.
  FunctionPicture picture(640, 240, [](int, int) { return MakeColor(90, 90, 90); });
  ComposeOptions attention;
  attention.fit = Fit::kCover;
  attention.position.kind = Position::Kind::kAttention;
  ComposeOptions centre;
  centre.fit = Fit::kCover;
  // Compares whole surfaces, so any shift of the crop away from the middle fails.
  EXPECT_EQ(*ComposeNew(picture, attention), *ComposeNew(picture, centre));
}

// The upright picture a surface shows centred, of `width` x `height`.
std::vector<TColor> CentredRectangle(const Surface& surface, int width, int height) {
  std::vector<TColor> out;
  // Halves with integer division, so the composer must centre an odd remainder the same way for
  // the rectangle to line up.
  const int left = (kW - width) / 2, top = (kH - height) / 2;
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) out.push_back(surface.Pixel(left + x, top + y));
  return out;
}

// `pixels` (width x height) turned a quarter clockwise: height x width.
std::vector<TColor> QuarterClockwise(const std::vector<TColor>& pixels, int width, int height) {
  // Source pixel (x, y) lands in row x, column height - 1 - y of the turned picture, which is
  // height wide; the top-left pixel thus goes to the top-right.
  std::vector<TColor> out(pixels.size());
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x)
      out[static_cast<std::size_t>(x) * height + (height - 1 - y)] =
          pixels[static_cast<std::size_t>(y) * width + x];
  return out;
}

TEST(Framing, TheTurnByHandFollowsEveryExifOrientation) {
  // Small enough to be centred unscaled: each pixel is the picture's own.
  constexpr int kStoredW = 30, kStoredH = 20;
  for (int orientation = 1; orientation <= 8; ++orientation) {
    FunctionPicture picture(kStoredW, kStoredH, Coordinates, false, orientation);
    ComposeOptions upright;
    upright.autoOrient = true;
    // Orientations 5 to 8 exchange the stored width and height in the upright picture.
    const bool swapped = orientation >= 5;
    int w = swapped ? kStoredH : kStoredW, h = swapped ? kStoredW : kStoredH;
    // The reference is the picture set upright by its EXIF orientation alone; each turn below is
    // checked against it turned by hand.
    std::vector<TColor> expected = CentredRectangle(*ComposeNew(picture, upright), w, h);
    // Each pass turns the previous expectation one more quarter, so 180 is compared with two
    // quarters and 270 with three.
    for (int rotate : {90, 180, 270}) {
      expected = QuarterClockwise(expected, w, h);
      std::swap(w, h);
      // Copied from upright, so the turn is applied on top of the EXIF orientation rather than
      // instead of it.
      ComposeOptions turned = upright;
      turned.rotate = rotate;
      EXPECT_EQ(CentredRectangle(*ComposeNew(picture, turned), w, h), expected)
          << "orientation " << orientation << ", turned " << rotate;
    }
  }
}

TEST(Framing, TurnedClockwiseGoesRoundInFourQuarters) {
  EXPECT_EQ(TurnedClockwise(1, 1), 6);  // EXIF 6 is a quarter clockwise
  EXPECT_EQ(TurnedClockwise(1, 2), 3);
  EXPECT_EQ(TurnedClockwise(1, 3), 8);
  for (int orientation = 1; orientation <= 8; ++orientation) {
    // Four quarters return to the start, one then three quarters cancel, and -1 quarter equals
    // three.
    EXPECT_EQ(TurnedClockwise(orientation, 4), orientation);
    EXPECT_EQ(TurnedClockwise(TurnedClockwise(orientation, 1), 3), orientation);
    EXPECT_EQ(TurnedClockwise(orientation, -1), TurnedClockwise(orientation, 3));
  }
}

TEST(Framing, FillsLeaveTheContainedPictureAsItIs) {
  // 640 x 240 contained: 320 x 120 from row 60.
  FunctionPicture picture(640, 240, [](int x, int y) {
    return MakeColor(static_cast<std::uint8_t>(x / 3), static_cast<std::uint8_t>(200 - y / 2), 60);
  });
  ComposeOptions black;
  black.fit = Fit::kContain;
  const auto plain = ComposeNew(picture, black);
  ComposeOptions blur = black;
  blur.fill.kind = Fill::Kind::kBlur;
  ComposeOptions colour = black;
  colour.fill = {Fill::Kind::kColour, MakeColor(10, 20, 200)};
  const auto blurred = ComposeNew(picture, blur);
  const auto coloured = ComposeNew(picture, colour);
  int litBlur = 0;
  for (int y = 0; y < kH; ++y)
    for (int x = 0; x < kW; ++x) {
      // Rows 60..179 hold the contained picture; the 60 rows above and below are bars.
      const bool inside = y >= 60 && y < 180;
      if (inside) {
        ASSERT_EQ(blurred->Pixel(x, y), plain->Pixel(x, y)) << x << "," << y;
        ASSERT_EQ(coloured->Pixel(x, y), plain->Pixel(x, y)) << x << "," << y;
      } else {
        ASSERT_EQ(plain->Pixel(x, y), clBlack);
        ASSERT_EQ(coloured->Pixel(x, y), MakeColor(10, 20, 200));
        const TColor c = blurred->Pixel(x, y);
        // Counts bar pixels with any green; the picture's green is 200 - y / 2, never below 80, so
        // a blurred bar drawn from it cannot be wholly dark in green.
        litBlur += GreenOf(c) > 0;
        // Darkened: no brighter than the picture's brightest green.
        ASSERT_LE(GreenOf(c), 200 * kBlurBrightnessPercent / 100 + 1) << x << "," << y;
      }
    }
  // Both bars are 60 rows of kW pixels, 120 rows in all.
  EXPECT_EQ(litBlur, kW * 120) << "every bar pixel comes from the picture";
}

TEST(Framing, TheFillColoursTheSurfaceAroundASmallCentredPicture) {
  FunctionPicture picture(100, 50, Coordinates);
  ComposeOptions options;
  options.fill = {Fill::Kind::kColour, MakeColor(1, 2, 3)};
  const auto surface = ComposeNew(picture, options);
  const auto plain = ComposeNew(picture);
  EXPECT_EQ(surface->Pixel(0, 0), MakeColor(1, 2, 3));
  EXPECT_EQ(surface->Pixel(kW - 1, kH - 1), MakeColor(1, 2, 3));
  // A 100 x 50 picture centred unscaled starts at ((320 - 100) / 2, (240 - 50) / 2) = (110, 95),
  // so both points here lie inside it and must be unaffected by the fill.
  EXPECT_EQ(surface->Pixel(110, 95), plain->Pixel(110, 95));
  EXPECT_EQ(surface->Pixel(160, 120), plain->Pixel(160, 120));
}

// The corrections written out once more, in the order their comment gives.
double Reference(double c, double luma, const Corrections& k) {
  // Clamps to 0..255 after each stage; saturation first pushes each channel away from the pixel's
  // luma, then contrast around 127.5 (50 gives slope 2.5, -100 gives slope 0 and a flat 127.5),
  // then brightness adds 127.5 * b / 100 (40 adds 51), and gamma last.
  const auto clamp = [](double v) { return std::clamp(v, 0.0, 255.0); };
  c = clamp(luma + (c - luma) * (1 + k.saturation / 100.0));
  const double contrast = k.contrast > 0 ? 1 + 3 * k.contrast / 100.0 : 1 + k.contrast / 100.0;
  c = clamp((c - 127.5) * contrast + 127.5 + 127.5 * k.brightness / 100.0);
  return clamp(255 * std::pow(c / 255, 1 / k.gamma));
}

TEST(Framing, CorrectionsFollowTheirFormulaWithinOneLevel) {
  const auto pixel = [](int x, int y) {
    // Red ramps across, green ramps down and blue mixes both, so every stage meets a wide spread
    // of levels.
    return MakeColor(static_cast<std::uint8_t>(x * 255 / (kW - 1)),
                     static_cast<std::uint8_t>(y * 255 / (kH - 1)),
                     static_cast<std::uint8_t>((x * 7 + y * 13) % 256));
  };
  FunctionPicture picture(kW, kH, pixel);
  const struct {
    const char* name;
    Corrections corrections;
  } rows[] = {
      {"brighter", {40, 0, 0, 1.0}},      {"darker", {-60, 0, 0, 1.0}},
      {"more contrast", {0, 50, 0, 1.0}}, {"flat", {0, -100, 0, 1.0}},
      {"grey", {0, 0, -100, 1.0}},        {"vivid", {0, 0, 80, 1.0}},
      {"gamma up", {0, 0, 0, 2.2}},       {"gamma down", {0, 0, 0, 0.3}},
      {"all four", {15, 30, 40, 1.4}},    {"the extremes", {100, 100, 100, 3.0}},
  };
  for (const auto& row : rows) {
    ComposeOptions options;
    options.corrections = row.corrections;
    const auto surface = ComposeNew(picture, options);
    for (int y = 0; y < kH; y += 3)
      for (int x = 0; x < kW; x += 3) {
        const TColor in = pixel(x, y), out = surface->Pixel(x, y);
        // The luma uses the BT.601 weights on the input pixel and is the same for all three
        // channels.
        const double luma = 0.299 * RedOf(in) + 0.587 * GreenOf(in) + 0.114 * BlueOf(in);
        const std::uint8_t got[] = {RedOf(out), GreenOf(out), BlueOf(out)};
        const std::uint8_t was[] = {RedOf(in), GreenOf(in), BlueOf(in)};
        for (int c = 0; c < 3; ++c)
          ASSERT_NEAR(got[c], Reference(was[c], luma, row.corrections), 1.0)
              << row.name << " at " << x << "," << y << " channel " << c;
      }
  }
}

TEST(Framing, TheDefaultCorrectionsFillAndTurnChangeNoByte) {
  FunctionPicture picture(333, 251, Coordinates);
  ComposeOptions options;
  // Each option is set to its default by hand, so a default that changes any byte shows up against
  // the plain composition.
  options.rotate = 0;
  options.zoom = 1;
  options.fill = {};
  options.corrections = {};
  options.position = {Position::Kind::kPoint, 0.5, 0.5};
  EXPECT_EQ(*ComposeNew(picture, options), *ComposeNew(picture));
  options.fit = Fit::kCover;
  ComposeOptions cover;
  cover.fit = Fit::kCover;
  // The same holds under cover, where cropping depends on the position.
  EXPECT_EQ(*ComposeNew(picture, options), *ComposeNew(picture, cover));
}

}  // namespace
}  // namespace kvl
