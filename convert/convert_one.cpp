/*
 * Turns one picture into a slide and reports the outcome as a ConvertResult instead of throwing.
 * ConvertOne loads and composes the picture and refuses to write over it, all inside FailureOf;
 * any error there becomes a failure with an empty slide name. It then records the attention crop's
 * face report and adds the loaded picture's warnings. Last, CaptionAndWrite picks the description
 * and writes the slide. ConvertPair shares AddPictureWarnings and CaptionAndWrite, so those steps
 * add to a result that is already partly filled.
 */
#include "convert/convert_one.h"

#include <sys/stat.h>

#include <memory>

#include "base/errors.h"
#include "picture/colour/srgb_transform.h"
#include "picture/compose/attention.h"
#include "picture/reader_choice.h"
#include "slide/slide.h"

namespace kvl {

std::string DamagedPictureWarning(const std::string& damage, Picture::MissingPart missing) {
  return "the picture is damaged (" + damage + "); parts of the slide may be " +
         (missing == Picture::MissingPart::kBlack ? "black" : "grey");
}

void AddPictureWarnings(const Picture& loaded, const ConvertOptions& options,
                        ConvertResult& result) {
  if (const std::string damage = loaded.Warning(); !damage.empty()) {
    // Only the first damage is kept as `damage`, so with two pictures the first one's wins; each
    // still gets its own warning.
    if (result.damage.empty()) result.damage = damage;
    result.warnings.push_back(DamagedPictureWarning(damage, loaded.MissingShows()));
  }
  std::string colours = ColourProfileWarning(loaded, options.compose.colourProfile);
  if (!colours.empty()) result.warnings.push_back(std::move(colours));
}

void CaptionAndWrite(const std::string& picture, const std::string& slidePath,
                     const Surface& surface, const ConvertOptions& options, ConvertResult& result) {
  // A template's description is made only for a picture that was read.
  std::string caption;
  // A template takes the place of `options.description`, and CaptionWithin adds its own warnings,
  // such as one for a cut caption.
  if (options.caption.IsTemplate())
    caption = CaptionWithin(options.caption, picture, result.warnings);
  const std::string& description = options.caption.IsTemplate() ? caption : options.description;
  // Looked at just before the write, as the window does for its notice.
  struct stat status {};
  // This is checked before the write, so `replaced` tells whether a slide was already there. It is
  // set only when the write succeeds.
  const bool existed = ::stat(slidePath.c_str(), &status) == 0;
  // A thrown error becomes the failure's message; the failure names `slidePath`, since the picture
  // itself was read.
  if (auto failure = FailureOf([&] {
        WriteSlideTo(picture, slidePath, surface, description, options.textColor,
                     options.backgroundColor);
      }))
    result.failure = ConvertFailure{slidePath, std::move(*failure), {}};
  else
    result.replaced = existed;
}

ConvertResult ConvertOne(const std::string& picture, const std::string& slidePath,
                         const ConvertOptions& options) {
  PictureObjects pictures;
  std::unique_ptr<Surface> surface;
  AttentionReport attention;
  // Refusing to write over the picture is about the picture, and its
  // message names the slide already.
  if (auto failure = FailureOf([&] {
        surface = LoadAndCompose(picture, pictures, options.compose, &attention);
        RefuseSlideOverPicture(picture, slidePath);
      })) {
    ConvertResult failed;
    failed.failure = ConvertFailure{{}, std::move(*failure), {}};
    return failed;
  }
  ConvertResult result;
  // `facesKept` stays -1 unless the crop looked for faces, and also when the face module was
  // unavailable, whose reason is kept instead.
  if (attention.searched) {
    result.facesUnavailable = attention.facesUnavailable;
    if (attention.facesUnavailable.empty()) result.facesKept = attention.facesKept;
  }
  if (pictures.loaded) AddPictureWarnings(*pictures.loaded, options, result);
  CaptionAndWrite(picture, slidePath, *surface, options, result);
  return result;
}

}  // namespace kvl
