// The limits a hostile JPEG meets beyond its size: the number of scans, and
// one memory budget for every decoder of the process.

#include <atomic>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "base/errors.h"
#include "base/memory_budget.h"
#include "picture/jpeg/jpeg_decompressor.h"
#include "picture/jpeg/jpeg_picture.h"
#include "tests/support/test_support.h"

namespace kvl {
namespace {

using test::DecodeAll;
using test::ReadBytes;
using test::RunCommand;
using test::ScratchDir;
using test::WriteBytes;
using Bytes = std::vector<std::uint8_t>;

// A 24 x 16 picture in five scans: the DC coefficients in two steps of
// successive approximation (all components), then each component's AC band.
Bytes ProgressiveInFiveScans(const ScratchDir& dir) {
  Bytes ppm;
  const std::string header = "P6\n24 16\n255\n";
  ppm.assign(header.begin(), header.end());
  for (int y = 0; y < 16; ++y)
    for (int x = 0; x < 24; ++x) {
      ppm.push_back(static_cast<std::uint8_t>(x * 10));
      ppm.push_back(static_cast<std::uint8_t>(y * 15));
      ppm.push_back(static_cast<std::uint8_t>((x * y) % 256));
    }
  WriteBytes(dir / "in.ppm", ppm);
  WriteBytes(dir / "scans.txt", [] {
    const std::string script =
        "0,1,2: 0-0, 0, 1;\n0,1,2: 0-0, 1, 0;\n0: 1-63, 0, 0;\n1: 1-63, 0, 0;\n2: 1-63, 0, 0;\n";
    return Bytes(script.begin(), script.end());
  }());
  EXPECT_EQ(RunCommand("cjpeg -scans '" + dir / "scans.txt" + "' -outfile '" + dir / "p.jpg" +
                       "' '" + dir / "in.ppm" + "'"),
            0);
  return ReadBytes(dir / "p.jpg");
}

// Where each scan starts (its FF DA) and where the file's last scan ends:
// entropy-coded data runs to the next marker that is neither a stuffed FF 00
// nor a restart marker.
std::vector<std::size_t> ScanStarts(const Bytes& jpeg, std::size_t& end) {
  std::vector<std::size_t> starts;
  std::size_t i = 2;
  while (i + 3 < jpeg.size()) {
    const std::uint8_t code = jpeg[i + 1];
    if (code == 0xD9) break;  // end of image
    const std::size_t length = std::size_t{jpeg[i + 2]} << 8 | jpeg[i + 3];
    if (code != 0xDA) {
      i += 2 + length;
      continue;
    }
    starts.push_back(i);
    i += 2 + length;
    while (i + 1 < jpeg.size() &&
           !(jpeg[i] == 0xFF && jpeg[i + 1] != 0x00 && (jpeg[i + 1] < 0xD0 || jpeg[i + 1] > 0xD7)))
      ++i;
  }
  end = i;
  return starts;
}

// The file with its DC refinement scan (the second) repeated until the file
// has `scans` scans. Repeating a refinement sets the same bits again, so the
// pixels are those of the five-scan file.
Bytes WithScans(const Bytes& jpeg, int scans) {
  std::size_t end = 0;
  const std::vector<std::size_t> starts = ScanStarts(jpeg, end);
  EXPECT_EQ(starts.size(), 5u);
  const Bytes refinement(jpeg.begin() + static_cast<std::ptrdiff_t>(starts[1]),
                         jpeg.begin() + static_cast<std::ptrdiff_t>(starts[2]));
  Bytes out(jpeg.begin(), jpeg.begin() + static_cast<std::ptrdiff_t>(starts[2]));
  for (int n = 5; n < scans; ++n) out.insert(out.end(), refinement.begin(), refinement.end());
  out.insert(out.end(), jpeg.begin() + static_cast<std::ptrdiff_t>(starts[2]), jpeg.end());
  return out;
}

TEST(JpegScanLimit, AtTheLimitDecodesOnePastItIsRefused) {
  if (RunCommand("command -v cjpeg >/dev/null 2>&1") != 0) GTEST_SKIP() << "cjpeg not found";
  ScratchDir dir;
  const Bytes five = ProgressiveInFiveScans(dir);
  JpegImage reference;
  reference.LoadFromBytes(five);
  const Bytes expected = DecodeAll(reference);

  JpegImage atLimit;
  atLimit.LoadFromBytes(WithScans(five, kMaxJpegScans));
  EXPECT_EQ(DecodeAll(atLimit), expected);

  JpegImage past;
  past.LoadFromBytes(WithScans(five, kMaxJpegScans + 1));
  const auto error = test::RaisedError<EJPEG>([&] { DecodeAll(past); }, "decoding");
  ASSERT_TRUE(error);
  EXPECT_EQ(WithFullStop(error->message()), "JPEG error: too many scans.");
}

TEST(JpegScanLimit, TheCommandSaysWhichPictureHasTooManyScans) {
  if (RunCommand("command -v cjpeg >/dev/null 2>&1") != 0) GTEST_SKIP() << "cjpeg not found";
  ScratchDir dir;
  WriteBytes(dir / "scans.jpg", WithScans(ProgressiveInFiveScans(dir), 5000));
  const test::Outcome run = test::RunKvl(dir, {"convert", "-j", "1", dir / "scans.jpg"});
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.err, "kvl: " + dir / "scans.jpg" + ": JPEG error: too many scans.\n");
  EXPECT_FALSE(std::filesystem::exists(dir / "scans.kvl"));
}

TEST(MemoryBudget, AReservationWaitsUntilTheBudgetHasRoom) {
  constexpr std::size_t kTotal = 1000;
  auto first = std::make_unique<MemoryReservation>(700, kTotal);
  ASSERT_EQ(first->bytes(), 700u);
  std::atomic<bool> reserved{false};
  std::thread second([&] {
    MemoryReservation mine(400, kTotal);
    reserved = true;
    EXPECT_EQ(mine.bytes(), 400u);
  });
  // Until it waits, or has taken its bytes without waiting.
  while (MemoryReservation::WaitingInProcess() == 0 && !reserved) std::this_thread::yield();
  EXPECT_FALSE(reserved) << "700 + 400 exceed the budget of 1000";
  EXPECT_EQ(MemoryReservation::HeldInProcess(), 700u);
  first.reset();
  second.join();
  EXPECT_TRUE(reserved);
  EXPECT_EQ(MemoryReservation::WaitingInProcess(), 0u);
  EXPECT_EQ(MemoryReservation::HeldInProcess(), 0u);
}

TEST(MemoryBudget, ARequestAboveTheWholeBudgetTakesNothing) {
  MemoryReservation held(600, 1000);
  MemoryReservation tooLarge(1001, 1000);  // returns at once instead of waiting forever
  EXPECT_EQ(tooLarge.bytes(), 0u);
  EXPECT_EQ(MemoryReservation::HeldInProcess(), 600u);
}

TEST(MemoryBudget, AProgressiveDecoderHoldsItsCoefficientsUntilItEnds) {
  if (RunCommand("command -v cjpeg >/dev/null 2>&1") != 0) GTEST_SKIP() << "cjpeg not found";
  ScratchDir dir;
  JpegImage picture;
  picture.LoadFromBytes(ProgressiveInFiveScans(dir));
  {
    const auto decoder = picture.Decode();
    // 24 x 16 in 4:2:0: luma 3 x 2 blocks (rows rounded up to 2), chroma
    // 2 x 1 blocks each; 128 bytes a block.
    EXPECT_EQ(MemoryReservation::HeldInProcess(), (6u + 2u + 2u) * 128u);
  }
  EXPECT_EQ(MemoryReservation::HeldInProcess(), 0u);
}

// With the process's budget held by others, a progressive decode waits for
// its coefficients' share before the library makes them, and goes on once
// they are released: the process never holds more than its budget.
TEST(MemoryBudget, AProgressiveDecoderWaitsForRoomInTheProcessBudget) {
  if (RunCommand("command -v cjpeg >/dev/null 2>&1") != 0) GTEST_SKIP() << "cjpeg not found";
  ScratchDir dir;
  JpegImage picture;
  picture.LoadFromBytes(ProgressiveInFiveScans(dir));
  const Bytes expected = DecodeAll(picture);
  constexpr std::size_t kCoefficients = (6u + 2u + 2u) * 128u;
  auto others = std::make_unique<MemoryReservation>(ProcessMemoryBudget() - kCoefficients + 1);
  std::atomic<bool> started{false};
  Bytes got;
  std::thread decoding([&] {
    const auto decoder = picture.Decode();
    started = true;
    EXPECT_EQ(MemoryReservation::HeldInProcess(), kCoefficients);
    got.resize(expected.size());
    for (std::size_t y = 0; y < 16; ++y) decoder->ReadRow(got.data() + y * 24 * 3);
  });
  while (MemoryReservation::WaitingInProcess() == 0 && !started) std::this_thread::yield();
  EXPECT_FALSE(started) << "the decode started beyond the budget";
  others.reset();
  decoding.join();
  EXPECT_TRUE(started);
  EXPECT_EQ(got, expected);
  EXPECT_EQ(MemoryReservation::HeldInProcess(), 0u);
}

}  // namespace
}  // namespace kvl
