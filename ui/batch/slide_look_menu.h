#pragma once
// SlideLookMenu: the batch window's menu of how every slide is composed,
// made from the table of composition choices as the preview's menu is:
// "Ustawienia dla zdjęć", a submenu for each choice of words, the switches,
// the position with "Automatycznie", the fill, and "Korekta obrazu…". The
// turns and the zoom belong to one picture and are not here.

#include <functional>
#include <optional>
#include <vector>

#include <QMenu>

#include "base/color.h"
#include "picture/compose/compose_choices.h"
#include "picture/compose/compose_options.h"

class QAction;

class SlideLookMenu : public QMenu {
  Q_OBJECT

 public:
  // `chooseColour` asks for the fill's colour, starting at the one given;
  // nothing when the user cancelled.
  SlideLookMenu(std::function<std::optional<kvl::TColor>(kvl::TColor)> chooseColour,
                QWidget* parent);

  const kvl::ComposeOptions& Choices() const { return choices_; }
  // Checks the entries for `choices`, emitting nothing.
  void SetChoices(const kvl::ComposeOptions& choices);

 signals:
  // The user changed a choice through the menu.
  void ChoicesChanged();
  void CorrectionsWanted();

 private:
  // An entry checked while `holds` says so of the choices.
  struct Checked {
    QAction* action;
    std::function<bool(const kvl::ComposeOptions&)> holds;
  };
  void AddWords(QMenu* into, const kvl::ComposeChoice& choice);
  void AddPositions(const kvl::ComposeChoice& choice);
  void AddSwitch(const kvl::ComposeChoice& choice);
  void Change(const std::function<void(kvl::ComposeOptions&)>& change);
  void ShowChecks();

  std::function<std::optional<kvl::TColor>(kvl::TColor)> chooseColour_;
  kvl::ComposeOptions choices_;
  std::vector<Checked> checked_;
};

// The choices of `options` that the menu sets and that are not the
// defaults, in its own words ("wypełnij i przytnij, Lanczos, jasność +10");
// empty when all are.
QString LookSummary(const kvl::ComposeOptions& options);
