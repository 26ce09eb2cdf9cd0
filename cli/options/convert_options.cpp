#include "cli/options/convert_options.h"

#include <algorithm>
#include <charconv>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>

#include "cli/options/arguments.h"
#include "cli/options/compose_choices.h"
#include "convert/caption_template.h"
#include "convert/refusal.h"
#include "convert/slide_place.h"
#include "slide/cp1250.h"
#include "slide/slide.h"

namespace kvl::cli {

namespace {

std::optional<unsigned> ParseJobs(std::string_view text) {
  unsigned jobs = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), jobs);
  if (error != std::errc() || end != text.data() + text.size() || jobs == 0) return std::nullopt;
  return std::min(jobs, kMaxJobs);
}

// The one line that says why a --text value was refused.
std::string DescriptionProblem(std::string_view utf8) {
  if (const auto bytes = Utf8ToCp1250(utf8))
    return "description has " + std::to_string(bytes->size()) + " characters, at most " +
           std::to_string(kMaxDescriptionLength) + " fit";
  return std::string(kDescriptionNotCp1250);
}

void SetHelp(std::vector<Option>& table, std::string_view longName, std::string help) {
  for (Option& option : table)
    if (option.longName == longName) option.help = std::move(help);
}

}  // namespace

void TakeText(const std::string& value, std::string& description, CaptionTemplate& caption) {
  // Text without braces is the description itself, as it always was.
  if (value.find_first_of("{}") == std::string::npos) {
    const auto bytes = ParseDescription(value);
    if (!bytes) throw Refusal(DescriptionProblem(value));
    description = *bytes;
    caption = {};
    return;
  }
  caption = CaptionTemplate::Parse(value);
  description.clear();
}

std::vector<Option> ConvertOptionTable(CommandOptions& options) {
  ConvertOptions& conversion = options.conversion;
  const auto color = [](TColor& into) {
    return [&into](const std::string& given, const std::string& value) {
      const auto parsed = ParseColor(value);
      if (!parsed)
        throw Refusal("unknown colour '" + value + "' for " + given +
                      " (a colour name or #RRGGBB)");
      into = *parsed;
    };
  };
  // A composition choice's value, read by its own parser.
  const auto choice = [](auto parse, auto& into) {
    return [parse, &into](const std::string& given, const std::string& value) {
      into = parse(value, given);
    };
  };
  return {
      Option::Value(0, "text", "TEXT",
                    "description, at most " + std::to_string(kMaxDescriptionLength) +
                        " characters of the Windows-1250\n"
                        "code page (Polish letters included); none by default.\n"
                        "{name}, {folder} and {date} (taken, else changed, YYYY-MM-DD)\n"
                        "fill in each picture's own, {{ }} give braces; longer is cut",
                    [&conversion](const std::string&, const std::string& value) {
                      TakeText(value, conversion.description, conversion.caption);
                    }),
      Option::Value(0, "fg", "COLOUR", "text colour of the description (default White)",
                    color(conversion.textColor)),
      Option::Value(0, "bg", "COLOUR", "background colour of the description (default Black)",
                    color(conversion.backgroundColor)),
      Option::Value('j', "jobs", "N",
                    "converts N pictures at a time (default: one for each\n"
                    "online core); messages still come in argument order",
                    [&options](const std::string& given, const std::string& value) {
                      const auto jobs = ParseJobs(value);
                      if (!jobs)
                        throw Refusal("option '" + given +
                                      "' needs a whole number of jobs, 1 or more");
                      options.jobs = *jobs;
                    }),
      Option::Value('o', "output-dir", "DIR",
                    "writes every slide into the folder DIR (it must exist)\n"
                    "under the same name",
                    [&conversion](const std::string& given, const std::string& value) {
                      CheckOutputFolder(given, value);
                      conversion.outputDir = value;
                    }),
      Option::Flag('q', "quiet", "prints only failures (no progress line, no warnings)",
                   [&options] { options.quiet = true; }),
      Option::Value(0, "fit", "FIT",
                    "stretch (default: centred when smaller in both directions,\n"
                    "else stretched), contain (whole, with its proportions, on\n"
                    "black) or cover (fills the slide, the overflow cut evenly)",
                    choice(ParseFit, conversion.compose.fit)),
      Option::Value(0, "filter", "FILTER",
                    "nearest (default), area (box averaging) or lanczos\n"
                    "(Lanczos-3); area and lanczos interpolate when enlarging",
                    choice(ParseFilter, conversion.compose.filter)),
      Option::Value(0, "dither", "DITHER",
                    "none (default: colours truncated to RGB565), fs\n"
                    "(Floyd-Steinberg) or ordered (8 x 8 Bayer)",
                    choice(ParseDither, conversion.compose.dither)),
      Option::Flag(0, "auto-orient", "turns a JPEG upright by its EXIF orientation",
                   [&conversion] { conversion.compose.autoOrient = true; }),
      Option::Value(0, "rotate", "DEGREES",
                    "turns the picture clockwise by 90, 180 or 270 degrees\n"
                    "(after the EXIF turn when --auto-orient is given)",
                    choice(ParseRotation, conversion.compose.rotate)),
      Option::Value(0, "position", "P",
                    "which part a crop keeps: centre (default), top, bottom,\n"
                    "left, right, top-left, top-right, bottom-left,\n"
                    "bottom-right, X%,Y% (the point kept nearest the middle)\n"
                    "or attention (the part with the most detail and colour)",
                    choice(ParsePosition, conversion.compose.position)),
      Option::Value(0, "zoom", "Z",
                    "scales the picture Z times (1 to 8, default 1) beyond\n"
                    "its fit, the overflow cut at --position",
                    choice(ParseZoom, conversion.compose.zoom)),
      Option::Value(0, "fill", "FILL",
                    "what covers the slide around the picture: black\n"
                    "(default), blur (the picture itself, blurred and\n"
                    "darkened) or a COLOUR",
                    choice(ParseFill, conversion.compose.fill)),
      Option::Value(0, "brightness", "B", "-100 to 100 (default 0), before dithering",
                    choice(ParseCorrection, conversion.compose.corrections.brightness)),
      Option::Value(0, "contrast", "C", "-100 to 100 (default 0), before dithering",
                    choice(ParseCorrection, conversion.compose.corrections.contrast)),
      Option::Value(0, "saturation", "S", "-100 to 100 (default 0; -100 is grey)",
                    choice(ParseCorrection, conversion.compose.corrections.saturation)),
      Option::Value(0, "gamma", "G", "0.3 to 3.0 (default 1; above 1 brightens)",
                    choice(ParseGamma, conversion.compose.corrections.gamma)),
      Option::Flag(0, "photo",
                   "for photos: --auto-orient --fit cover --filter lanczos\n"
                   "--dither fs (options after it still win)",
                   [&conversion] {
                     conversion.compose.autoOrient = true;
                     conversion.compose.fit = Fit::kCover;
                     conversion.compose.filter = Filter::kLanczos;
                     conversion.compose.dither = Dither::kFloydSteinberg;
                   }),
  };
}

Option RecursiveOption(CommandOptions& options) {
  return Option::Flag('r', "recursive",
                      "a PICTURE that is a folder stands for every picture below\n"
                      "it (hidden files and folders and links to folders passed\n"
                      "over), in the order of their paths; with -o the folders\n"
                      "below it are made again below DIR",
                      [&options] { options.recursive = true; });
}

Option UpdateOption(CommandOptions& options) {
  return Option::Flag('u', "update",
                      "converts only the pictures whose slide is missing or\n"
                      "older than the picture; the others are left as they are",
                      [&options] { options.update = true; });
}

Option VerboseOption(CommandOptions& options) {
  return Option::Flag('v', "verbose",
                      "names each file below a folder of -r that is no picture\n"
                      "(\"kvl: PATH: not a picture, passed over\"); not with -q",
                      [&options] { options.verbose = true; });
}

std::vector<Option> WatchOptionTable(CommandOptions& options) {
  std::vector<Option> table = ConvertOptionTable(options);
  SetHelp(table, "output-dir",
          "writes every slide into the folder DIR (it must exist)\n"
          "instead of beside its picture");
  SetHelp(table, "quiet", "prints only failures");
  SetHelp(table, "jobs",
          "converts N pictures at a time (default: one for each\n"
          "online core); lines still come in the order the pictures\n"
          "became ready");
  table.push_back(RecursiveOption(options));
  SetHelp(table, "recursive",
          "watches the folders below FOLDER too, those made or moved\n"
          "in later among them (hidden folders and links to folders\n"
          "passed over); with -o the folders below it are made again\n"
          "below DIR");
  return table;
}

}  // namespace kvl::cli
