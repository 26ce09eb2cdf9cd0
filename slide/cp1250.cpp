/*
 * Converts between Unicode and a single-byte code page through one 128-entry table for bytes
 * 0x80-0xFF; bytes below 0x80 stand for themselves. Decoding a byte is one table lookup, while
 * encoding a code point scans the table for it. The UTF-8 functions chain these with NextCodePoint
 * on the way in and AppendUtf8 on the way out. Utf8ToCp1250 gives up on the first bad sequence or
 * missing character, and Utf8ToCp1250OrQuestionMarks writes "?" instead and goes on.
 */
#include "slide/cp1250.h"

#include <array>

#include "base/utf8.h"

namespace kvl {

namespace {

// Fills the table's unassigned bytes, and UnicodeToCp1250 refuses it outright so that U+FFFD never
// encodes to one of them.
constexpr char32_t kReplacement = 0xFFFD;

// What stands for a character the code page lacks.
constexpr std::uint8_t kMissing = '?';

// Code points of bytes 0x80-0xFF; 0x00-0x7F are ASCII. The five bytes the
// code page leaves unassigned hold U+FFFD, which nothing maps back to.
constexpr std::array<char32_t, 128> kHighHalf{
    // 0x80
    0x20AC,
    kReplacement,
    0x201A,
    kReplacement,
    0x201E,
    0x2026,
    0x2020,
    0x2021,
    kReplacement,
    0x2030,
    0x0160,
    0x2039,
    0x015A,
    0x0164,
    0x017D,
    0x0179,
    // 0x90
    kReplacement,
    0x2018,
    0x2019,
    0x201C,
    0x201D,
    0x2022,
    0x2013,
    0x2014,
    kReplacement,
    0x2122,
    0x0161,
    0x203A,
    0x015B,
    0x0165,
    0x017E,
    0x017A,
    // 0xA0
    0x00A0,
    0x02C7,
    0x02D8,
    0x0141,
    0x00A4,
    0x0104,
    0x00A6,
    0x00A7,
    0x00A8,
    0x00A9,
    0x015E,
    0x00AB,
    0x00AC,
    0x00AD,
    0x00AE,
    0x017B,
    // 0xB0
    0x00B0,
    0x00B1,
    0x02DB,
    0x0142,
    0x00B4,
    0x00B5,
    0x00B6,
    0x00B7,
    0x00B8,
    0x0105,
    0x015F,
    0x00BB,
    0x013D,
    0x02DD,
    0x013E,
    0x017C,
    // 0xC0
    0x0154,
    0x00C1,
    0x00C2,
    0x0102,
    0x00C4,
    0x0139,
    0x0106,
    0x00C7,
    0x010C,
    0x00C9,
    0x0118,
    0x00CB,
    0x011A,
    0x00CD,
    0x00CE,
    0x010E,
    // 0xD0
    0x0110,
    0x0143,
    0x0147,
    0x00D3,
    0x00D4,
    0x0150,
    0x00D6,
    0x00D7,
    0x0158,
    0x016E,
    0x00DA,
    0x0170,
    0x00DC,
    0x00DD,
    0x0162,
    0x00DF,
    // 0xE0
    0x0155,
    0x00E1,
    0x00E2,
    0x0103,
    0x00E4,
    0x013A,
    0x0107,
    0x00E7,
    0x010D,
    0x00E9,
    0x0119,
    0x00EB,
    0x011B,
    0x00ED,
    0x00EE,
    0x010F,
    // 0xF0
    0x0111,
    0x0144,
    0x0148,
    0x00F3,
    0x00F4,
    0x0151,
    0x00F6,
    0x00F7,
    0x0159,
    0x016F,
    0x00FA,
    0x0171,
    0x00FC,
    0x00FD,
    0x0163,
    0x02D9,
};

// Writes one code point as one, two or three UTF-8 bytes by its size; for instance 0xA0 is below
// 0x800 and gives 0xC0 | 0x02 = 0xC2, then 0x80 | 0x20 = 0xA0.
void AppendUtf8(std::string& out, char32_t c) {
  if (c < 0x80) {
    out += static_cast<char>(c);
  } else if (c < 0x800) {
    out += static_cast<char>(0xC0 | (c >> 6));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else {
    // Every code point of the code page lies in the Basic Multilingual Plane.
    out += static_cast<char>(0xE0 | (c >> 12));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  }
}

}  // namespace

// Below 0x80 the code point is its own byte; above, the index of the first matching table entry
// plus 0x80 is the byte, so a search over 128 entries per character.
std::optional<std::uint8_t> UnicodeToCp1250(char32_t codePoint) {
  if (codePoint < 0x80) return static_cast<std::uint8_t>(codePoint);
  if (codePoint == kReplacement) return std::nullopt;
  for (std::size_t i = 0; i < kHighHalf.size(); ++i)
    if (kHighHalf[i] == codePoint) return static_cast<std::uint8_t>(0x80 + i);
  return std::nullopt;
}

// A byte is at most 0xFF, so byte - 0x80 always indexes within the 128 entries.
char32_t Cp1250ToUnicode(std::uint8_t byte) {
  return byte < 0x80 ? char32_t{byte} : kHighHalf[byte - 0x80];
}

// Strict: any undecodable sequence or character the table lacks discards everything converted so
// far. Every character takes at least one UTF-8 byte and gives exactly one output byte, hence the
// reserve.
std::optional<std::string> Utf8ToCp1250(std::string_view utf8) {
  std::string bytes;
  bytes.reserve(utf8.size());
  for (std::size_t i = 0; i < utf8.size();) {
    // The loop has no step of its own; it moves on only as NextCodePoint moves i.
    const std::optional<char32_t> codePoint = NextCodePoint(utf8, i);
    if (!codePoint) return std::nullopt;
    const std::optional<std::uint8_t> byte = UnicodeToCp1250(*codePoint);
    if (!byte) return std::nullopt;
    bytes += static_cast<char>(*byte);
  }
  return bytes;
}

std::string Utf8ToCp1250OrQuestionMarks(std::string_view utf8) {
  std::string bytes;
  bytes.reserve(utf8.size());
  for (std::size_t i = 0; i < utf8.size();) {
    const std::optional<char32_t> codePoint = NextCodePoint(utf8, i);
    if (!codePoint) {
      ++i;  // one "?" for each byte that starts no character
      bytes += kMissing;
      continue;
    }
    // A decoded character that the table lacks is replaced by "?", one byte as well.
    bytes += static_cast<char>(UnicodeToCp1250(*codePoint).value_or(kMissing));
  }
  return bytes;
}

std::string Cp1250ToUtf8(std::string_view bytes) {
  std::string utf8;
  // Each byte gives at most three UTF-8 bytes, U+FFFD included, so this reserve covers the whole
  // result.
  utf8.reserve(bytes.size() * 3);
  for (char b : bytes) AppendUtf8(utf8, Cp1250ToUnicode(static_cast<std::uint8_t>(b)));
  return utf8;
}

}  // namespace kvl
