// A show's order: names as a file manager lists them, the seeded shuffle
// against splitmix64's published outputs, and the date order of a plan.

#include <algorithm>
#include <cstdint>
#include <numeric>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "convert/show_order.h"

namespace kvl {
namespace {

struct NaturalCase {
  const char* name;
  const char* before;
  const char* after;
};
void PrintTo(const NaturalCase& c, std::ostream* os) { *os << c.name; }

class NaturalOrder : public ::testing::TestWithParam<NaturalCase> {};

// Each pair is checked both ways, and a name compared with itself gives 0.
TEST_P(NaturalOrder, PutsTheFirstBeforeTheSecond) {
  const NaturalCase& c = GetParam();
  EXPECT_LT(NaturalCompare(c.before, c.after), 0) << c.before << " < " << c.after;
  EXPECT_GT(NaturalCompare(c.after, c.before), 0) << c.after << " > " << c.before;
  EXPECT_EQ(NaturalCompare(c.before, c.before), 0);
}

// Digit runs compare by value, even past 64 bits. Letters compare case-folded, and names equal
// once folded fall back to bytes, so IMG comes before img. Fewer leading zeros come first only
// when the rest of the names tie, so a01b still precedes a1c. A prefix comes before longer names,
// a digit before a letter, and multibyte UTF-8 after ASCII.
INSTANTIATE_TEST_SUITE_P(
    Table, NaturalOrder,
    ::testing::Values(NaturalCase{"digits_as_numbers", "IMG_2.jpg", "IMG_10.jpg"},
                      NaturalCase{"camera_counters", "IMG_4711.JPG", "IMG_4712.JPG"},
                      NaturalCase{"case_folded", "apple.jpg", "Banana.jpg"},
                      NaturalCase{"case_folded_the_other_way", "Apple.jpg", "banana.jpg"},
                      NaturalCase{"equal_but_case_by_bytes", "IMG.jpg", "img.jpg"},
                      NaturalCase{"fewer_leading_zeros_first", "a1.jpg", "a01.jpg"},
                      NaturalCase{"number_before_the_rest_decides", "a01b.jpg", "a1c.jpg"},
                      NaturalCase{"beginning_first", "file", "file1"},
                      NaturalCase{"long_numbers_beyond_64_bits", "x99999999999999999999",
                                  "x100000000000000000000"},
                      NaturalCase{"digit_before_letter", "a1", "aa"},
                      NaturalCase{"utf8_after_ascii", "zebra",
                                  "\xc5\xbc"
                                  "aba"}),
    [](const ::testing::TestParamInfo<NaturalCase>& info) { return std::string(info.param.name); });

// The first outputs of splitmix64 from the seed 1234567, as its author's
// reference implementation prints them.
constexpr std::uint64_t kReferenceSeed = 1234567;
constexpr std::uint64_t kReferenceOutputs[] = {6457827717110365317ULL, 3203168211198807973ULL,
                                               9817491932198370423ULL, 4593380528125082431ULL,
                                               16408922859458223821ULL};

TEST(SplitMix64, GivesTheReferenceOutputs) {
  SplitMix64 random(kReferenceSeed);
  // The draws must match the reference outputs one by one, in order.
  for (const std::uint64_t expected : kReferenceOutputs) EXPECT_EQ(random.Next(), expected);
}

// 600 draws below 6 must each stay under 6, and every value from 0 to 5 must appear. Below(1) has
// only 0 to give.
TEST(SplitMix64, BelowStaysBelowAndReachesEveryValue) {
  SplitMix64 random(7);
  std::vector<int> seen(6, 0);
  for (int i = 0; i < 600; ++i) {
    const std::uint64_t value = random.Below(6);
    ASSERT_LT(value, 6u);
    ++seen[value];
  }
  for (const int count : seen) EXPECT_GT(count, 0);
  EXPECT_EQ(random.Below(1), 0u);
}

TEST(ShuffledOrder, IsFisherYatesOnTheReferenceDraws) {
  // From the last place down, each swapped with the place its draw names;
  // none of these draws is rejected (2^64 mod n is far below them).
  std::vector<std::size_t> expected(6);
  std::iota(expected.begin(), expected.end(), std::size_t{0});
  // Places 6 down to 2 take five draws, so exactly the five reference outputs are used, the first
  // deciding the last place.
  for (std::size_t place = 6, draw = 0; place > 1; --place, ++draw)
    std::swap(expected[place - 1], expected[kReferenceOutputs[draw] % place]);
  EXPECT_EQ(ShuffledOrder(6, kReferenceSeed), expected);
}

// The order is fixed by its seed alone. Sorted, it gives back 0 to 199, so it is a permutation.
// Counts of 0 and 1 give the empty and the one-place orders.
TEST(ShuffledOrder, TheSameSeedGivesTheSameOrderAndEveryPlaceOnce) {
  const std::vector<std::size_t> first = ShuffledOrder(200, 42);
  EXPECT_EQ(ShuffledOrder(200, 42), first);
  EXPECT_NE(ShuffledOrder(200, 43), first);
  std::vector<std::size_t> sorted = first;
  std::sort(sorted.begin(), sorted.end());
  std::vector<std::size_t> each(200);
  std::iota(each.begin(), each.end(), std::size_t{0});
  EXPECT_EQ(sorted, each);
  // With 200 places, the seed 42 does not leave the order as it was.
  EXPECT_NE(first, each);
  EXPECT_TRUE(ShuffledOrder(0, 1).empty());
  EXPECT_EQ(ShuffledOrder(1, 1), std::vector<std::size_t>{0});
}

TEST(ShowOrder, ByNameSortsFileNamesThenWholePaths) {
  const std::vector<std::string> pictures = {"b/IMG_10.jpg", "a/IMG_10.jpg", "z/IMG_9.jpg",
                                             "img_1.jpg"};
  // File names compare first: img_1 comes before IMG_9, which comes before IMG_10, with case
  // folded and numbers by value. The two IMG_10.jpg tie, and their whole paths put a/ before b/,
  // giving 3, 2, 1, 0.
  EXPECT_EQ(ShowOrder(pictures, ShowChoices::Order::kName, 0),
            (std::vector<std::size_t>{3, 2, 1, 0}));
  EXPECT_EQ(ShowOrder(pictures, ShowChoices::Order::kAsWalked, 0),
            (std::vector<std::size_t>{0, 1, 2, 3}));
  // A shuffle equals ShuffledOrder for the same count and seed; as-walked keeps the given order.
  EXPECT_EQ(ShowOrder(pictures, ShowChoices::Order::kShuffle, 5), ShuffledOrder(4, 5));
}

}  // namespace
}  // namespace kvl
