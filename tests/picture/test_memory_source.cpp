// The cursor the picture libraries read a file through: reads stop at the
// end, a seek may go past it (and then reads give nothing), and a seek that
// would wrap is refused without moving.

#include <array>
#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "picture/libs/memory_source.h"

namespace kvl {
namespace {

FileBytes Bytes(std::string_view text) { return FileBytes(text.begin(), text.end()); }

std::string Read(MemorySource& source, std::size_t count) {
  std::string out(count, '#');
  out.resize(source.Read(out.data(), count));
  return out;
}

TEST(MemorySource, ReadsInOrderAndStopsAtTheEnd) {
  const FileBytes bytes = Bytes("abcdefg");
  MemorySource source(bytes);
  EXPECT_EQ(source.size(), 7u);
  EXPECT_EQ(source.data(), bytes.data());
  EXPECT_EQ(Read(source, 3), "abc");
  EXPECT_EQ(source.left(), 4u);
  EXPECT_EQ(Read(source, 10), "defg");  // fewer: the bytes end first
  EXPECT_EQ(source.left(), 0u);
  EXPECT_EQ(Read(source, 1), "");
}

TEST(MemorySource, ReadLeavesTheRestOfTheBufferAlone) {
  const FileBytes bytes = Bytes("xy");
  MemorySource source(bytes);
  std::array<char, 4> out{'1', '2', '3', '4'};
  EXPECT_EQ(source.Read(out.data(), out.size()), 2u);
  EXPECT_EQ(std::string(out.data(), out.size()), "xy34");
}

TEST(MemorySource, EmptyBytesGiveNothing) {
  const FileBytes none;
  MemorySource source(none);
  EXPECT_EQ(source.left(), 0u);
  EXPECT_EQ(Read(source, 8), "");
  EXPECT_EQ(source.Seek(0, MemorySource::From::kEnd), 0u);
}

struct SeekCase {
  const char* name;
  std::uint64_t before;  // where the cursor is first put, from the start
  std::uint64_t offset;
  MemorySource::From from;
  std::uint64_t place;  // where the seek says the cursor is
  std::string next;     // the next three bytes read there
};

class MemorySourceSeek : public testing::TestWithParam<SeekCase> {};

TEST_P(MemorySourceSeek, LandsWhereAsked) {
  const SeekCase& c = GetParam();
  const FileBytes bytes = Bytes("0123456789");
  MemorySource source(bytes);
  ASSERT_EQ(source.Seek(c.before, MemorySource::From::kStart), c.before);
  EXPECT_EQ(source.Seek(c.offset, c.from), c.place);
  EXPECT_EQ(source.left(), c.place < 10 ? 10 - c.place : 0);
  EXPECT_EQ(Read(source, 3), c.next);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, MemorySourceSeek,
    testing::Values(SeekCase{"FromTheStart", 6, 2, MemorySource::From::kStart, 2, "234"},
                    SeekCase{"OnFromTheCursor", 4, 3, MemorySource::From::kCursor, 7, "789"},
                    SeekCase{"FromTheEnd", 0, 0, MemorySource::From::kEnd, 10, ""},
                    SeekCase{"ToTheLastByte", 0, 9, MemorySource::From::kStart, 9, "9"},
                    SeekCase{"PastTheEnd", 0, 25, MemorySource::From::kStart, 25, ""},
                    SeekCase{"PastTheEndFromTheEnd", 0, 1, MemorySource::From::kEnd, 11, ""}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(MemorySource, SeekBeyondTwoToTheSixtyFourIsRefusedAndKeepsTheCursor) {
  const FileBytes bytes = Bytes("0123456789");
  MemorySource source(bytes);
  ASSERT_EQ(source.Seek(4, MemorySource::From::kStart), 4u);
  const std::uint64_t huge = std::numeric_limits<std::uint64_t>::max() - 2;
  EXPECT_EQ(source.Seek(huge, MemorySource::From::kCursor), std::nullopt);
  EXPECT_EQ(source.Seek(huge, MemorySource::From::kEnd), std::nullopt);
  EXPECT_EQ(Read(source, 2), "45");
  // From the start the same offset is a place, however far past the end.
  EXPECT_EQ(source.Seek(huge, MemorySource::From::kStart), huge);
  EXPECT_EQ(Read(source, 2), "");
}

}  // namespace
}  // namespace kvl
