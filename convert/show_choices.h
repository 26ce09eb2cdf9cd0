#pragma once
// The choices that shape a batch's slides as a show rather than one by one:
// portraits paired on one slide, the order the slides play in and the names
// that keep it, repeated photos passed over. A default-constructed value is
// a batch as it always ran: one slide per picture, named after it, in the
// order the pictures were walked.

#include <cstdint>
#include <optional>
#include <string>

namespace kvl {

struct ShowChoices {
  enum class Order {
    kAsWalked,  // the operands' order, folders walked as -r walks them
    kName,      // file names as a file manager sorts them (IMG_2 before IMG_10)
    kDate,      // the date taken (EXIF), else the file's modification time
    kShuffle,   // every picture once, in an order drawn from `seed`
  };

  bool pair = false;                       // --pair: two portraits side by side on one slide
  Order order = Order::kAsWalked;          // --order
  std::optional<std::uint64_t> seed = {};  // --seed: the shuffle's; none: a fresh one each run
  std::string nameTemplate = {};  // --name, UTF-8; empty: each slide named after its picture
  bool skipDuplicates = false;    // --skip-duplicates: the same or a like picture once

  bool operator==(const ShowChoices&) const = default;
};

}  // namespace kvl
