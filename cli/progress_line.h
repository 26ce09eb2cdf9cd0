#pragma once
// A batch's progress on a terminal: one line, redrawn in place, that
// failures print their own lines above.

#include <chrono>
#include <cstddef>
#include <string>
#include <string_view>

namespace kvl::cli {

// The line for `done` of `total` pictures after `seconds`, with `name` (made
// safe for a terminal already) as the current picture: "[done/total] RATE
// slides/s, TIME left: NAME", rate and time once a picture is done. It
// takes at most `columns` - 1 columns, so the terminal never wraps it: the
// rate and time give way to the name's last columns, the name loses its
// beginning (shown as "..."), and on the narrowest the line its end.
std::string ProgressText(std::size_t done, std::size_t total, double seconds, std::string_view name,
                         unsigned columns);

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

 private:
  std::size_t total_;
  std::chrono::steady_clock::time_point start_;
};

}  // namespace kvl::cli
