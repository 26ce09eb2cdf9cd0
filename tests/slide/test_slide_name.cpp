/*
 * Tests SlidePathFor, which turns a picture's path into its slide's path. It keeps the folders,
 * cuts the file name at its first dot and appends ".kvl". A name without a dot simply gains
 * ".kvl". A leading dot, as in a hidden name, is not taken as the cut, so "/pics/.hidden" becomes
 * "/pics/.hidden.kvl".
 */
#include <string>

#include <gtest/gtest.h>

#include "slide/slide.h"

namespace kvl {
namespace {

struct NameCase {
  const char* name;
  const char* picture;
  const char* slide;
};

class SlideName : public ::testing::TestWithParam<NameCase> {};

// Only the file name is cut, so "beach.2004.jpg" and "beach." both become "beach.kvl".
TEST_P(SlideName, CutsTheFileNameAtItsFirstDot) {
  EXPECT_EQ(SlidePathFor(GetParam().picture), GetParam().slide);
}

// Dotted folders, relative paths and a path already ending in ".kvl" all keep their folder part
// unchanged.
INSTANTIATE_TEST_SUITE_P(
    Paths, SlideName,
    ::testing::Values(NameCase{"plain", "/pics/beach.jpg", "/pics/beach.kvl"},
                      NameCase{"second_dot_in_name", "/pics/beach.2004.jpg", "/pics/beach.kvl"},
                      // Cutting at the first dot anywhere in the path would give "/Holiday.kvl".
                      NameCase{"dot_in_folder", "/Holiday.2004/beach.jpg",
                               "/Holiday.2004/beach.kvl"},
                      NameCase{"dots_in_folder_and_name", "/a.b/c.d/e.f.g", "/a.b/c.d/e.kvl"},
                      // Not a bare ".kvl" in the current folder.
                      NameCase{"no_dot", "/pics/noext", "/pics/noext.kvl"},
                      NameCase{"no_dot_dotted_folder", "/x.y/noext", "/x.y/noext.kvl"},
                      NameCase{"hidden_with_extension", "/pics/.hidden.jpg", "/pics/.hidden.kvl"},
                      NameCase{"hidden_without_extension", "/pics/.hidden", "/pics/.hidden.kvl"},
                      NameCase{"relative", "beach.jpg", "beach.kvl"},
                      NameCase{"relative_in_folder", "pics/beach.BMP", "pics/beach.kvl"},
                      NameCase{"relative_dotted_folder", "./beach.jpg", "./beach.kvl"},
                      NameCase{"trailing_dot", "/pics/beach.", "/pics/beach.kvl"},
                      NameCase{"root_file", "/beach.jpg", "/beach.kvl"},
                      NameCase{"already_a_slide", "/pics/beach.kvl", "/pics/beach.kvl"}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace kvl
