#pragma once
// The one way a value the user gave is refused, on every path that reads
// one: an option's value, a caption template, an output folder, a folder
// to watch. The exception carries the whole line that says why, ready to
// print as it is.

#include <stdexcept>
#include <string>

namespace kvl {

class Refusal : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

}  // namespace kvl
