#include "convert/slide_claims.h"

#include <sys/stat.h>

#include <unordered_map>
#include <utility>

#include "slide/slide.h"

namespace kvl {

namespace {

// What makes two names one picture file: its device and inode, or the
// resolved path of one that is not there (it fails alike under each name).
std::string FileIdentity(const std::string& picture) {
  struct stat status {};
  if (::stat(picture.c_str(), &status) == 0)
    return "inode " + std::to_string(status.st_dev) + ":" + std::to_string(status.st_ino);
  return "path " + CanonicalSlidePath(picture);
}

}  // namespace

std::vector<SlideClaim> ClaimSlides(const std::vector<std::string>& pictures,
                                    const std::vector<std::string>& slides) {
  struct Claimant {
    std::string identity;
    std::size_t index;
  };
  // Every picture that named a slide so far, the writer first.
  std::unordered_map<std::string, std::vector<Claimant>> claimants;
  std::vector<SlideClaim> claims(pictures.size());
  for (std::size_t n = 0; n < pictures.size(); ++n) {
    std::vector<Claimant>& earlier = claimants[CanonicalSlidePath(slides[n])];
    std::string identity = FileIdentity(pictures[n]);
    if (!earlier.empty()) {
      claims[n] = {SlideClaim::Kind::kTaken, earlier.front().index};
      for (const Claimant& claimant : earlier)
        if (claimant.identity == identity) {
          claims[n] = {SlideClaim::Kind::kSameFile, claimant.index};
          break;
        }
    }
    // A name of a file seen already adds nothing to compare against.
    if (claims[n].kind != SlideClaim::Kind::kSameFile) earlier.push_back({std::move(identity), n});
  }
  return claims;
}

std::string TakenSlideMessage(const std::string& slide, const std::string& first) {
  return "its slide " + slide + " is already written by this run from " + first;
}

}  // namespace kvl
