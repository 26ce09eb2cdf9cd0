#pragma once
// The order a show's slides play in: by name as a file manager lists
// files, by the date taken, or shuffled from a seed that gives the same
// order on every machine.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "convert/show_choices.h"

namespace kvl {

// Names as a file manager sorts them: runs of digits compared as numbers
// (IMG_2 before IMG_10; of equal numbers, fewer leading zeros first), ASCII
// letters without regard to case, every other byte (UTF-8 included) by its
// value; a name that is the beginning of another comes first. Names equal
// by all of this are ordered by their bytes, so the order is total.
// Negative, zero or positive, as strcmp.
int NaturalCompare(std::string_view a, std::string_view b);

// The splitmix64 generator: fixed constants, so that a seed gives the
// same numbers on every platform and library.
class SplitMix64 {
 public:
  explicit SplitMix64(std::uint64_t seed) : state_(seed) {}
  std::uint64_t Next();
  // A number from 0 to bound - 1 (bound at least 1), each equally likely:
  // draws that would favour the low numbers are drawn again.
  std::uint64_t Below(std::uint64_t bound);

 private:
  std::uint64_t state_;
};

// 0 to count - 1 shuffled by Fisher-Yates on SplitMix64(seed): from the last
// place down, each place swapped with one drawn from it and those before.
std::vector<std::size_t> ShuffledOrder(std::size_t count, std::uint64_t seed);

// A seed for a shuffle that was given none, different each run.
std::uint64_t FreshSeed();

// The indices of `pictures` (paths) in `order`:
//  - kAsWalked: as they are;
//  - kName: their file names by NaturalCompare, the same name in two
//    folders by the whole path;
//  - kDate: PictureDateTimeOf (the date taken, else the file's time), a
//    picture without either after all the others, equal times by name;
//  - kShuffle: ShuffledOrder(pictures.size(), seed).
std::vector<std::size_t> ShowOrder(const std::vector<std::string>& pictures,
                                   ShowChoices::Order order, std::uint64_t seed);

}  // namespace kvl
