#pragma once
// One budget of memory for the large working buffers of every decoder in the
// process. Decoders running at once (kvl's workers, the chooser's preview
// threads, the window's own load) share it: a decoder whose buffer does not
// fit in what is left waits until others have released theirs, so running
// more at once never changes what succeeds, only how many hold memory at the
// same time.

#include <cstddef>

namespace kvl {

class MemoryReservation {
 public:
  MemoryReservation() = default;
  // Takes `bytes` of the process's budget of `total`, waiting while others
  // hold too much of it. A request above the whole budget takes nothing and
  // returns at once: the decoder's own limit refuses such a picture.
  MemoryReservation(std::size_t bytes, std::size_t total);
  ~MemoryReservation();
  MemoryReservation(MemoryReservation&& other) noexcept;
  MemoryReservation& operator=(MemoryReservation&& other) noexcept;
  MemoryReservation(const MemoryReservation&) = delete;
  MemoryReservation& operator=(const MemoryReservation&) = delete;

  std::size_t bytes() const { return bytes_; }

  // Bytes of the budget held by every reservation of the process now.
  static std::size_t HeldInProcess();

 private:
  void Release();
  std::size_t bytes_ = 0;
};

}  // namespace kvl
