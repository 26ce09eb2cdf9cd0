#pragma once
// A batch's progress as figures and as one line of text: pictures done of
// all, slides a second, the time left. Whoever shows it draws it.

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace kvl {

struct ProgressFigures {
  double rate = 0;         // slides a second so far
  double secondsLeft = 0;  // at that rate, for the pictures not done yet
};

// The figures for `done` of `total` pictures after `seconds`; nothing until
// a picture is done.
std::optional<ProgressFigures> FiguresOf(std::size_t done, std::size_t total, double seconds);

// "M:SS", or "H:MM:SS" from an hour on; rounded to the second.
std::string Duration(double seconds);

// The line for `done` of `total` pictures after `seconds`, with `name` (made
// safe for a terminal already) as the current picture: "[done/total] RATE
// slides/s, TIME left: NAME", rate and time once a picture is done. It
// takes at most `columns` - 1 columns, so the terminal never wraps it: the
// rate and time give way to the name's last columns, the name loses its
// beginning (shown as "..."), and on the narrowest the line its end.
std::string ProgressText(std::size_t done, std::size_t total, double seconds, std::string_view name,
                         unsigned columns);

// What a batch came to, for its summary.
struct BatchCounts {
  std::size_t pictures = 0;     // every picture of the run, whatever became of it
  std::size_t written = 0;      // slides written
  std::size_t replaced = 0;     // of those, written over a slide that was there
  std::size_t failed = 0;       // pictures that failed, their own slide's writer among them
  std::size_t left = 0;         // -u: pictures whose slide was newer
  std::size_t notPictures = 0;  // -r: files that are no picture
  std::size_t foldersUnread = 0;
  std::size_t pairs = 0;    // --pair: of the slides written, those of two pictures
  std::size_t repeats = 0;  // --skip-duplicates: pictures passed over as an earlier one's repeat
};

// The one line a batch ends with: "N pictures: W slides written" always,
// then only the parts that are not zero, in this order: ", P of them
// pairs", ", R of them replaced", ", F failed", ", L left (newer slide)",
// ", S passed over as repeats", ", K not pictures",
// ", D folders not read", and the time taken (Duration). A count of one
// takes the singular ("1 picture", "1 slide written", "1 not a picture",
// "1 folder not read").
std::string SummaryText(const BatchCounts& counts, double seconds);

}  // namespace kvl
