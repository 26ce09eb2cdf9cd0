/*
 * Decides how many pictures a batch converts at once, from the online cores, the number of
 * pictures, kMaxWorkers and the limit of open files. The three-argument CountWorkers reads the
 * process's soft RLIMIT_NOFILE and hands it to the four-argument form, which does all the
 * arithmetic. OpenDescriptors counts the entries of /proc/self/fd, and gives 3 when that listing
 * fails.
 */
#include "convert/worker_count.h"

#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <system_error>

namespace kvl {

unsigned OpenDescriptors() {
  unsigned open = 0;
  std::error_code error;
  for (std::filesystem::directory_iterator it("/proc/self/fd", error), end; !error && it != end;
       it.increment(error))
    ++open;  // the listing's own descriptor among them, which is gone once the loop ends
  return error ? 3 : open;
}

WorkerCount CountWorkers(unsigned asked, std::size_t most, unsigned besides) {
  struct rlimit limit {};
  // An unreadable or unlimited limit becomes 0, which the four-argument form takes as no limit at
  // all.
  if (::getrlimit(RLIMIT_NOFILE, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY)
    return CountWorkers(asked, most, besides, 0);
  return CountWorkers(asked, most, besides, static_cast<unsigned long>(limit.rlim_cur));
}

WorkerCount CountWorkers(unsigned asked, std::size_t most, unsigned besides,
                         unsigned long openFileLimit) {
  const long cores = ::sysconf(_SC_NPROCESSORS_ONLN);
  const unsigned every = cores > 0 ? static_cast<unsigned>(std::min<long>(cores, kMaxWorkers)) : 1;
  const unsigned wanted = static_cast<unsigned>(
      std::min<std::size_t>({asked != 0 ? asked : every, most, std::size_t{kMaxWorkers}}));
  if (openFileLimit == 0) return {wanted, false};
  // With a limit of 1024 and 20 descriptors held besides, room is 1004 and 1004 / 8 gives 125
  // workers; room below 8 still allows one worker.
  const unsigned long room = openFileLimit > besides ? openFileLimit - besides : 0;
  const auto allowed =
      static_cast<unsigned>(std::clamp<unsigned long>(room / kDescriptorsPerJob, 1, kMaxWorkers));
  // Lowered is reported only for an explicit request; a core-based default that gets cut down is
  // not reported.
  return {std::min(wanted, allowed), allowed < wanted && asked != 0};
}

}  // namespace kvl
