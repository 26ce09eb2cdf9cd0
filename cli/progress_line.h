#pragma once
// A batch's progress on a terminal: one line, redrawn in place, that
// failures print their own lines above.

#include <chrono>
#include <cstddef>
#include <string>

#include "convert/progress_text.h"

namespace kvl::cli {

// The width of the terminal on `fd`, or 80 when it does not say.
unsigned TerminalColumns(int fd);

// The progress line on standard error, a terminal.
class ProgressLine {
 public:
  explicit ProgressLine(std::size_t total);

  // Redraws the line with `done` pictures done and `picture` the current one.
  void Draw(std::size_t done, const std::string& picture);
  // Leaves the line empty, the cursor at its start, for a message or the end.
  void Clear();
  // Replaces the line by the batch's summary (SummaryText), a line of its own.
  void Finish(const BatchCounts& counts);

 private:
  std::size_t total_;
  std::chrono::steady_clock::time_point start_;
};

}  // namespace kvl::cli
