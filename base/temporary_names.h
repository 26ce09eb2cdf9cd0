#pragma once
// The writer's temporary names: ".kvl-PID-RANDOM.tmp" in the target's
// folder. A stop signal (SIGINT, SIGTERM, SIGHUP) removes the names held at
// that moment; a kill -9 or a crash may leave one, which the next run that
// writes in that folder removes once its process is gone.

#include <cerrno>
#include <optional>
#include <string>

namespace kvl {

struct HeldNameSlot;

// A fresh temporary name of this process, held for as long as this lives:
// a stop signal removes it from `folder` (a descriptor) before the process
// ends. Any number may be held at once, by any number of threads.
class HeldName {
 public:
  explicit HeldName(int folder);
  ~HeldName();
  HeldName(const HeldName&) = delete;
  HeldName& operator=(const HeldName&) = delete;

  const char* name() const;

 private:
  HeldNameSlot* slot_;
};

// Bracket the making of a held name in its folder. A stop signal waits for
// the names being made (another thread may be making one), removes them with
// the others, and no name is made once it has begun: false then, and nothing
// is to be made.
bool BeginMakingName();
void EndMakingName();

// What a stop signal does to the names, for a program that reads its stop
// signals itself and is about to end without waiting for the threads that
// hold names: removes them all, and no name is made after it.
void RemoveHeldNamesNow();

// Holds fresh temporary names in `held` until `take` (given each name) takes
// one; another try where a stale one stands in the way (EEXIST). 0, or the
// errno that stopped it, with nothing held.
template <typename Take>
int TakeTemporaryName(int folder, std::optional<HeldName>& held, Take take) {
  // A stale name is skipped by trying another; this many tries mean
  // something else is wrong.
  constexpr int kMaxTries = 16;
  for (int attempt = 0; attempt < kMaxTries; ++attempt) {
    held.emplace(folder);
    if (!BeginMakingName()) {
      errno = EINTR;  // a stop signal is removing the names: make no more
      break;
    }
    const bool taken = take(held->name());
    const int err = errno;
    EndMakingName();
    if (taken) return 0;
    errno = err;
    if (errno != EEXIST) break;
  }
  const int err = errno;
  held.reset();
  return err;
}

// Removes from `folder` (a descriptor open for reading) the temporary names
// whose process no longer runs, or that are older than any write takes (the
// pid may have been reused). Names of other forms are never touched.
// Once per folder and process: a writer that was killed leaves its names
// to the next run that writes there, and a batch of N slides into a folder
// of M files lists it once, not N times. Any thread may call it.
void RemoveStaleTemporaries(int folder);

}  // namespace kvl
