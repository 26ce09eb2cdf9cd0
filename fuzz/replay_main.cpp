// Feeds files to a fuzz target's LLVMFuzzerTestOneInput without libFuzzer,
// so the normal build and ctest can run the seed corpus and every past crash.
//
//   kvl_replay_NAME [--timeout=SECONDS] [--skip-missing] PATH...
//
// A PATH that is a folder is walked recursively, in sorted order. With
// --skip-missing a missing PATH is reported and passed over, and the exit
// status is 77 (ctest's "skipped") when none of them was there. Any crash
// names the input that caused it; an input that runs longer than the timeout
// fails the run.

#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <string_view>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size);

// Present only in sanitizer builds, whose runtime reports the crash itself.
extern "C" void __sanitizer_set_death_callback(void (*callback)()) __attribute__((weak));

namespace {

namespace fs = std::filesystem;

constexpr int kExitSkipped = 77;

// The input being run, for the crash and timeout notes. A fixed buffer, so the
// signal handlers need no allocation to print it.
char g_current[4096] = "";

void WriteCurrent(const char* what) {
  const char prefix[] = "replay: ";
  [[maybe_unused]] ssize_t n = write(STDERR_FILENO, prefix, sizeof prefix - 1);
  n = write(STDERR_FILENO, what, std::strlen(what));
  n = write(STDERR_FILENO, g_current, std::strlen(g_current));
  n = write(STDERR_FILENO, "\n", 1);
}

void OnDeath() { WriteCurrent("died on input "); }

void OnCrashSignal(int sig) {
  WriteCurrent("crashed on input ");
  signal(sig, SIG_DFL);
  raise(sig);
}

void OnAlarm(int) {
  WriteCurrent("timed out on input ");
  _exit(1);
}

void InstallCrashNotes() {
  if (__sanitizer_set_death_callback != nullptr) {
    __sanitizer_set_death_callback(OnDeath);
    return;
  }
  for (int sig : {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT}) signal(sig, OnCrashSignal);
}

std::vector<fs::path> Inputs(const fs::path& path) {
  std::vector<fs::path> files;
  if (fs::is_directory(path)) {
    for (const auto& entry : fs::recursive_directory_iterator(path))
      if (entry.is_regular_file()) files.push_back(entry.path());
    std::sort(files.begin(), files.end());
  } else {
    files.push_back(path);
  }
  return files;
}

std::vector<std::uint8_t> ReadAll(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    std::fprintf(stderr, "replay: cannot read %s\n", path.c_str());
    std::exit(1);
  }
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

}  // namespace

int main(int argc, char** argv) {
  unsigned timeoutSeconds = 0;
  bool skipMissing = false;
  std::vector<fs::path> paths;
  for (int i = 1; i < argc; ++i) {
    const std::string_view arg = argv[i];
    if (arg.starts_with("--timeout=")) {
      timeoutSeconds = static_cast<unsigned>(std::strtoul(argv[i] + 10, nullptr, 10));
    } else if (arg == "--skip-missing") {
      skipMissing = true;
    } else {
      paths.emplace_back(arg);
    }
  }
  if (paths.empty()) {
    std::fprintf(stderr, "usage: %s [--timeout=SECONDS] [--skip-missing] PATH...\n", argv[0]);
    return 2;
  }

  InstallCrashNotes();
  if (timeoutSeconds > 0) signal(SIGALRM, OnAlarm);

  const auto start = std::chrono::steady_clock::now();
  std::size_t runs = 0;
  std::size_t bytes = 0;
  bool anyMissing = false;
  for (const fs::path& path : paths) {
    if (!fs::exists(path)) {
      if (!skipMissing) {
        std::fprintf(stderr, "replay: %s not found\n", path.c_str());
        return 1;
      }
      std::fprintf(stderr, "replay: %s not found, skipped\n", path.c_str());
      anyMissing = true;
      continue;
    }
    for (const fs::path& file : Inputs(path)) {
      const std::vector<std::uint8_t> data = ReadAll(file);
      std::snprintf(g_current, sizeof g_current, "%s", file.c_str());
      if (timeoutSeconds > 0) alarm(timeoutSeconds);
      LLVMFuzzerTestOneInput(data.data(), data.size());
      if (timeoutSeconds > 0) alarm(0);
      ++runs;
      bytes += data.size();
    }
  }
  g_current[0] = '\0';

  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  std::printf("replay: %zu inputs, %zu bytes, %.2f s\n", runs, bytes, seconds);
  if (runs == 0 && anyMissing) {
    std::printf("replay: none of the inputs is here; skipped\n");
    return kExitSkipped;
  }
  return 0;
}
