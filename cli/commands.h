#pragma once
// The subcommands of `kvl`. Each takes the arguments after its own name and
// returns the exit status: 0 success, 1 a file failed, 2 bad usage.

#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace kvl::cli {

inline constexpr int kExitOk = 0;
inline constexpr int kExitFailed = 1;
inline constexpr int kExitUsage = 2;

int RunConvert(std::span<const std::string> args);
int RunInfo(std::span<const std::string> args);
int RunExport(std::span<const std::string> args);
int RunThumbnail(std::span<const std::string> args);

// Collects the operands of a command that has no options of its own:
// "--help" or "-h" prints `help`, "--" ends the options, any other "-x" is
// bad usage. Returns the exit status when the command ends here.
std::optional<int> CollectOperands(std::span<const std::string> args, const std::string& command,
                                   const char* help, std::vector<std::string>& operands);

// `text` as it may go to a terminal: control characters (C0, DEL and C1),
// bytes that are not well-formed UTF-8 and the backslash are shown as \xHH
// and \\, so a file name cannot send escape sequences. `keepLineBreaks`
// lets the CR LF line breaks of a multi-line system message through.
std::string ForTerminal(std::string_view text, bool keepLineBreaks = false);

// Prints "kvl: NAME: MESSAGE" (the message with the error box's full-stop
// rule, both made safe for a terminal) on standard error.
void ReportFailure(const std::string& name, const std::string& message);
// Flushes standard output at the end of the program. A write that failed
// (a full disk, a closed pipe) is reported, and a successful `status`
// becomes kExitFailed; otherwise returns `status`.
int FinishStandardOutput(int status);

// Prints "kvl: MESSAGE" and a hint to run --help, for bad usage; returns kExitUsage.
int UsageError(const std::string& command, const std::string& message);

}  // namespace kvl::cli
