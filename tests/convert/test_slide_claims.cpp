// Which picture of a run writes each slide, and where a slide goes.

#include <unistd.h>

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "convert/slide_claims.h"
#include "convert/slide_place.h"
#include "tests/support/test_support.h"

namespace kvl {

// For the comparisons below, found beside SlideClaim.
bool operator==(const SlideClaim& a, const SlideClaim& b) {
  // Only the kind and the index of the first writer are compared.
  return a.kind == b.kind && a.first == b.first;
}
void PrintTo(const SlideClaim& claim, std::ostream* os) {
  using Kind = SlideClaim::Kind;
  *os << (claim.kind == Kind::kWrites     ? "writes"
          : claim.kind == Kind::kSameFile ? "same"
                                          : "taken")
      << "/" << claim.first;
}

namespace {

using Kind = SlideClaim::Kind;

struct ClaimCase {
  const char* name;
  // Slides are listed in step with the pictures, and each picture gets one expected claim. The
  // first picture of every case expects a default-built claim.
  std::vector<std::string> pictures;  // in the scratch folder; "=" after a name: a hard link
  std::vector<std::string> slides;
  std::vector<SlideClaim> claims;
};
void PrintTo(const ClaimCase& c, std::ostream* os) { *os << c.name; }

class SlideClaims : public ::testing::TestWithParam<ClaimCase> {};

TEST_P(SlideClaims, FirstInArgumentOrderWrites) {
  const ClaimCase& c = GetParam();
  const test::ScratchDir dir;
  // Made in the folder: a.jpg and b.jpg distinct files, link.jpg a hard link to a.jpg.
  test::WriteBytes(dir.path() / "a.jpg", {1});
  test::WriteBytes(dir.path() / "b.jpg", {2});
  // The hard link gives a.jpg's file a second name, so sameness must come from the file rather
  // than its path.
  ASSERT_EQ(::link((dir / "a.jpg").c_str(), (dir / "link.jpg").c_str()), 0);
  std::vector<std::string> pictures, slides;
  for (const std::string& picture : c.pictures) pictures.push_back(dir / picture);
  for (const std::string& slide : c.slides) slides.push_back(dir / slide);
  // Both lists are placed in one scratch folder before claiming, so the names in each case are
  // relative to it.
  EXPECT_EQ(ClaimSlides(pictures, slides), c.claims);
}

// Two different files on one slide leave the second taken by picture 0. The same file twice, or by
// a hard link, is kSameFile, and so is a missing file spelt two ways. Slide paths compare after
// resolving "./sub/..". In the last case, link.jpg names picture 0, and the second b.jpg names
// picture 1, where b.jpg first appeared.
INSTANTIATE_TEST_SUITE_P(
    Table, SlideClaims,
    ::testing::Values(
        ClaimCase{"each_its_own", {"a.jpg", "b.jpg"}, {"a.kvl", "b.kvl"}, {{}, {}}},
        ClaimCase{
            "two_files_one_slide", {"a.jpg", "b.jpg"}, {"x.kvl", "x.kvl"}, {{}, {Kind::kTaken, 0}}},
        ClaimCase{
            "same_file_twice", {"a.jpg", "a.jpg"}, {"a.kvl", "a.kvl"}, {{}, {Kind::kSameFile, 0}}},
        ClaimCase{"same_file_by_a_hard_link",
                  {"a.jpg", "link.jpg"},
                  {"x.kvl", "x.kvl"},
                  {{}, {Kind::kSameFile, 0}}},
        ClaimCase{"slides_compared_by_their_resolved_path",
                  {"a.jpg", "b.jpg"},
                  {"x.kvl", "./sub/../x.kvl"},
                  {{}, {Kind::kTaken, 0}}},
        ClaimCase{"missing_file_under_two_spellings",
                  {"gone.jpg", "./gone.jpg"},
                  {"gone.kvl", "gone.kvl"},
                  {{}, {Kind::kSameFile, 0}}},
        ClaimCase{"later_ones_name_the_writer",
                  {"a.jpg", "b.jpg", "link.jpg", "b.jpg"},
                  {"x.kvl", "x.kvl", "x.kvl", "x.kvl"},
                  {{}, {Kind::kTaken, 0}, {Kind::kSameFile, 0}, {Kind::kSameFile, 1}}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(SlideClaims, TakenMessageNamesTheSlideAndTheWriter) {
  // The message names the slide, then the picture that writes it in this run.
  EXPECT_EQ(TakenSlideMessage("out/a.kvl", "photos/a.2004.jpg"),
            "its slide out/a.kvl is already written by this run from photos/a.2004.jpg");
}

struct PlaceCase {
  const char* name;
  // picture, outputDir and subfolder are the inputs to SlidePathOf; slide is the expected path.
  std::string picture, outputDir, subfolder;
  std::string slide;
};
void PrintTo(const PlaceCase& c, std::ostream* os) { *os << c.name; }

class SlidePlace : public ::testing::TestWithParam<PlaceCase> {};

TEST_P(SlidePlace, BesideThePictureOrInTheOutputFolder) {
  const PlaceCase& c = GetParam();
  ConvertOptions options;
  options.outputDir = c.outputDir;
  EXPECT_EQ(SlidePathOf(c.picture, options, c.subfolder), c.slide);
}

// beach.2004.jpg gives beach.kvl, so the name is cut at its first dot. The subfolder is used only
// with an output folder, and a slash already ending the output folder is not doubled.
INSTANTIATE_TEST_SUITE_P(
    Table, SlidePlace,
    ::testing::Values(PlaceCase{"beside", "photos/beach.2004.jpg", "", "", "photos/beach.kvl"},
                      PlaceCase{"beside_ignores_the_subfolder", "photos/beach.jpg", "", "a/",
                                "photos/beach.kvl"},
                      PlaceCase{"into_the_output_folder", "photos/beach.jpg", "/srv/frame", "",
                                "/srv/frame/beach.kvl"},
                      PlaceCase{"output_folder_with_a_slash", "beach.jpg", "/srv/frame/", "",
                                "/srv/frame/beach.kvl"},
                      PlaceCase{"below_the_walked_folders", "Photos/2004/may/beach.jpg", "out",
                                "2004/may/", "out/2004/may/beach.kvl"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(SlidePlace, SubfoldersAreMadeBelowTheOutputFolder) {
  const test::ScratchDir dir;
  MakeSubfolders(dir.path().string(), "2004/may/");
  // The second call must succeed with 2004 already made, adding only june below it.
  MakeSubfolders(dir.path().string(), "2004/june/");  // 2004 there already
  EXPECT_TRUE(std::filesystem::is_directory(dir.path() / "2004/may"));
  EXPECT_TRUE(std::filesystem::is_directory(dir.path() / "2004/june"));
}

}  // namespace
}  // namespace kvl
