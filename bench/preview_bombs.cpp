// The chooser's preview pane on pictures that claim huge sizes: each file is
// previewed on a thread of its own, as the pane's pool does, while the
// highlight moves on to the next file every HOLD_MS; a preview whose file
// is no longer highlighted is given up through its stop, as the pane's is.
// Prints the peak resident memory, the processor time in all and after the
// highlight left the last file, and how long the work went on after that.
//
//   preview_bombs HOLD_MS FILE...

#include <sys/resource.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "picture/preview.h"

namespace {

double CpuSeconds() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
         static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: preview_bombs HOLD_MS FILE...\n");
    return 2;
  }
  const int holdMs = std::atoi(argv[1]);
  const int files = argc - 2;
  std::atomic<int> highlighted{0};
  std::vector<std::thread> threads;
  const auto start = std::chrono::steady_clock::now();
  for (int i = 0; i < files; ++i) {
    threads.emplace_back([i, &highlighted, path = std::string(argv[2 + i])] {
      try {
        kvl::PreviewPicture(path, 2048, 2048, true, [&] { return highlighted.load() != i; });
      } catch (const std::exception&) {
        // A file no reader loads: nothing to show, as in the pane.
      }
    });
    std::this_thread::sleep_for(std::chrono::milliseconds(holdMs));
    highlighted = i + 1;  // the highlight moves on
  }
  const double cpuAtLastMove = CpuSeconds();
  const auto lastMove = std::chrono::steady_clock::now();
  for (std::thread& thread : threads) thread.join();
  const auto end = std::chrono::steady_clock::now();
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  std::printf(
      "peak %.0f MiB, cpu %.2f s, cpu after the last move %.2f s, busy after it %.2f s"
      " (wall %.2f s)\n",
      static_cast<double>(usage.ru_maxrss) / 1024.0, CpuSeconds(), CpuSeconds() - cpuAtLastMove,
      std::chrono::duration<double>(end - lastMove).count(),
      std::chrono::duration<double>(end - start).count());
  return 0;
}
