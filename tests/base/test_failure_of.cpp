// The one catch rule both shells use: which failures become a sentence for
// the user, and which go on.

#include <filesystem>
#include <new>
#include <stdexcept>
#include <string>

#include <gtest/gtest.h>

#include "base/errors.h"

namespace kvl {
namespace {

// FailureOf returns nullopt when the step returns normally; ran proves that the step actually
// executed.
TEST(FailureOf, AStepThatEndsGivesNothing) {
  bool ran = false;
  EXPECT_EQ(FailureOf([&] { ran = true; }), std::nullopt);
  EXPECT_TRUE(ran);
}

// Exceptions of the program's own error types are turned into their message.
TEST(FailureOf, OurErrorsGiveTheirOwnMessage) {
  EXPECT_EQ(FailureOf([] { throw EInOutError(io_code::kDiskFull); }), "Disk full");
  EXPECT_EQ(FailureOf([] { throw EJPEG(53); }), EJPEG(53).message());
}

TEST(FailureOf, MemoryRunningOutGivesOutOfMemory) {
  EXPECT_EQ(FailureOf([] { throw std::bad_alloc(); }), "Out of memory");
  // bad_array_new_length derives from bad_alloc, so it gets the same text.
  EXPECT_EQ(FailureOf([] { throw std::bad_array_new_length(); }), "Out of memory");
}

TEST(FailureOf, OtherStandardExceptionsGiveTheirText) {
  EXPECT_EQ(FailureOf([] { throw std::length_error("vector too long"); }), "vector too long");
  // A filesystem_error's text carries more than the string it was given, so only that string is
  // looked for.
  const auto failure = FailureOf([] {
    throw std::filesystem::filesystem_error("cannot list", std::filesystem::path("/x"),
                                            std::make_error_code(std::errc::permission_denied));
  });
  ASSERT_TRUE(failure);
  EXPECT_NE(failure->find("cannot list"), std::string::npos) << *failure;
}

TEST(FailureOf, AnythingElseGoesOn) {
  // Exceptions not derived from the standard ones pass out of FailureOf unchanged.
  EXPECT_THROW(FailureOf([] { throw 42; }), int);
}

}  // namespace
}  // namespace kvl
