#include "convert/recaption_one.h"

#include "base/errors.h"
#include "slide/slide.h"

namespace kvl {

RecaptionResult RecaptionOne(const std::string& slidePath, const RecaptionOptions& options) {
  RecaptionResult result;
  Slide slide;
  if (auto failure = FailureOf([&] { slide = ReadSlideFile(slidePath); })) {
    result.failure = std::move(failure);
    return result;
  }
  std::string description;
  switch (options.text) {
    case RecaptionOptions::Text::kKept:
      if (!slide.hasDescription) {
        // Colours are stored only with a description: there is nothing to colour.
        result.warnings.push_back("the slide has no description to colour; left as it was");
        return result;
      }
      description = slide.description;
      break;
    case RecaptionOptions::Text::kRemoved: break;
    case RecaptionOptions::Text::kNew:
      // Made before the rewrite, so {date} is the day of the slide as it was.
      description = options.caption.IsTemplate()
                        ? CaptionWithin(options.caption, slidePath, result.warnings)
                        : options.description;
      break;
  }
  const TColor textColor =
      options.textColor.value_or(slide.hasDescription ? WidenRgb565(slide.textColor) : clWhite);
  const TColor backgroundColor = options.backgroundColor.value_or(
      slide.hasDescription ? WidenRgb565(slide.backgroundColor) : clBlack);
  if (auto failure = FailureOf(
          [&] { RecaptionSlideFile(slidePath, description, textColor, backgroundColor); }))
    result.failure = std::move(failure);
  else
    result.rewritten = true;
  return result;
}

}  // namespace kvl
