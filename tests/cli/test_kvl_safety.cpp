// `kvl` as a user can misuse it, run as the real program in forked
// children: special files named as pictures, kills and stop signals in the
// middle of a conversion, outputs that are devices, FIFOs or standard output,
// a full standard output, names that hold terminal controls, a picture that
// is its own slide, and the folder sync after the rename.

#include <fcntl.h>
#include <grp.h>
#include <linux/audit.h>
#include <linux/filter.h>
#include <linux/seccomp.h>
#include <poll.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstddef>
#include <cstring>
#include <fstream>
#include <functional>
#include <iostream>
#include <iterator>
#include <optional>
#include <random>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "base/surface.h"
#include "slide/slide.h"
#include "tests/support/test_support.h"

namespace kvl {
namespace {

namespace fs = std::filesystem;
using test::Names;
using test::OldBytes;
using test::ReadBytes;
using test::ScratchDir;
using test::WriteBytes;

constexpr uid_t kNobody = 65534;
constexpr gid_t kNogroup = 65534;
// Far beyond any conversion of the test's small pictures: a kvl still
// running after this is blocked.
constexpr auto kBlockedAfter = std::chrono::seconds(30);

std::string TextOf(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// A 24-bit bottom-up bitmap of `width` x `height` with a pattern.
std::vector<std::uint8_t> PatternBitmap(int width, int height) {
  const std::uint32_t stride = (static_cast<std::uint32_t>(width) * 3 + 3) & ~3u;
  std::vector<std::uint8_t> b;
  test::PutU8(b, 'B');
  test::PutU8(b, 'M');
  test::PutU32(b, 54 + stride * height);
  test::PutU32(b, 0);
  test::PutU32(b, 54);
  test::PutU32(b, 40);
  test::PutU32(b, static_cast<std::uint32_t>(width));
  test::PutU32(b, static_cast<std::uint32_t>(height));
  test::PutU16(b, 1);
  test::PutU16(b, 24);
  test::PutU32(b, 0);
  test::PutU32(b, stride * height);
  for (int i = 0; i < 4; ++i) test::PutU32(b, 0);
  for (int y = 0; y < height; ++y)
    for (std::uint32_t i = 0; i < stride; ++i)
      test::PutU8(b, (i < std::uint32_t(width) * 3) ? (i * 5 + y * 3) & 0xFF : 0);
  return b;
}

using test::Child;
using test::StartKvl;

// The child's wait status, or nothing (after killing it) when it ran past `limit`.
std::optional<int> WaitFor(Child child, std::chrono::milliseconds limit) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  for (;;) {
    int status = 0;
    const pid_t done = ::waitpid(child.pid, &status, WNOHANG);
    if (done == child.pid) return status;
    if (std::chrono::steady_clock::now() > deadline) {
      ::kill(child.pid, SIGKILL);
      ::waitpid(child.pid, &status, 0);
      return std::nullopt;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
}

struct Result {
  bool finished = false;
  int status = -1;  // exit status, or -1 when it did not exit
  std::string out, err;
};

class KvlSafety : public ::testing::Test {
 protected:
  Result Run(const std::vector<std::string>& args, const std::function<int()>& setup = {}) {
    const Child child = StartKvl(args, dir.path(), logs.path() / "out", logs.path() / "err", setup);
    const auto status = WaitFor(child, kBlockedAfter);
    Result result;
    result.finished = status.has_value();
    if (status && WIFEXITED(*status)) result.status = WEXITSTATUS(*status);
    result.out = TextOf(logs.path() / "out");
    result.err = TextOf(logs.path() / "err");
    return result;
  }
  // A slide to read or export, written by the writer itself.
  std::string MakeSlide(const std::string& name) {
    Surface surface;
    for (int y = 0; y < Surface::kHeight; ++y)
      for (int x = 0; x < Surface::kWidth; ++x)
        surface.SetPixel(x, y, MakeColor(std::uint8_t(x), std::uint8_t(y), std::uint8_t(x + y)));
    const std::string path = dir / name;
    WriteBytes(path, EncodeSlide(surface, "Morze", clWhite, clBlack));
    return path;
  }

  ScratchDir dir;
  ScratchDir logs;
};

// ---------------------------------------------------------------------------
// Special files named as pictures and slides: refused at once.

struct SpecialFileCase {
  const char* name;
  const char* command;  // "convert" or "info"
  const char* fileName;
  std::function<void(const fs::path& at)> make;
  const char* reason;  // after "Cannot open file "NAME". "; nullptr: the slide reader's refusal
};

void MakeFifo(const fs::path& at) { ASSERT_EQ(::mkfifo(at.c_str(), 0644), 0); }

const SpecialFileCase kSpecialFileCases[] = {
    {"FifoAsBitmap", "convert", "x.bmp", MakeFifo, "It is not a regular file"},
    {"FifoAsJpeg", "convert", "x.jpg", MakeFifo, "It is not a regular file"},
    {"DevZeroAsBitmap", "convert", "x.bmp",
     [](const fs::path& at) { fs::create_symlink("/dev/zero", at); }, "It is not a regular file"},
    {"DevUrandomAsJpeg", "convert", "x.jpg",
     [](const fs::path& at) { fs::create_symlink("/dev/urandom", at); },
     "It is not a regular file"},
    {"FolderAsBitmap", "convert", "x.bmp", [](const fs::path& at) { fs::create_directory(at); },
     "Is a directory"},
    {"FifoAsSlide", "info", "x.kvl", MakeFifo, nullptr},
    {"DevZeroAsSlide", "info", "x.kvl",
     [](const fs::path& at) { fs::create_symlink("/dev/zero", at); }, nullptr},
};

void PrintTo(const SpecialFileCase& c, std::ostream* os) { *os << c.name; }

class KvlSpecialFile : public KvlSafety, public ::testing::WithParamInterface<SpecialFileCase> {};

TEST_P(KvlSpecialFile, IsRefusedAtOnceWithTheOpenFailure) {
  const SpecialFileCase& c = GetParam();
  c.make(dir.path() / c.fileName);
  const auto before = Names(dir.path());

  const Result result = Run({c.command, c.fileName});

  ASSERT_TRUE(result.finished) << "kvl " << c.command << " blocked on " << c.name;
  EXPECT_EQ(result.status, 1);
  const std::string message = c.reason != nullptr ? std::string("Cannot open file \"") +
                                                        c.fileName + "\". " + c.reason + "."
                                                  : std::string("Not a slide: not a regular file.");
  EXPECT_EQ(result.err, std::string("kvl: ") + c.fileName + ": " + message + "\n");
  EXPECT_EQ(Names(dir.path()), before);
}

INSTANTIATE_TEST_SUITE_P(Files, KvlSpecialFile, ::testing::ValuesIn(kSpecialFileCases),
                         [](const auto& info) { return std::string(info.param.name); });

// ---------------------------------------------------------------------------
// Kills and stop signals in the middle of a conversion.

// Makes openat refuse O_TMPFILE in this process and what it runs, as a file
// system without unnamed files does, so the named temporary is taken.
#if defined(__x86_64__)
constexpr std::uint32_t kArch = AUDIT_ARCH_X86_64;
#elif defined(__aarch64__)
constexpr std::uint32_t kArch = AUDIT_ARCH_AARCH64;
#else
constexpr std::uint32_t kArch = 0;  // no filter: the tests that need one skip
#endif

int RefuseUnnamedFiles() {
  if (kArch == 0) return 98;
  constexpr std::uint32_t kTmpfileBit = O_TMPFILE & ~O_DIRECTORY;
  sock_filter filter[] = {
      BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, arch)),
      BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, kArch, 1, 0),
      BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
      BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, nr)),
      BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, __NR_openat, 0, 3),
      BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, args[2])),
      BPF_JUMP(BPF_JMP | BPF_JSET | BPF_K, kTmpfileBit, 0, 1),
      BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ERRNO | EOPNOTSUPP),
      BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
  };
  sock_fprog program{static_cast<unsigned short>(std::size(filter)), filter};
  if (::prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) != 0) return 98;
  if (::prctl(PR_SET_SECCOMP, SECCOMP_MODE_FILTER, &program) != 0) return 98;
  // The filter must bite, or the test would not test the named temporary.
  if (::open(".", O_TMPFILE | O_WRONLY, 0600) >= 0 || errno != EOPNOTSUPP) return 99;
  return 0;
}

struct InterruptCase {
  const char* name;
  int signal;
  int runs;
  bool namedTemporary;  // on a file system without unnamed files
};

const InterruptCase kInterruptCases[] = {
    {"Kill9", SIGKILL, 200, false},
    {"Sigterm", SIGTERM, 100, false},
    {"SigtermWithNamedTemporaries", SIGTERM, 100, true},
    {"SigintWithNamedTemporaries", SIGINT, 50, true},
    {"SighupWithNamedTemporaries", SIGHUP, 50, true},
};

void PrintTo(const InterruptCase& c, std::ostream* os) { *os << c.name; }

class KvlInterrupted : public KvlSafety, public ::testing::WithParamInterface<InterruptCase> {};

// Each run converts a small picture over an old slide and gets the signal
// at a random moment between its start and a little past its usual end.
// Afterwards the folder holds the picture and either the old or the new
// slide, complete, and nothing else: a stop signal leaves nothing, a kill -9
// at most its temporary name until the next write in the folder.
TEST_P(KvlInterrupted, LeavesOldOrNewSlideAndNothingElse) {
  const InterruptCase& c = GetParam();
  const int runs = test::StressRuns(c.runs);  // every run in the plain build
  WriteBytes(dir / "pic.bmp", PatternBitmap(64, 48));
  const std::function<int()> setup = c.namedTemporary ? RefuseUnnamedFiles : std::function<int()>();

  // One undisturbed run: the new slide, and how long a run takes.
  const auto start = std::chrono::steady_clock::now();
  const Result first = Run({"convert", "pic.bmp"}, setup);
  const auto took = std::chrono::steady_clock::now() - start;
  if (first.status == 98) GTEST_SKIP() << "seccomp filters are not available here";
  ASSERT_EQ(first.status, 0) << first.err;
  const std::vector<std::uint8_t> fresh = ReadBytes(dir.path() / "pic.kvl");
  ASSERT_EQ(fresh.size(), kSlideSizeWithoutDescription);
  const auto span = std::chrono::duration_cast<std::chrono::microseconds>(took) * 3 / 2;

  const std::set<std::string> clean{"pic.bmp", "pic.kvl"};
  std::mt19937 random(12345);
  std::uniform_int_distribution<long> delay(0, span.count());
  int keptOld = 0, gotNew = 0, stopped = 0, leftAName = 0;
  for (int run = 0; run < runs; ++run) {
    WriteBytes(dir / "pic.kvl", OldBytes());
    const Child child = StartKvl({"convert", "pic.bmp"}, dir.path(), logs.path() / "out",
                                 logs.path() / "err", setup);
    std::this_thread::sleep_for(std::chrono::microseconds(delay(random)));
    ::kill(child.pid, c.signal);
    const auto status = WaitFor(child, kBlockedAfter);
    ASSERT_TRUE(status.has_value()) << "run " << run << " did not end";
    if (WIFSIGNALED(*status)) {
      // A handled stop signal must still end the program by that signal.
      ASSERT_EQ(WTERMSIG(*status), c.signal) << "run " << run;
      ++stopped;
    } else {
      ASSERT_TRUE(WIFEXITED(*status) && WEXITSTATUS(*status) == 0)
          << "run " << run << ": " << TextOf(logs.path() / "err");
    }
    const std::vector<std::uint8_t> now = ReadBytes(dir.path() / "pic.kvl");
    if (now == OldBytes()) {
      ++keptOld;
    } else {
      ASSERT_EQ(now, fresh) << "run " << run << " left a damaged slide";
      ++gotNew;
    }
    const std::set<std::string> names = Names(dir.path());
    if (names == clean) continue;
    // Only a kill -9 may leave something: the killed writer's temporary
    // name, which the next write in the folder removes.
    ASSERT_EQ(c.signal, SIGKILL) << "run " << run << " left " << ::testing::PrintToString(names);
    std::set<std::string> left;
    std::set_difference(names.begin(), names.end(), clean.begin(), clean.end(),
                        std::inserter(left, left.begin()));
    const std::regex temporary("\\.kvl-" + std::to_string(child.pid) + "-[0-9a-f]{16}\\.tmp");
    ASSERT_TRUE(left.size() == 1 && std::regex_match(*left.begin(), temporary))
        << "run " << run << " left " << ::testing::PrintToString(names);
    ++leftAName;
    const Result next = Run({"convert", "pic.bmp"}, setup);
    ASSERT_EQ(next.status, 0) << next.err;
    ASSERT_EQ(Names(dir.path()), clean) << "the next write in the folder left the name";
  }
  EXPECT_GT(stopped, 0) << "no run was interrupted: the test tested nothing";
  std::cout << c.name << ": " << stopped << " of " << runs << " runs stopped by the signal, "
            << keptOld << " kept the old slide, " << gotNew << " had the new one, " << leftAName
            << " left a name that the next write removed\n";
}

INSTANTIATE_TEST_SUITE_P(Signals, KvlInterrupted, ::testing::ValuesIn(kInterruptCases),
                         [](const auto& info) { return std::string(info.param.name); });

// ---------------------------------------------------------------------------
// Outputs that are not regular files.

TEST_F(KvlSafety, ExportToDashWritesThePngToStandardOutput) {
  const std::string slide = MakeSlide("s.kvl");
  const Result toFile = Run({"export", slide, "ref.png"});
  ASSERT_EQ(toFile.status, 0) << toFile.err;
  const std::string png = TextOf(dir.path() / "ref.png");
  ASSERT_EQ(png.substr(1, 3), "PNG");

  const Result toStdout = Run({"export", slide, "-"});
  EXPECT_EQ(toStdout.status, 0) << toStdout.err;
  EXPECT_EQ(toStdout.out, png);
  EXPECT_EQ(toStdout.err, "");
  EXPECT_FALSE(fs::exists(dir.path() / "-"));
}

struct StdoutCase {
  const char* name;
  bool asRoot;  // otherwise as a user (nobody when the test runs as root)
};

class KvlExportToDevStdout : public KvlSafety, public ::testing::WithParamInterface<StdoutCase> {};

// The PNG reaches the pipe behind /dev/stdout, and /dev/stdout stays the link it was.
TEST_P(KvlExportToDevStdout, WritesThroughToThePipe) {
  const bool root = ::geteuid() == 0;
  if (GetParam().asRoot && !root) GTEST_SKIP() << "needs root";
  fs::permissions(dir.path(), fs::perms::owner_all | fs::perms::others_read |
                                  fs::perms::others_exec | fs::perms::group_read |
                                  fs::perms::group_exec);
  const std::string slide = MakeSlide("s.kvl");
  ASSERT_EQ(Run({"export", slide, "ref.png"}).status, 0);
  const std::string png = TextOf(dir.path() / "ref.png");
  const std::string linkBefore = fs::read_symlink("/dev/stdout").string();

  int pipeFds[2];
  ASSERT_EQ(::pipe(pipeFds), 0);
  const auto becomeUser = [&]() -> int {
    ::close(pipeFds[0]);
    if (GetParam().asRoot || !root) return 0;
    if (::setgroups(0, nullptr) != 0 || ::setgid(kNogroup) != 0 || ::setuid(kNobody) != 0)
      return 97;
    return 0;
  };
  const Child child = StartKvl({"export", slide, "/dev/stdout"}, "/", "", logs.path() / "err",
                               becomeUser, pipeFds[1]);
  ::close(pipeFds[1]);
  std::string got;
  char buffer[4096];
  for (ssize_t n; (n = ::read(pipeFds[0], buffer, sizeof buffer)) > 0;) got.append(buffer, n);
  ::close(pipeFds[0]);
  const auto status = WaitFor(child, kBlockedAfter);
  ASSERT_TRUE(status.has_value());
  if (WIFEXITED(*status) && WEXITSTATUS(*status) == 97) GTEST_SKIP() << "cannot become nobody";
  EXPECT_TRUE(WIFEXITED(*status) && WEXITSTATUS(*status) == 0) << TextOf(logs.path() / "err");
  EXPECT_EQ(got, png);
  EXPECT_TRUE(fs::is_symlink("/dev/stdout"));
  EXPECT_EQ(fs::read_symlink("/dev/stdout").string(), linkBefore);
}

INSTANTIATE_TEST_SUITE_P(Users, KvlExportToDevStdout,
                         ::testing::Values(StdoutCase{"AsRoot", true},
                                           StdoutCase{"AsAUser", false}),
                         [](const auto& info) { return std::string(info.param.name); });

// A FIFO under the slide's name that nobody reads (another user may plant
// one in a shared folder) fails the slide instead of holding kvl for ever,
// and is left as it is; so does one for a PNG.
TEST_F(KvlSafety, FifoNobodyReadsIsRefusedAsTheOutput) {
  WriteBytes(dir / "pic.bmp", PatternBitmap(64, 48));
  MakeFifo(dir.path() / "pic.kvl");
  const Result convert = Run({"convert", "pic.bmp"});
  ASSERT_TRUE(convert.finished) << "kvl convert blocked on the FIFO";
  EXPECT_EQ(convert.status, 1);
  EXPECT_EQ(convert.err, "kvl: pic.bmp: pic.kvl: Not a regular file, and nothing reads from it.\n");
  EXPECT_TRUE(fs::is_fifo(dir.path() / "pic.kvl"));

  const std::string slide = MakeSlide("s.kvl");
  MakeFifo(dir.path() / "out.png");
  const Result exported = Run({"export", slide, "out.png"});
  ASSERT_TRUE(exported.finished) << "kvl export blocked on the FIFO";
  EXPECT_EQ(exported.status, 1);
  EXPECT_TRUE(fs::is_fifo(dir.path() / "out.png"));
}

TEST_F(KvlSafety, ExportToAFifoWritesIntoItAndLeavesIt) {
  const std::string slide = MakeSlide("s.kvl");
  ASSERT_EQ(Run({"export", slide, "ref.png"}).status, 0);
  const std::string fifo = dir / "out.png";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0644), 0);
  std::string got;
  std::thread reader([&] { got = TextOf(fifo); });
  const Result result = Run({"export", slide, "out.png"});
  reader.join();
  EXPECT_EQ(result.status, 0) << result.err;
  EXPECT_EQ(got, TextOf(dir.path() / "ref.png"));
  EXPECT_TRUE(fs::is_fifo(fifo));
}

TEST_F(KvlSafety, ExportToALinkToADeviceLeavesTheLink) {
  const std::string slide = MakeSlide("s.kvl");
  fs::create_symlink("/dev/null", dir.path() / "out.png");
  const Result result = Run({"export", slide, "out.png"});
  EXPECT_EQ(result.status, 0) << result.err;
  EXPECT_EQ(fs::read_symlink(dir.path() / "out.png"), "/dev/null");
  EXPECT_TRUE(fs::is_character_file("/dev/null"));
  EXPECT_EQ(Names(dir.path()), (std::set<std::string>{"out.png", "s.kvl"}));
}

// ---------------------------------------------------------------------------
// A full standard output is a failure.

struct FullOutputCase {
  const char* name;
  std::vector<std::string> args;  // "SLIDE" stands for a slide's path
  const char* reason;
};

const FullOutputCase kFullOutputCases[] = {
    {"Info", {"info", "SLIDE"}, "No space left on device"},
    {"ConvertHelp", {"convert", "--help"}, "No space left on device"},
    {"InfoHelp", {"info", "--help"}, "No space left on device"},
    {"ExportHelp", {"export", "--help"}, "No space left on device"},
    {"Help", {"--help"}, "No space left on device"},
    {"Version", {"--version"}, "No space left on device"},
    {"ThumbnailHelp", {"thumbnail", "--help"}, "No space left on device"},
    {"ExportToDash", {"export", "SLIDE", "-"}, "Disk full"},
};

void PrintTo(const FullOutputCase& c, std::ostream* os) { *os << c.name; }

class KvlFullOutput : public KvlSafety, public ::testing::WithParamInterface<FullOutputCase> {};

TEST_P(KvlFullOutput, ExitsWithOneAndSaysWhy) {
  const std::string slide = MakeSlide("s.kvl");
  std::vector<std::string> args = GetParam().args;
  for (std::string& a : args)
    if (a == "SLIDE") a = slide;
  // The same command succeeds into a file: only the full output fails it.
  const Result fine = Run(args);
  ASSERT_EQ(fine.status, 0) << fine.err;
  ASSERT_FALSE(fine.out.empty());

  const int full = ::open("/dev/full", O_WRONLY);
  ASSERT_GE(full, 0);
  const Child child = StartKvl(args, dir.path(), "", logs.path() / "err", {}, full);
  ::close(full);
  const auto status = WaitFor(child, kBlockedAfter);
  ASSERT_TRUE(status.has_value());
  EXPECT_TRUE(WIFEXITED(*status) && WEXITSTATUS(*status) == 1) << "status " << *status;
  EXPECT_EQ(TextOf(logs.path() / "err"),
            std::string("kvl: standard output: ") + GetParam().reason + ".\n");
}

INSTANTIATE_TEST_SUITE_P(Commands, KvlFullOutput, ::testing::ValuesIn(kFullOutputCases),
                         [](const auto& info) { return std::string(info.param.name); });

// ---------------------------------------------------------------------------
// Names on the terminal.

// True when `text` holds a byte a terminal takes as a control, other than
// the line feeds that end lines.
bool HasRawControl(const std::string& text) {
  for (std::size_t i = 0; i < text.size(); ++i) {
    const auto byte = static_cast<unsigned char>(text[i]);
    if (byte == '\n') continue;
    if (byte < 0x20 || byte == 0x7F || byte == 0x9B) return true;
    // U+0080 to U+009F, the C1 controls, in UTF-8.
    if (byte == 0xC2 && i + 1 < text.size() && static_cast<unsigned char>(text[i + 1]) <= 0x9F)
      return true;
  }
  return false;
}

struct TerminalNameCase {
  const char* name;
  std::string file;   // the name given to kvl
  std::string shown;  // how it must appear
};

const TerminalNameCase kTerminalNameCases[] = {
    {"TitleEscape", "\x1b]2;owned\x07.bmp", "\\x1B]2;owned\\x07.bmp"},
    {"ColourAndNewline", "a\x1b[31m\nb.jpg", "a\\x1B[31m\\x0Ab.jpg"},
    {"RawC1Byte",
     "c\x9b"
     "2J.bmp",
     "c\\x9B2J.bmp"},
    {"EncodedC1Control",
     "d\xc2\x9b"
     "2J.bmp",
     "d\\xC2\\x9B2J.bmp"},
    {"Backslash", "e\\x1B.bmp", "e\\\\x1B.bmp"},
    {"PolishLettersStay", "\xc5\xbc\xc3\xb3\xc5\x82w.bmp", "\xc5\xbc\xc3\xb3\xc5\x82w.bmp"},
};

void PrintTo(const TerminalNameCase& c, std::ostream* os) { *os << c.name; }

class KvlTerminalName : public KvlSafety, public ::testing::WithParamInterface<TerminalNameCase> {};

TEST_P(KvlTerminalName, IsShownEscapedInEveryMessage) {
  const TerminalNameCase& c = GetParam();
  // A missing picture: the name twice in the failure line.
  const Result missing = Run({"convert", c.file});
  EXPECT_EQ(missing.status, 1);
  EXPECT_EQ(missing.err, "kvl: " + c.shown + ": Cannot open file \"" + c.shown +
                             "\". No such file or directory.\n");

  // A slide of that name described: the name heads the block on standard output.
  const std::string slide = c.file + ".kvl";
  MakeSlide(slide);
  const Result info = Run({"info", slide});
  EXPECT_EQ(info.status, 0) << info.err;
  EXPECT_EQ(info.out.substr(0, info.out.find('\n')), c.shown + ".kvl");

  // An unknown option that holds the name: the usage line.
  const Result usage = Run({"info", "--" + c.file});
  EXPECT_EQ(usage.status, 2);
  EXPECT_EQ(usage.err, "kvl: unknown option '--" + c.shown + "' (see 'kvl info --help')\n");

  for (const Result* r : {&missing, &info, &usage}) {
    EXPECT_FALSE(HasRawControl(r->out)) << r->out;
    EXPECT_FALSE(HasRawControl(r->err)) << r->err;
  }
}

INSTANTIATE_TEST_SUITE_P(Names, KvlTerminalName, ::testing::ValuesIn(kTerminalNameCases),
                         [](const auto& info) { return std::string(info.param.name); });

// ---------------------------------------------------------------------------
// A picture that would be replaced by its own slide.

struct SelfOverwriteCase {
  const char* name;
  const char* picture;
  std::function<void(const fs::path& dir)> make;
};

const SelfOverwriteCase kSelfOverwriteCases[] = {
    {"JpegNamedLikeItsSlide", "x.kvl",
     [](const fs::path& d) {
       const std::string ppm = (d / "x.ppm").string(), jpeg = (d / "x.kvl").string();
       std::string header = "P6\n8 8\n255\n";
       std::vector<std::uint8_t> bytes(header.begin(), header.end());
       for (int i = 0; i < 8 * 8 * 3; ++i) bytes.push_back(static_cast<std::uint8_t>(i * 3));
       WriteBytes(ppm, bytes);
       ASSERT_EQ(test::RunCommand("cjpeg -outfile '" + jpeg + "' '" + ppm + "'"), 0);
       fs::remove(ppm);
     }},
    {"SlideNameHardLinkedToThePicture", "x.bmp",
     [](const fs::path& d) {
       WriteBytes(d / "x.bmp", PatternBitmap(8, 8));
       fs::create_hard_link(d / "x.bmp", d / "x.kvl");
     }},
    {"SlideNameLinkedToThePicture", "x.bmp",
     [](const fs::path& d) {
       WriteBytes(d / "x.bmp", PatternBitmap(8, 8));
       fs::create_symlink("x.bmp", d / "x.kvl");
     }},
};

void PrintTo(const SelfOverwriteCase& c, std::ostream* os) { *os << c.name; }

class KvlSelfOverwrite : public KvlSafety,
                         public ::testing::WithParamInterface<SelfOverwriteCase> {};

TEST_P(KvlSelfOverwrite, IsRefusedAndTheFileStays) {
  const SelfOverwriteCase& c = GetParam();
  if (std::string(c.name) == "JpegNamedLikeItsSlide" &&
      test::RunCommand("command -v cjpeg >/dev/null") != 0)
    GTEST_SKIP() << "cjpeg (libjpeg-turbo-progs) not installed";
  c.make(dir.path());
  const std::vector<std::uint8_t> before = ReadBytes(dir.path() / "x.kvl");
  const auto names = Names(dir.path());

  const Result result = Run({"convert", c.picture});

  EXPECT_EQ(result.status, 1);
  EXPECT_EQ(result.err, std::string("kvl: ") + c.picture +
                            ": Cannot write the slide \"x.kvl\": it is the picture file itself.\n");
  EXPECT_EQ(ReadBytes(dir.path() / "x.kvl"), before);
  EXPECT_EQ(Names(dir.path()), names);
}

INSTANTIATE_TEST_SUITE_P(Pictures, KvlSelfOverwrite, ::testing::ValuesIn(kSelfOverwriteCases),
                         [](const auto& info) { return std::string(info.param.name); });

// ---------------------------------------------------------------------------
// The folder is synced once the slide has its name.

class KvlFolderSync : public KvlSafety, public ::testing::WithParamInterface<bool> {};

// strace shows the system calls: the folder is opened, and after the call
// that gives the slide its name (linkat for a new slide, rename over an old
// one) it is synced.
TEST_P(KvlFolderSync, FollowsTheCallThatNamesTheSlide) {
  if (test::RunCommand("command -v strace >/dev/null") != 0) GTEST_SKIP() << "strace not installed";
  const bool oldSlide = GetParam();
  WriteBytes(dir / "pic.bmp", PatternBitmap(16, 16));
  if (oldSlide) WriteBytes(dir / "pic.kvl", OldBytes());
  const std::string trace = (logs.path() / "trace").string();
  // LeakSanitizer cannot run under a tracer; a sanitizer build's kvl is
  // traced with leak checking off (the other tests keep it).
  const std::string command =
      "cd '" + dir.path().string() +
      "' && ASAN_OPTIONS=\"${ASAN_OPTIONS:+$ASAN_OPTIONS:}detect_leaks=0\" " +
      "strace -f -qq -o '" + trace + "' -e trace=openat,rename,renameat,renameat2,linkat,fsync '" +
      test::KvlBinary() + "' convert pic.bmp 2>/dev/null";
  if (test::RunCommand(command) != 0) {
    if (!fs::exists(trace) || fs::file_size(trace) == 0) GTEST_SKIP() << "strace cannot trace here";
    FAIL() << "kvl convert failed under strace";
  }
  ASSERT_EQ(ReadBytes(dir.path() / "pic.kvl").size(), kSlideSizeWithoutDescription);

  std::ifstream in(trace);
  const std::regex names(oldSlide ? R"(rename\w*\(.*"pic\.kvl")" : R"(linkat\(.*"pic\.kvl")");
  const std::regex openFolder(R"re(openat\(AT_FDCWD, "\.", [^)]*O_DIRECTORY[^)]*\) = (\d+))re");
  bool named = false;
  std::string folderFd;
  bool synced = false;
  for (std::string line; std::getline(in, line);) {
    std::smatch match;
    if (!named && std::regex_search(line, match, openFolder)) {
      folderFd = match[1];
    } else if (!named) {
      named = std::regex_search(line, names);
    } else if (!folderFd.empty() &&
               std::regex_search(line, std::regex("fsync\\(" + folderFd + "\\) += 0"))) {
      synced = true;
    }
  }
  EXPECT_TRUE(named) << TextOf(trace);
  EXPECT_FALSE(folderFd.empty()) << TextOf(trace);
  EXPECT_TRUE(synced) << TextOf(trace);
}

INSTANTIATE_TEST_SUITE_P(Slides, KvlFolderSync, ::testing::Bool(), [](const auto& info) {
  return info.param ? "OverAnOldSlide" : "NewSlide";
});

}  // namespace
}  // namespace kvl
