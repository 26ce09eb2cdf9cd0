#pragma once
// What a command tells its user: exit statuses, failures and usage errors on
// standard error, and text made safe for a terminal.

#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "base/errors.h"
#include "slide/slide.h"

namespace kvl::cli {

inline constexpr int kExitOk = 0;
inline constexpr int kExitFailed = 1;
inline constexpr int kExitUsage = 2;

// `text` as it may go to a terminal: control characters (C0, DEL and C1),
// bytes that are not well-formed UTF-8 and the backslash are shown as \xHH
// and \\, so a file name cannot send escape sequences. `keepLineBreaks`
// lets the CR LF line breaks of a multi-line system message through.
std::string ForTerminal(std::string_view text, bool keepLineBreaks = false);

// Prints "kvl: NAME: MESSAGE" (the message with the error box's full-stop
// rule, both made safe for a terminal) on standard error.
void ReportFailure(const std::string& name, const std::string& message);

// Runs `step` under the one catch rule (FailureOf); a failure is reported
// under `name`. True when the step ran to its end.
template <typename Step>
bool RunOrReport(const std::string& name, Step&& step) {
  const std::optional<std::string> failure = FailureOf(std::forward<Step>(step));
  if (failure) ReportFailure(name, *failure);
  return !failure;
}

// The slide `name`, or nothing once its failure is reported (what was
// printed on standard output before goes out first).
std::optional<Slide> ReadSlideOrReport(const std::string& name);

// Flushes standard output at the end of the program. A write that failed
// (a full disk, a closed pipe) is reported, and a successful `status`
// becomes kExitFailed; otherwise returns `status`.
int FinishStandardOutput(int status);

// Prints "kvl: MESSAGE" and a hint to run --help, for bad usage; returns kExitUsage.
int UsageError(const std::string& command, const std::string& message);

}  // namespace kvl::cli
