/*
 * Tests conversion between UTF-8 and a single-byte code page in both directions. It covers each
 * listed letter, mixed text and empty text. The strict conversion must give nullopt for characters
 * the page lacks and for malformed UTF-8. The lossy conversion puts one question mark per
 * character it cannot map. Unassigned bytes read as U+FFFD, and every other byte must round-trip.
 * A final test checks the whole table against the system's iconv and is skipped where iconv lacks
 * CP1250.
 */
#include <iconv.h>

#include <cstdint>
#include <optional>
#include <string>

#include <gtest/gtest.h>

#include "slide/cp1250.h"

namespace kvl {
namespace {

// Each row holds a gtest name, one character as UTF-8, and the byte it must convert to.
struct PolishLetter {
  const char* name;
  const char* utf8;
  std::uint8_t byte;
};

class PolishLetters : public ::testing::TestWithParam<PolishLetter> {};

// Both directions are checked, so an entry that is right only one way still fails.
TEST_P(PolishLetters, RoundTripThroughTheirCodePageByte) {
  const PolishLetter& letter = GetParam();
  EXPECT_EQ(Utf8ToCp1250(letter.utf8), std::string(1, static_cast<char>(letter.byte)));
  EXPECT_EQ(Cp1250ToUtf8(std::string(1, static_cast<char>(letter.byte))), letter.utf8);
}

// The name lambda uses each row's name, so names must be unique and made only of letters, digits
// and underscores.
INSTANTIATE_TEST_SUITE_P(
    Alphabet, PolishLetters,
    ::testing::Values(PolishLetter{"a_ogonek", "ą", 0xB9}, PolishLetter{"s_acute", "ś", 0x9C},
                      PolishLetter{"z_acute", "ź", 0x9F}, PolishLetter{"A_ogonek", "Ą", 0xA5},
                      PolishLetter{"S_acute", "Ś", 0x8C}, PolishLetter{"Z_acute", "Ź", 0x8F},
                      PolishLetter{"l_stroke", "ł", 0xB3}, PolishLetter{"L_stroke", "Ł", 0xA3},
                      PolishLetter{"z_dot", "ż", 0xBF}, PolishLetter{"Z_dot", "Ż", 0xAF},
                      PolishLetter{"e_ogonek", "ę", 0xEA}, PolishLetter{"o_acute", "ó", 0xF3},
                      PolishLetter{"c_acute", "ć", 0xE6}, PolishLetter{"n_acute", "ń", 0xF1},
                      PolishLetter{"E_ogonek", "Ę", 0xCA}, PolishLetter{"O_acute", "Ó", 0xD3},
                      PolishLetter{"C_acute", "Ć", 0xC6}, PolishLetter{"N_acute", "Ń", 0xD1},
                      PolishLetter{"euro", "€", 0x80}, PolishLetter{"sharp_s", "ß", 0xDF}),
    [](const auto& info) { return std::string(info.param.name); });

// The same text is checked both ways. Empty input gives an empty string, not nullopt.
TEST(Cp1250, MixedTextConvertsCharacterByCharacter) {
  EXPECT_EQ(Utf8ToCp1250("Zażółć gęślą jaźń"), "Za\xBF\xF3\xB3\xE6 g\xEA\x9Cl\xB9 ja\x9F\xF1");
  EXPECT_EQ(Cp1250ToUtf8("Za\xBF\xF3\xB3\xE6 g\xEA\x9Cl\xB9 ja\x9F\xF1"), "Zażółć gęślą jaźń");
  EXPECT_EQ(Utf8ToCp1250(""), "");
}

struct RefusedCase {
  const char* name;
  std::string utf8;
};

class Utf8Refusal : public ::testing::TestWithParam<RefusedCase> {};

// Every row must give nullopt rather than a partial result. The rows cover characters the page
// lacks and malformed UTF-8: a stray continuation, a cut sequence, overlong forms, a surrogate, a
// value past the Unicode range and an invalid lead byte.
TEST_P(Utf8Refusal, GivesNothing) { EXPECT_EQ(Utf8ToCp1250(GetParam().utf8), std::nullopt); }

INSTANTIATE_TEST_SUITE_P(Texts, Utf8Refusal,
                         ::testing::Values(RefusedCase{"o_stroke_not_in_page", "ok ø"},
                                           RefusedCase{"cjk_not_in_page", "日"},
                                           RefusedCase{"emoji_not_in_page", "\xF0\x9F\x98\x80"},
                                           RefusedCase{"replacement_character", "\xEF\xBF\xBD"},
                                           RefusedCase{"stray_continuation", "a\x80"},
                                           RefusedCase{"truncated_sequence", "a\xC5"},
                                           RefusedCase{"overlong_slash", "\xC0\xAF"},
                                           RefusedCase{"overlong_three_bytes", "\xE0\x80\xAF"},
                                           RefusedCase{"surrogate", "\xED\xA0\x80"},
                                           RefusedCase{"beyond_unicode", "\xF4\x90\x80\x80"},
                                           RefusedCase{"invalid_lead_byte", "\xFF"},
                                           // Windows-1250 bytes are not UTF-8.
                                           RefusedCase{"code_page_bytes", "\xB9"}),
                         [](const auto& info) { return std::string(info.param.name); });

struct LossyCase {
  const char* name;
  std::string utf8;
  std::string bytes;
};

class Utf8ToCp1250Lossy : public ::testing::TestWithParam<LossyCase> {};

// A question mark for each character the code page cannot hold.
TEST_P(Utf8ToCp1250Lossy, MarksWhatThePageLacks) {
  EXPECT_EQ(Utf8ToCp1250OrQuestionMarks(GetParam().utf8), GetParam().bytes);
}

INSTANTIATE_TEST_SUITE_P(
    Texts, Utf8ToCp1250Lossy,
    ::testing::Values(LossyCase{"empty", "", ""},
                      LossyCase{"polish_letters_as_the_strict_conversion", "Zażółć gęślą jaźń",
                                "Za\xBF\xF3\xB3\xE6 g\xEA\x9Cl\xB9 ja\x9F\xF1"},
                      LossyCase{"question_mark_itself", "a?b", "a?b"},
                      LossyCase{"o_stroke_not_in_page", "ok ø", "ok ?"},
                      LossyCase{"one_mark_per_character", "日本 €", "?? \x80"},
                      LossyCase{"emoji_is_one_character",
                                "a\xF0\x9F\x98\x80"
                                "b",
                                "a?b"},
                      LossyCase{"replacement_character", "\xEF\xBF\xBD", "?"},
                      LossyCase{"stray_continuation", "a\x80", "a?"},
                      LossyCase{"truncated_sequence_at_the_end", "a\xC5", "a?"},
                      // The byte after a broken lead starts afresh: here it begins "ł".
                      LossyCase{"truncated_sequence_then_a_letter", "\xC5\xC5\x82", "?\xB3"},
                      LossyCase{"overlong_slash_byte_by_byte", "\xC0\xAF", "??"},
                      LossyCase{"surrogate_byte_by_byte", "\xED\xA0\x80", "???"},
                      LossyCase{"code_page_bytes", "\xB9\xEA", "??"},
                      LossyCase{"nul_kept", std::string("a\0b", 3), std::string("a\0b", 3)}),
    [](const auto& info) { return std::string(info.param.name); });

// These bytes read as U+FFFD, and U+FFFD maps to no byte, so no text can encode to an unassigned
// byte.
TEST(Cp1250, UnassignedBytesGiveTheReplacementAndNothingMapsToThem) {
  for (std::uint8_t byte : {0x81, 0x83, 0x88, 0x90, 0x98}) {
    EXPECT_EQ(Cp1250ToUnicode(byte), U'\uFFFD') << int(byte);
    EXPECT_EQ(Cp1250ToUtf8(std::string(1, static_cast<char>(byte))), "\xEF\xBF\xBD");
  }
  EXPECT_EQ(UnicodeToCp1250(U'\uFFFD'), std::nullopt);
}

// Skipping the bytes that read as U+FFFD, every other byte must map back to itself, so no two
// bytes share a code point.
TEST(Cp1250, EveryAssignedByteRoundTrips) {
  for (int byte = 0; byte < 256; ++byte) {
    const char32_t codePoint = Cp1250ToUnicode(static_cast<std::uint8_t>(byte));
    if (codePoint == U'\uFFFD') continue;
    EXPECT_EQ(UnicodeToCp1250(codePoint), std::optional<std::uint8_t>(byte)) << byte;
  }
}

// The C library's own converter as an independent reference for the table.
TEST(Cp1250, AgreesWithTheSystemConverter) {
  // The target is UTF-32LE, so the four output bytes form one code point when joined low byte
  // first.
  iconv_t converter = ::iconv_open("UTF-32LE", "CP1250");
  if (converter == reinterpret_cast<iconv_t>(-1)) GTEST_SKIP() << "iconv lacks CP1250";
  for (int byte = 0; byte < 256; ++byte) {
    char in = static_cast<char>(byte);
    unsigned char out[4] = {};
    char* inPtr = &in;
    char* outPtr = reinterpret_cast<char*>(out);
    std::size_t inLeft = 1, outLeft = sizeof out;
    ::iconv(converter, nullptr, nullptr, nullptr, nullptr);
    const bool converted =
        ::iconv(converter, &inPtr, &inLeft, &outPtr, &outLeft) != std::size_t(-1);
    // For example, output {0x41, 0, 0, 0} gives 0x41. A byte iconv cannot convert is expected to
    // read as U+FFFD.
    const char32_t expected =
        converted ? char32_t(out[0] | out[1] << 8 | out[2] << 16 | out[3] << 24) : U'\uFFFD';
    EXPECT_EQ(Cp1250ToUnicode(static_cast<std::uint8_t>(byte)), expected) << "byte " << byte;
  }
  ::iconv_close(converter);
}

}  // namespace
}  // namespace kvl
