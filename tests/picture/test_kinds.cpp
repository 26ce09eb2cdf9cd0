// The table of picture kinds: its rows, the reader each row makes, and the
// lists outside the code (desktop entry, AppStream data, bash completion,
// usage texts, manual pages, package description) that must name exactly its
// kinds.

#include <algorithm>
#include <cctype>
#include <functional>
#include <regex>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>

#include "picture/kinds.h"
#include "picture/reader_choice.h"
#include "tests/support/test_bmp_support.h"
#include "tests/support/test_caption_support.h"
#include "tests/support/test_kinds_support.h"
#include "tests/support/test_support.h"

namespace kvl {
namespace {

using test::Bytes;

// Takes its vector by value and returns it sorted, so a list read from a file and a list built
// from the table compare equal whatever order either was written in.
std::vector<std::string> Sorted(std::vector<std::string> names) {
  std::sort(names.begin(), names.end());
  return names;
}

// Flattens every row's extensions and keeps duplicates, so that after sorting
// RowsAreWellFormedAndDistinct can find an extension named twice as two equal neighbours.
std::vector<std::string> TableExtensions() {
  std::vector<std::string> all;
  for (const PictureKind& kind : PictureKindTable())
    for (std::string_view extension : kind.extensions) all.emplace_back(extension);
  return Sorted(all);
}

// Built like TableExtensions, but from each row's MIME types; duplicates stay for the same check.
std::vector<std::string> TableMimeTypes() {
  std::vector<std::string> all;
  for (const PictureKind& kind : PictureKindTable())
    for (std::string_view type : kind.mimeTypes) all.emplace_back(type);
  return Sorted(all);
}

// Paths are taken relative to the source tree root given by KVL_SOURCE_DIR, while BuiltFile reads
// under KVL_BINARY_DIR, where the build writes the generated files.
std::string SourceFile(const std::string& relative) {
  return test::ReadText(std::string(KVL_SOURCE_DIR) + "/" + relative);
}

// A file the build made from its template and the table.
std::string BuiltFile(const std::string& relative) {
  return test::ReadText(std::string(KVL_BINARY_DIR) + "/" + relative);
}

// Every first group of `pattern`'s matches in `text`.
std::vector<std::string> Captures(const std::string& text, const std::string& pattern) {
  // Each match adds only its first capture group, in file order; text without a match gives an
  // empty vector, which the callers' size checks or comparisons then report.
  std::vector<std::string> found;
  const std::regex re(pattern);
  for (auto it = std::sregex_iterator(text.begin(), text.end(), re); it != std::sregex_iterator();
       ++it)
    found.push_back((*it)[1].str());
  return found;
}

std::vector<std::string> Split(const std::string& list, char separator) {
  std::vector<std::string> parts;
  std::string part;
  // Appending one separator to the copy flushes the last part; empty parts are dropped, so "a;;b;"
  // gives {"a", "b"} and a trailing ';' in a MimeType line adds no empty type.
  for (char c : list + separator) {
    if (c != separator) {
      part += c;
    } else if (!part.empty()) {
      parts.push_back(part);
      part.clear();
    }
  }
  return parts;
}

TEST(KindTable, RowsAreWellFormedAndDistinct) {
  std::set<std::string> names;
  for (const PictureKind& kind : PictureKindTable()) {
    SCOPED_TRACE(std::string(kind.name));
    // set::insert reports false for a name already present, so a repeated row name fails here
    // under its own trace.
    EXPECT_TRUE(names.insert(std::string(kind.name)).second) << "a second row of this name";
    EXPECT_FALSE(kind.extensions.empty());
    EXPECT_FALSE(kind.mimeTypes.empty());
    for (std::string_view extension : kind.extensions)
      EXPECT_TRUE(
          !extension.empty() &&
          std::all_of(extension.begin(), extension.end(),
                      [](char c) { return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9'); }))
          << "extension '" << extension << "' is not lower-case letters and digits";
    for (std::string_view type : kind.mimeTypes) EXPECT_TRUE(type.starts_with("image/")) << type;
  }
  // Both lists come back sorted, so any value held by two rows, or twice by one row, sits in
  // adjacent slots and adjacent_find stops there.
  const std::vector<std::string> extensions = TableExtensions(), types = TableMimeTypes();
  EXPECT_EQ(std::adjacent_find(extensions.begin(), extensions.end()), extensions.end())
      << "an extension in two rows";
  EXPECT_EQ(std::adjacent_find(types.begin(), types.end()), types.end())
      << "a MIME type in two rows";
}

// The window also opens slides (packaging/kvl-converter-mime.xml's type).
std::vector<std::string> TableMimeTypesAndTheSlides() {
  std::vector<std::string> types = TableMimeTypes();
  // The slide type is appended before sorting so the desktop entry and AppStream lists, which also
  // hold it, compare equal to the table's types plus this one.
  types.emplace_back("image/x-kvl-slide");
  return Sorted(types);
}

TEST(KindTable, DesktopEntryOffersExactlyTheTablesTypes) {
  // The pattern needs a newline before "MimeType=", and exactly one such line must be found; its
  // value is then split on ';'.
  const auto lines = Captures(BuiltFile("ui/kvl-converter.desktop"), "\nMimeType=([^\n]*)");
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(Sorted(Split(lines[0], ';')), TableMimeTypesAndTheSlides());
}

TEST(KindTable, AppStreamDataProvidesExactlyTheTablesTypes) {
  const auto types = Captures(test::ReadText(KVL_METAINFO_FILE), "<mediatype>([^<]*)</mediatype>");
  EXPECT_EQ(Sorted(types), TableMimeTypesAndTheSlides());
}

TEST(KindTable, BashCompletionOffersExactlyTheTablesExtensions) {
  const auto lists =
      Captures(BuiltFile("packaging/kvl"), "\n_kvl_picture_extensions=\\(([^)]*)\\)");
  ASSERT_EQ(lists.size(), 1u);
  EXPECT_EQ(Sorted(Split(lists[0], ' ')), TableExtensions());
}

TEST(KindTable, UsageTextNamesEveryKindInTheTablesOrder) {
  // The exact words and order of the table's kinds, notes included; a new or reordered row changes
  // this string and the help text checked below.
  EXPECT_EQ(KindsInWords(),
            "BMP, JPEG, PNG, GIF (its first frame), WebP, TIFF (its first page), HEIC/HEIF and "
            "AVIF");
  test::ScratchDir dir;
  const test::Outcome help = test::RunKvl(dir, {"convert", "--help"});
  EXPECT_EQ(help.status, 0);
  // Broken between words at the paragraph's width, as it always was.
  EXPECT_NE(
      help.out.find("\nPictures may be BMP, JPEG, PNG, GIF (its first frame), WebP, TIFF (its\n"
                    "first page), HEIC/HEIF and AVIF. A file whose extension (after the last\n"
                    "\".\") begins with \"bmp\" in any letter case is read as a bitmap, every\n"
                    "other file as JPEG; a file that reader refuses is read as the kind its\n"
                    "first bytes show.\n\nOptions:\n"),
      std::string::npos)
      << help.out;
}

TEST(KindTable, CommandsHelpNamesEveryKindInTheTablesOrder) {
  test::ScratchDir dir;
  const test::Outcome help = test::RunKvl(dir, {"--help"});
  EXPECT_EQ(help.status, 0);
  EXPECT_NE(
      help.out.find("\nTurns pictures (BMP, JPEG, PNG, GIF, WebP, TIFF, HEIC/HEIF, AVIF) into\n"
                    "slide files (.kvl): "),
      std::string::npos)
      << help.out;
}

// The text with every run of spaces and line breaks made one space, as a
// manual page's or a description's paragraph reads.
std::string Flowed(const std::string& text) {
  // Drops leading spaces and newlines and turns every later run of them into one space, so "a \n
  // b" becomes "a b"; a run at the end leaves a single trailing space, and tabs are kept as they
  // are.
  std::string flowed;
  for (char c : text) {
    const bool space = c == ' ' || c == '\n';
    if (space && (flowed.empty() || flowed.back() == ' ')) continue;
    flowed += space ? ' ' : c;
  }
  return flowed;
}

// The kinds beyond BMP and JPEG (those read by content after the chosen
// reader refused a file), as prose names them: "PNG, GIF, ... `last` AVIF",
// with each kind's note in parentheses when `notes`.
std::string LibraryKindsPhrase(std::string_view last, bool notes) {
  std::vector<std::string> names;
  for (const PictureKind& kind : PictureKindTable()) {
    // The seed rows are found by address, not by name, which relies on BitmapKind() and JpegKind()
    // referring to rows inside the table, as SeedKindsLeadTheTable checks.
    if (&kind == &BitmapKind() || &kind == &JpegKind()) continue;
    names.emplace_back(kind.name);
    if (notes && !kind.note.empty()) names.back() += " (" + std::string(kind.note) + ")";
  }
  std::string phrase;
  for (std::size_t i = 0; i < names.size(); ++i) {
    // Names after the first are joined with ", ", except the last, which follows `last`: PNG, GIF
    // and AVIF with "or" give "PNG, GIF or AVIF".
    if (i > 0) phrase += i + 1 == names.size() ? " " + std::string(last) + " " : ", ";
    phrase += names[i];
  }
  return phrase;
}

TEST(KindTable, SeedKindsLeadTheTable) {
  ASSERT_GE(PictureKindTable().size(), 2u);
  // Compared by address, so these must be the very table entries and not copies of them.
  EXPECT_EQ(&PictureKindTable()[0], &BitmapKind());
  EXPECT_EQ(&PictureKindTable()[1], &JpegKind());
  EXPECT_EQ(BitmapKind().name, "BMP");
  EXPECT_EQ(JpegKind().name, "JPEG");
  EXPECT_EQ(LibraryKindsPhrase("or", false), "PNG, GIF, WebP, TIFF, HEIC/HEIF or AVIF");
}

// The manual pages and the package description stay as written (their line
// breaks are where an editor put them); their lists of kinds must be the
// table's, in its order.
struct ProseCase {
  const char* name;
  const char* file;  // under the source tree
  std::string expected;
};
void PrintTo(const ProseCase& c, std::ostream* os) { *os << c.name; }

// The strings of the package description's string(CONCAT ...), joined.
std::string PackageDescription(const std::string& cmake) {
  const std::size_t start = cmake.find("string(CONCAT CPACK_PACKAGE_DESCRIPTION\n");
  if (start == std::string::npos) return {};
  // The block runs from the CONCAT call to the first ')' found after the first `")`, which is the
  // one that closes a quoted string; the string contents that sit before it are kept whole.
  const std::string block = cmake.substr(start, cmake.find(')', cmake.find("\")", start)) - start);
  std::string text;
  // The pattern takes each double-quoted string, letting a backslash escape any character,
  // including a quote.
  for (const std::string& part : Captures(block, "\"((?:[^\"\\\\]|\\\\.)*)\"")) {
    for (std::size_t i = 0; i < part.size(); ++i) {
      // Only \n becomes a line break; any other escape is copied with its backslash.
      if (part[i] == '\\' && i + 1 < part.size() && part[i + 1] == 'n') {
        text += '\n';
        ++i;
      } else {
        text += part[i];
      }
    }
  }
  return text;
}

class KindProse : public ::testing::TestWithParam<ProseCase> {};

TEST_P(KindProse, NamesTheTablesKinds) {
  const ProseCase& c = GetParam();
  std::string text = SourceFile(c.file);
  // For the CMake file only the joined description is searched; an empty result means the CONCAT
  // call was not found, and the assert below fails.
  if (std::string_view(c.file).ends_with("CMakeLists.txt")) text = PackageDescription(text);
  ASSERT_FALSE(text.empty()) << c.file;
  // The file is flowed before searching, so each expected phrase must be written with single
  // spaces and no line breaks.
  EXPECT_NE(Flowed(text).find(c.expected), std::string::npos)
      << c.file << " lacks \"" << c.expected << "\"";
}

INSTANTIATE_TEST_SUITE_P(
    Files, KindProse,
    ::testing::Values(
        ProseCase{"kvl_manual_synopsis", "packaging/man/kvl.1",
                  "turns pictures (" + KindNames(", ") + ") into slide files"},
        ProseCase{"kvl_manual_reader_choice", "packaging/man/kvl.1",
                  "first bytes decide: " + LibraryKindsPhrase("and", true) + " pictures"},
        ProseCase{"window_manual_reader_choice", "packaging/man/kvl-converter.1",
                  "the kind its first bytes show: " + LibraryKindsPhrase("or", false) + "."},
        ProseCase{"package_description", "packaging/CMakeLists.txt",
                  "(a BMP bitmap, a JPEG photograph, or a " + LibraryKindsPhrase("or", false) +
                      " file)"}),
    [](const auto& info) { return std::string(info.param.name); });

// ------------------------------------------- each row's test and reader

Bytes SmallBitmap() {
  test::BmpFields fields;
  fields.width = 5;
  fields.height = 3;
  Bytes file = test::BmpHeaders(fields);
  // Packs 5 x 3 rows at 24 bits from the colour function x * 40 + y, appended after the headers.
  const Bytes rows = test::PackRows(5, 3, 24, false, [](int x, int y) { return x * 40 + y; });
  file.insert(file.end(), rows.begin(), rows.end());
  return file;
}

Bytes SmallPng() {
  return test::MakePng({.width = 5, .height = 3, .rows = test::Pattern(5, 3, 3)});
}

Bytes SmallGif() {
  const Bytes palette = {0, 0, 0, 255, 255, 255};
  // A two-colour palette, black and white, with indices that alternate in each of the 2 rows of 4
  // pixels.
  return test::MakeGif(4, 2, palette,
                       {{.width = 4, .height = 2, .indices = {0, 1, 0, 1, 1, 0, 1, 0}}});
}

Bytes SmallTiff(const test::ScratchDir& dir) {
  // With rowsPerStrip equal to the height, all 3 rows go into a single strip.
  test::TiffPage page{.width = 5, .height = 3, .rowsPerStrip = 3};
  page.data = test::Pattern(5, 3, 3);
  const std::string path = dir / "made.tif";
  test::WriteTiff(path, {page});
  return test::ReadBytes(path);
}

struct RowCase {
  std::string_view kind;  // the row's name
  std::function<Bytes(const test::ScratchDir&)> make;
};

// Kept in the table's order: EveryRowHasACaseBelow compares the two name sequences in order.
const RowCase kRowCases[] = {
    {"BMP", [](auto&) { return SmallBitmap(); }},
    {"JPEG", [](auto&) { return test::MadeJpeg(); }},
    {"PNG", [](auto&) { return SmallPng(); }},
    {"GIF", [](auto&) { return SmallGif(); }},
    {"WebP", [](auto&) { return test::MakeWebpLossless(test::Pattern(5, 3, 3), 5, 3, 3); }},
    {"TIFF", [](auto& dir) { return SmallTiff(dir); }},
    {"HEIC/HEIF",
     [](auto&) { return test::MakeHeif(test::Pattern(16, 8, 3), 16, 8, heif_compression_HEVC); }},
    {"AVIF",
     [](auto&) { return test::MakeHeif(test::Pattern(16, 8, 3), 16, 8, heif_compression_AV1); }},
};

TEST(KindTable, EveryRowHasACaseBelow) {
  std::vector<std::string> rows, cases;
  for (const PictureKind& kind : PictureKindTable()) rows.emplace_back(kind.name);
  for (const RowCase& row : kRowCases) cases.emplace_back(row.kind);
  // The vectors are compared in order, so a new row needs a case at the same position, and a
  // renamed row fails here too.
  EXPECT_EQ(cases, rows);
}

// A file of each kind, made by its own library, is sniffed as its row and,
// under each of the row's extensions, loads through the reader its row makes.
TEST(KindTable, EachKindIsSniffedAndLoadsThroughItsRowsReader) {
  test::ScratchDir dir;
  for (const RowCase& row : kRowCases) {
    SCOPED_TRACE(std::string(row.kind));
    // Looks up the table row whose name matches the case, so its extensions and its address can be
    // checked below.
    const auto kind = std::find_if(PictureKindTable().begin(), PictureKindTable().end(),
                                   [&](const PictureKind& k) { return k.name == row.kind; });
    ASSERT_NE(kind, PictureKindTable().end());
    const Bytes bytes = row.make(dir);
    // Sniffing sees only the bytes; it must give back a row, and that row's name must be the
    // case's name.
    const PictureKind* sniffed = SniffContentKind(bytes);
    ASSERT_NE(sniffed, nullptr);
    EXPECT_EQ(sniffed->name, row.kind);
    for (std::string_view extension : kind->extensions) {
      // Each extension is written to its own file, so every extension of the row is tried as a
      // separate load.
      const std::string path = dir / ("picture." + std::string(extension));
      test::WriteBytes(path, bytes);
      PictureObjects pictures;
      // The returned reference must be the object held in pictures.loaded, and pictures.kind must
      // point at this exact table row.
      const Picture& loaded = LoadPicture(path, pictures);
      EXPECT_EQ(&loaded, pictures.loaded.get()) << path;
      EXPECT_EQ(pictures.kind, &*kind) << path;
      // Sniffing the written file must give the same row pointer as sniffing its bytes.
      EXPECT_EQ(SniffFileKind(path), sniffed);
    }
  }
}

}  // namespace
}  // namespace kvl
