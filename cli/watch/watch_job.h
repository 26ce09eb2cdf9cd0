#pragma once
// What `kvl watch` hands its workers: a picture that became ready, and how
// the watch found it. The batch engine's pool converts them, its outcomes
// in the order the pictures were handed in, so that the watch's lines keep
// the order in which pictures became ready however many convert at once.

#include <ctime>
#include <optional>
#include <string>

#include "convert/batch_pool.h"

namespace kvl::cli {

struct WatchJob {
  std::string picture;
  std::string subfolder;  // below the watched folder ("" or "a/b/"): where -o puts its slide
  std::string slide;
  bool closed = false;  // its writer's close (or its move in) was just reported
  // Set by the conversion: the picture's status change time as it was read,
  // which tells a later event for the same unchanged file from a new write.
  std::optional<timespec> readAt;
};

// A job's outcome is empty when it was not converted: still being written,
// no picture, gone, or the pool stopping before it began.
using WatchPool = BatchPool<WatchJob>;
using WatchOutcome = WatchPool::Outcome;

}  // namespace kvl::cli
