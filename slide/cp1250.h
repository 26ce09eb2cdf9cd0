#pragma once
// Windows-1250, the Polish ANSI code page in which descriptions are stored.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace kvl {

// The byte for a Unicode code point, or nothing when the code page lacks it.
std::optional<std::uint8_t> UnicodeToCp1250(char32_t codePoint);
// The code point of a byte; the five unassigned bytes give U+FFFD.
char32_t Cp1250ToUnicode(std::uint8_t byte);

// UTF-8 text to Windows-1250 bytes; nothing when the text is not valid UTF-8
// or holds a character the code page lacks.
std::optional<std::string> Utf8ToCp1250(std::string_view utf8);
// UTF-8 text to Windows-1250 bytes whatever it holds, for a description
// that is written anyway: a character the code page lacks, and each byte that
// is not UTF-8 (a file name can hold any bytes), becomes "?".
std::string Utf8ToCp1250OrQuestionMarks(std::string_view utf8);
// Windows-1250 bytes to UTF-8.
std::string Cp1250ToUtf8(std::string_view bytes);

}  // namespace kvl
