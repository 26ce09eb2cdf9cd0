#pragma once
// The preview menu's choices kept between runs, once the user ticks
// "Zapamiętaj ustawienia": the fit, smoothing, dithering, EXIF turn, fill and
// colour corrections (not a picture's own turn, position or zoom), in one
// small file of the user's configuration folder. Nothing else writes there,
// and unticking removes the file.

#include <optional>
#include <utility>

#include <QString>

#include "picture/compose/compose_options.h"
#include "ui/batch/batch_choices.h"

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

// The batch window's choices, once its own "Zapamiętaj ustawienia" is
// ticked: the same composition choices as above with the position, and the
// show's (pairs, order, slide names, repeats; never a shuffle's seed), in a
// file beside the main window's: $XDG_CONFIG_HOME/kvl-converter/batch.conf.
QString StoredBatchChoicesPath();
std::optional<BatchChoices> LoadStoredBatchChoices(const QString& path);
bool SaveStoredBatchChoices(const QString& path, const BatchChoices& choices);

// The batch window's store in that file.
class BatchChoicesFile : public BatchChoiceStore {
 public:
  explicit BatchChoicesFile(QString path) : path_(std::move(path)) {}
  std::optional<BatchChoices> Load() override { return LoadStoredBatchChoices(path_); }
  bool Save(const BatchChoices& choices) override { return SaveStoredBatchChoices(path_, choices); }
  bool Remove() override { return RemoveStoredChoices(path_); }

 private:
  QString path_;
};
