/*
 * Checks the user-facing texts of the error types. These cover WithFullStop's rule for ending a
 * message, EInOutError's text for each code with a numbered fallback, and how errno values map
 * onto those codes. They also cover the fixed messages of the picture and writer errors.
 */
#include <cerrno>

#include <gtest/gtest.h>

#include "base/errors.h"

namespace kvl {
namespace {

// One WithFullStop case: name becomes the test's suffix, message is the input and shown is the
// expected result.
struct FullStopCase {
  const char* name;
  const char* message;
  const char* shown;
};

class FullStopRule : public ::testing::TestWithParam<FullStopCase> {};

// The cases straddle the full stop's character code. The comma and hyphen just below it get no
// stop, while the slash, colon and question mark above it do. A byte with its high bit set also
// gets one, so the comparison has to treat characters as unsigned.
TEST_P(FullStopRule, AppendsAStopOnlyAfterCharactersAboveTheFullStop) {
  EXPECT_EQ(WithFullStop(GetParam().message), GetParam().shown);
}

INSTANTIATE_TEST_SUITE_P(
    Messages, FullStopRule,
    ::testing::Values(FullStopCase{"empty", "", ""},
                      FullStopCase{"letter", "Disk full", "Disk full."},
                      FullStopCase{"digit", "JPEG error #53", "JPEG error #53."},
                      FullStopCase{"full_stop", "Done.", "Done."},
                      FullStopCase{"bang", "Oops!", "Oops!"}, FullStopCase{"paren", "(x)", "(x)"},
                      FullStopCase{"comma", "a,", "a,"}, FullStopCase{"hyphen", "a-", "a-"},
                      FullStopCase{"slash", "a/", "a/."}, FullStopCase{"colon", "a:", "a:."},
                      FullStopCase{"question", "why?", "why?."},
                      FullStopCase{"high_byte", "\xB9", "\xB9."}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(IoErrors, CodesCarryTheirMessages) {
  EXPECT_EQ(EInOutError(2).message(), "File not found");
  EXPECT_EQ(EInOutError(3).message(), "Invalid filename");
  EXPECT_EQ(EInOutError(4).message(), "Too many open files");
  EXPECT_EQ(EInOutError(5).message(), "File access denied");
  EXPECT_EQ(EInOutError(100).message(), "Read beyond end of file");
  EXPECT_EQ(EInOutError(101).message(), "Disk full");
  EXPECT_EQ(EInOutError(106).message(), "Invalid numeric input");
  // Codes without a text of their own fall back to "I/O error" and the number.
  EXPECT_EQ(EInOutError(1).message(), "I/O error 1");
  EXPECT_EQ(EInOutError(1005).message(), "I/O error 1005");
}

TEST(IoErrors, ErrnoMapsOntoTheCodesOfTheSameMeaning) {
  // A missing file maps to code 3 (Invalid filename), not to 2.
  for (int err : {ENOENT, ENOTDIR, ENAMETOOLONG}) EXPECT_EQ(IoCodeFromErrno(err), 3) << err;
  for (int err : {EACCES, EPERM, EROFS, EISDIR}) EXPECT_EQ(IoCodeFromErrno(err), 5) << err;
  for (int err : {EMFILE, ENFILE}) EXPECT_EQ(IoCodeFromErrno(err), 4) << err;
  for (int err : {ENOSPC, EDQUOT, EFBIG}) EXPECT_EQ(IoCodeFromErrno(err), 101) << err;
  // Errors with no matching code are only required to avoid every code that has its own text.
  for (int err : {EIO, EBUSY, EXDEV}) {
    const int code = IoCodeFromErrno(err);
    EXPECT_TRUE(code != 1 && code != 2 && code != 3 && code != 4 && code != 5 && code != 100 &&
                code != 101 && code != 106)
        << err << " -> " << code;
  }
}

TEST(PictureErrors, MessagesAreTheUsersTexts) {
  EXPECT_EQ(EReadError().message(), "Stream read error");
  EXPECT_EQ(EInvalidGraphic().message(), "Bitmap image is not valid");
  EXPECT_EQ(EJPEG(53).message(), "JPEG error #53");
  EXPECT_EQ(EJPEG(53).code(), 53);
  EXPECT_EQ(EStreamError().message(), "Out of memory while expanding memory stream");
  EXPECT_EQ(EOutOfResources().message(), "Out of system resources");
  EXPECT_EQ(EOutOfMemory().message(), "Out of memory");
  // The path is quoted, and the system's errno text follows after a full stop and a space.
  EXPECT_EQ(EFOpenError("/x/y.bmp", ENOENT).message(),
            "Cannot open file \"/x/y.bmp\". No such file or directory");
  // The message keeps a carriage return and line feed between the code and the system's text.
  EXPECT_EQ(EOSError(12).message(), "System Error.  Code: 12.\r\nCannot allocate memory");
}

TEST(WriterErrors, MessagesAreTheUsersTexts) {
  EXPECT_EQ(ELinkedFile().message(),
            "Cannot rewrite the file in place: it has other names (hard links)");
}

}  // namespace
}  // namespace kvl
