#include "cli/options/compose_choices.h"

#include <utility>

#include "convert/refusal.h"

namespace kvl::cli {

namespace {

template <typename Choice>
struct Named {
  std::string_view name;
  Choice choice;
};

// The value's choice in `table`, whose order is the order the message lists.
template <typename Choice, std::size_t N>
Choice Lookup(std::string_view value, std::string_view option, const Named<Choice> (&table)[N]) {
  for (const auto& entry : table)
    if (entry.name == value) return entry.choice;
  std::string values;
  for (std::size_t i = 0; i < N; ++i) {
    if (i > 0) values += i + 1 == N ? " or " : ", ";
    values += table[i].name;
  }
  throw Refusal("unknown value '" + std::string(value) + "' for " + std::string(option) + " (" +
                values + ")");
}

constexpr Named<Fit> kFits[] = {
    {"stretch", Fit::kStretch}, {"contain", Fit::kContain}, {"cover", Fit::kCover}};
constexpr Named<Filter> kFilters[] = {
    {"nearest", Filter::kNearest}, {"area", Filter::kArea}, {"lanczos", Filter::kLanczos}};
constexpr Named<Dither> kDithers[] = {
    {"none", Dither::kNone}, {"fs", Dither::kFloydSteinberg}, {"ordered", Dither::kOrdered}};

}  // namespace

Fit ParseFit(std::string_view value, std::string_view option) {
  return Lookup(value, option, kFits);
}

Filter ParseFilter(std::string_view value, std::string_view option) {
  return Lookup(value, option, kFilters);
}

Dither ParseDither(std::string_view value, std::string_view option) {
  return Lookup(value, option, kDithers);
}

}  // namespace kvl::cli
