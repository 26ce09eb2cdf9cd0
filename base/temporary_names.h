#pragma once
// The writer's temporary names: ".kvl-PID-RANDOM.tmp" in the target's
// folder. A stop signal (SIGINT, SIGTERM, SIGHUP) removes the names held at
// that moment; a kill -9 or a crash may leave one, which the next write in
// that folder removes once its process is gone.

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

// Removes from `folder` (a descriptor open for reading) the temporary names
// whose process no longer runs, or that are older than any write takes (the
// pid may have been reused). Names of other forms are never touched.
void RemoveStaleTemporaries(int folder);

}  // namespace kvl
