#pragma once
// One budget of memory for the large working buffers of every decoder in the
// process. Decoders running at once (kvl's workers, the chooser's preview
// threads, the window's own load) share it: a decoder whose buffer does not
// fit in what is left waits until others have released theirs, so running
// more at once never changes what succeeds, only how many hold memory at the
// same time.
//
// Every buffer that grows with the picture (a library's canvas, planes,
// rows or strips as far as the library lets us know them, and our own
// copies) is reserved here before it is made and released after it is gone.
// No single picture may need more than kMaxPictureBytes, which each reader
// checks at the header, so a reservation of the process budget always has
// room once the others are done.

#include <cstddef>
#include <functional>

namespace kvl {

// The most one picture's decoding buffers may hold: a 16000 x 8000 R,G,B,A
// picture fits.
inline constexpr std::size_t kMaxPictureBytes = std::size_t{512} << 20;

// The whole process's budget: 1 GiB, or a quarter of the machine's physical
// memory where that is less.
inline constexpr std::size_t kMaxProcessBudgetBytes = std::size_t{1} << 30;
std::size_t ProcessMemoryBudget();

// What one picture may reserve here: kMaxPictureBytes, or the process budget
// on a machine where that is smaller, or what LowerPictureMemoryCap set.
std::size_t PictureMemoryCap();

// Lowers what one picture may reserve to `bytes` (never raises it): the
// fuzzers keep every picture their inputs make small, so that each run stays
// quick and within the fuzzer's own memory limit while every limit is still
// checked the same way.
void LowerPictureMemoryCap(std::size_t bytes);

class MemoryReservation {
 public:
  MemoryReservation() = default;
  // Takes `bytes` of the process's budget (ProcessMemoryBudget), waiting
  // while others hold too much of it.
  explicit MemoryReservation(std::size_t bytes);
  // Takes `bytes` of a budget of `total`, waiting while others hold too much
  // of it. A request above the whole budget takes nothing and returns at
  // once: the decoder's own limit refuses such a picture.
  MemoryReservation(std::size_t bytes, std::size_t total);
  // Takes `bytes` of the process's budget, waiting while others hold too
  // much of it unless `giveUp` says the work is no longer wanted, which it
  // is asked a few times a second while waiting: then nothing is taken.
  MemoryReservation(std::size_t bytes, const std::function<bool()>& giveUp);
  ~MemoryReservation();
  MemoryReservation(MemoryReservation&& other) noexcept;
  MemoryReservation& operator=(MemoryReservation&& other) noexcept;
  MemoryReservation(const MemoryReservation&) = delete;
  MemoryReservation& operator=(const MemoryReservation&) = delete;

  std::size_t bytes() const { return bytes_; }
  // Whether the wait was given up (and nothing taken).
  bool givenUp() const { return givenUp_; }

  // Bytes of the budget held by every reservation of the process now.
  static std::size_t HeldInProcess();
  // The most HeldInProcess has been since the process started, or since the
  // last ResetMostHeldInProcess, which starts it again from what is held now.
  static std::size_t MostHeldInProcess();
  static void ResetMostHeldInProcess();
  // How many reservations of the process are waiting for room now: what
  // lets a test see that one has reached its wait instead of guessing how
  // long that takes.
  static std::size_t WaitingInProcess();

 private:
  void Release();
  std::size_t bytes_ = 0;
  bool givenUp_ = false;
};

}  // namespace kvl
