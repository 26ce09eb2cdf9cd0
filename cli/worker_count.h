#pragma once
// How many pictures a command converts at a time.

#include <cstddef>

namespace kvl::cli {

// The most descriptors one conversion holds at a time: the picture held for
// reading and the one being read, and the writer's handful (the target's
// folder, the new file, the old one whose mode and owner it keeps), with
// room to spare.
inline constexpr unsigned kDescriptorsPerJob = 8;

// The descriptors this process has open now (the standard streams and
// whatever it inherited); 3 when they cannot be counted.
unsigned OpenDescriptors();

// -j's `asked` workers, or one for each online core when it is 0; no more
// than `most` (the pictures there are to convert) nor than kMaxJobs, and no
// more than the limit of open files leaves room for beside the `besides`
// descriptors the command holds. Lowering an -j that was asked for is said
// on stderr unless `quiet`.
unsigned WorkerCount(unsigned asked, std::size_t most, unsigned besides, bool quiet);

}  // namespace kvl::cli
