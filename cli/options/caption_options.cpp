/*
 * Builds kvl caption's option table, whose parsers write into the RecaptionOptions held inside the
 * given CaptionCommandOptions. The lambdas keep references to `options`, so it must outlive the
 * table and every scan that uses it. Parsers refuse a value by throwing Refusal rather than
 * returning a message.
 */
#include "cli/options/caption_options.h"

#include <optional>
#include <string>

#include "base/color.h"
#include "cli/options/arguments.h"
#include "cli/options/convert_options.h"
#include "convert/caption_template.h"
#include "convert/refusal.h"
#include "slide/slide.h"

namespace kvl::cli {

std::vector<Option> CaptionOptionTable(CaptionCommandOptions& options) {
  RecaptionOptions& recaption = options.recaption;
  // color makes one parser per optional field. An unknown colour throws a Refusal naming the
  // option as typed, for example "unknown colour 'x' for --fg (a colour name or #RRGGBB)".
  const auto color = [](std::optional<TColor>& into) {
    return [&into](const std::string& given, const std::string& value) {
      const auto parsed = ParseColor(value);
      if (!parsed)
        throw Refusal("unknown colour '" + value + "' for " + given +
                      " (a colour name or #RRGGBB)");
      into = *parsed;
    };
  };
  return {
      Option::Value(0, "text", "TEXT",
                    "the new description, as kvl convert's --text: at most " +
                        std::to_string(kMaxDescriptionLength) +
                        "\n"
                        "characters of the Windows-1250 code page; {name} (the\n"
                        "slide's file name up to its last \".\"), {folder} and {date}\n"
                        "(the slide file's day, YYYY-MM-DD) fill in each slide's\n"
                        "own, {{ }} give braces; longer is cut",
                    [&options, &recaption](const std::string&, const std::string& value) {
                      TakeText(value, recaption.description, recaption.caption);
                      // The text is taken first and checked afterwards: a template reading a
                      // photo's title or description is refused, because a slide stores neither.
                      if (recaption.caption.ReadsPhotoText())
                        throw Refusal(
                            "{title} and {description} are a photo's own; a slide keeps "
                            "neither (in --text of kvl caption)");
                      // Both the text mode and textGiven are recorded. With --text and --no-text
                      // together, the later one decides the mode, while both flags stay set so the
                      // pair can be refused.
                      recaption.text = RecaptionOptions::Text::kNew;
                      options.textGiven = true;
                    }),
      Option::Value(0, "fg", "COLOUR", "text colour of the description (default: the slide's)",
                    color(recaption.textColor)),
      Option::Value(0, "bg", "COLOUR",
                    "background colour of the description (default: the\n"
                    "slide's)",
                    color(recaption.backgroundColor)),
      Option::Flag(0, "no-text", "removes the description, and with it its colours",
                   [&options, &recaption] {
                     recaption.text = RecaptionOptions::Text::kRemoved;
                     options.noTextGiven = true;
                   }),
  };
}

}  // namespace kvl::cli
