#pragma once
// How many pictures a batch converts at a time.

#include <cstddef>

namespace kvl {

// The most pictures converted at a time, whatever is asked for.
inline constexpr unsigned kMaxWorkers = 256;

// The most descriptors one conversion holds at a time: the picture held for
// reading and the one being read, and the writer's handful (the target's
// folder, the new file, the old one whose mode and owner it keeps), with
// room to spare.
inline constexpr unsigned kDescriptorsPerJob = 8;

// The descriptors this process has open now (the standard streams and
// whatever it inherited); 3 when they cannot be counted.
unsigned OpenDescriptors();

struct WorkerCount {
  unsigned workers = 1;
  // The count asked for was more than the limit of open files leaves room
  // for, and `workers` is that room: a shell may say so.
  bool lowered = false;
};

// `asked` workers, or one for each online core when it is 0; no more than
// `most` (the pictures there are to convert) nor than kMaxWorkers, and no
// more than the limit of open files leaves room for beside the `besides`
// descriptors the shell holds. Limited by `openFileLimit` instead of the
// process's own limit when it is given (0: no limit).
WorkerCount CountWorkers(unsigned asked, std::size_t most, unsigned besides);
WorkerCount CountWorkers(unsigned asked, std::size_t most, unsigned besides,
                         unsigned long openFileLimit);

}  // namespace kvl
