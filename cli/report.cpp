#include <cerrno>
#include <cstdio>
#include <cstring>
#include <iostream>

#include "base/errors.h"
#include "cli/commands.h"

namespace kvl::cli {

namespace {

// Length of the well-formed UTF-8 sequence at the start of `text`, or 0.
// Overlong forms, surrogates and code points past U+10FFFF are not well formed.
std::size_t Utf8SequenceLength(std::string_view text) {
  const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
  const unsigned char lead = byte(0);
  std::size_t length = 0;
  char32_t codePoint = 0;
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2;
    codePoint = lead & 0x1F;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3;
    codePoint = lead & 0x0F;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4;
    codePoint = lead & 0x07;
  } else {
    return 0;
  }
  if (text.size() < length) return 0;
  for (std::size_t i = 1; i < length; ++i) {
    if ((byte(i) & 0xC0) != 0x80) return 0;
    codePoint = (codePoint << 6) | (byte(i) & 0x3F);
  }
  const char32_t smallest[] = {0, 0, 0x80, 0x800, 0x10000};
  if (codePoint < smallest[length] || codePoint > 0x10FFFF ||
      (codePoint >= 0xD800 && codePoint <= 0xDFFF))
    return 0;
  // C1 controls (U+0080 to U+009F) steer terminals as C0 ones do.
  if (codePoint <= 0x9F) return 0;
  return length;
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

std::optional<int> CollectOperands(std::span<const std::string> args, const std::string& command,
                                   const char* help, std::vector<std::string>& operands) {
  bool optionsEnded = false;
  for (const std::string& arg : args) {
    if (!optionsEnded && (arg == "--help" || arg == "-h")) {
      std::cout << help;
      return kExitOk;
    }
    if (!optionsEnded && arg == "--") {
      optionsEnded = true;
    } else if (!optionsEnded && arg.size() > 1 && arg.front() == '-') {
      return UsageError(command, "unknown option '" + arg + "'");
    } else {
      operands.push_back(arg);
    }
  }
  return std::nullopt;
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
