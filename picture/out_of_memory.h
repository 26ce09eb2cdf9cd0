#pragma once
// Where the pictures' memory runs out, std::bad_alloc becomes the user's
// error here and nowhere else. Which error is the caller's to say, as it
// differs by what was being made: a file's bytes held in memory give
// EStreamError ("Out of memory while expanding memory stream"), a decoded
// picture's storage EOutOfResources ("Out of system resources").

#include <new>
#include <utility>

namespace kvl {

// Runs `step` and gives what it returns; memory running out inside it raises
// `Raised()` instead, and every other exception goes on as it was.
template <typename Raised, typename Step>
decltype(auto) OutOfMemoryAs(Step&& step) {
  try {
    return std::forward<Step>(step)();
  } catch (const std::bad_alloc&) {
    throw Raised();
  }
}

// For a callback of a C library, which may not throw: whether memory ran out
// inside `step`. The caller then reports it the library's own way, outside
// this handler, so a longjmp leaves no exception half handled.
template <typename Step>
bool RanOutOfMemory(Step&& step) {
  try {
    std::forward<Step>(step)();
    return false;
  } catch (const std::bad_alloc&) {
    return true;
  }
}

}  // namespace kvl
