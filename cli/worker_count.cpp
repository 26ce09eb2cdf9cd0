/*
 * Picks how many conversions run at once. It starts from -j or the online cores, caps that by the
 * picture count and kMaxJobs, and then caps it again by what the open-file limit leaves for
 * kDescriptorsPerJob each.
 */
#include "cli/worker_count.h"

#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <iostream>
#include <system_error>

#include "cli/options/convert_options.h"

namespace kvl::cli {

unsigned OpenDescriptors() {
  unsigned open = 0;
  std::error_code error;
  for (std::filesystem::directory_iterator it("/proc/self/fd", error), end; !error && it != end;
       it.increment(error))
    ++open;  // the listing's own descriptor among them, which is gone once the loop ends
  // When the listing fails, only the three standard streams are counted.
  return error ? 3 : open;
}

unsigned WorkerCount(unsigned asked, std::size_t most, unsigned besides, bool quiet) {
  const long cores = ::sysconf(_SC_NPROCESSORS_ONLN);
  const unsigned every = cores > 0 ? static_cast<unsigned>(std::min<long>(cores, kMaxJobs)) : 1;
  const unsigned wanted = static_cast<unsigned>(
      std::min<std::size_t>({asked != 0 ? asked : every, most, std::size_t{kMaxJobs}}));
  struct rlimit limit {};
  if (::getrlimit(RLIMIT_NOFILE, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY) return wanted;
  // With a soft limit of 64 and `besides` 16, room is 48, which is 48 / 8 = 6 workers unless
  // kMaxJobs is lower. A limit at or below `besides` still gives one worker through the clamp.
  const rlim_t room = limit.rlim_cur > besides ? limit.rlim_cur - besides : 0;
  const auto allowed =
      static_cast<unsigned>(std::clamp<rlim_t>(room / kDescriptorsPerJob, 1, kMaxJobs));
  if (allowed < wanted && asked != 0 && !quiet)
    std::cerr << "kvl: -j " << asked << " lowered to " << allowed
              << ": the limit of open files leaves room for no more\n";
  return std::min(wanted, allowed);
}

}  // namespace kvl::cli
