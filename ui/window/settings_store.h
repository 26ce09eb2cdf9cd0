#pragma once
// The preview menu's choices kept between runs, once the user ticks
// "Zapamiętaj ustawienia": the fit, smoothing, dithering, EXIF turn, fill and
// colour corrections (not a picture's own turn, position or zoom), in one
// small file of the user's configuration folder. Nothing else writes there,
// and unticking removes the file.

#include <optional>

#include <QString>

#include "picture/compose/compose_options.h"

// $XDG_CONFIG_HOME/kvl-converter/choices.conf (~/.config when unset).
QString StoredChoicesPath();

// The kept choices, the rest of `options` left at its defaults; nothing when
// no file is kept. Lines it does not know, and values out of their range,
// are passed over, so a damaged file costs only what it lost.
std::optional<kvl::ComposeOptions> LoadStoredChoices(const QString& path);

// Writes the kept part of `options`, replacing the file atomically; false
// when it could not be written.
bool SaveStoredChoices(const QString& path, const kvl::ComposeOptions& options);

// Removes the file; true when none is left.
bool RemoveStoredChoices(const QString& path);
