#pragma once
// A slide given another description or other colours, as every shell asks
// for it: the same pixels, word for word, its outcome handed back as a value.

#include <optional>
#include <string>
#include <vector>

#include "base/color.h"
#include "convert/caption_template.h"

namespace kvl {

// What becomes of a slide's description block.
struct RecaptionOptions {
  enum class Text {
    kKept,     // the description stays; only the colours given change
    kRemoved,  // no description, and so no colours
    kNew,      // `description`, or `caption` made for the slide
  };
  Text text = Text::kKept;
  std::string description;  // Windows-1250 bytes, for kNew without fields
  CaptionTemplate caption;  // kNew with fields: {name} the slide's stem, {date} its file's day
  // A colour not given stays the slide's own (White and Black for a slide
  // that had no description).
  std::optional<TColor> textColor;
  std::optional<TColor> backgroundColor;
};

struct RecaptionResult {
  std::optional<std::string> failure;  // the reader's or writer's message; nothing: done
  std::vector<std::string> warnings;   // about a slide that may still be rewritten
  bool rewritten = false;              // false on failure, and for a change that changes nothing
};

// Reads the slide at `slide` and, when the options change it, replaces it
// atomically (RecaptionSlideFile); a failure leaves the file as it was.
RecaptionResult RecaptionOne(const std::string& slide, const RecaptionOptions& options);

}  // namespace kvl
