#pragma once
// The composition choices, each declared once: its kvl option, its words
// (and what each stands for) or its range, its help line and what the
// window calls it. kvl's option parser and --help, the command line the
// window copies, the preview's menu, the corrections dialog, the batch
// window and the stored choices all read them here. A choice's default is
// that of a default-constructed ComposeOptions, the default rule itself.

#include <span>
#include <string>
#include <string_view>

#include "picture/compose/compose_options.h"

namespace kvl {

// Each choice, in the order of the table.
enum class ChoiceId {
  kFit,
  kFilter,
  kDither,
  kAutoOrient,
  kColourProfile,
  kPhoto,
  kRotate,
  kPosition,
  kZoom,
  kFill,
  kBrightness,
  kContrast,
  kSaturation,
  kGamma,
};

// How a choice's value is written.
enum class ChoiceKind {
  kWord,      // one of its words
  kTurn,      // one of its words, the clockwise degrees of a quarter turn
  kSwitch,    // on, or off as by default; no value of its own
  kPreset,    // sets other choices at once; no value of its own
  kPosition,  // a named position (NamedPositions) or a point "X%,Y%"
  kFill,      // one of its words, the colour itself written for the colour's
  kNumber,    // a decimal number within its range
  kWhole,     // a whole number within its range
};

// What a choice shapes, which decides where the window offers it.
enum class ChoiceGroup {
  kPicture,      // how the whole picture is made: the preview menu's first entries
  kFraming,      // the turns, the crop and the fill
  kCorrections,  // the colours: the sliders of "Korekta obrazu"
};

struct ChoiceWord {
  std::string_view word;          // as kvl takes and prints it, and the stored choices keep it
  int value;                      // the enumerator, or a turn's degrees
  const char* label = nullptr;    // its entry in the preview's menu (UTF-8); none: not there
  const char* summary = nullptr;  // its words in the batch window's summary; none: unsaid
};

struct NamedPosition {
  std::string_view word;
  Position position;
  const char* label = nullptr;  // its entry of the preview's "Położenie"; none: not there
  std::string_view alias = {};  // another spelling kvl takes
};

// A choice a preset makes: `value` as ValueOf reads it.
struct PresetSetting {
  ChoiceId id;
  double value;
};

struct ComposeChoice {
  ChoiceId id;
  ChoiceKind kind;
  ChoiceGroup group;
  std::string_view option;          // "fit" for kvl's --fit, also the key of the stored choices
  std::string_view valueName = {};  // "FIT" in --help's "--fit FIT"; empty for a switch or preset
  std::span<const ChoiceWord> words = {};  // kWord, kTurn and kFill
  double minimum = 0;                      // kNumber and kWhole
  double maximum = 0;
  // A slider's positions for one unit of the value: 1 for a whole number,
  // 100 where it moves by hundredths; 0 where the window has no slider.
  int sliderSteps = 0;
  std::span<const PresetSetting> sets = {};  // kPreset
  // kvl convert's help, "\n" between lines; "{range}", "{minimum}" and
  // "{default}" stand for the range ("A to B"), its minimum and the default.
  std::string_view help = {};
  const char* label = nullptr;    // the window's name for it: its submenu, entry or slider
  const char* summary = nullptr;  // a switch's words in the batch window's summary when on
  bool kept = false;              // kept between runs by "Zapamiętaj ustawienia"
};

// Every choice, in ChoiceId's order.
std::span<const ComposeChoice> ComposeChoices();
const ComposeChoice& ChoiceOf(ChoiceId id);

// The positions kvl takes by name, the points before the content's own.
std::span<const NamedPosition> NamedPositions();

// The choice's value in `options`: a word's enumerator, a turn's degrees,
// 1 or 0 for a switch, a fill's kind, a number. Positions and presets have
// none (0); SetValue leaves them alone.
double ValueOf(const ComposeOptions& options, ChoiceId id);
void SetValue(ComposeOptions& options, ChoiceId id, double value);
inline double DefaultOf(ChoiceId id) { return ValueOf(ComposeOptions{}, id); }

// The word standing for `value`, or for the word `word`; nullptr for none.
const ChoiceWord* WordFor(const ComposeChoice& choice, int value);
const ChoiceWord* WordNamed(const ComposeChoice& choice, std::string_view word);

// What a preset sets, set in `options`; the other choices stay.
void ApplyPreset(const ComposeChoice& preset, ComposeOptions& options);

// The choice's help with its range and default filled in.
std::string HelpText(const ComposeChoice& choice);

// The shortest decimal that reads back as `value` ("0.3", "8", "-100").
std::string ShortestNumber(double value);

// The digits after the point a value on the choice's slider needs.
int SliderDecimals(const ComposeChoice& choice);

}  // namespace kvl
