#include "convert/progress_text.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <optional>
#include <vector>

#include "base/utf8.h"

namespace kvl {

namespace {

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

}  // namespace

std::optional<ProgressFigures> FiguresOf(std::size_t done, std::size_t total, double seconds) {
  if (done == 0 || seconds <= 0) return std::nullopt;
  const double rate = static_cast<double>(done) / seconds;
  return ProgressFigures{rate, static_cast<double>(total - done) / rate};
}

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

std::string ProgressText(std::size_t done, std::size_t total, double seconds, std::string_view name,
                         unsigned columns) {
  std::string line = "[" + std::to_string(done) + "/" + std::to_string(total) + "] ";
  const unsigned room = columns > 0 ? columns - 1 : 0;
  if (const auto figures = FiguresOf(done, total, seconds)) {
    char text[64];
    std::snprintf(text, sizeof text, "%.1f slides/s, ", figures->rate);
    std::string timing = text + Duration(figures->secondsLeft) + " left: ";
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

std::string SummaryText(const BatchCounts& counts, double seconds) {
  const auto counted = [](std::size_t count, const char* one, const char* many) {
    return std::to_string(count) + " " + (count == 1 ? one : many);
  };
  std::string text = counted(counts.pictures, "picture", "pictures") + ": " +
                     counted(counts.written, "slide written", "slides written");
  if (counts.pairs > 0) text += ", " + counted(counts.pairs, "of them a pair", "of them pairs");
  if (counts.replaced > 0) text += ", " + std::to_string(counts.replaced) + " of them replaced";
  if (counts.failed > 0) text += ", " + std::to_string(counts.failed) + " failed";
  if (counts.left > 0) text += ", " + std::to_string(counts.left) + " left (newer slide)";
  if (counts.repeats > 0)
    text += ", " + counted(counts.repeats, "passed over as a repeat", "passed over as repeats");
  if (counts.notPictures > 0)
    text += ", " + counted(counts.notPictures, "not a picture", "not pictures");
  if (counts.foldersUnread > 0)
    text += ", " + counted(counts.foldersUnread, "folder not read", "folders not read");
  return text + ", " + Duration(seconds);
}

}  // namespace kvl
