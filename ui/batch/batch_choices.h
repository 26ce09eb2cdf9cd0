#pragma once
// The batch window's own choices: how each slide is composed and how the
// slides make a show together, and where they are kept between runs.

#include <optional>

#include "convert/show_choices.h"
#include "picture/compose/compose_options.h"

struct BatchChoices {
  kvl::ComposeOptions compose;
  // Its seed is the window's to draw as a run starts; never kept.
  kvl::ShowChoices show;
};

// Where the window keeps its choices once the user asks it to; the main
// window hands it the file beside its own.
class BatchChoiceStore {
 public:
  virtual ~BatchChoiceStore() = default;
  // The kept choices; nothing when none are kept.
  virtual std::optional<BatchChoices> Load() = 0;
  // False when they could not be written or removed.
  virtual bool Save(const BatchChoices& choices) = 0;
  virtual bool Remove() = 0;
};
