#pragma once
// One picture's conversion as every shell runs it: load, compose, caption
// and write, its outcome handed back as a value.

#include <optional>
#include <string>
#include <vector>

#include "base/color.h"
#include "base/surface.h"
#include "convert/caption_template.h"
#include "picture/compose/compose_options.h"
#include "picture/picture.h"

namespace kvl {

// What a slide is made of, besides its picture.
struct ConvertOptions {
  std::string description;  // Windows-1250 bytes
  // --text with fields: each picture's description, made when it is converted
  // (`description` is then empty).
  CaptionTemplate caption;
  TColor textColor = clWhite;
  TColor backgroundColor = clBlack;
  ComposeOptions compose;
  std::string outputDir;  // -o: the folder every slide goes into; empty: beside its picture
};

// Why a picture was not converted. `slide` names the slide when writing it
// failed, and is empty when the picture itself could not be read.
struct ConvertFailure {
  std::string slide;
  std::string message;
  // The picture that could not be read when it is not the entry's first
  // (the second of a pair); empty otherwise.
  std::string picture;
};

// What one conversion has to say. Made on a worker, shown in argument order
// by whoever reports.
struct ConvertResult {
  std::optional<ConvertFailure> failure;  // nothing: the slide is written
  std::vector<std::string> warnings;      // about a picture that may still convert
  bool replaced = false;                  // written over a slide that was there before
  // The reader's first warning about the picture's file (a JPEG cut short or
  // with corrupt data, decoded as far as it goes), in the reader's words;
  // empty when it read cleanly. Also among `warnings`, as DamagedPictureWarning.
  std::string damage;
  // The attention crop's faces: how many it kept whole, or -1 when it did
  // not look (another position, or a crop with nowhere to go); and why it
  // worked without faces, when the face module could not be used.
  int facesKept = -1;
  std::string facesUnavailable;
};

// The warning of a picture whose reader said `damage` about it.
// `missing`: what the parts the file lacks show as.
std::string DamagedPictureWarning(const std::string& damage,
                                  Picture::MissingPart missing = Picture::MissingPart::kGrey);

// What a loaded picture has to say about itself, added to `result`: its
// reader's warning (the first such is the slide's `damage`) and whether its
// colour profile could be read.
void AddPictureWarnings(const Picture& loaded, const ConvertOptions& options,
                        ConvertResult& result);

// The last steps of a conversion whose surface is composed: the description
// (a template's made for `picture`), then the slide written under
// `slidePath`, the outcome in `result`.
void CaptionAndWrite(const std::string& picture, const std::string& slidePath,
                     const Surface& surface, const ConvertOptions& options, ConvertResult& result);

// Loads, composes and writes one picture's slide under `slidePath`. Fresh
// picture objects for each file, so a picture's file is let go before the
// next one is read.
ConvertResult ConvertOne(const std::string& picture, const std::string& slidePath,
                         const ConvertOptions& options);

}  // namespace kvl
