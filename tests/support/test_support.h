#pragma once
// Small helpers shared by the core tests: a scratch folder, whole-file I/O,
// little-endian byte building, and the shared picture corpus.

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <optional>
#include <random>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "base/sanitized.h"
#include "base/surface.h"
#include "picture/picture.h"

namespace kvl::test {

namespace fs = std::filesystem;

// Runs `action` and returns the error of class E it raised. Records a test
// failure and returns nothing when it raised none; an error of another class
// goes on to the test, which fails with it.
template <typename E, typename Action>
std::optional<E> RaisedError(Action&& action, const char* what = "the call") {
  try {
    action();
  } catch (const E& e) {
    return e;
  }
  ADD_FAILURE() << what << " raised no error";
  return std::nullopt;
}

// A fresh folder under the system's temporary folder, removed at the end.
class ScratchDir {
 public:
  ScratchDir() {
    std::random_device rd;
    path_ = fs::temp_directory_path() / ("kvl-test-" + std::to_string(rd()) + std::to_string(rd()));
    fs::create_directories(path_);
  }
  ~ScratchDir() {
    std::error_code ec;
    fs::permissions(path_, fs::perms::owner_all, fs::perm_options::add, ec);
    fs::remove_all(path_, ec);
  }
  ScratchDir(const ScratchDir&) = delete;
  ScratchDir& operator=(const ScratchDir&) = delete;

  const fs::path& path() const { return path_; }
  std::string operator/(const std::string& name) const { return (path_ / name).string(); }

 private:
  fs::path path_;
};

inline std::vector<std::uint8_t> ReadBytes(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

inline std::string ReadText(const fs::path& path) {
  const std::vector<std::uint8_t> bytes = ReadBytes(path);
  return {bytes.begin(), bytes.end()};
}

// The lines of `text`, without their line feeds.
inline std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::size_t start = 0;
  while (start < text.size()) {
    const std::size_t end = std::min(text.find('\n', start), text.size());
    lines.push_back(text.substr(start, end - start));
    start = end + 1;
  }
  return lines;
}

inline void WriteBytes(const fs::path& path, const std::vector<std::uint8_t>& bytes) {
  std::ofstream out(path, std::ios::binary);
  out.write(reinterpret_cast<const char*>(bytes.data()),
            static_cast<std::streamsize>(bytes.size()));
}

// The names in a folder, not recursively.
inline std::set<std::string> Names(const fs::path& dir) {
  std::set<std::string> names;
  for (const auto& entry : fs::directory_iterator(dir))
    names.insert(entry.path().filename().string());
  return names;
}

// What stood in a slide's place before a write: not a slide at all, so a
// partial overwrite of it cannot go unseen.
inline std::vector<std::uint8_t> OldBytes() {
  std::vector<std::uint8_t> bytes(5000);
  for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<std::uint8_t>(i * 7 + 3);
  return bytes;
}

// Little-endian field builders for fixtures made byte by byte.
inline void PutU8(std::vector<std::uint8_t>& b, unsigned v) {
  b.push_back(static_cast<std::uint8_t>(v));
}
inline void PutU16(std::vector<std::uint8_t>& b, unsigned v) {
  PutU8(b, v & 0xFF);
  PutU8(b, (v >> 8) & 0xFF);
}
inline void PutU32(std::vector<std::uint8_t>& b, std::uint32_t v) {
  PutU16(b, v & 0xFFFF);
  PutU16(b, v >> 16);
}

// The shared third-party corpus, or empty when it is not beside the project.
inline fs::path CorpusDir() {
  const fs::path dir = KVL_CORPUS_DIR;
  return fs::is_directory(dir) ? dir : fs::path();
}

#define KVL_REQUIRE_CORPUS(sub)                                                            \
  do {                                                                                     \
    if (::kvl::test::CorpusDir().empty() ||                                                \
        !std::filesystem::exists(::kvl::test::CorpusDir() / (sub)))                        \
      GTEST_SKIP() << "shared corpus folder " << (sub) << " not found beside the project"; \
  } while (0)

// Whether this build runs under a sanitizer, whose shadow memory no
// address-space limit leaves room for.
using ::kvl::kSanitizedBuild;

// The slowest loops (kills, mutated corpus files) run their full count in the
// plain build and one in kStressShare of it under the sanitizers, which run
// every program several times slower and check memory, not timing.
inline constexpr int kStressShare = kSanitizedBuild ? 4 : 1;
inline int StressRuns(int full) { return std::max(1, full / kStressShare); }

// Runs a shell command, returning its exit status (or -1 when it did not exit).
inline int RunCommand(const std::string& command) {
  const int status = std::system(command.c_str());
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

inline std::string KvlBinary() { return KVL_BINARY; }

// What a run of the real kvl gave: its exit status and both outputs.
struct Outcome {
  int status;
  std::string out;
  std::string err;
};

// `arg` quoted for the shell.
inline std::string Quoted(const std::string& arg) {
  std::string quoted = "'";
  for (char c : arg) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return quoted + "'";
}

// Runs the real kvl with `args`, its outputs caught in files of `dir`.
inline Outcome RunKvl(const ScratchDir& dir, const std::vector<std::string>& args) {
  std::string command = Quoted(test::KvlBinary());
  for (const std::string& arg : args) command += " " + Quoted(arg);
  const std::string outPath = dir / "stdout.txt", errPath = dir / "stderr.txt";
  const int status = test::RunCommand(command + " >" + Quoted(outPath) + " 2>" + Quoted(errPath));
  const auto out = test::ReadBytes(outPath), err = test::ReadBytes(errPath);
  std::filesystem::remove(outPath);
  std::filesystem::remove(errPath);
  return {status, std::string(out.begin(), out.end()), std::string(err.begin(), err.end())};
}

// One run of the real kvl in a forked child.
struct Child {
  pid_t pid = -1;
};

// Starts kvl with `args` in `cwd`, standard output to `out` (or the
// descriptor `outFd` when not negative), standard error to `err`. `setup`
// runs in the child before exec; a non-zero result ends the child with it.
inline Child StartKvl(const std::vector<std::string>& args, const fs::path& cwd,
                      const fs::path& out, const fs::path& err,
                      const std::function<int()>& setup = {}, int outFd = -1) {
  const pid_t pid = ::fork();
  if (pid != 0) return {pid};
  // A group of its own, so a test can wait for any helper it forks.
  ::setpgid(0, 0);
  if (::chdir(cwd.c_str()) != 0) ::_exit(120);
  const int o = outFd >= 0 ? outFd : ::open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  const int e = ::open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  const int in = ::open("/dev/null", O_RDONLY);
  if (o < 0 || e < 0 || in < 0) ::_exit(121);
  ::dup2(o, STDOUT_FILENO);
  ::dup2(e, STDERR_FILENO);
  ::dup2(in, STDIN_FILENO);
  for (const int signal : {SIGINT, SIGTERM, SIGHUP, SIGPIPE}) std::signal(signal, SIG_DFL);
  if (setup)
    if (const int status = setup()) ::_exit(status);
  std::vector<char*> argv;
  const std::string binary = KvlBinary();
  argv.push_back(const_cast<char*>(binary.c_str()));
  for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  ::execv(binary.c_str(), argv.data());
  ::_exit(127);
}

// A surface whose every pixel is `colorAt(x, y)`: pictures whose colours
// tell where each pixel came from.
template <typename ColorAt>
Surface SurfaceOf(ColorAt colorAt) {
  Surface surface;
  for (int y = 0; y < Surface::kHeight; ++y)
    for (int x = 0; x < Surface::kWidth; ++x) surface.SetPixel(x, y, colorAt(x, y));
  return surface;
}

// Decodes every row of a loaded picture into one top-down R,G,B buffer of
// Width() * Height() * 3 bytes (tests only: the product never holds this).
inline std::vector<std::uint8_t> DecodeAll(const Picture& picture) {
  const std::size_t w = static_cast<std::size_t>(picture.Width());
  const std::size_t h = static_cast<std::size_t>(picture.Height());
  std::vector<std::uint8_t> rgb(w * h * 3);
  if (w == 0 || h == 0) return rgb;
  auto decoder = picture.Decode();
  for (std::size_t i = 0; i < h; ++i) {
    const std::size_t y = decoder->BottomUp() ? h - 1 - i : i;
    decoder->ReadRow(&rgb[y * w * 3]);
  }
  return rgb;
}

}  // namespace kvl::test
