// The kvl command line that makes a slide: run by a shell, it writes the
// slide the core composes from the same choices, byte for byte.

#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "base/color.h"
#include "convert/caption_template.h"
#include "convert/command_line.h"
#include "convert/convert_one.h"
#include "picture/compose/compose.h"
#include "picture/reader_choice.h"
#include "slide/slide.h"
#include "tests/support/test_bmp_support.h"
#include "tests/support/test_support.h"

namespace kvl {
namespace {

// Each row pairs a word with what a shell must receive to get it back. Options, digits, percent
// signs and commas pass unquoted. Anything else goes inside single quotes. An apostrophe inside
// closes the quote, adds an escaped apostrophe and reopens it. An empty word becomes two quotes,
// so it still counts as one argument.
TEST(ShellQuoted, LeavesPlainWordsAndQuotesTheRest) {
  const struct {
    const char* word;
    const char* quoted;
  } rows[] = {
      {"--fit", "--fit"},
      {"12.34%,50%", "12.34%,50%"},
      {"/home/ala/zdjęcia/a.jpg", "'/home/ala/zdjęcia/a.jpg'"},
      {"a b.jpg", "'a b.jpg'"},
      {"it's.jpg", "'it'\\''s.jpg'"},
      {"$(rm -rf ~).jpg", "'$(rm -rf ~).jpg'"},
      {"#102030", "'#102030'"},
      {"", "''"},
  };
  // The word is streamed after the check, so a failing row names itself.
  for (const auto& row : rows) EXPECT_EQ(ShellQuoted(row.word), row.quoted) << row.word;
}

TEST(ConvertArguments, TheDefaultsAreThePictureAlone) {
  SlideRecipe recipe;
  recipe.picturePath = "a.jpg";
  // A recipe left at its defaults yields only the program, the subcommand and the picture. No
  // option is written for a choice that keeps its default.
  EXPECT_EQ(ConvertArguments(recipe), (std::vector<std::string>{"kvl", "convert", "a.jpg"}));
  recipe.picturePath = "-a.jpg";
  // A picture whose path starts with a dash goes after "--", so the command line does not take it
  // for an option.
  EXPECT_EQ(ConvertArguments(recipe), (std::vector<std::string>{"kvl", "convert", "--", "-a.jpg"}));
}

TEST(ConvertArguments, NameEachChoiceThatIsNotTheDefault) {
  SlideRecipe recipe;
  recipe.picturePath = "p.jpg";
  // The description is literal text, but --text takes a caption template. Its braces are therefore
  // written doubled, "{x}" becoming '{{x}}'.
  recipe.description = "{x}";
  // Yellow and the navy fill go by name, while 0x102030 goes as hex. The hex is quoted because an
  // unquoted # would start a shell comment.
  recipe.textColor = MakeColor(255, 255, 0);
  recipe.backgroundColor = MakeColor(0x10, 0x20, 0x30);
  recipe.compose.fit = Fit::kCover;
  recipe.compose.rotate = 90;
  // A point position is written as percentages with two decimals: 0.123456 becomes 12.35% and 1.0
  // becomes 100.00%.
  recipe.compose.position = {Position::Kind::kPoint, 0.123456, 1.0};
  // 1.953125 is 125/64, and the expected line carries every digit of it.
  recipe.compose.zoom = 1.953125;
  recipe.compose.fill = {Fill::Kind::kColour, MakeColor(0, 0, 128)};
  recipe.compose.corrections = {10, -20, 30, 2.2};
  EXPECT_EQ(ShellCommand(ConvertArguments(recipe)),
            "kvl convert --text '{{x}}' --fg Yellow --bg '#102030' --fit cover --rotate 90 "
            "--position 12.35%,100.00% --zoom 1.953125 --fill Navy --brightness 10 "
            "--contrast -20 --saturation 30 --gamma 2.2 p.jpg");
}

TEST(BatchArguments, TheDefaultsAreThePicturesAlone) {
  BatchRecipe recipe;
  recipe.pictures = {"a.jpg", "photos"};
  EXPECT_EQ(BatchArguments(recipe),
            (std::vector<std::string>{"kvl", "convert", "a.jpg", "photos"}));
  // One picture that looks like an option puts every one after "--".
  recipe.pictures = {"a.jpg", "-b.jpg"};
  EXPECT_EQ(BatchArguments(recipe),
            (std::vector<std::string>{"kvl", "convert", "--", "a.jpg", "-b.jpg"}));
}

// Each row changes one run choice on a one-picture recipe and expects only that choice's options
// before the picture.
TEST(BatchArguments, EachRunChoiceHasItsOptions) {
  using Order = ShowChoices::Order;
  const struct {
    const char* name;
    void (*apply)(BatchRecipe&);
    const char* command;
  } rows[] = {
      {"skip the newer slides", [](BatchRecipe& r) { r.skipNewer = true; }, "kvl convert -u a.jpg"},
      {"a folder walked", [](BatchRecipe& r) { r.walkFolders = true; }, "kvl convert -r a.jpg"},
      {"pairs", [](BatchRecipe& r) { r.show.pair = true; }, "kvl convert --pair a.jpg"},
      {"by name", [](BatchRecipe& r) { r.show.order = Order::kName; },
       "kvl convert --order name a.jpg"},
      {"by date", [](BatchRecipe& r) { r.show.order = Order::kDate; },
       "kvl convert --order date a.jpg"},
      {"a shuffle with its seed",
       [](BatchRecipe& r) {
         r.show.order = Order::kShuffle;
         // 18446744073709551615 is the largest 64-bit unsigned value, printed in full.
         r.show.seed = 18446744073709551615u;
       },
       "kvl convert --order shuffle --seed 18446744073709551615 a.jpg"},
      {"a shuffle not drawn yet", [](BatchRecipe& r) { r.show.order = Order::kShuffle; },
       "kvl convert --order shuffle a.jpg"},
      {"a seed without a shuffle", [](BatchRecipe& r) { r.show.seed = 7; }, "kvl convert a.jpg"},
      {"a name template", [](BatchRecipe& r) { r.show.nameTemplate = "{n}-{name}"; },
       "kvl convert --name '{n}-{name}' a.jpg"},
      {"duplicates passed over", [](BatchRecipe& r) { r.show.skipDuplicates = true; },
       "kvl convert --skip-duplicates a.jpg"},
      {"a template as the text", [](BatchRecipe& r) { r.text = "{name}, {{x}}"; },
       "kvl convert --text '{name}, {{x}}' a.jpg"},
  };
  // The recipe is rebuilt for every row, so no row's choice leaks into the next. Two rows depend
  // on this. A seed is written only beside --order shuffle, and a shuffle with no seed drawn has
  // no --seed.
  for (const auto& row : rows) {
    BatchRecipe recipe;
    recipe.pictures = {"a.jpg"};
    row.apply(recipe);
    EXPECT_EQ(ShellCommand(BatchArguments(recipe)), row.command) << row.name;
  }
}

// With every choice set at once, the expected line fixes the order of the options. Text and
// colours come first, then -o, then the composing choices, then the run choices, and last -r and
// the pictures.
TEST(BatchArguments, EveryChoiceAtOnceInItsPlace) {
  BatchRecipe recipe;
  // Batch text is already a template, so unlike a single slide's description it passes with its
  // braces as they stand.
  recipe.text = "Wakacje {date}";
  recipe.textColor = MakeColor(255, 255, 0);
  recipe.backgroundColor = MakeColor(0x10, 0x20, 0x30);
  recipe.outputDir = "/media/karta";
  recipe.compose.fit = Fit::kCover;
  recipe.compose.filter = Filter::kLanczos;
  recipe.compose.autoOrient = true;
  recipe.compose.position.kind = Position::Kind::kAttention;
  recipe.compose.fill.kind = Fill::Kind::kBlur;
  recipe.compose.corrections.brightness = -5;
  recipe.skipNewer = true;
  recipe.show = {.pair = true,
                 .order = ShowChoices::Order::kShuffle,
                 .seed = 42,
                 .nameTemplate = "{n} {title|name}",
                 .skipDuplicates = true};
  recipe.walkFolders = true;
  // The folder with a non-ASCII name is quoted, and one.jpg is not.
  recipe.pictures = {"/home/ala/Zdjęcia", "one.jpg"};
  EXPECT_EQ(ShellCommand(BatchArguments(recipe)),
            "kvl convert --text 'Wakacje {date}' --fg Yellow --bg '#102030' -o /media/karta "
            "--fit cover --filter lanczos --auto-orient --position attention --fill blur "
            "--brightness -5 -u --pair --order shuffle --seed 42 --name '{n} {title|name}' "
            "--skip-duplicates -r '/home/ala/Zdjęcia' one.jpg");
}

// A busy 160 x 90 bitmap, wide enough that every fit and position shows.
void WritePicture(const std::string& path) {
  test::BmpFields fields;
  fields.width = 160;
  fields.height = 90;
  std::vector<std::uint8_t> bytes = test::BmpHeaders(fields);
  // Each pixel stored as blue, green, red.
  const auto rows = test::PackRows(160, 90, 24, false, [](int x, int y) {
    // Each channel is masked into one byte. For example, pixel (1, 2) gets red 1*7+2 = 9, green
    // 2*5 = 10 and blue (1^2)*3 = 9.
    const std::uint32_t red = (x * 7 + y) & 0xFF, green = (y * 5) & 0xFF,
                        blue = ((x ^ y) * 3) & 0xFF;
    return blue | (green << 8) | (red << 16);
  });
  bytes.insert(bytes.end(), rows.begin(), rows.end());
  test::WriteBytes(path, bytes);
}

// Each recipe is run by a shell through the built binary. The slide it writes must equal, byte for
// byte, what LoadAndCompose and EncodeSlide make from the same recipe in this process.
TEST(ConvertArguments, RunByAShellWriteTheSlideTheCoreComposes) {
  test::ScratchDir dir;
  // The apostrophe and the space in the name force quoting that the shell must undo exactly.
  const std::string picture = dir / "it's a picture.bmp";
  WritePicture(picture);
  // The five recipes cover cover-fit with a point and zoom; contain with a blurred fill, a
  // rotation and a description; lanczos with dithering and corrections; attention with a colour
  // fill; and a large zoom near a corner.
  std::vector<SlideRecipe> recipes(5);
  recipes[0].compose.fit = Fit::kCover;
  recipes[0].compose.position = {Position::Kind::kPoint, 0.8123, 0.3};
  recipes[0].compose.zoom = 1.5625;
  recipes[1].compose.fit = Fit::kContain;
  recipes[1].compose.fill.kind = Fill::Kind::kBlur;
  recipes[1].compose.rotate = 270;
  // The "{1}" here is literal text, so the command must carry it doubled for the command line's
  // template to give it back.
  recipes[1].description = "Zak\xB9tek {1}";
  recipes[2].compose.filter = Filter::kLanczos;
  recipes[2].compose.dither = Dither::kFloydSteinberg;
  recipes[2].compose.corrections = {20, 35, -40, 1.8};
  recipes[2].textColor = MakeColor(1, 2, 3);
  recipes[3].compose.fit = Fit::kCover;
  recipes[3].compose.position.kind = Position::Kind::kAttention;
  recipes[3].compose.fill = {Fill::Kind::kColour, MakeColor(200, 100, 50)};
  recipes[4].compose.zoom = 3.0517578125;  // 1.25 to the fifth
  recipes[4].compose.position = {Position::Kind::kPoint, 0.0, 0.999};
  for (std::size_t i = 0; i < recipes.size(); ++i) {
    SlideRecipe& recipe = recipes[i];
    recipe.picturePath = picture;
    std::vector<std::string> args = ConvertArguments(recipe);
    // Only the program word is replaced with the built binary's path; the rest is the command a
    // user would paste.
    args.front() = test::KvlBinary();
    const int status = test::RunCommand(ShellCommand(args));
    // ASSERT ends the test at the first failed run, since there would be no slide to read.
    ASSERT_EQ(status, 0) << ShellCommand(args);
    PictureObjects pictures;
    const auto surface = LoadAndCompose(picture, pictures, recipe.compose);
    // The recipe names no output folder, so the command writes the slide at SlidePathFor(picture),
    // beside the picture.
    EXPECT_EQ(test::ReadBytes(SlidePathFor(picture)),
              EncodeSlide(*surface, recipe.description, recipe.textColor, recipe.backgroundColor))
        << "recipe " << i << ": " << ShellCommand(args);
  }
}

TEST(BatchArguments, RunByAShellWriteTheSlidesOfTheCore) {
  test::ScratchDir dir;
  const std::string folder = dir / "my photos";
  // The walked folder has a space in its name and a subfolder, so -r must reach trip/b.bmp.
  std::filesystem::create_directories(folder + "/trip");
  const std::string first = folder + "/a.bmp", below = folder + "/trip/b.bmp";
  const std::string alone = dir / "c d.bmp";
  for (const std::string& picture : {first, below, alone}) WritePicture(picture);
  const std::string card = dir / "card";
  std::filesystem::create_directories(card);

  BatchRecipe recipe;
  recipe.text = "{name} {{1}}";
  recipe.backgroundColor = MakeColor(0, 0, 128);
  recipe.outputDir = card;
  recipe.compose.fit = Fit::kContain;
  recipe.compose.fill.kind = Fill::Kind::kBlur;
  recipe.compose.dither = Dither::kOrdered;
  recipe.compose.corrections = {12, 0, -30, 1.25};
  recipe.walkFolders = true;
  // One folder and one lone picture are given, so the batch mixes a walked tree with a single
  // file.
  recipe.pictures = {folder, alone};
  std::vector<std::string> args = BatchArguments(recipe);
  args.front() = test::KvlBinary();
  ASSERT_EQ(test::RunCommand(ShellCommand(args)), 0) << ShellCommand(args);

  // Expected slides come from ConvertOne with options built from the same recipe. The text is
  // parsed as a caption template, just as the command line parses --text.
  ConvertOptions options;
  options.caption = CaptionTemplate::Parse(recipe.text);
  options.backgroundColor = recipe.backgroundColor;
  options.compose = recipe.compose;
  const struct {
    std::string picture, slide;
  } made[] = {{first, card + "/a.kvl"}, {below, card + "/trip/b.kvl"}, {alone, card + "/c d.kvl"}};
  test::ScratchDir other;
  for (const auto& m : made) {
    // Every expected slide is written to the same scratch file and read back before the next
    // picture overwrites it.
    const std::string expected = other / "expected.kvl";
    ASSERT_FALSE(ConvertOne(m.picture, expected, options).failure) << m.picture;
    EXPECT_EQ(test::ReadBytes(m.slide), test::ReadBytes(expected)) << m.slide;
  }
}

}  // namespace
}  // namespace kvl
