#include "convert/convert_pair.h"

#include <sys/stat.h>

#include <memory>

#include "base/errors.h"
#include "picture/compose/compose.h"
#include "picture/compose/pair.h"
#include "picture/reader_choice.h"
#include "slide/slide.h"

namespace kvl {

namespace {

ConvertResult Failed(ConvertFailure failure) {
  ConvertResult result;
  result.failure = std::move(failure);
  return result;
}

}  // namespace

ConvertResult ConvertPair(const std::string& first, const std::string& second,
                          const std::string& slidePath, const ConvertOptions& options) {
  PictureObjects firstObjects, secondObjects;
  auto surface = std::make_unique<Surface>();
  // Each half on its own, so that a failure names the picture it is about.
  if (auto failure = FailureOf([&] {
        ComposeOnArea(LoadPicture(first, firstObjects), options.compose, kLeftHalf, *surface);
        RefuseSlideOverPicture(first, slidePath);
      }))
    return Failed(ConvertFailure{{}, std::move(*failure), {}});
  if (auto failure = FailureOf([&] {
        ComposeOnArea(LoadPicture(second, secondObjects), options.compose, kRightHalf, *surface);
        RefuseSlideOverPicture(second, slidePath);
      }))
    return Failed(ConvertFailure{{}, std::move(*failure), second});
  FinishPair(options.compose, *surface);
  ConvertResult result;
  // The first damage found is the slide's; each picture's is said.
  for (const PictureObjects* objects : {&firstObjects, &secondObjects}) {
    const std::string damage = objects->loaded->Warning();
    if (damage.empty()) continue;
    if (result.damage.empty()) result.damage = damage;
    result.warnings.push_back(DamagedPictureWarning(damage));
  }
  std::string caption;
  if (options.caption.IsTemplate())
    caption = CaptionWithin(options.caption, first, result.warnings);
  const std::string& description = options.caption.IsTemplate() ? caption : options.description;
  struct stat status {};
  const bool existed = ::stat(slidePath.c_str(), &status) == 0;
  if (auto failure = FailureOf([&] {
        WriteSlideTo(first, slidePath, *surface, description, options.textColor,
                     options.backgroundColor);
      }))
    result.failure = ConvertFailure{slidePath, std::move(*failure), {}};
  else
    result.replaced = existed;
  return result;
}

}  // namespace kvl
