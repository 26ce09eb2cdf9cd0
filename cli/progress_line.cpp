#include "cli/progress_line.h"

#include <sys/ioctl.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <iostream>
#include <optional>
#include <vector>

#include "base/utf8.h"
#include "cli/report.h"

namespace kvl::cli {

namespace {

// Erases from the cursor to the end of the line (ECMA-48 EL).
constexpr std::string_view kEraseToEnd = "\x1B[K";

constexpr unsigned kDefaultColumns = 80;

// The columns of the name that the rate and time left never take: enough
// for the end of a file name.
constexpr unsigned kNameColumnsKept = 12;

// Columns a code point takes: two for the East Asian wide and full-width
// blocks and the emoji, one for the rest (a combining mark counted as one
// only shortens the line).
unsigned GlyphColumns(char32_t c) {
  const bool wide = (c >= 0x1100 && c <= 0x115F) || (c >= 0x2E80 && c <= 0xA4CF) ||
                    (c >= 0xAC00 && c <= 0xD7A3) || (c >= 0xF900 && c <= 0xFAFF) ||
                    (c >= 0xFE30 && c <= 0xFE4F) || (c >= 0xFF00 && c <= 0xFF60) ||
                    (c >= 0xFFE0 && c <= 0xFFE6) || (c >= 0x1F300 && c <= 0x1FAFF) ||
                    (c >= 0x20000 && c <= 0x3FFFD);
  return wide ? 2 : 1;
}

// The columns of each code point of `text` (safe for a terminal: printable
// ASCII and well-formed UTF-8), with the byte where each one starts.
struct Glyph {
  std::size_t offset;
  unsigned columns;
};
std::vector<Glyph> GlyphsOf(std::string_view text) {
  std::vector<Glyph> glyphs;
  for (std::size_t i = 0; i < text.size();) {
    const std::size_t at = i;
    const std::optional<char32_t> c = NextCodePoint(text, i);
    if (!c) ++i;  // not expected here; a byte is one column
    glyphs.push_back({at, c ? GlyphColumns(*c) : 1});
  }
  return glyphs;
}

unsigned TextColumns(std::string_view text) {
  unsigned columns = 0;
  for (const Glyph& glyph : GlyphsOf(text)) columns += glyph.columns;
  return columns;
}

// The end of `text` that fits in `room` columns, "..." in front when cut.
std::string TailWithin(std::string_view text, unsigned room) {
  if (TextColumns(text) <= room) return std::string(text);
  constexpr std::string_view kCut = "...";
  if (room < kCut.size()) return std::string(kCut.substr(0, room));
  const std::vector<Glyph> glyphs = GlyphsOf(text);
  unsigned used = kCut.size();
  std::size_t from = text.size();
  for (auto glyph = glyphs.rbegin(); glyph != glyphs.rend(); ++glyph) {
    if (used + glyph->columns > room) break;
    used += glyph->columns;
    from = glyph->offset;
  }
  return std::string(kCut) + std::string(text.substr(from));
}

// "M:SS", or "H:MM:SS" from an hour on.
std::string Duration(double seconds) {
  const auto whole = static_cast<unsigned long long>(std::llround(std::max(seconds, 0.0)));
  char text[32];
  if (whole >= 3600)
    std::snprintf(text, sizeof text, "%llu:%02llu:%02llu", whole / 3600, whole / 60 % 60,
                  whole % 60);
  else
    std::snprintf(text, sizeof text, "%llu:%02llu", whole / 60, whole % 60);
  return text;
}

}  // namespace

std::string ProgressText(std::size_t done, std::size_t total, double seconds, std::string_view name,
                         unsigned columns) {
  std::string line = "[" + std::to_string(done) + "/" + std::to_string(total) + "] ";
  const unsigned room = columns > 0 ? columns - 1 : 0;
  if (done > 0 && seconds > 0) {
    const double rate = static_cast<double>(done) / seconds;
    char text[64];
    std::snprintf(text, sizeof text, "%.1f slides/s, ", rate);
    std::string timing = text + Duration(static_cast<double>(total - done) / rate) + " left: ";
    // On a narrow terminal the name keeps some room, and the rate goes first.
    const unsigned nameRoom = std::min(kNameColumnsKept, TextColumns(name));
    if (line.size() + timing.size() + nameRoom <= room) line += timing;
  }
  if (line.size() >= room) {
    line.resize(room);  // all ASCII so far
    return line;
  }
  return line + TailWithin(name, room - static_cast<unsigned>(line.size()));
}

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

void ProgressLine::Clear() { std::cerr << '\r' << kEraseToEnd << std::flush; }

}  // namespace kvl::cli
