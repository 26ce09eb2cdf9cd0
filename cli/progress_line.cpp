#include "cli/progress_line.h"

#include <sys/ioctl.h>
#include <unistd.h>

#include <iostream>
#include <string_view>

#include "cli/report.h"
#include "convert/progress_text.h"

namespace kvl::cli {

namespace {

// Erases from the cursor to the end of the line (ECMA-48 EL).
constexpr std::string_view kEraseToEnd = "\x1B[K";

constexpr unsigned kDefaultColumns = 80;

}  // namespace

unsigned TerminalColumns(int fd) {
  struct winsize size {};
  if (::ioctl(fd, TIOCGWINSZ, &size) != 0 || size.ws_col == 0) return kDefaultColumns;
  return size.ws_col;
}

ProgressLine::ProgressLine(std::size_t total)
    : total_(total), start_(std::chrono::steady_clock::now()) {}

void ProgressLine::Draw(std::size_t done, const std::string& picture) {
  const std::chrono::duration<double> elapsed = std::chrono::steady_clock::now() - start_;
  // Written over the old line, then the rest of that erased: one write, no flicker.
  std::string text = "\r";
  text += ProgressText(done, total_, elapsed.count(), ForTerminal(picture),
                       TerminalColumns(STDERR_FILENO));
  text += kEraseToEnd;
  std::cerr << text << std::flush;
}

void ProgressLine::Finish(const BatchCounts& counts) {
  const std::chrono::duration<double> elapsed = std::chrono::steady_clock::now() - start_;
  std::cerr << '\r' << SummaryText(counts, elapsed.count()) << kEraseToEnd << '\n' << std::flush;
}

void ProgressLine::Clear() { std::cerr << '\r' << kEraseToEnd << std::flush; }

}  // namespace kvl::cli
