// Memory running out becomes the error its caller names, with that error's
// own sentence; what the step gives, and every other failure, pass through.

#include <memory>
#include <new>
#include <stdexcept>
#include <string>

#include <gtest/gtest.h>

#include "base/errors.h"
#include "picture/out_of_memory.h"
#include "tests/support/test_support.h"

namespace kvl {
namespace {

TEST(OutOfMemoryAs, GivesWhatTheStepGives) {
  EXPECT_EQ(OutOfMemoryAs<EStreamError>([] { return std::string("rows"); }), "rows");
  auto owned = OutOfMemoryAs<EOutOfResources>([] { return std::make_unique<int>(7); });
  ASSERT_TRUE(owned);
  EXPECT_EQ(*owned, 7);
  int ran = 0;
  OutOfMemoryAs<EStreamError>([&] { ++ran; });
  EXPECT_EQ(ran, 1);
}

TEST(OutOfMemoryAs, RunningOutRaisesTheNamedErrorWithItsSentence) {
  const auto stream = test::RaisedError<EStreamError>(
      [] { OutOfMemoryAs<EStreamError>([] { throw std::bad_alloc(); }); });
  ASSERT_TRUE(stream);
  EXPECT_EQ(stream->message(), "Out of memory while expanding memory stream");

  // (Not a real allocation too large to have: the sanitizers stop the
  // program at one instead of throwing.)
  const auto resources = test::RaisedError<EOutOfResources>(
      [] { OutOfMemoryAs<EOutOfResources>([] { throw std::bad_alloc(); }); });
  ASSERT_TRUE(resources);
  EXPECT_EQ(resources->message(), "Out of system resources");
}

TEST(OutOfMemoryAs, OtherFailuresPassThroughUnchanged) {
  const auto picture = test::RaisedError<EPictureError>(
      [] { OutOfMemoryAs<EOutOfResources>([] { throw EPictureError("GIF", "bad frame"); }); });
  ASSERT_TRUE(picture);
  EXPECT_EQ(picture->message(), "GIF error: bad frame");
  EXPECT_THROW(OutOfMemoryAs<EStreamError>([] { throw std::length_error("too long"); }),
               std::length_error);
}

TEST(RanOutOfMemory, SaysWhetherTheStepRanOut) {
  int ran = 0;
  EXPECT_FALSE(RanOutOfMemory([&] { ++ran; }));
  EXPECT_EQ(ran, 1);
  EXPECT_TRUE(RanOutOfMemory([] { throw std::bad_alloc(); }));
  EXPECT_THROW(RanOutOfMemory([] { throw std::length_error("too long"); }), std::length_error);
}

}  // namespace
}  // namespace kvl
