#pragma once
// Which picture of a batch writes each slide: the first one in argument
// order that would write it, so that no picture's slide is silently lost
// under another's.

#include <cstddef>
#include <string>
#include <vector>

namespace kvl {

struct SlideClaim {
  enum class Kind {
    kWrites,    // the first picture to name this slide: it is converted
    kSameFile,  // the same file as picture `first`, named again: passed over in silence
    kTaken,     // another file whose slide picture `first` writes: it fails
  };
  Kind kind = Kind::kWrites;
  std::size_t first = 0;  // for kSameFile and kTaken, the index of that earlier picture
};

// The claim of each picture on its slide, by index. Slides are compared
// by CanonicalSlidePath; pictures are the same file when they are one
// device and inode, or (for one that does not exist) one resolved path.
std::vector<SlideClaim> ClaimSlides(const std::vector<std::string>& pictures,
                                    const std::vector<std::string>& slides);

// "its slide SLIDE is already written by this run from FIRST", the names
// as they are (a shell that prints it makes them safe for its output).
std::string TakenSlideMessage(const std::string& slide, const std::string& first);

}  // namespace kvl
