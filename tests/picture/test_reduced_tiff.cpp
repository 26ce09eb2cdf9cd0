// A TIFF's reduced-resolution pages serve its scaled decodes: the smallest
// one still as large as asked, in the first page's proportions, as a later
// page or a sub-page; the plain decode is always the first page.

#include <tiffio.h>

#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "picture/compose/compose.h"
#include "picture/libs/tiff_picture.h"
#include "tests/support/test_kinds_support.h"
#include "tests/support/test_support.h"

namespace kvl {
namespace {

// A page of one colour, in strips.
test::TiffPage Plain(int width, int height, std::uint8_t r, std::uint8_t g, std::uint8_t b,
                     std::uint32_t subfileType = FILETYPE_REDUCEDIMAGE) {
  test::TiffPage page;
  page.width = width;
  page.height = height;
  page.rowsPerStrip = 8;
  page.subfileType = subfileType;
  for (int i = 0; i < width * height; ++i) page.data.insert(page.data.end(), {r, g, b});
  return page;
}

// The first page is red; each test's later pages carry other colours.
test::TiffPage First() { return Plain(400, 300, 200, 0, 0, 0); }

struct ScaledCase {
  const char* name;
  // Made when the case runs, not when the table is: every test program of
  // the suite would otherwise hold the pictures.
  std::function<std::vector<test::TiffPage>()> pages;
  int minWidth, minHeight;
  int width, height;   // what the scaled decode gives
  std::uint8_t green;  // of its first pixel: 0 from the first page
};
void PrintTo(const ScaledCase& c, std::ostream* os) { *os << c.name; }

std::vector<ScaledCase> Cases() {
  const auto half = [] { return Plain(200, 150, 0, 100, 0); };
  const auto quarter = [] { return Plain(100, 75, 0, 50, 0); };
  const auto withSubPages = [] {
    test::TiffPage first = First();
    first.subPages = 2;
    return first;
  };
  const auto tiledHalf = [=] {
    test::TiffPage page = half();
    page.rowsPerStrip = 0;
    return page;
  };
  using Pages = std::vector<test::TiffPage>;
  return {
      {"the_smallest_large_enough",
       [=] {
         return Pages{First(), half(), quarter()};
       },
       150, 100, 200, 150, 100},
      {"the_smallest_of_all",
       [=] {
         return Pages{First(), half(), quarter()};
       },
       90, 70, 100, 75, 50},
      {"none_large_enough",
       [=] {
         return Pages{First(), half(), quarter()};
       },
       250, 200, 400, 300, 0},
      {"sub_pages_of_the_first",
       [=] {
         return Pages{withSubPages(), quarter(), half()};
       },
       150, 100, 200, 150, 100},
      {"a_tiled_reduced_page",
       [=] {
         return Pages{First(), tiledHalf()};
       },
       150, 100, 200, 150, 100},
      {"a_page_not_marked_reduced",
       [] {
         return Pages{First(), Plain(200, 150, 0, 100, 0, 0)};
       },
       150, 100, 400, 300, 0},
      {"a_page_in_other_proportions",
       [] {
         return Pages{First(), Plain(200, 50, 0, 100, 0)};
       },
       150, 40, 400, 300, 0},
      {"proportions_rounded_by_a_pixel",
       [] {
         return Pages{First(), Plain(134, 101, 0, 100, 0)};
       },
       100, 100, 134, 101, 100},
  };
}

class ReducedTiffPages : public ::testing::TestWithParam<ScaledCase> {};

TEST_P(ReducedTiffPages, ServeTheScaledDecode) {
  const ScaledCase& c = GetParam();
  test::ScratchDir dir;
  const std::string path = dir / "pages.tif";
  test::WriteTiff(path, c.pages());
  TiffImage picture;
  picture.LoadFromFile(path);
  ASSERT_EQ(picture.Width(), 400);
  ASSERT_EQ(picture.Height(), 300);

  const Picture::ScaledDecode scaled = picture.DecodeScaled(c.minWidth, c.minHeight);
  EXPECT_EQ(scaled.width, c.width);
  EXPECT_EQ(scaled.height, c.height);
  std::vector<std::uint8_t> row(static_cast<std::size_t>(scaled.width) * 3);
  for (int y = 0; y < scaled.height; ++y) scaled.rows->ReadRow(row.data());
  EXPECT_EQ(row[1], c.green);
  EXPECT_EQ(row[0], c.green == 0 ? 200 : 0);

  // The plain decode is the first page whatever else the file holds.
  const auto rows = picture.Decode();
  std::vector<std::uint8_t> first(400 * 3);
  rows->ReadRow(first.data());
  EXPECT_EQ(first[0], 200);
  EXPECT_EQ(first[1], 0);
}

INSTANTIATE_TEST_SUITE_P(Table, ReducedTiffPages, ::testing::ValuesIn(Cases()),
                         [](const auto& info) { return std::string(info.param.name); });

// The smooth composition reads the reduced page, the default one the first.
TEST(ReducedTiffPages, TheSmoothSlideComesFromTheReducedPage) {
  test::ScratchDir dir;
  const std::string path = dir / "pages.tif";
  // The smooth path asks for twice the slide's size: 1000 x 750 serves, 500 x 375 does not.
  test::WriteTiff(path, {Plain(2000, 1500, 200, 0, 0, 0), Plain(1000, 750, 0, 100, 0),
                         Plain(500, 375, 0, 50, 0)});
  TiffImage picture;
  picture.LoadFromFile(path);
  ComposeOptions smooth;
  smooth.filter = Filter::kLanczos;
  const auto smoothSurface = ComposeNew(picture, smooth);
  const auto plainSurface = ComposeNew(picture, ComposeOptions{});
  EXPECT_EQ(smoothSurface->Pixel(160, 120), MakeColor(0, 100, 0));
  EXPECT_EQ(plainSurface->Pixel(160, 120), MakeColor(200, 0, 0));
}

}  // namespace
}  // namespace kvl
