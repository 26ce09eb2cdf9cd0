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

}  // namespace kvl
