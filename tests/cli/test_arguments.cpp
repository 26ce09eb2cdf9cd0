// The values `kvl convert` takes from its command line.

#include <optional>
#include <string>

#include <gtest/gtest.h>

#include "base/named_colors.h"
#include "cli/options/arguments.h"

namespace kvl::cli {
namespace {

// One row of the colour table: `name` labels the test instance, `text` is what ParseColor gets,
// and `color` is the expected result, with std::nullopt meaning the text must be refused.
struct ColorCase {
  const char* name;
  const char* text;
  std::optional<TColor> color;
};
// GoogleTest prints a failing parameter with PrintTo, so only the row's name appears instead of a
// byte dump of the struct.
void PrintTo(const ColorCase& c, std::ostream* os) { *os << c.name; }

class ColorArgument : public ::testing::TestWithParam<ColorCase> {};

TEST_P(ColorArgument, ParsesNamesAndHex) {
  const ColorCase& c = GetParam();
  // The text is quoted in the failure message so that leading, trailing and doubled spaces can be
  // seen.
  EXPECT_EQ(ParseColor(c.text), c.color) << '"' << c.text << '"';
}

// Names match whatever the case and spacing between words ("money green", "MoneyGreen", "  sky
// blue "), but there is no prefix matching ("Mone") and no spelling outside the list. Hex needs a
// '#' directly followed by exactly six hex digits of either case. The lambda names each instance
// after the row, so row names must be unique and made only of letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(
    Table, ColorArgument,
    ::testing::Values(
        ColorCase{"list_name", "Yellow", 0x0000FFFF}, ColorCase{"lower_case", "navy", 0x00800000},
        ColorCase{"two_words_lower", "money green", 0x00C0DCC0},
        ColorCase{"two_words_joined", "MoneyGreen", 0x00C0DCC0},
        ColorCase{"two_words_upper", "MONEY GREEN", 0x00C0DCC0},
        ColorCase{"extra_spaces", "  sky   blue ", 0x00F0CAA6},
        ColorCase{"medium_gray", "Medium Gray", 0x00A4A0A0},
        ColorCase{"hex_upper", "#FF8000", MakeColor(0xFF, 0x80, 0x00)},
        ColorCase{"hex_lower", "#0a0b0c", MakeColor(0x0A, 0x0B, 0x0C)},
        ColorCase{"hex_mixed", "#aBcDeF", MakeColor(0xAB, 0xCD, 0xEF)},
        ColorCase{"hex_black", "#000000", clBlack}, ColorCase{"hex_short", "#FFF", std::nullopt},
        ColorCase{"hex_long", "#FF80001", std::nullopt},
        ColorCase{"hex_bad_digit", "#FF80G0", std::nullopt},
        ColorCase{"hex_without_hash", "FF8000", std::nullopt},
        ColorCase{"hex_with_space", "# FF800", std::nullopt},
        ColorCase{"custom_entry", "Custom...", std::nullopt},
        ColorCase{"platform_identifier", "clRed", std::nullopt},
        ColorCase{"not_a_list_colour", "orange", std::nullopt},
        ColorCase{"grey_spelling", "grey", std::nullopt},
        ColorCase{"prefix_only", "Mone", std::nullopt}, ColorCase{"blank", "   ", std::nullopt},
        ColorCase{"empty", "", std::nullopt}),
    [](const auto& info) { return std::string(info.param.name); });

// Every entry of kNamedColors is checked, so a name added to the list that the parser cannot read
// fails here.
TEST(ColorArgument, EveryListNameParsesToItsColor) {
  for (const NamedColor& entry : kNamedColors)
    EXPECT_EQ(ParseColor(entry.name), entry.color) << entry.name;
}

// One row of the description table: `utf8` is the input, and `bytes` is the expected Windows-1250
// text, or std::nullopt when the input must be refused.
struct DescriptionCase {
  const char* name;
  std::string utf8;
  std::optional<std::string> bytes;
};
void PrintTo(const DescriptionCase& c, std::ostream* os) { *os << c.name; }

class DescriptionArgument : public ::testing::TestWithParam<DescriptionCase> {};

TEST_P(DescriptionArgument, ConvertsToWindows1250) {
  const DescriptionCase& c = GetParam();
  EXPECT_EQ(ParseDescription(c.utf8), c.bytes);
}

// The limit of 32 is counted in converted characters, not UTF-8 bytes. A character the code page
// lacks, an emoji, a truncated sequence ("ab\xC5") and an overlong encoding ("\xC0\xAF") are
// refused rather than replaced.
INSTANTIATE_TEST_SUITE_P(
    Table, DescriptionArgument,
    ::testing::Values(
        DescriptionCase{"ascii", "Wakacje 2004", "Wakacje 2004"}, DescriptionCase{"empty", "", ""},
        // ą ć ę ł ń ó ś ź ż and Ł: one byte each in the code page.
        DescriptionCase{
            "polish_letters",
            "\xC4\x85\xC4\x87\xC4\x99\xC5\x82\xC5\x84\xC3\xB3\xC5\x9B\xC5\xBA\xC5\xBC\xC5\x81",
            "\xB9\xE6\xEA\xB3\xF1\xF3\x9C\x9F\xBF\xA3"},
        DescriptionCase{"exactly_32", std::string(32, 'x'), std::string(32, 'x')},
        DescriptionCase{"33_is_too_long", std::string(33, 'x'), std::nullopt},
        // 32 two-byte characters are 64 bytes of UTF-8 but 32 characters.
        DescriptionCase{"32_polish_letters",
                        [] {
                          std::string s;
                          // Each pass appends the two bytes of ł (C5 82), which becomes the single
                          // byte B3.
                          for (int i = 0; i < 32; ++i) s += "\xC5\x82";
                          return s;
                        }(),
                        std::string(32, '\xB3')},
        DescriptionCase{"33_polish_letters",
                        [] {
                          std::string s;
                          // 33 passes give 66 bytes, one character over the limit, so the whole
                          // input is refused.
                          for (int i = 0; i < 33; ++i) s += "\xC5\x82";
                          return s;
                        }(),
                        std::nullopt},
        DescriptionCase{"character_the_code_page_lacks", "caf\xC3\xA8", std::nullopt},  // è
        DescriptionCase{"emoji", "hi \xF0\x9F\x98\x80", std::nullopt},
        DescriptionCase{"invalid_utf8", "ab\xC5", std::nullopt},
        DescriptionCase{"overlong_utf8", "\xC0\xAF", std::nullopt}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace kvl::cli
