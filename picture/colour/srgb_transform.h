#pragma once
// A picture's colours turned into sRGB through its embedded or described
// profile (colour_profile.h), with lcms2, before composition resamples them.
// The transform keeps in-gamut colours where they are (relative
// colorimetric, with black point compensation for profiles whose black is
// not zero); a profile that lcms2 cannot read, or that does not fit the
// picture's rows, is passed over and the colours stay as stored.

#include <cstdint>
#include <memory>
#include <string>

#include "picture/compose/compose_options.h"
#include "picture/picture.h"

namespace kvl {

// No embedded profile larger than this is read: the largest camera and
// printer profiles stay below 2 MiB, and one in a picture's metadata cannot
// make lcms2 parse more than this.
inline constexpr std::size_t kMaxProfileBytes = std::size_t{4} << 20;

// What composition says of a profile passed over.
inline constexpr const char* kUnreadableProfileWarning =
    "the colour profile is unreadable; colours as stored";

// One lcms2 transform from a picture's space to sRGB, 8-bit R,G,B in and out.
class SrgbTransform {
 public:
  ~SrgbTransform();
  SrgbTransform(const SrgbTransform&) = delete;
  SrgbTransform& operator=(const SrgbTransform&) = delete;

  // Turns `width` R,G,B triples of `in` into `out` (they may not overlap).
  void Apply(const std::uint8_t* in, std::uint8_t* out, int width) const;

 private:
  friend class SrgbTransformMaker;
  explicit SrgbTransform(void* transform) : transform_(transform) {}
  void* transform_;
};

// What a picture's profile comes to under a choice.
struct ProfileOutcome {
  // The transform to apply; none when the colours stay as they are.
  std::shared_ptr<const SrgbTransform> transform;
  // The picture has a profile that was to be used and could not be.
  bool unreadable = false;
};

// Whether `use` turns the colours of `picture` into sRGB, and how. Opens
// lcms2 only for a picture with a profile that is neither sRGB nor passed
// over by the choice. Never raises for a profile, however damaged; raises
// what reading the picture's file raises.
ProfileOutcome ProfileOutcomeFor(const Picture& picture, ColourProfileUse use);
ProfileOutcome ProfileOutcomeFor(const ColourProfile& profile, ColourProfileUse use);

// kUnreadableProfileWarning when `use` meets an unreadable profile in
// `picture`, else empty.
std::string ColourProfileWarning(const Picture& picture, ColourProfileUse use);

// `picture` as composition sees it under `use`: its rows turned into sRGB,
// or nullptr where they stay as stored (use `picture` itself then). The
// result refers to `picture`, which must outlive it.
std::unique_ptr<Picture> InSrgb(const Picture& picture, ColourProfileUse use);

}  // namespace kvl
