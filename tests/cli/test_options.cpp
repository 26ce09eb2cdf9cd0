// The option scanner every `kvl` command reads its arguments with.

#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "cli/options/options.h"
#include "convert/refusal.h"

namespace kvl::cli {
namespace {

// What a scan of the test's table gave, as one line per option taken and
// the operands, or the problem.
struct Scan {
  // Each entry is the option as it was typed, joined to its value by '=', so "-j4" and "-j 4" both
  // record "-j=4", while "--jobs 3" records "--jobs=3"; the flag records only "quiet".
  std::vector<std::string> taken;
  // ScanOptions fills this with the operands and the help request; the cases compare just those
  // two members.
  CommandLine line;
  std::optional<std::string> problem;  // the Refusal's line, when there was one
};

// Runs ScanOptions over a fixed table of two value options and one flag, and turns a Refusal into
// scan.problem, so every case, failing or not, is compared as plain data.
Scan ScanWithTable(const std::vector<std::string>& args) {
  Scan scan;
  // Shared by both value options. A value of exactly "bad" throws before anything is recorded, and
  // value_refused_by_its_parser expects nothing taken, so its later "-q" shows that scanning stops
  // at the throw.
  const auto record = [&scan](const std::string& given, const std::string& value) {
    if (value == "bad") throw Refusal("bad value for " + given);
    scan.taken.push_back(given + "=" + value);
  };
  // 'j' gives "-j" as well as "--jobs"; a short name of 0 leaves "--text" with only its long form.
  // The empty help texts are not read by these cases.
  const Option options[] = {
      Option::Value('j', "jobs", "N", "", record),
      Option::Value(0, "text", "TEXT", "", record),
      Option::Flag('q', "quiet", "", [&scan] { scan.taken.push_back("quiet"); }),
  };
  try {
    // Whatever ScanOptions recorded before throwing stays in scan: short_missing_value keeps
    // operand "a", and problem_wins_over_help expects help set next to the problem.
    ScanOptions(args, options, scan.line);
  } catch (const Refusal& refusal) {
    scan.problem = refusal.what();
  }
  return scan;
}

// One table row: the arguments, then the expected taken entries, operands, help request and
// problem message.
struct ScanCase {
  const char* name;
  std::vector<std::string> args;
  std::vector<std::string> taken, operands;
  bool help;
  const char* problem;  // nullptr: none
};
// Lets gtest name a failing case by its name rather than dumping its bytes.
void PrintTo(const ScanCase& c, std::ostream* os) { *os << c.name; }

class OptionScan : public ::testing::TestWithParam<ScanCase> {};

TEST_P(OptionScan, TakesOptionsAndOperands) {
  const ScanCase& c = GetParam();
  const Scan scan = ScanWithTable(c.args);
  EXPECT_EQ(scan.taken, c.taken);
  EXPECT_EQ(scan.line.operands, c.operands);
  EXPECT_EQ(scan.line.help, c.help);
  // A null problem becomes nullopt, so "no problem" and an expected message compare through the
  // same optional.
  EXPECT_EQ(scan.problem, c.problem ? std::optional<std::string>(c.problem) : std::nullopt);
}

// The generator turns each case's name into its test name, so names must stay unique and made of
// letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(
    Table, OptionScan,
    ::testing::Values(
        ScanCase{"operands_in_order", {"b", "a"}, {}, {"b", "a"}, false, nullptr},
        ScanCase{"short_value_apart", {"-j", "4", "a"}, {"-j=4"}, {"a"}, false, nullptr},
        ScanCase{"short_value_attached", {"-j4"}, {"-j=4"}, {}, false, nullptr},
        ScanCase{"short_value_attached_dash", {"-j-1"}, {"-j=-1"}, {}, false, nullptr},
        ScanCase{"long_value_apart", {"--jobs", "3"}, {"--jobs=3"}, {}, false, nullptr},
        ScanCase{"long_value_after_equals", {"--text=a=b"}, {"--text=a=b"}, {}, false, nullptr},
        ScanCase{"long_empty_value", {"--text="}, {"--text="}, {}, false, nullptr},
        ScanCase{"value_may_look_like_an_option",
                 {"--text", "--jobs"},
                 {"--text=--jobs"},
                 {},
                 false,
                 nullptr},
        ScanCase{"flags_short_and_long", {"-q", "--quiet"}, {"quiet", "quiet"}, {}, false, nullptr},
        ScanCase{"later_value_repeats", {"-j1", "-j2"}, {"-j=1", "-j=2"}, {}, false, nullptr},
        ScanCase{
            "double_dash_ends_options", {"--", "-j", "--x"}, {}, {"-j", "--x"}, false, nullptr},
        ScanCase{"lone_dash_is_an_operand", {"-"}, {}, {"-"}, false, nullptr},
        ScanCase{"help_short", {"a", "-h"}, {}, {"a"}, true, nullptr},
        ScanCase{"help_long", {"--help", "a"}, {}, {"a"}, true, nullptr},
        ScanCase{"unknown_long", {"--colour", "red"}, {}, {}, false, "unknown option '--colour'"},
        ScanCase{"unknown_long_with_value",
                 {"--colour=red"},
                 {},
                 {},
                 false,
                 "unknown option '--colour'"},
        ScanCase{"unknown_short", {"-x"}, {}, {}, false, "unknown option '-x'"},
        ScanCase{"prefix_of_a_long_name", {"--job=2"}, {}, {}, false, "unknown option '--job'"},
        ScanCase{"flag_with_letters_after", {"-qz"}, {}, {}, false, "unknown option '-qz'"},
        ScanCase{
            "flag_with_value", {"--quiet=yes"}, {}, {}, false, "option '--quiet' takes no value"},
        ScanCase{"short_missing_value", {"a", "-j"}, {}, {"a"}, false, "option '-j' needs a value"},
        ScanCase{"long_missing_value", {"--text"}, {}, {}, false, "option '--text' needs a value"},
        ScanCase{"value_refused_by_its_parser",
                 {"--jobs=bad", "-q"},
                 {},
                 {},
                 false,
                 "bad value for --jobs"},
        ScanCase{"problem_wins_over_help", {"--help", "-x"}, {}, {}, true, "unknown option '-x'"}),
    [](const auto& info) { return std::string(info.param.name); });

// ---------------------------------------------------------------------------
// The help text's lines, made from a table

const Option kHelpTable[] = {
    Option::Value('j', "jobs", "N", "converts N at a time\n(default: every core)", {}),
    Option::Value(0, "text", "TEXT", "description", {}),
    Option::Value('o', "output-dir", "DIR", "into DIR", {}),
    Option::Flag('q', "quiet", "failures only", {}),
    Option::Flag(0, "auto-orient", "upright", {}),
};

// column is where every help text starts, counted from the start of the line.
struct HelpCase {
  const char* name;
  // A label and its text, as HelpOf builds them from an option or as written by hand like the "--"
  // row.
  std::vector<HelpEntry> entries;
  std::size_t column;
  std::string lines;
};
void PrintTo(const HelpCase& c, std::ostream* os) { *os << c.name; }

class OptionHelp : public ::testing::TestWithParam<HelpCase> {};

TEST_P(OptionHelp, LinesUpTheTexts) {
  // Each text line after the first is indented to the column, as the "(default: every core)" line
  // shows.
  EXPECT_EQ(HelpLines(GetParam().entries, GetParam().column), GetParam().lines);
}

// The text shares the label's line only while label plus its two-space indent is shorter than
// column: "  --auto-orient" is 15 characters, so at 16 one space is left before "upright", while
// at 15 the text moves below.
INSTANTIATE_TEST_SUITE_P(
    Table, OptionHelp,
    ::testing::Values(
        HelpCase{"short_and_long_padded_to_the_column",
                 {HelpOf(kHelpTable[0])},
                 16,
                 "  -j, --jobs N  converts N at a time\n"
                 "                (default: every core)\n"},
        HelpCase{"long_only", {HelpOf(kHelpTable[1])}, 16, "  --text TEXT   description\n"},
        HelpCase{"label_too_long_puts_the_text_below",
                 {HelpOf(kHelpTable[2])},
                 16,
                 "  -o, --output-dir DIR\n"
                 "                into DIR\n"},
        HelpCase{"label_one_short_of_the_column",
                 {HelpOf(kHelpTable[4])},
                 16,
                 "  --auto-orient upright\n"},
        HelpCase{"label_reaching_the_column_goes_above",
                 {HelpOf(kHelpTable[4])},
                 15,
                 "  --auto-orient\n"
                 "               upright\n"},
        HelpCase{"entries_in_their_order",
                 {HelpOf(kHelpTable[3]), {"--", "ends the options"}},
                 19,
                 "  -q, --quiet      failures only\n"
                 "  --               ends the options\n"}),
    [](const auto& info) { return std::string(info.param.name); });

// Pick returns the options named, in that order and with repeats; HelpOfAll joins their labels
// with ", " into one entry. The first label line is 76 characters and 78 with its indent; adding "
// --text TEXT," would pass 80, so the rest wraps with a two-space indent.
TEST(OptionHelp, SharedTextListsTheLabelsWithinEightyColumns) {
  const std::vector<const Option*> all =
      Pick(kHelpTable, {"text", "jobs", "output-dir", "quiet", "auto-orient", "text", "jobs"});
  const HelpEntry entry = HelpOfAll(all, "as they say");
  EXPECT_EQ(entry.label,
            "--text TEXT, -j, --jobs N, -o, --output-dir DIR, -q, --quiet, --auto-orient,\n"
            "  --text TEXT, -j, --jobs N");
  // The label is longer than the column, so HelpLines prints it as it is and puts the text below
  // at column 16.
  EXPECT_EQ(HelpLines(std::vector<HelpEntry>{entry}, 16),
            "  " + entry.label + "\n                as they say\n");
}

// Options are bracketed and use the short name where there is one. Continuation lines are indented
// 19 spaces, the width of "Usage: kvl convert ", so they line up under the first bracket.
TEST(OptionHelp, SynopsisUsesShortNamesAndWrapsUnderTheFirstOption) {
  const std::vector<const Option*> shown =
      Pick(kHelpTable, {"text", "jobs", "output-dir", "quiet", "auto-orient", "text", "text"});
  EXPECT_EQ(Synopsis("Usage: kvl convert", shown, "PICTURE..."),
            "Usage: kvl convert [--text TEXT] [-j N] [-o DIR] [-q] [--auto-orient]\n"
            "                   [--text TEXT] [--text TEXT] PICTURE...\n");
  // With no options, the operands follow the prefix after one space.
  EXPECT_EQ(Synopsis("Usage: kvl x", {}, "A B"), "Usage: kvl x A B\n");
}

// "recursive" is not in kHelpTable, so Pick throws rather than returning a shorter list.
TEST(OptionHelp, PickRefusesAnOptionTheTableLacks) {
  EXPECT_THROW(Pick(kHelpTable, {"jobs", "recursive"}), std::logic_error);
}

}  // namespace
}  // namespace kvl::cli
