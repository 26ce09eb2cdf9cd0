// A rewrite in place that a kill cut short: the journal written before the
// first byte lets the next writer or reader finish it, so the file ends as
// the new bytes whatever mix of old and new the kill left, and a file
// someone wrote since is left alone.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "base/errors.h"
#include "base/rewrite_journal.h"
#include "slide/slide.h"
#include "tests/support/test_support.h"

namespace kvl {
namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<std::uint8_t>;
using test::ScratchDir;

Bytes ReadAll(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return Bytes(std::istreambuf_iterator<char>(in), {});
}

void WriteAll(const fs::path& path, const Bytes& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()),
            static_cast<std::streamsize>(bytes.size()));
}

Bytes Filled(std::size_t size, std::uint8_t value) { return Bytes(size, value); }

// Each test keeps its journals in its own scratch folder.
class Journal : public ::testing::Test {
 protected:
  void SetUp() override { ::setenv("XDG_STATE_HOME", (dir / "state").c_str(), 1); }

  std::vector<std::string> Journals() const {
    std::vector<std::string> names;
    if (!fs::exists(dir.path() / "state" / "kvl")) return names;
    for (const auto& entry : fs::directory_iterator(dir.path() / "state" / "kvl"))
      names.push_back(entry.path().filename().string());
    return names;
  }

  struct stat StatOf(const fs::path& path) const {
    struct stat info {};
    EXPECT_EQ(::stat(path.c_str(), &info), 0);
    return info;
  }

  ScratchDir dir;
};

// What a killed rewrite from `old` to `next` can leave behind, and what may
// look like it but was written by someone else.
struct LeftCase {
  const char* name;
  Bytes old;
  Bytes next;
  Bytes left;     // the file as the kill left it
  bool finished;  // the file then holds `next`; otherwise it stays `left`
};

Bytes Concat(const Bytes& a, const Bytes& b) {
  Bytes all = a;
  all.insert(all.end(), b.begin(), b.end());
  return all;
}

const LeftCase kLeftCases[] = {
    {"NothingWrittenYet", Filled(600, 1), Filled(500, 2), Filled(600, 1), true},
    {"NewPrefixOverOldTail", Filled(600, 1), Filled(500, 2), Concat(Filled(200, 2), Filled(400, 1)),
     true},
    {"AllNewButTheTailNotCut", Filled(600, 1), Filled(500, 2),
     Concat(Filled(500, 2), Filled(100, 1)), true},
    {"LongerNewPartlyWritten", Filled(300, 1), Filled(500, 2), Concat(Filled(400, 2), Bytes{}),
     true},
    {"AlreadyWhole", Filled(600, 1), Filled(500, 2), Filled(500, 2), true},
    // The first byte turned, the rest as it was: a slide's flag written
    // before its pixels.
    {"OnlyTheFirstByte", Concat(Bytes{0x01}, Filled(99, 7)), Concat(Bytes{0x81}, Filled(99, 7)),
     Concat(Bytes{0x81}, Filled(99, 7)), true},
    {"WrittenBySomeoneElse", Filled(600, 1), Filled(500, 2), Filled(550, 3), false},
    {"LongerThanEither", Filled(300, 1), Filled(500, 2), Filled(700, 2), false},
};

void PrintTo(const LeftCase& c, std::ostream* os) { *os << c.name; }

class JournalLeft : public Journal, public ::testing::WithParamInterface<LeftCase> {};

TEST_P(JournalLeft, NextReaderFinishesTheRewrite) {
  const LeftCase& c = GetParam();
  const fs::path file = dir / "pic.kvl";
  WriteAll(file, c.old);
  auto journal = RewriteJournal::Begin(StatOf(file), c.old, c.next);
  ASSERT_TRUE(journal.has_value());
  WriteAll(file, c.left);  // the kill: the journal is never ended
  ASSERT_EQ(Journals().size(), 1u);

  FinishInterruptedRewrite(file.string());

  EXPECT_EQ(ReadAll(file), c.finished ? c.next : c.left);
  EXPECT_TRUE(Journals().empty()) << "a journal met is used up either way";
}

INSTANTIATE_TEST_SUITE_P(Kills, JournalLeft, ::testing::ValuesIn(kLeftCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(Journal, EndedJournalLeavesNothing) {
  const fs::path file = dir / "pic.kvl";
  WriteAll(file, Filled(10, 1));
  auto journal = RewriteJournal::Begin(StatOf(file), Filled(10, 1), Filled(10, 2));
  ASSERT_TRUE(journal.has_value());
  WriteAll(file, Filled(10, 2));
  journal->End();
  EXPECT_TRUE(Journals().empty());
}

TEST_F(Journal, TornJournalIsDroppedAndTheFileLeft) {
  const fs::path file = dir / "pic.kvl";
  WriteAll(file, Filled(600, 1));
  auto journal = RewriteJournal::Begin(StatOf(file), Filled(600, 1), Filled(600, 2));
  ASSERT_TRUE(journal.has_value());
  const Bytes mix = Concat(Filled(100, 2), Filled(500, 1));
  WriteAll(file, mix);
  ASSERT_EQ(Journals().size(), 1u);
  const fs::path journalPath = dir.path() / "state" / "kvl" / Journals().front();
  fs::resize_file(journalPath, fs::file_size(journalPath) - 1);

  FinishInterruptedRewrite(file.string());

  EXPECT_EQ(ReadAll(file), mix);
  EXPECT_TRUE(Journals().empty());
}

TEST_F(Journal, WithoutAStateFolderThereIsNoJournal) {
  ::unsetenv("XDG_STATE_HOME");
  ::unsetenv("HOME");
  const fs::path file = dir / "pic.kvl";
  WriteAll(file, Filled(10, 1));
  EXPECT_EQ(JournalFolder(), "");
  EXPECT_FALSE(RewriteJournal::Begin(StatOf(file), Filled(10, 1), Filled(10, 2)).has_value());
}

// A slide whose rewrite a kill cut short reads as the new slide: its
// description flag already turned, its pixels still the old ones, which no
// reader would take for a slide without the journal.
TEST_F(Journal, SlideReaderFinishesTheRewriteBeforeReading) {
  const std::vector<std::uint16_t> pixels(kSlideWidth * kSlideHeight, 0x1234);
  const Bytes old = SlideBytes(pixels, "", clWhite, clBlack);
  const Bytes next = SlideBytes(pixels, "Nowy opis", clWhite, clBlack);
  const fs::path file = dir / "pic.kvl";
  WriteAll(file, old);
  auto journal = RewriteJournal::Begin(StatOf(file), old, next);
  ASSERT_TRUE(journal.has_value());
  Bytes left = old;
  left[0] = next[0];
  WriteAll(file, left);
  ASSERT_THROW(ParseSlide(left), EInvalidSlide);

  const Slide slide = ReadSlideFile(file.string());

  EXPECT_EQ(slide.description, "Nowy opis");
  EXPECT_EQ(ReadAll(file), next);
  EXPECT_TRUE(Journals().empty());
}

}  // namespace
}  // namespace kvl
