/*
 * Prints on standard error what each conversion came to: its warnings, its face count and its
 * failure, plus the line for a slide already taken and the line for a lowered -j. The
 * three-argument ReportConvertResult forwards to the four-argument one with verbose off. SaysFaces
 * reads the same once-in-the-process flag as the report without setting it, so a caller can learn
 * beforehand whether a face line will follow.
 */
#include "cli/convert_report.h"

#include <atomic>
#include <iostream>

#include "cli/report.h"
#include "convert/slide_claims.h"
#include "convert/worker_count.h"

namespace kvl::cli {

void ReportConvertFailure(const std::string& picture, const ConvertFailure& failure) {
  // An empty slide name means the picture itself could not be read, so only the picture is named
  // before the message.
  if (failure.slide.empty())
    ReportFailure(picture, failure.message);
  else
    ReportFailure(picture + ": " + failure.slide, failure.message);
}

bool ReportConvertResult(const std::string& picture, const ConvertResult& result, bool quiet) {
  return ReportConvertResult(picture, result, quiet, false);
}

namespace {

// Said once however many pictures meet it: it is about this machine, not
// about any one picture.
std::atomic<bool> saidWithoutFaces{false};

}  // namespace

bool SaysFaces(const ConvertResult& result, bool verbose) {
  return (verbose && result.facesKept >= 0) ||
         (!result.facesUnavailable.empty() && !saidWithoutFaces.load());
}

bool ReportConvertResult(const std::string& picture, const ConvertResult& result, bool quiet,
                         bool verbose) {
  if (!quiet) {
    // exchange reads and sets the flag in one step, so only one result in the whole process prints
    // this line; under quiet the flag is left unset.
    if (!result.facesUnavailable.empty() && !saidWithoutFaces.exchange(true))
      std::cerr << "kvl: attention works without faces: " << ForTerminal(result.facesUnavailable)
                << '\n';
    for (const std::string& warning : result.warnings)
      std::cerr << "kvl: " << ForTerminal(picture) << ": " << ForTerminal(warning) << '\n';
    // A negative facesKept is never printed; 1 gives "1 face kept", 3 gives "3 faces kept".
    if (verbose && result.facesKept >= 0)
      std::cerr << "kvl: " << ForTerminal(picture) << ": " << result.facesKept
                << (result.facesKept == 1 ? " face kept" : " faces kept") << '\n';
  }
  // The failure is printed even under quiet, and the return is true only when there is none.
  if (result.failure) ReportConvertFailure(picture, *result.failure);
  return !result.failure;
}

void ReportTakenSlide(const std::string& picture, const std::string& slide,
                      const std::string& first) {
  std::cerr << "kvl: " << ForTerminal(picture) << ": "
            << ForTerminal(TakenSlideMessage(slide, first)) << '\n';
}

unsigned SaidWorkerCount(unsigned asked, std::size_t most, unsigned besides, bool quiet) {
  const WorkerCount count = CountWorkers(asked, most, besides);
  if (count.lowered && !quiet)
    std::cerr << "kvl: -j " << asked << " lowered to " << count.workers
              << ": the limit of open files leaves room for no more\n";
  return count.workers;
}

}  // namespace kvl::cli
