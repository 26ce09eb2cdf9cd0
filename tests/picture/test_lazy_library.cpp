// A library opened with its first use: its functions work, and a library
// or function that is not there is a picture error naming it, every time.

#include <cstring>

#include <gtest/gtest.h>

#include "picture/libs/lazy_library.h"
#include "tests/support/test_support.h"

namespace kvl {
namespace {

TEST(LazyLibrary, GivesTheLibrarysOwnFunction) {
  const LazyLibrary libc("libc.so.6", "C");
  EXPECT_EQ(libc.Get<decltype(std::strlen)>("strlen")("slide"), 5u);
  // As the tables bind their functions: by the name the header declares.
  EXPECT_EQ(KVL_LAZY_FUNCTION(libc, strlen)("slides"), 6u);
}

TEST(LazyLibrary, MissingLibraryOrFunctionIsAPictureErrorEachTime) {
  const LazyLibrary missing("libkvl-not-installed.so.7", "HEIF");
  for (int attempt = 0; attempt < 2; ++attempt) {
    const auto error =
        test::RaisedError<EPictureError>([&] { missing.Get<decltype(std::strlen)>("strlen"); });
    ASSERT_TRUE(error);
    EXPECT_TRUE(std::string(error->what())
                    .starts_with("HEIF error: cannot load libkvl-not-installed.so.7: "))
        << error->what();
  }
  const LazyLibrary libc("libc.so.6", "TIFF");
  const auto error = test::RaisedError<EPictureError>(
      [&] { libc.Get<decltype(std::strlen)>("kvl_no_such_function"); });
  ASSERT_TRUE(error);
  EXPECT_STREQ(error->what(), "TIFF error: libc.so.6 has no kvl_no_such_function");
}

}  // namespace
}  // namespace kvl
