#include "cli/report.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <iostream>

#include "base/errors.h"
#include "base/utf8.h"

namespace kvl::cli {

namespace {

// Length of the well-formed UTF-8 sequence at the start of `text`, or 0.
// C1 controls (U+0080 to U+009F) steer terminals as C0 ones do, so they
// count as not well formed here.
std::size_t Utf8SequenceLength(std::string_view text) {
  std::size_t length = 0;
  const std::optional<char32_t> codePoint = NextCodePoint(text, length);
  return codePoint && *codePoint > 0x9F ? length : 0;
}

}  // namespace

std::string ForTerminal(std::string_view text, bool keepLineBreaks) {
  std::string shown;
  shown.reserve(text.size());
  for (std::size_t i = 0; i < text.size();) {
    const auto byte = static_cast<unsigned char>(text[i]);
    if (keepLineBreaks && text.substr(i, 2) == "\r\n") {
      shown += "\r\n";
      i += 2;
    } else if (byte == '\\') {
      shown += "\\\\";
      ++i;
    } else if (byte >= 0x20 && byte < 0x7F) {
      shown += static_cast<char>(byte);
      ++i;
    } else if (const std::size_t length = byte >= 0x80 ? Utf8SequenceLength(text.substr(i)) : 0) {
      shown.append(text.substr(i, length));
      i += length;
    } else {
      char hex[8];
      std::snprintf(hex, sizeof hex, "\\x%02X", byte);
      shown += hex;
      ++i;
    }
  }
  return shown;
}

void ReportFailure(const std::string& name, const std::string& message) {
  std::cerr << "kvl: " << ForTerminal(name) << ": " << ForTerminal(WithFullStop(message), true)
            << '\n';
}

std::optional<Slide> ReadSlideOrReport(const std::string& name) {
  std::optional<Slide> slide;
  if (const auto failure = FailureOf([&] { slide = ReadSlideFile(name); })) {
    std::cout.flush();
    ReportFailure(name, *failure);
  }
  return slide;
}

int UsageError(const std::string& command, const std::string& message) {
  std::cerr << "kvl: " << ForTerminal(message) << " (see 'kvl " << command
            << (command.empty() ? "" : " ") << "--help')\n";
  return kExitUsage;
}

int FinishStandardOutput(int status) {
  // Flushing the stream flushes stdio's buffer beneath it: the first
  // failure's errno is the one that tells why.
  errno = 0;
  std::cout.flush();
  int err = errno;
  const bool flushed = std::fflush(stdout) == 0;
  if (err == 0) err = errno;
  if (flushed && !std::ferror(stdout) && !std::cout.fail()) return status;
  // The stream may have failed on an earlier write whose errno is gone.
  ReportFailure("standard output", std::strerror(err != 0 ? err : EIO));
  return status == kExitOk ? kExitFailed : status;
}

}  // namespace kvl::cli
