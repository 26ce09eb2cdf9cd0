/*
 * Orders a show's pictures as indices into the given paths: as walked, by NaturalCompare on file
 * name then path, by PictureDateTimeOf with the name breaking ties, or by a Fisher-Yates shuffle
 * driven by SplitMix64. The shuffle depends only on the count and the seed, so one seed replays
 * the same order, and FreshSeed supplies a seed when none was given.
 */
#include "convert/show_order.h"

#include <algorithm>
#include <numeric>
#include <random>

#include "base/file_io.h"
#include "convert/picture_fields.h"

namespace kvl {

namespace {

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

char Folded(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

int Sign(int value) { return (value > 0) - (value < 0); }

// The file name decides first; only the same name in two folders falls back to the whole path, so
// a/IMG_2 comes before b/IMG_2.
int NameThenPath(const std::string& a, const std::string& b) {
  if (const int byName = NaturalCompare(FileNameOf(a), FileNameOf(b)); byName != 0) return byName;
  return NaturalCompare(a, b);
}

}  // namespace

int NaturalCompare(std::string_view a, std::string_view b) {
  std::size_t i = 0, j = 0;
  int zeros = 0;  // of equal numbers, the one written with fewer leading zeros first
  while (i < a.size() && j < b.size()) {
    // Both sides start a run of digits: leading zeros are skipped, then length and digits decide,
    // so IMG_2 against IMG_10 (one digit against two) returns -1.
    if (IsDigit(a[i]) && IsDigit(b[j])) {
      const std::size_t aStart = i, bStart = j;
      while (i < a.size() && a[i] == '0') ++i;
      while (j < b.size() && b[j] == '0') ++j;
      const std::size_t aDigits = i, bDigits = j;
      while (i < a.size() && IsDigit(a[i])) ++i;
      while (j < b.size() && IsDigit(b[j])) ++j;
      // Without leading zeros, a longer number is the larger.
      if (i - aDigits != j - bDigits) return i - aDigits < j - bDigits ? -1 : 1;
      if (const int digits = a.substr(aDigits, i - aDigits).compare(b.substr(bDigits, j - bDigits));
          digits != 0)
        return Sign(digits);
      // Equal numbers such as 7 and 07 do not end the comparison; the first difference in leading
      // zeros is kept and used only if all the rest is equal, so a7 sorts before a07.
      if (zeros == 0 && aDigits - aStart != bDigits - bStart)
        zeros = aDigits - aStart < bDigits - bStart ? -1 : 1;
      continue;
    }
    const unsigned char x = static_cast<unsigned char>(Folded(a[i]));
    const unsigned char y = static_cast<unsigned char>(Folded(b[j]));
    if (x != y) return x < y ? -1 : 1;
    ++i;
    ++j;
  }
  // One side ran out first, so it is a prefix of the other by these rules and comes first.
  if (i < a.size() || j < b.size()) return i < a.size() ? 1 : -1;
  if (zeros != 0) return zeros;
  // Still equal, as with IMG and img: raw bytes decide, which puts ASCII uppercase first.
  return Sign(a.compare(b));
}

std::uint64_t SplitMix64::Next() {
  std::uint64_t z = (state_ += 0x9E3779B97F4A7C15ULL);
  z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ULL;
  z = (z ^ (z >> 27)) * 0x94D049BB133111EBULL;
  return z ^ (z >> 31);
}

std::uint64_t SplitMix64::Below(std::uint64_t bound) {
  // The numbers at or above the last whole multiple of `bound` would make
  // the low remainders likelier.
  const std::uint64_t limit = -bound % bound;  // 2^64 mod bound
  for (;;) {
    const std::uint64_t draw = Next();
    // The 2^64 - limit draws that are kept make a whole multiple of bound, so each remainder comes
    // up equally often; for bound 3, limit is 1 and only a draw of 0 is drawn again.
    if (draw >= limit) return draw % bound;
  }
}

std::vector<std::size_t> ShuffledOrder(std::size_t count, std::uint64_t seed) {
  std::vector<std::size_t> order(count);
  std::iota(order.begin(), order.end(), std::size_t{0});
  SplitMix64 random(seed);
  // A count of 0 or 1 skips the loop and stays unchanged; each step swaps a slot drawn from 0 to
  // place - 1 into the last unshuffled place.
  for (std::size_t place = count; place > 1; --place) {
    const std::size_t other = static_cast<std::size_t>(random.Below(place));
    std::swap(order[place - 1], order[other]);
  }
  return order;
}

std::uint64_t FreshSeed() {
  std::random_device device;
  // Two draws of the device joined into 64 bits, the first in the high half.
  return (std::uint64_t{device()} << 32) ^ device();
}

std::vector<std::size_t> ShowOrder(const std::vector<std::string>& pictures,
                                   ShowChoices::Order order, std::uint64_t seed) {
  std::vector<std::size_t> indices(pictures.size());
  std::iota(indices.begin(), indices.end(), std::size_t{0});
  switch (order) {
    case ShowChoices::Order::kAsWalked: break;
    case ShowChoices::Order::kName:
      std::stable_sort(indices.begin(), indices.end(), [&](std::size_t a, std::size_t b) {
        return NameThenPath(pictures[a], pictures[b]) < 0;
      });
      break;
    case ShowChoices::Order::kDate: {
      std::vector<std::string> taken;
      taken.reserve(pictures.size());
      for (const std::string& picture : pictures) taken.push_back(PictureDateTimeOf(picture));
      std::stable_sort(indices.begin(), indices.end(), [&](std::size_t a, std::size_t b) {
        // A picture without a date goes after every dated one; dated ones compare as text, then by
        // name.
        if (taken[a].empty() != taken[b].empty()) return taken[b].empty();
        if (taken[a] != taken[b]) return taken[a] < taken[b];
        return NameThenPath(pictures[a], pictures[b]) < 0;
      });
      break;
    }
    case ShowChoices::Order::kShuffle: indices = ShuffledOrder(pictures.size(), seed); break;
  }
  return indices;
}

}  // namespace kvl
