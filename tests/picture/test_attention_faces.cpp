// The attention crop's choice by faces, from boxes given to it, and the
// crop's one decode shared with the slide's resampling.

#include <cctype>
#include <cstddef>
#include <cstring>
#include <string>
#include <type_traits>
#include <vector>

#include <gtest/gtest.h>

#include "picture/compose/attention.h"
#include "picture/compose/compose.h"
#include "picture/libs/face_library.h"
#include "tests/support/function_picture.h"

#ifdef KVL_FACES_MODULE_FILE
#include "modules/faces/kvl_faces.h"
#endif

namespace kvl {
namespace {

// Each row gives ChooseByFaces a crop size and face boxes as fractions of the picture; the test
// then centres a window of that size on the chosen point and checks it against kept, whole and
// outside.
struct FaceCase {
  const char* name;
  double shownX, shownY;       // the crop's share of the picture's width and height
  std::vector<FaceBox> faces;  // fractions of the upright picture
  int kept;                    // faces wholly inside the chosen window
  std::vector<int> whole;      // these faces' heads wholly inside
  std::vector<int> outside;    // these faces not wholly inside
};

// The window of `shown` size centred on `point`.
struct Window {
  double left, top, right, bottom;
};
// Half the shown size lies on each side of the point: a point at (0.5, 0.5) with shownX 0.5 and
// shownY 1.0 gives a window from 0.25 to 0.75 across and from 0 to 1 down.
Window WindowAt(const PositionPoint& point, double shownX, double shownY) {
  return {point.x - shownX / 2, point.y - shownY / 2, point.x + shownX / 2, point.y + shownY / 2};
}
// A box counts as inside only when all four of its edges lie within the window; the 1e-9 slack
// lets a box that exactly touches an edge pass despite floating-point rounding.
bool Inside(const Window& w, const FaceBox& b) {
  constexpr double e = 1e-9;
  return b.left >= w.left - e && b.top >= w.top - e && b.left + b.width <= w.right + e &&
         b.top + b.height <= w.bottom + e;
}

// The whole lists are checked against HeadAround of each face, which grows the box, while the
// outside lists are checked against the bare face box.
const FaceCase kFaceCases[] = {
    {"one face off centre", 0.5, 1.0, {{0.05, 0.3, 0.1, 0.15}}, 1, {0}, {}},
    {"a group that fits",
     0.6,
     1.0,
     {{0.10, 0.2, 0.08, 0.12}, {0.30, 0.25, 0.08, 0.12}, {0.52, 0.2, 0.08, 0.12}},
     3,
     {0, 1, 2},
     {}},
    {"a group too wide keeps the largest",
     0.45,
     1.0,
     {{0.10, 0.3, 0.08, 0.12}, {0.30, 0.3, 0.08, 0.12}, {0.75, 0.3, 0.15, 0.2}},
     2,
     {0, 1},
     {2}},
    {"of two far apart, the bigger face",
     0.4,
     1.0,
     {{0.05, 0.3, 0.1, 0.15}, {0.7, 0.3, 0.2, 0.3}},
     1,
     {1},
     {0}},
    {"a face near the top keeps the hair above it",
     1.0,
     0.5625,
     {{0.45, 0.05, 0.1, 0.1}},
     1,
     {0},
     {}},
};

class FaceChoiceTable : public ::testing::TestWithParam<FaceCase> {};

TEST_P(FaceChoiceTable, KeepsFacesWhole) {
  const FaceCase& c = GetParam();
  FaceChoice choice;
  ASSERT_TRUE(ChooseByFaces(c.faces, c.shownX, c.shownY, choice));
  EXPECT_EQ(choice.kept, c.kept);
  const Window window = WindowAt(choice.point, c.shownX, c.shownY);
  // The window must stay within the picture's unit square, give or take 1e-9.
  EXPECT_GE(window.left, -1e-9);
  EXPECT_GE(window.top, -1e-9);
  EXPECT_LE(window.right, 1 + 1e-9);
  EXPECT_LE(window.bottom, 1 + 1e-9);
  for (int i : c.whole)
    EXPECT_TRUE(Inside(window, HeadAround(c.faces[static_cast<std::size_t>(i)])))
        << "head " << i << " in " << window.left << "," << window.top << " - " << window.right
        << "," << window.bottom;
  // An outside face only has to fail Inside by its bare box, so a face that is partly cut off
  // already counts.
  for (int i : c.outside) EXPECT_FALSE(Inside(window, c.faces[static_cast<std::size_t>(i)])) << i;
}

INSTANTIATE_TEST_SUITE_P(Table, FaceChoiceTable, ::testing::ValuesIn(kFaceCases),
                         [](const auto& info) {
                           std::string name;
                           // Test names may hold only letters, digits and underscores, so every
                           // other character becomes an underscore: "one face off centre" becomes
                           // "one_face_off_centre".
                           for (const char* p = info.param.name; *p; ++p)
                             name += std::isalnum(static_cast<unsigned char>(*p)) ? *p : '_';
                           return name;
                         });

TEST(FaceChoice, RoomAboveTheHeadAndTheRestCutFromTheBottom) {
  // A tall picture's crop shows half its height; the face sits in the middle.
  const FaceBox face{0.4, 0.45, 0.2, 0.1};
  FaceChoice choice;
  ASSERT_TRUE(ChooseByFaces({face}, 1.0, 0.5, choice));
  const Window window = WindowAt(choice.point, 1.0, 0.5);
  const FaceBox head = HeadAround(face);
  ASSERT_TRUE(Inside(window, head));
  // The face box starts at 0.45 and is 0.1 high, so the head must start above 0.42.
  EXPECT_LT(head.top, face.top - 0.3 * face.height) << "the head reaches above the brows";
  const double above = head.top - window.top;
  const double below = window.bottom - (head.top + head.height);
  EXPECT_GT(above, 0.0);
  // The space below the head must be more than one and a half times the space above it.
  EXPECT_GT(below, 1.5 * above) << "more of the picture goes from above than below";
}

// The face is 0.6 high and the window only 0.5, so no face fits and kept is 0. The window's top
// meets the head's top, and across it stays at the face's centre, 0.2 + 0.6 / 2 = 0.5.
TEST(FaceChoice, AFaceLargerThanTheCropKeepsItsTopAndLosesItsChin) {
  const FaceBox face{0.2, 0.3, 0.6, 0.6};
  FaceChoice choice;
  ASSERT_TRUE(ChooseByFaces({face}, 0.7, 0.5, choice));
  EXPECT_EQ(choice.kept, 0);
  const Window window = WindowAt(choice.point, 0.7, 0.5);
  EXPECT_NEAR(window.top, HeadAround(face).top, 1e-9);
  EXPECT_NEAR(choice.point.x, 0.5, 1e-9);
}

TEST(FaceChoice, NoFacesLeavesTheChoiceToTheScore) {
  FaceChoice choice;
  // An empty face list returns false, leaving the choice to the attention score.
  EXPECT_FALSE(ChooseByFaces({}, 0.5, 1.0, choice));
}

// A cover placement at the least zoom, centred, used here only to tell AttentionPoint how large
// the crop is.
Placement Centred(int width, int height) {
  return FrameOnSurface(Fit::kCover, width, height, kMinZoom, 0.5, 0.5);
}

TEST(AttentionScore, ATallPictureWithoutFacesLeansToItsTop) {
  // Alike everywhere: only the lean tells the windows apart.
  const FunctionPicture tall(300, 600, [](int, int) { return MakeColor(90, 90, 90); });
  const PositionPoint point = AttentionPoint(tall, 1, Centred(300, 600));
  const Placement centred = Centred(300, 600);
  // This is the crop's share of the picture's height, the surface height over the scaled height; a
  // window at the very top has its centre at half of that share.
  const double shownY = static_cast<double>(centred.height) / centred.scaledHeight;
  EXPECT_NEAR(point.y, shownY / 2, 0.02) << "the window at the top";
  EXPECT_NEAR(point.x, 0.5, 1e-9);

  // Detail low in the picture still wins over the lean when it is strong.
  const FunctionPicture busyBelow(300, 600, [](int x, int y) {
    // Below row 450 the colour changes from pixel to pixel, giving the bottom quarter strong
    // detail.
    return y > 450 ? MakeColor((x * 97) % 256, (y * 31) % 256, (x * y) % 256)
                   : MakeColor(90, 90, 90);
  });
  // A point past 0.6 down means the window moved toward that detail despite the lean.
  EXPECT_GT(AttentionPoint(busyBelow, 1, Centred(300, 600)).y, 0.6);
}

TEST(AttentionScore, AWidePictureWithoutFacesDoesNotLean) {
  const FunctionPicture wide(600, 300, [](int, int) { return MakeColor(90, 90, 90); });
  const PositionPoint point = AttentionPoint(wide, 1, Centred(600, 300));
  EXPECT_NEAR(point.x, 0.5, 0.01);
  EXPECT_NEAR(point.y, 0.5, 1e-9);
}

TEST(AttentionOnce, TheCropAndTheSlideShareOneDecode) {
  // A crop that can move, resampled by Lanczos: one pass over the picture.
  FunctionPicture picture(900, 300, Busy);
  ComposeOptions options;
  options.fit = Fit::kCover;
  options.filter = Filter::kLanczos;
  options.position.kind = Position::Kind::kAttention;
  AttentionReport report;
  ASSERT_TRUE(ComposeNew(picture, options, &report));
  EXPECT_TRUE(report.searched);
  // Full and scaled decodes together must come to 1, so the attention search and the Lanczos
  // resampling draw on the same decoded pixels.
  EXPECT_EQ(picture.record.fullDecodes + picture.record.scaledDecodes, 1);
}

TEST(AttentionOnce, AFixedPositionLooksForNoFaces) {
  FunctionPicture picture(900, 300, Busy);
  ComposeOptions options;
  options.fit = Fit::kCover;
  options.filter = Filter::kLanczos;
  AttentionReport report;
  ASSERT_TRUE(ComposeNew(picture, options, &report));
  // The position kind is never set to attention here, and the report must show that no search ran.
  EXPECT_FALSE(report.searched);
}

#ifdef KVL_FACES_MODULE_FILE
// The core repeats the module's C interface; the two must agree.
static_assert(kFaceModuleVersion == KVL_FACES_VERSION);
// The size and each field's offset must match, so that the core's face struct and the module's
// KvlFace share one layout across the C interface.
static_assert(sizeof(FaceModuleFace) == sizeof(KvlFace));
static_assert(offsetof(FaceModuleFace, left) == offsetof(KvlFace, left));
static_assert(offsetof(FaceModuleFace, top) == offsetof(KvlFace, top));
static_assert(offsetof(FaceModuleFace, width) == offsetof(KvlFace, width));
static_assert(offsetof(FaceModuleFace, height) == offsetof(KvlFace, height));
static_assert(offsetof(FaceModuleFace, score) == offsetof(KvlFace, score));
// The version function's type must match the function the module declares.
static_assert(std::is_same_v<FaceModuleVersionFunction, decltype(kvl_faces_version)>);

TEST(FaceModule, OpensBesideTheTestsAndSearches) {
  // An empty failure text means the module was found and opened.
  ASSERT_EQ(FaceModuleFailure(), "") << "built at " << KVL_FACES_MODULE_FILE;
  // A picture of flat grey and one of stripes hold no face.
  std::vector<std::uint8_t> grey(400 * 300, 128);
  EXPECT_TRUE(FindFaces(grey.data(), 400, 300).empty());
  // With a width of 400, i / 400 is the row, so the rows switch between 250 and 10 every 8 rows,
  // giving horizontal stripes.
  for (std::size_t i = 0; i < grey.size(); ++i) grey[i] = (i / 400 / 8) % 2 ? 250 : 10;
  EXPECT_TRUE(FindFaces(grey.data(), 400, 300).empty());
}
#endif

}  // namespace
}  // namespace kvl
