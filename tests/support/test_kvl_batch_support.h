#pragma once
// What the tests of kvl convert's batches share: pictures made to tell
// their slides apart, the folders they go in, and kvl run over them as a
// user (or on a terminal) would run it.

#include <fcntl.h>
#include <grp.h>
#include <poll.h>
#include <pty.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <termios.h>
#include <time.h>
#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <regex>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "slide/slide.h"
#include "tests/support/test_bmp_support.h"
#include "tests/support/test_support.h"

namespace kvl::test::batch {

namespace fs = std::filesystem;
using test::Lines;
using test::ReadBytes;
using test::ReadText;

constexpr uid_t kNobody = 65534;
constexpr gid_t kNogroup = 65534;

// A 24-bit bitmap of one colour: pictures whose slides tell them apart.
inline std::vector<std::uint8_t> SolidBmp(int width, int height, std::uint32_t bgr) {
  test::BmpFields fields;
  fields.width = width;
  fields.height = height;
  std::vector<std::uint8_t> bmp = test::BmpHeaders(fields);
  const auto rows = test::PackRows(width, height, 24, false, [&](int, int) { return bgr; });
  bmp.insert(bmp.end(), rows.begin(), rows.end());
  return bmp;
}

// The start of a JPEG (SOI, then an APP0 marker cut short): every walk
// takes it for a picture, and its conversion fails.
inline const std::vector<std::uint8_t> kCutJpeg = {0xFF, 0xD8, 0xFF, 0xE0, 0x00, 0x10, 'J', 'F'};

// Every file below `folder`, as paths relative to it, links not followed.
inline std::vector<std::string> FilesBelow(const fs::path& folder) {
  std::vector<std::string> files;
  for (auto it = fs::recursive_directory_iterator(folder); it != fs::recursive_directory_iterator();
       ++it)
    if (!it->is_directory() || it->is_symlink())
      files.push_back(fs::relative(it->path(), folder).string());
  std::sort(files.begin(), files.end());
  return files;
}

inline std::vector<std::string> SlidesBelow(const fs::path& folder) {
  std::vector<std::string> slides;
  for (const std::string& file : FilesBelow(folder))
    if (file.ends_with(".kvl")) slides.push_back(file);
  return slides;
}

struct KvlRun {
  int status = -1;
  std::string err;
};

// How the child kvl runs.
struct RunAs {
  bool nobody = false;  // as nobody when the test runs as root; as the test's user otherwise
  unsigned short terminalColumns = 0;  // > 0: standard error (and out) on a terminal this wide
};

class KvlBatch : public ::testing::Test {
 protected:
  void SetUp() override {
    // nobody passes through the scratch folder and reads the pictures.
    fs::permissions(dir.path(), fs::perms::owner_all | fs::perms::group_read |
                                    fs::perms::group_exec | fs::perms::others_read |
                                    fs::perms::others_exec);
  }

  void Write(const std::string& name, const std::vector<std::uint8_t>& bytes) {
    fs::create_directories((dir.path() / name).parent_path());
    test::WriteBytes(dir.path() / name, bytes);
  }
  void Folder(const std::string& name) { fs::create_directories(dir.path() / name); }
  std::vector<std::uint8_t> Bytes(const std::string& name) const {
    return ReadBytes(dir.path() / name);
  }

  // A folder that nobody (or the test's user) may write into.
  void Writable(const std::string& name) {
    Folder(name);
    if (::geteuid() == 0) {
      ASSERT_EQ(::chown((dir / name).c_str(), kNobody, kNogroup), 0);
    }
  }

  // Runs `kvl convert ARGS...` in the scratch folder.
  KvlRun Convert(const std::vector<std::string>& args, RunAs as = {}) {
    std::vector<std::string> argv = {test::KvlBinary(), "convert"};
    argv.insert(argv.end(), args.begin(), args.end());
    std::vector<char*> pointers;
    for (std::string& arg : argv) pointers.push_back(arg.data());
    pointers.push_back(nullptr);
    const std::string errPath = logs / "err";
    const bool becomeNobody = as.nobody && ::geteuid() == 0;

    // In the child: its folder, its user, then kvl. 125 and 97 say which step failed.
    const auto start = [&] {
      if (::chdir(dir.path().c_str()) != 0) _exit(125);
      if (becomeNobody &&
          (::setgroups(0, nullptr) != 0 || ::setgid(kNogroup) != 0 || ::setuid(kNobody) != 0))
        _exit(97);
      ::execv(pointers[0], pointers.data());
      _exit(126);
    };
    KvlRun run;
    int status = 0;
    if (as.terminalColumns == 0) {
      const pid_t child = ::fork();
      if (child == 0) {
        const int err = ::open(errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        const int null = ::open("/dev/null", O_RDWR);
        if (err < 0 || null < 0 || ::dup2(err, STDERR_FILENO) < 0 ||
            ::dup2(null, STDOUT_FILENO) < 0 || ::dup2(null, STDIN_FILENO) < 0)
          _exit(125);
        start();
      }
      if (child < 0 || ::waitpid(child, &status, 0) != child) return run;
      run.err = ReadText(errPath);
    } else {
      struct winsize size {};
      size.ws_col = as.terminalColumns;
      size.ws_row = 24;
      int terminal = -1;
      const pid_t child = ::forkpty(&terminal, nullptr, nullptr, &size);
      if (child == 0) start();
      if (child < 0) return run;
      // Everything the terminal was sent, until the child's side closes.
      char buffer[4096];
      for (;;) {
        const ssize_t n = ::read(terminal, buffer, sizeof buffer);
        if (n > 0) {
          run.err.append(buffer, static_cast<std::size_t>(n));
        } else if (n < 0 && errno == EINTR) {
          continue;
        } else {
          break;  // EIO once the child has gone
        }
      }
      ::close(terminal);
      if (::waitpid(child, &status, 0) != child) return run;
    }
    if (!WIFEXITED(status)) return run;
    run.status = WEXITSTATUS(status);
    return run;
  }

  bool Root() const { return ::geteuid() == 0; }

  test::ScratchDir dir;
  test::ScratchDir logs;
};

}  // namespace kvl::test::batch
