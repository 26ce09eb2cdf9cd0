/*
 * Holds the tables behind the composition choices (the words of each choice, the photo preset, the
 * named positions and one row per ChoiceId) and the functions that read and write a ComposeOptions
 * through them. ChoiceOf finds a row by indexing kChoices with its id, which the static_assert
 * keeps in step with ChoiceId's order. ValueOf and SetValue map each id to its field as a double,
 * and ApplyPreset goes through SetValue, so a preset sets fields exactly as a single choice would.
 * HelpText builds a row's help by filling its {range}, {minimum} and {default} fields from the
 * row's bounds and DefaultOf.
 */
#include "picture/compose/compose_choices.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstddef>

namespace kvl {

namespace {

// Each word's value is its enumerator cast to int, so SetValue's cast of the rounded value back to
// Fit gives the same enumerator; WordFor and WordNamed search these rows by that value or by the
// word.
constexpr ChoiceWord kFits[] = {
    {"stretch", static_cast<int>(Fit::kStretch), "Rozciągnij", "rozciągnij"},
    {"contain", static_cast<int>(Fit::kContain), "Zmieść w całości", "zmieść w całości"},
    {"cover", static_cast<int>(Fit::kCover), "Wypełnij i przytnij", "wypełnij i przytnij"},
};

// "nearest", the default, carries a single text; the other filters carry two.
constexpr ChoiceWord kFilters[] = {
    {"nearest", static_cast<int>(Filter::kNearest), "Brak"},
    {"area", static_cast<int>(Filter::kArea), "Uśrednianie", "uśrednianie"},
    {"lanczos", static_cast<int>(Filter::kLanczos), "Lanczos", "Lanczos"},
};

// "fs" is the word read for Floyd–Steinberg; it is matched exactly by WordNamed.
constexpr ChoiceWord kDithers[] = {
    {"none", static_cast<int>(Dither::kNone), "Brak"},
    {"fs", static_cast<int>(Dither::kFloydSteinberg), "Floyd–Steinberg", "Floyd–Steinberg"},
    {"ordered", static_cast<int>(Dither::kOrdered), "Uporządkowane", "rozpraszanie uporządkowane"},
};

// The window turns by its own entries, a quarter at a time.
constexpr ChoiceWord kTurns[] = {{"0", 0}, {"90", 90}, {"180", 180}, {"270", 270}};

// Only the kind is a word here; SetValue sets just fill.kind, so whatever else the Fill holds
// keeps its value when the kind changes.
constexpr ChoiceWord kFills[] = {
    {"black", static_cast<int>(Fill::Kind::kBlack), "Czarne"},
    {"blur", static_cast<int>(Fill::Kind::kBlur), "Rozmyte"},
    {"colour", static_cast<int>(Fill::Kind::kColour), "Kolor…"},
};

// The window shows them as one checkable entry, ticked for "convert".
constexpr ChoiceWord kColourProfiles[] = {
    {"auto", static_cast<int>(ColourProfileUse::kByKind), "Według rodzaju obrazu"},
    {"convert", static_cast<int>(ColourProfileUse::kConvert), "Zamieniaj na sRGB",
     "profil kolorów"},
    {"ignore", static_cast<int>(ColourProfileUse::kIgnore), "Pomijaj", "bez profilu kolorów"},
};

// ApplyPreset sets these in the order listed; the fields not named here (rotate, position, zoom,
// fill, corrections) keep the values they had. Each value passes SetValue's rounding unchanged,
// being whole.
constexpr PresetSetting kPhotoSettings[] = {
    {ChoiceId::kAutoOrient, 1},
    {ChoiceId::kColourProfile, static_cast<int>(ColourProfileUse::kConvert)},
    {ChoiceId::kFit, static_cast<int>(Fit::kCover)},
    {ChoiceId::kFilter, static_cast<int>(Filter::kLanczos)},
    {ChoiceId::kDither, static_cast<int>(Dither::kFloydSteinberg)},
};

using Kind = Position::Kind;
// The two numbers are shares from 0 to 1 across and down. The attention entry's 0.5, 0.5 is the
// point FramedPlacement uses when the attention crop has nowhere to move, so it then frames as
// centre does.
constexpr NamedPosition kPositions[] = {
    {"centre", {Kind::kPoint, 0.5, 0.5}, "Na środku", "center"},
    {"top", {Kind::kPoint, 0.5, 0.0}, "U góry"},
    {"bottom", {Kind::kPoint, 0.5, 1.0}, "U dołu"},
    {"left", {Kind::kPoint, 0.0, 0.5}, "Z lewej"},
    {"right", {Kind::kPoint, 1.0, 0.5}, "Z prawej"},
    {"top-left", {Kind::kPoint, 0.0, 0.0}},
    {"top-right", {Kind::kPoint, 1.0, 0.0}},
    {"bottom-left", {Kind::kPoint, 0.0, 1.0}},
    {"bottom-right", {Kind::kPoint, 1.0, 1.0}},
    {"attention", {Kind::kAttention, 0.5, 0.5}, "Automatycznie"},
};

// One row per ChoiceId, in ChoiceId's order; the kind decides how the value is read and which of
// words, sets or minimum and maximum the row fills. The {range}, {minimum} and {default} fields in
// help are filled in by HelpText.
constexpr ComposeChoice kChoices[] = {
    {.id = ChoiceId::kFit,
     .kind = ChoiceKind::kWord,
     .group = ChoiceGroup::kPicture,
     .option = "fit",
     .valueName = "FIT",
     .words = kFits,
     .help = "stretch (default: centred when smaller in both directions,\n"
             "else stretched), contain (whole, with its proportions, on\n"
             "black) or cover (fills the slide, the overflow cut evenly)",
     .label = "Dopasowanie",
     .kept = true},
    {.id = ChoiceId::kFilter,
     .kind = ChoiceKind::kWord,
     .group = ChoiceGroup::kPicture,
     .option = "filter",
     .valueName = "FILTER",
     .words = kFilters,
     .help = "nearest (default), area (box averaging) or lanczos\n"
             "(Lanczos-3); area and lanczos interpolate when enlarging",
     .label = "Wygładzanie",
     .kept = true},
    {.id = ChoiceId::kDither,
     .kind = ChoiceKind::kWord,
     .group = ChoiceGroup::kPicture,
     .option = "dither",
     .valueName = "DITHER",
     .words = kDithers,
     .help = "none (default: colours truncated to RGB565), fs\n"
             "(Floyd-Steinberg) or ordered (8 x 8 Bayer)",
     .label = "Rozpraszanie kolorów",
     .kept = true},
    {.id = ChoiceId::kAutoOrient,
     .kind = ChoiceKind::kSwitch,
     .group = ChoiceGroup::kPicture,
     .option = "auto-orient",
     .help = "turns a JPEG upright by its EXIF orientation",
     .label = "Obracaj według EXIF",
     .summary = "obrót według EXIF",
     .kept = true},
    {.id = ChoiceId::kColourProfile,
     .kind = ChoiceKind::kWord,
     .group = ChoiceGroup::kPicture,
     .option = "colour-profile",
     .valueName = "USE",
     .words = kColourProfiles,
     .help = "auto (default: convert, but ignore for BMP and JPEG),\n"
             "convert (the colours of an embedded colour profile\n"
             "turned into sRGB) or ignore (the colours as stored)",
     .label = "Profil kolorów zdjęcia",
     .kept = true},
    {.id = ChoiceId::kPhoto,
     .kind = ChoiceKind::kPreset,
     .group = ChoiceGroup::kPicture,
     .option = "photo",
     .sets = kPhotoSettings,
     .help = "for photos: --auto-orient --colour-profile convert\n"
             "--fit cover --filter lanczos --dither fs (options after\n"
             "it still win)",
     .label = "Ustawienia dla zdjęć"},
    {.id = ChoiceId::kRotate,
     .kind = ChoiceKind::kTurn,
     .group = ChoiceGroup::kFraming,
     .option = "rotate",
     .valueName = "DEGREES",
     .words = kTurns,
     .help = "turns the picture clockwise by 90, 180 or 270 degrees\n"
             "(after the EXIF turn when --auto-orient is given)"},
    {.id = ChoiceId::kPosition,
     .kind = ChoiceKind::kPosition,
     .group = ChoiceGroup::kFraming,
     .option = "position",
     .valueName = "P",
     .help = "which part a crop keeps: centre (default), top, bottom,\n"
             "left, right, top-left, top-right, bottom-left,\n"
             "bottom-right, X%,Y% (the point kept nearest the middle)\n"
             "or attention (the part with the most detail and colour)",
     .label = "Położenie"},
    {.id = ChoiceId::kZoom,
     .kind = ChoiceKind::kNumber,
     .group = ChoiceGroup::kFraming,
     .option = "zoom",
     .valueName = "Z",
     .minimum = kMinZoom,
     .maximum = kMaxZoom,
     .help = "scales the picture Z times ({range}, default {default}) beyond\n"
             "its fit, the overflow cut at --position"},
    {.id = ChoiceId::kFill,
     .kind = ChoiceKind::kFill,
     .group = ChoiceGroup::kFraming,
     .option = "fill",
     .valueName = "FILL",
     .words = kFills,
     .help = "what covers the slide around the picture: black\n"
             "(default), blur (the picture itself, blurred and\n"
             "darkened) or a COLOUR",
     .label = "Wypełnienie",
     .kept = true},
    {.id = ChoiceId::kBrightness,
     .kind = ChoiceKind::kWhole,
     .group = ChoiceGroup::kCorrections,
     .option = "brightness",
     .valueName = "B",
     .minimum = kMinCorrection,
     .maximum = kMaxCorrection,
     .sliderSteps = 1,
     .help = "{range} (default {default}), before dithering",
     .label = "&Jasność",
     .kept = true},
    {.id = ChoiceId::kContrast,
     .kind = ChoiceKind::kWhole,
     .group = ChoiceGroup::kCorrections,
     .option = "contrast",
     .valueName = "C",
     .minimum = kMinCorrection,
     .maximum = kMaxCorrection,
     .sliderSteps = 1,
     .help = "{range} (default {default}), before dithering",
     .label = "&Kontrast",
     .kept = true},
    {.id = ChoiceId::kSaturation,
     .kind = ChoiceKind::kWhole,
     .group = ChoiceGroup::kCorrections,
     .option = "saturation",
     .valueName = "S",
     .minimum = kMinCorrection,
     .maximum = kMaxCorrection,
     .sliderSteps = 1,
     .help = "{range} (default {default}; {minimum} is grey)",
     .label = "&Nasycenie",
     .kept = true},
    {.id = ChoiceId::kGamma,
     .kind = ChoiceKind::kNumber,
     .group = ChoiceGroup::kCorrections,
     .option = "gamma",
     .valueName = "G",
     .minimum = kMinGamma,
     .maximum = kMaxGamma,
     .sliderSteps = 100,
     .help = "{range} (default {default}; above 1 brightens)",
     .label = "&Gamma",
     .kept = true},
};

// ChoiceOf finds a row by its place.
constexpr bool InIdOrder() {
  // A row whose id differs from its place fails the static_assert at compile time, so ChoiceOf's
  // plain indexing lands on that id's row.
  for (std::size_t i = 0; i < std::size(kChoices); ++i)
    if (kChoices[i].id != static_cast<ChoiceId>(i)) return false;
  return true;
}
static_assert(InIdOrder(), "kChoices must list the choices in ChoiceId's order");

// `value` with `decimals` digits after the point.
std::string Fixed(double value, int decimals) {
  char text[48];
  // to_chars writes no terminator; the string is built from text up to the returned end pointer.
  const auto end =
      std::to_chars(text, text + sizeof text, value, std::chars_format::fixed, decimals).ptr;
  return std::string(text, end);
}

int DecimalsOf(std::string_view number) {
  // Counts the digits after the point: "0.3" gives 1, "3" gives 0, and so does any text without a
  // point.
  const std::size_t point = number.find('.');
  return point == std::string_view::npos ? 0 : static_cast<int>(number.size() - point - 1);
}

// "A to B", both ends with as many decimals as the finer one needs, as a
// range is read ("0.3 to 3.0").
std::string RangeText(const ComposeChoice& choice) {
  // ShortestNumber drops needless digits, so the bounds 0.3 and 3 read "0.3" and "3", giving 1 and
  // 0 decimals; both are then written with 1, as "0.3 to 3.0". Whole bounds such as -10 and 10
  // keep 0 decimals: "-10 to 10".
  const int decimals = std::max(DecimalsOf(ShortestNumber(choice.minimum)),
                                DecimalsOf(ShortestNumber(choice.maximum)));
  return Fixed(choice.minimum, decimals) + " to " + Fixed(choice.maximum, decimals);
}

void Replace(std::string& text, std::string_view field, const std::string& by) {
  // Every occurrence is replaced; the next search starts after the inserted text, so a replacement
  // that itself contains the field is not replaced again.
  for (std::size_t at = text.find(field); at != std::string::npos;
       at = text.find(field, at + by.size()))
    text.replace(at, field.size(), by);
}

}  // namespace

std::span<const ComposeChoice> ComposeChoices() { return kChoices; }

// id must be one of the rows; the static_assert on kChoices' order is what makes the index the
// right one.
const ComposeChoice& ChoiceOf(ChoiceId id) { return kChoices[static_cast<std::size_t>(id)]; }

std::span<const NamedPosition> NamedPositions() { return kPositions; }

// Word choices come back as their enumerator's int and the switch as 0 or 1; kPhoto and kPosition
// hold no single number and give 0.
double ValueOf(const ComposeOptions& options, ChoiceId id) {
  const Corrections& corrections = options.corrections;
  switch (id) {
    case ChoiceId::kFit: return static_cast<int>(options.fit);
    case ChoiceId::kFilter: return static_cast<int>(options.filter);
    case ChoiceId::kDither: return static_cast<int>(options.dither);
    case ChoiceId::kAutoOrient: return options.autoOrient ? 1 : 0;
    case ChoiceId::kColourProfile: return static_cast<int>(options.colourProfile);
    case ChoiceId::kRotate: return options.rotate;
    case ChoiceId::kZoom: return options.zoom;
    case ChoiceId::kFill: return static_cast<int>(options.fill.kind);
    case ChoiceId::kBrightness: return corrections.brightness;
    case ChoiceId::kContrast: return corrections.contrast;
    case ChoiceId::kSaturation: return corrections.saturation;
    case ChoiceId::kGamma: return corrections.gamma;
    case ChoiceId::kPhoto:
    case ChoiceId::kPosition: break;
  }
  return 0;
}

void SetValue(ComposeOptions& options, ChoiceId id, double value) {
  Corrections& corrections = options.corrections;
  // lround rounds halves away from zero, so 2.5 becomes 3 and -2.5 becomes -3; zoom and gamma take
  // the value unrounded, every other field takes whole.
  const int whole = static_cast<int>(std::lround(value));
  switch (id) {
    // The casts do not check that whole names an enumerator; the value is taken as given.
    case ChoiceId::kFit: options.fit = static_cast<Fit>(whole); break;
    case ChoiceId::kFilter: options.filter = static_cast<Filter>(whole); break;
    case ChoiceId::kDither: options.dither = static_cast<Dither>(whole); break;
    case ChoiceId::kAutoOrient: options.autoOrient = whole != 0; break;
    case ChoiceId::kColourProfile:
      options.colourProfile = static_cast<ColourProfileUse>(whole);
      break;
    case ChoiceId::kRotate: options.rotate = whole; break;
    case ChoiceId::kZoom: options.zoom = value; break;
    case ChoiceId::kFill: options.fill.kind = static_cast<Fill::Kind>(whole); break;
    case ChoiceId::kBrightness: corrections.brightness = whole; break;
    case ChoiceId::kContrast: corrections.contrast = whole; break;
    case ChoiceId::kSaturation: corrections.saturation = whole; break;
    case ChoiceId::kGamma: corrections.gamma = value; break;
    case ChoiceId::kPhoto:
    case ChoiceId::kPosition: break;
  }
}

// Gives the first word whose value matches, or null when none does, for instance a rotate of 45,
// which kTurns lacks.
const ChoiceWord* WordFor(const ComposeChoice& choice, int value) {
  for (const ChoiceWord& word : choice.words)
    if (word.value == value) return &word;
  return nullptr;
}

// The match is exact and case-sensitive: "Cover" finds no word among kFits.
const ChoiceWord* WordNamed(const ComposeChoice& choice, std::string_view name) {
  for (const ChoiceWord& word : choice.words)
    if (word.word == name) return &word;
  return nullptr;
}

void ApplyPreset(const ComposeChoice& preset, ComposeOptions& options) {
  // Only the fields the preset lists change; whatever the caller sets after this call overrides
  // them.
  for (const PresetSetting& setting : preset.sets) SetValue(options, setting.id, setting.value);
}

std::string HelpText(const ComposeChoice& choice) {
  // help is copied so that the table's text stays unchanged; a field the text lacks leaves it as
  // it is.
  std::string help(choice.help);
  Replace(help, "{range}", RangeText(choice));
  Replace(help, "{minimum}", ShortestNumber(choice.minimum));
  // The default is written in shortest form, so a default of 1.0 reads "1".
  Replace(help, "{default}", ShortestNumber(DefaultOf(choice.id)));
  return help;
}

std::string ShortestNumber(double value) {
  char text[32];
  // Without a format, to_chars gives the shortest text that reads back as the same double: 1.0
  // gives "1", 0.5 gives "0.5".
  const auto end = std::to_chars(text, text + sizeof text, value).ptr;
  return std::string(text, end);
}

int SliderDecimals(const ComposeChoice& choice) {
  int decimals = 0;
  // Counts the steps by tens: 100 gives 2 decimals (100, then 10, then 1), 10 gives 1, and 1 or
  // fewer gives 0. A step count that is not a power of ten counts each division that leaves it
  // above 1: 50 gives 2.
  for (int steps = choice.sliderSteps; steps > 1; steps /= 10) ++decimals;
  return decimals;
}

}  // namespace kvl
