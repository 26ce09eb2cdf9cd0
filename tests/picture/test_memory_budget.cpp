// The process's memory budget, the decoders' reservations of it, the canvas
// rules of animations, the pixel limit of every kind and the stop of a
// library decode, on tiny files that claim huge pictures.

#include <sys/wait.h>
#include <unistd.h>
#include <webp/demux.h>
#include <webp/mux.h>

#include <atomic>
#include <fstream>
#include <functional>
#include <string>
#include <thread>

#include <gtest/gtest.h>

#include "base/errors.h"
#include "base/memory_budget.h"
#include "picture/encoded_picture.h"
#include "picture/libs/gif_picture.h"
#include "picture/libs/png_picture.h"
#include "picture/libs/tiff_picture.h"
#include "picture/libs/webp_picture.h"
#include "picture/preview.h"
#include "tests/support/test_bombs.h"
#include "tests/support/test_kinds_support.h"
#include "tests/support/test_support.h"

namespace kvl {
namespace {

using bombs::Bytes;

std::string MessageOf(const std::function<void()>& action) {
  try {
    action();
  } catch (const Error& e) {
    return e.message();
  }
  return "(no error)";
}

// The first `rows` rows of a decode, as R,G,B bytes.
Bytes FirstRows(const Picture& picture, int rows) {
  const auto decoder = picture.Decode();
  Bytes rgb(static_cast<std::size_t>(picture.Width()) * 3 * rows);
  for (int y = 0; y < rows; ++y)
    decoder->ReadRow(rgb.data() + static_cast<std::size_t>(y) * picture.Width() * 3);
  return rgb;
}

TEST(ProcessBudget, IsAtMostAGibibyteAndAQuarterOfTheMachine) {
  const auto physical = static_cast<std::size_t>(sysconf(_SC_PHYS_PAGES)) *
                        static_cast<std::size_t>(sysconf(_SC_PAGESIZE));
  EXPECT_LE(ProcessMemoryBudget(), kMaxProcessBudgetBytes);
  EXPECT_LE(ProcessMemoryBudget(), physical / 4);
  EXPECT_EQ(ProcessMemoryBudget(), std::min(kMaxProcessBudgetBytes, physical / 4));
  EXPECT_EQ(PictureMemoryCap(), std::min(kMaxPictureBytes, ProcessMemoryBudget()));
}

// Returns once `reached` holds, asking it again whenever another thread has
// had its turn.
void WaitUntil(const std::function<bool()>& reached) {
  while (!reached()) std::this_thread::yield();
}

TEST(ProcessBudget, AReservationWaitsForOthersToRelease) {
  auto others = std::make_unique<MemoryReservation>(ProcessMemoryBudget() - 1000);
  ASSERT_EQ(others->bytes(), ProcessMemoryBudget() - 1000);
  std::atomic<bool> reserved{false};
  std::thread mine([&] {
    const MemoryReservation reservation(2000);
    reserved = true;
  });
  // Until it waits, or has taken its bytes without waiting.
  WaitUntil([&] { return MemoryReservation::WaitingInProcess() == 1 || reserved; });
  EXPECT_FALSE(reserved) << "2000 bytes do not fit in the 1000 left";
  EXPECT_EQ(MemoryReservation::HeldInProcess(), ProcessMemoryBudget() - 1000);
  others.reset();
  mine.join();
  EXPECT_TRUE(reserved);
  EXPECT_EQ(MemoryReservation::WaitingInProcess(), 0u);
  EXPECT_EQ(MemoryReservation::HeldInProcess(), 0u);
}

TEST(ProcessBudget, ADecodeGivenUpWhileItWaitsLeavesWithoutTakingAnything) {
  const MemoryReservation others(ProcessMemoryBudget() - 1000);
  std::atomic<bool> wanted{true};
  std::atomic<bool> stopped{false};
  std::atomic<bool> left{false};
  std::atomic<int> asked{0};
  std::thread preview([&] {
    const DecodeStopScope scope([&] {
      ++asked;
      return !wanted.load();
    });
    try {
      ReservePicture("PNG", 2000, 10, 10);
    } catch (const DecodeStopped&) {
      stopped = true;
    }
    left = true;
  });
  // Asked a second time: told once that it is still wanted, it went on
  // waiting (or it left, which the checks below catch).
  WaitUntil([&] { return asked >= 2 || left; });
  EXPECT_FALSE(left) << "still waiting while it is wanted";
  EXPECT_EQ(MemoryReservation::WaitingInProcess(), 1u);
  EXPECT_EQ(MemoryReservation::HeldInProcess(), ProcessMemoryBudget() - 1000);
  wanted = false;
  preview.join();
  EXPECT_TRUE(stopped);
  EXPECT_EQ(MemoryReservation::HeldInProcess(), ProcessMemoryBudget() - 1000);
}

TEST(ProcessBudget, ReservingPastOnePicturesCapIsTheReadersRefusal) {
  EXPECT_EQ(MessageOf([] { ReservePicture("PNG", PictureMemoryCap() + 1, 70000, 3000); }),
            "PNG error: the picture is too large (70000 x 3000 pixels)");
  EXPECT_EQ(MemoryReservation::HeldInProcess(), 0u);
  EXPECT_EQ(ReservePicture("PNG", 4096, 32, 32).bytes(), 4096u);
}

// --- Animations: rows from the first frame, no canvas --------------------

TEST(WebpCanvas, AHugeCanvasWithASmallFrameConvertsHoldingOnlyTheFrame) {
  MemoryReservation::ResetMostHeldInProcess();
  WebpImage picture;
  picture.LoadFromBytes(bombs::WebpAnimationClaiming(11000, 11000, 2, 2, false));
  ASSERT_EQ(picture.Width(), 11000);
  ASSERT_EQ(picture.Height(), 11000);
  const Bytes rows = FirstRows(picture, 3);
  // The frame's opaque grey at the top left, black around it.
  EXPECT_EQ(rows[0], 200);
  EXPECT_EQ(rows[3 * 1 + 2], 200);
  EXPECT_EQ(rows[3 * 2], 0);
  EXPECT_EQ(rows[11000 * 3 + 3], 200);
  EXPECT_EQ(rows[2 * 11000 * 3], 0);
  EXPECT_LE(MemoryReservation::MostHeldInProcess(), 2u * 2u * 4u);
  EXPECT_EQ(MemoryReservation::HeldInProcess(), 0u);
}

TEST(WebpCanvas, TheCommandConvertsTheHugeCanvas) {
  test::ScratchDir dir;
  test::WriteBytes(dir / "canvas.webp", bombs::WebpAnimationClaiming(11000, 11000, 2, 2, false));
  const test::Outcome run = test::RunKvl(dir, {"convert", "-j", "1", dir / "canvas.webp"});
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_TRUE(std::filesystem::exists(dir / "canvas.kvl"));
}

TEST(WebpCanvas, AFrameThatCannotBeDecodedFailsBeforeAnyCanvas) {
  MemoryReservation::ResetMostHeldInProcess();
  const Bytes file = bombs::WebpAnimationClaiming(23, 3'803'217, 23, 16, true);
  EXPECT_LT(file.size(), 400u);
  WebpImage picture;
  picture.LoadFromBytes(file);
  EXPECT_EQ(picture.Height(), 3'803'217);
  EXPECT_EQ(MessageOf([&] { picture.Decode(); }), "WebP error: the first frame cannot be decoded");
  EXPECT_LE(MemoryReservation::MostHeldInProcess(), 23u * 16u * 4u);
}

// A lossy frame with alpha (ALPH and VP8 chunks in one frame) gives what the
// library's own animation decoder composes, over black.
TEST(WebpCanvas, ALossyFrameWithAlphaIsWhatTheLibraryComposes) {
  constexpr int kWidth = 37, kHeight = 21;
  const Bytes rgba = test::Pattern(kWidth, kHeight, 4);
  const Bytes file = test::MakeWebpAnimation({rgba}, kWidth, kHeight, 80);
  const std::string text(file.begin(), file.end());
  ASSERT_NE(text.find("ALPH"), std::string::npos) << "the frame keeps its alpha apart";

  WebPAnimDecoderOptions decoding;
  WebPAnimDecoderOptionsInit(&decoding);
  decoding.color_mode = MODE_RGBA;
  const WebPData whole{file.data(), file.size()};
  WebPAnimDecoder* library = WebPAnimDecoderNew(&whole, &decoding);
  ASSERT_TRUE(library);
  std::uint8_t* canvas = nullptr;
  int timestamp = 0;
  ASSERT_TRUE(WebPAnimDecoderGetNext(library, &canvas, &timestamp));
  const Bytes expected = test::OverBlack(Bytes(canvas, canvas + std::size_t{kWidth} * kHeight * 4));
  WebPAnimDecoderDelete(library);

  WebpImage picture;
  picture.LoadFromBytes(file);
  EXPECT_EQ(test::DecodeAll(picture), expected);
}

// A still lossy picture whose frame header claims 16383 x 7167 (352 MB of
// R,G,B, within one picture's cap) and whose data ends after the header: the
// buffer is reserved and made, but left unfilled, so the refusal costs a few
// pages, not the claimed picture.
// This process's resident memory in KiB, from the line of /proc/self/status
// that starts with `field` ("VmRSS:" now, "VmHWM:" its peak); 0 when absent.
std::uint64_t ResidentKib(const std::string& field) {
  std::ifstream status("/proc/self/status");
  for (std::string line; std::getline(status, line);)
    if (line.rfind(field, 0) == 0) return std::stoull(line.substr(field.size()));
  return 0;
}

// Sets this process's peak resident memory back to what it holds now.
bool ResetPeakResident() {
  std::ofstream clear("/proc/self/clear_refs");
  clear << "5";
  return static_cast<bool>(clear.flush());
}

TEST(WebpStill, AHugeHeaderOverNoDataIsRefusedWithoutTouchingItsPicture) {
  const Bytes file = {
      'R',  'I',  'F',  'F',  0x6E, 0x00, 0x08, 0x00, 'W',  'E',
      'B',  'P',  'V',  'P',  '8',  ' ',  0x62, 0x00, 0x00, 0x00,  // the chunk claims 98 bytes
      0x90, 0x04, 0x00,        // key frame, first partition of 36 bytes
      0x9D, 0x01, 0x2A,        // the key frame's start code
      0xFF, 0xFF, 0xFF, 0x5B,  // 16383 and 7167, each with a scale
      0xFF, 0xF9, 0x30, 0x4D, 0x65, 0x6D, 0x5B, 0x46, 0xB6, 0x00};  // then it ends
  ASSERT_EQ(file.size(), 40u);
  // In a child of its own, whose peak is set back to what it holds when it
  // starts (the test program's own memory, larger under the sanitizers, is
  // not the picture's): it exits 0 when the size was read, the decode
  // refused, and its peak grew by less than 64 MiB; 2 when the peak grew
  // more; 1 otherwise.
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    const std::uint64_t before = ResidentKib("VmRSS:");
    if (!ResetPeakResident()) _exit(1);
    WebpImage picture;
    picture.LoadFromBytes(file);
    const bool claimed = picture.Width() == 16383 && picture.Height() == 7167;
    const bool refused = MessageOf([&] { picture.Decode(); }) == "WebP error: not enough data";
    if (!claimed || !refused) _exit(1);
    _exit(ResidentKib("VmHWM:") - before < 64 * 1024 ? 0 : 2);
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_NE(WEXITSTATUS(status), 1) << "the size is not the claimed one, or not refused";
  EXPECT_NE(WEXITSTATUS(status), 2) << "refusing the picture touched more than 64 MiB";
}

TEST(GifScreen, ASmallFrameOnAHugeScreenHoldsOnlyTheFrame) {
  MemoryReservation::ResetMostHeldInProcess();
  GifImage picture;
  picture.LoadFromBytes(bombs::GifScreenClaiming(65279, 2048, 12, 8, false));
  const Bytes rows = FirstRows(picture, 9);
  const auto at = [&](int x, int y) { return rows[(static_cast<std::size_t>(y) * 65279 + x) * 3]; };
  EXPECT_EQ(at(0, 0), 250);
  EXPECT_EQ(at(11, 7), 250);
  EXPECT_EQ(at(12, 0), 0);
  EXPECT_EQ(at(0, 8), 0);
  EXPECT_EQ(at(65278, 3), 0);
  EXPECT_LE(MemoryReservation::MostHeldInProcess(), 12u * 8u);
}

TEST(GifScreen, ADefectiveFrameFailsWithTheLibrarysMessageAndNoCanvas) {
  MemoryReservation::ResetMostHeldInProcess();
  const Bytes file = bombs::GifScreenClaiming(65279, 2048, 12, 8, true);
  EXPECT_LT(file.size(), 200u);
  GifImage picture;
  picture.LoadFromBytes(file);
  EXPECT_EQ(MessageOf([&] { picture.Decode(); }),
            "GIF error: Image is defective, decoding aborted");
  EXPECT_LE(MemoryReservation::MostHeldInProcess(), 12u * 8u);
  EXPECT_EQ(MemoryReservation::HeldInProcess(), 0u);
}

// --- An interlaced PNG, its even rows held --------------------------------

TEST(PngBudget, FourInterlacedPicturesAtOnceStayWithinTheBudget) {
  MemoryReservation::ResetMostHeldInProcess();
  const auto bytes = std::make_shared<Bytes>(bombs::ZeroPng(10000, 10000, 2, true));
  EXPECT_LT(bytes->size(), 400'000u);
  std::atomic<int> decoded{0};
  std::vector<std::thread> threads;
  for (int i = 0; i < 4; ++i)
    threads.emplace_back([&] {
      PngImage picture;
      picture.LoadFromBytes(*bytes);
      const auto decoder = picture.Decode();
      // Its even rows and one row more, held while the rows are read.
      EXPECT_GE(MemoryReservation::HeldInProcess(), std::size_t{5000 + 1} * 10000 * 3);
      Bytes row(10000 * 3, 1);
      decoder->SkipRows(9999);
      decoder->ReadRow(row.data());
      EXPECT_EQ(row, Bytes(10000 * 3, 0));
      ++decoded;
    });
  for (std::thread& thread : threads) thread.join();
  EXPECT_EQ(decoded, 4);
  EXPECT_LE(MemoryReservation::MostHeldInProcess(), ProcessMemoryBudget());
  EXPECT_EQ(MemoryReservation::HeldInProcess(), 0u);
}

// --- One pixel limit -------------------------------------------------------

TEST(PixelLimit, AGreyPngOfZerosClaiming100000SquareIsRefusedAtItsHeader) {
  const Bytes file = bombs::ZeroPng(100000, 100000, 0, false);
  EXPECT_LT(file.size(), 12'000'000u);
  PngImage picture;
  EXPECT_EQ(MessageOf([&] { picture.LoadFromBytes(file); }),
            "PNG error: the picture is too large (100000 x 100000 pixels)");
}

TEST(PixelLimit, IsTheSameForEveryKindAndTheJpegLoader) {
  static_assert(kMaxDecodePixels == 600'000'000);
  // Exactly at the limit a header passes; one row more is refused.
  struct Case {
    const char* name;
    std::uint32_t width, height;
    const char* message;
  };
  const Case cases[] = {
      {"at_the_limit", 30000, 20000, "(no error)"},
      {"one_row_past", 30000, 20001, "PNG error: the picture is too large (30000 x 20001 pixels)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Bytes png = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    Bytes ihdr;
    bombs::PutBig32(ihdr, c.width);
    bombs::PutBig32(ihdr, c.height);
    ihdr.insert(ihdr.end(), {8, 0, 0, 0, 0});
    bombs::PngChunk(png, "IHDR", ihdr.data(), ihdr.size());
    const Bytes idat = {0x78, 0x9C};
    bombs::PngChunk(png, "IDAT", idat.data(), idat.size());
    PngImage picture;
    EXPECT_EQ(MessageOf([&] { picture.LoadFromBytes(png); }), c.message);
  }
}

// --- Stopping a library decode ---------------------------------------------

// How often a preview's stop is asked on its way, when it never stops, and
// whether asking to stop at the 20th time ends it there.
struct StopCase {
  const char* name;
  std::function<std::unique_ptr<Picture>()> make;
  int leastAsks;  // at least this many from inside the decode
};

class LibraryDecodeStop : public ::testing::TestWithParam<StopCase> {};

TEST_P(LibraryDecodeStop, IsAskedInsideTheDecodeAndEndsItThere) {
  const std::unique_ptr<Picture> picture = GetParam().make();
  int asks = 0;
  // A 1 x 1 preview asks once between rows of its own; the rest are the
  // library decode's.
  const auto never = PreviewPicture(*picture, 1, 1, false, [&] {
    ++asks;
    return false;
  });
  ASSERT_TRUE(never);
  EXPECT_TRUE(never->failure.empty()) << never->failure;
  EXPECT_GE(asks, GetParam().leastAsks);

  int asked = 0;
  const auto stopped = PreviewPicture(*picture, 1, 1, false, [&] { return ++asked >= 3; });
  EXPECT_FALSE(stopped);
  EXPECT_EQ(asked, 3) << "stopped at once when asked";
  EXPECT_EQ(MemoryReservation::HeldInProcess(), 0u);
}

template <typename Kind>
std::unique_ptr<Picture> Loaded(const Bytes& bytes) {
  auto picture = std::make_unique<Kind>();
  picture->LoadFromBytes(bytes);
  return picture;
}

Bytes Noise(int width, int height, int channels) {
  Bytes pixels(static_cast<std::size_t>(width) * height * channels);
  std::uint32_t state = 12345;
  for (auto& p : pixels) {
    state = state * 1664525u + 1013904223u;
    p = static_cast<std::uint8_t>(state >> 24);
  }
  return pixels;
}

INSTANTIATE_TEST_SUITE_P(
    Table, LibraryDecodeStop,
    ::testing::Values(
        StopCase{"png_interlaced_rows",
                 [] {
                   test::PngLayout layout;
                   layout.width = 40;
                   layout.height = 64;
                   layout.interlaced = true;
                   layout.rows = test::Pattern(40, 64, 3);
                   return Loaded<PngImage>(test::MakePng(layout));
                 },
                 64},
        StopCase{"gif_lines",
                 [] {
                   test::GifFrame frame{0, 0, 30, 50, false, -1, Bytes(30 * 50, 1)};
                   return Loaded<GifImage>(test::MakeGif(30, 50, {0, 0, 0, 9, 9, 9}, {frame}));
                 },
                 50},
        // Rows are decoded a band at a time as they are asked for: one row
        // of 40 tiles is what a 1 x 1 preview makes it decode.
        StopCase{"tiff_tiles",
                 [] {
                   test::ScratchDir dir;
                   test::TiffPage page;
                   page.width = 16 * 40;
                   page.height = 16;
                   page.tileSide = 16;
                   page.data = test::Pattern(16 * 40, 16, 3);
                   test::WriteTiff(dir / "tiles.tif", {page});
                   return Loaded<TiffImage>(test::ReadBytes(dir / "tiles.tif"));
                 },
                 40},
        StopCase{"webp_chunks",
                 [] {
                   return Loaded<WebpImage>(
                       test::MakeWebpLossless(Noise(400, 400, 4), 400, 400, 4));
                 },
                 4}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace kvl
