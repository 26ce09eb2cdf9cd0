// An embedded ICC profile, as any reader hands it to composition: opened by
// lcms2, its transform to sRGB made, checked against sRGB and applied to a
// row of every grey level and a few colours. A profile is never a failure,
// so nothing may escape, not even our own error type.

#include <cstddef>
#include <cstdint>
#include <vector>

#include "picture/colour/srgb_transform.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  kvl::ColourProfile profile;
  profile.kind = kvl::ColourProfile::Kind::kIcc;
  profile.icc.assign(data, data + size);
  const kvl::ProfileOutcome outcome =
      kvl::ProfileOutcomeFor(profile, kvl::ColourProfileUse::kConvert);
  if (!outcome.transform) return 0;
  std::vector<std::uint8_t> row;
  for (int level = 0; level < 256; ++level)
    row.insert(row.end(), {static_cast<std::uint8_t>(level), static_cast<std::uint8_t>(255 - level),
                           static_cast<std::uint8_t>(level * 7)});
  std::vector<std::uint8_t> out(row.size());
  outcome.transform->Apply(row.data(), out.data(), static_cast<int>(row.size() / 3));
  return 0;
}
