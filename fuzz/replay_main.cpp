// Feeds files to a fuzz target's LLVMFuzzerTestOneInput without libFuzzer,
// so the normal build and ctest can run the seed corpus and every past crash.
//
//   kvl_replay_NAME [--cpu-limit=SECONDS] [--skip-missing] PATH...
//
// A PATH that is a folder is walked recursively, in sorted order. With
// --skip-missing a missing PATH is reported and passed over, and the exit
// status is 77 (ctest's "skipped") when none of them was there. Any crash
// names the input that caused it; an input that uses more processor time
// than the limit fails the run. Processor time, not wall time, so that a
// busy machine does not turn a slow input into a hang or hide one.

#include <signal.h>
#include <sys/time.h>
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
char currentInput[4096] = "";

void WriteCurrent(const char* what) {
  const char prefix[] = "replay: ";
  [[maybe_unused]] ssize_t n = write(STDERR_FILENO, prefix, sizeof prefix - 1);
  n = write(STDERR_FILENO, what, std::strlen(what));
  n = write(STDERR_FILENO, currentInput, std::strlen(currentInput));
  n = write(STDERR_FILENO, "\n", 1);
}

void OnDeath() { WriteCurrent("died on input "); }

void OnCrashSignal(int sig) {
  WriteCurrent("crashed on input ");
  signal(sig, SIG_DFL);
  raise(sig);
}

void OnCpuLimit(int) {
  WriteCurrent("ran out of processor time on input ");
  _exit(1);
}

// Arms (or, with 0, disarms) the processor-time limit for one input.
void SetCpuLimit(unsigned seconds) {
  itimerval timer{};
  timer.it_value.tv_sec = seconds;
  setitimer(ITIMER_PROF, &timer, nullptr);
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
  unsigned cpuLimitSeconds = 0;
  bool skipMissing = false;
  std::vector<fs::path> paths;
  for (int i = 1; i < argc; ++i) {
    const std::string_view arg = argv[i];
    if (arg.starts_with("--cpu-limit=")) {
      cpuLimitSeconds = static_cast<unsigned>(std::strtoul(argv[i] + 12, nullptr, 10));
    } else if (arg == "--skip-missing") {
      skipMissing = true;
    } else {
      paths.emplace_back(arg);
    }
  }
  if (paths.empty()) {
    std::fprintf(stderr, "usage: %s [--cpu-limit=SECONDS] [--skip-missing] PATH...\n", argv[0]);
    return 2;
  }

  InstallCrashNotes();
  if (cpuLimitSeconds > 0) signal(SIGPROF, OnCpuLimit);

  const auto start = std::chrono::steady_clock::now();
  std::size_t runs = 0;
  std::size_t bytes = 0;
  bool anyMissing = false;
  double slowestSeconds = 0;
  std::string slowest;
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
      std::snprintf(currentInput, sizeof currentInput, "%s", file.c_str());
      const auto inputStart = std::chrono::steady_clock::now();
      if (cpuLimitSeconds > 0) SetCpuLimit(cpuLimitSeconds);
      LLVMFuzzerTestOneInput(data.data(), data.size());
      if (cpuLimitSeconds > 0) SetCpuLimit(0);
      const double inputSeconds =
          std::chrono::duration<double>(std::chrono::steady_clock::now() - inputStart).count();
      if (inputSeconds > slowestSeconds) {
        slowestSeconds = inputSeconds;
        slowest = file.string();
      }
      ++runs;
      bytes += data.size();
    }
  }
  currentInput[0] = '\0';

  const double seconds =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  std::printf("replay: %zu inputs, %zu bytes, %.2f s\n", runs, bytes, seconds);
  if (runs > 0) std::printf("replay: slowest %.3f s: %s\n", slowestSeconds, slowest.c_str());
  if (runs == 0 && anyMissing) {
    std::printf("replay: none of the inputs is here; skipped\n");
    return kExitSkipped;
  }
  return 0;
}
