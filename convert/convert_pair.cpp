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
  for (const PictureObjects* objects : {&firstObjects, &secondObjects})
    AddPictureWarnings(*objects->loaded, options, result);
  CaptionAndWrite(first, slidePath, *surface, options, result);
  return result;
}

}  // namespace kvl
