/*
 * Builds a menu of slide composition settings from the kvl::ComposeChoices table in passes: first
 * presets, then the picture group's word choices and switches, then the framing group's positions,
 * words, fills and switches, then an entry asking for corrections. Each checkable entry records in
 * checked_ a test of whether choices_ holds its value, and ShowChecks reruns every test. Menu
 * clicks go through Change, which edits choices_, rechecks and emits ChoicesChanged; SetChoices
 * only rechecks. LookSummary separately turns options into a comma-joined text of their
 * non-default choices.
 */
#include "ui/batch/slide_look_menu.h"

#include <cmath>
#include <utility>

#include <QAction>
#include <QActionGroup>
#include <QLocale>
#include <QStringList>

namespace {

QString Utf8(const char* text) { return QString::fromUtf8(text); }

// Two positions frame alike when they are of one kind and, for a point, at
// the same place to the precision composition keeps.
bool SamePosition(const kvl::Position& a, const kvl::Position& b) {
  // Positions of different kinds never match, and two attention positions always do, whatever
  // their coordinates.
  if (a.kind != b.kind) return false;
  if (a.kind == kvl::Position::Kind::kAttention) return true;
  // Each coordinate is scaled by kPositionSteps and rounded, so two points match when both
  // coordinates round to the same step, even if the raw doubles differ.
  return std::lround(a.x * kvl::kPositionSteps) == std::lround(b.x * kvl::kPositionSteps) &&
         std::lround(a.y * kvl::kPositionSteps) == std::lround(b.y * kvl::kPositionSteps);
}

// A label without its mnemonic, as running text says it.
QString Plain(const char* label) { return Utf8(label).remove(QLatin1Char('&')).toLower(); }

// Each channel becomes two zero-padded hex digits in upper case; red 10, green 255, blue 0 give
// "#0AFF00".
QString Hex(kvl::TColor colour) {
  return QStringLiteral("#%1%2%3")
      .arg(kvl::RedOf(colour), 2, 16, QLatin1Char('0'))
      .arg(kvl::GreenOf(colour), 2, 16, QLatin1Char('0'))
      .arg(kvl::BlueOf(colour), 2, 16, QLatin1Char('0'))
      .toUpper();
}

}  // namespace

SlideLookMenu::SlideLookMenu(std::function<std::optional<kvl::TColor>(kvl::TColor)> chooseColour,
                             QWidget* parent)
    : QMenu(parent), chooseColour_(std::move(chooseColour)) {
  setObjectName(QStringLiteral("SlideLookMenu"));
  // The presets first, as in the preview's menu, then the whole picture's
  // choices in the table's order, then the framing that holds for a batch.
  for (const kvl::ComposeChoice& choice : kvl::ComposeChoices()) {
    // Every pass skips unlabelled table entries, so a choice without a label never gets an entry.
    if (choice.kind != kvl::ChoiceKind::kPreset || choice.label == nullptr) continue;
    QAction* preset = addAction(Utf8(choice.label));
    connect(preset, &QAction::triggered, this,
            [this, &choice] { Change([&choice](auto& o) { kvl::ApplyPreset(choice, o); }); });
  }
  addSeparator();
  for (const kvl::ComposeChoice& choice : kvl::ComposeChoices()) {
    if (choice.group != kvl::ChoiceGroup::kPicture || choice.label == nullptr) continue;
    if (choice.kind == kvl::ChoiceKind::kWord) AddWords(this, choice);
    if (choice.kind == kvl::ChoiceKind::kSwitch) AddSwitch(choice);
  }
  addSeparator();
  for (const kvl::ComposeChoice& choice : kvl::ComposeChoices()) {
    if (choice.group != kvl::ChoiceGroup::kFraming || choice.label == nullptr) continue;
    if (choice.kind == kvl::ChoiceKind::kPosition) AddPositions(choice);
    if (choice.kind == kvl::ChoiceKind::kWord || choice.kind == kvl::ChoiceKind::kFill)
      AddWords(this, choice);
    if (choice.kind == kvl::ChoiceKind::kSwitch) AddSwitch(choice);
  }
  // Not checkable and changes no choice; it only emits, for a listener to open the corrections.
  QAction* corrections = addAction(QStringLiteral("Korekta obrazu…"));
  connect(corrections, &QAction::triggered, this, [this] { emit CorrectionsWanted(); });
  // Run once so the entries start out matching the default-constructed choices_.
  ShowChecks();
}

void SlideLookMenu::AddWords(QMenu* into, const kvl::ComposeChoice& choice) {
  QMenu* submenu = into->addMenu(Utf8(choice.label));
  // Parented to the submenu, so the group lives exactly as long as its entries.
  auto* group = new QActionGroup(submenu);
  group->setExclusive(true);
  const kvl::ChoiceId id = choice.id;
  for (const kvl::ChoiceWord& word : choice.words) {
    if (word.label == nullptr) continue;
    QAction* action = submenu->addAction(Utf8(word.label));
    action->setCheckable(true);
    group->addAction(action);
    const int value = word.value;
    // The word's entry counts as checked only while the choice's current value equals this word's
    // value.
    checked_.push_back({action, [id, value](const kvl::ComposeOptions& o) {
                          return kvl::ValueOf(o, id) == value;
                        }});
    // Only the colour word of a fill choice opens the colour picker; every other word sets its
    // value directly.
    const bool asksColour = choice.kind == kvl::ChoiceKind::kFill &&
                            value == static_cast<int>(kvl::Fill::Kind::kColour);
    connect(action, &QAction::triggered, this, [this, id, value, asksColour] {
      if (!asksColour) {
        Change([id, value](kvl::ComposeOptions& o) { kvl::SetValue(o, id, value); });
        return;
      }
      // The picker opens on the current fill colour; an empty chooseColour_ behaves like a cancel.
      const std::optional<kvl::TColor> colour =
          chooseColour_ ? chooseColour_(choices_.fill.colour) : std::nullopt;
      // Cancelled: the fill stays what it was, and so do the checks.
      if (!colour) {
        // By this point Qt has already checked the clicked entry in its exclusive group, so
        // rechecking puts the check back on the fill actually in force.
        ShowChecks();
        return;
      }
      // Sets kind and colour together; capturing colour by reference works because Change runs the
      // edit before returning.
      Change([&colour](kvl::ComposeOptions& o) { o.fill = {kvl::Fill::Kind::kColour, *colour}; });
    });
  }
}

void SlideLookMenu::AddSwitch(const kvl::ComposeChoice& choice) {
  QAction* action = addAction(Utf8(choice.label));
  action->setCheckable(true);
  const kvl::ChoiceId id = choice.id;
  checked_.push_back(
      {action, [id](const kvl::ComposeOptions& o) { return kvl::ValueOf(o, id) != 0; }});
  // `on` is the entry's new checked state, stored as 1 or 0; ValueOf reads any nonzero value as
  // on.
  connect(action, &QAction::triggered, this, [this, id](bool on) {
    Change([id, on](kvl::ComposeOptions& o) { kvl::SetValue(o, id, on ? 1 : 0); });
  });
}

void SlideLookMenu::AddPositions(const kvl::ComposeChoice& choice) {
  QMenu* submenu = addMenu(Utf8(choice.label));
  auto* group = new QActionGroup(submenu);
  group->setExclusive(true);
  for (const kvl::NamedPosition& named : kvl::NamedPositions()) {
    if (named.label == nullptr) continue;
    // A separator goes before each attention-kind position, setting it apart from the points.
    if (named.position.kind == kvl::Position::Kind::kAttention) submenu->addSeparator();
    QAction* action = submenu->addAction(Utf8(named.label));
    action->setCheckable(true);
    group->addAction(action);
    const kvl::Position position = named.position;
    checked_.push_back({action, [position](const kvl::ComposeOptions& o) {
                          return SamePosition(o.position, position);
                        }});
    connect(action, &QAction::triggered, this, [this, position] {
      Change([position](kvl::ComposeOptions& o) { o.position = position; });
    });
  }
}

// The edit and the recheck come before the emit, so listeners calling Choices() see the new value
// and the entries already show it.
void SlideLookMenu::Change(const std::function<void(kvl::ComposeOptions&)>& change) {
  change(choices_);
  ShowChecks();
  emit ChoicesChanged();
}

void SlideLookMenu::SetChoices(const kvl::ComposeOptions& choices) {
  choices_ = choices;
  ShowChecks();
}

// When the value matches no entry of a group, for example a word missing from the table, every
// entry in that group ends up unchecked.
void SlideLookMenu::ShowChecks() {
  for (const Checked& entry : checked_) {
    const bool on = entry.holds(choices_);
    // An exclusive group keeps one checked: unchecking goes through it.
    if (entry.action->actionGroup() && !on && entry.action->isChecked())
      entry.action->actionGroup()->setExclusionPolicy(QActionGroup::ExclusionPolicy::None);
    entry.action->setChecked(on);
    if (entry.action->actionGroup())
      entry.action->actionGroup()->setExclusionPolicy(QActionGroup::ExclusionPolicy::Exclusive);
  }
}

QString LookSummary(const kvl::ComposeOptions& options) {
  const QLocale polish(QLocale::Polish);
  QStringList parts;
  for (const kvl::ComposeChoice& choice : kvl::ComposeChoices()) {
    const double value = kvl::ValueOf(options, choice.id);
    // Exact comparison with the default, so any change from it counts.
    const bool isDefault = value == kvl::DefaultOf(choice.id);
    switch (choice.kind) {
      case kvl::ChoiceKind::kWord:
        // Only words of the picture group are named; framing words and fills are reported by their
        // own cases.
        if (choice.group != kvl::ChoiceGroup::kPicture || isDefault) break;
        if (const kvl::ChoiceWord* word = kvl::WordFor(choice, static_cast<int>(value)))
          if (word->summary != nullptr) parts << Utf8(word->summary);
        break;
      case kvl::ChoiceKind::kSwitch:
        if (!isDefault && choice.summary != nullptr) parts << Utf8(choice.summary);
        break;
      case kvl::ChoiceKind::kPosition:
        // The position of default-constructed options adds nothing; otherwise it adds "label:
        // name" for each named position that matches.
        if (SamePosition(options.position, kvl::ComposeOptions{}.position)) break;
        for (const kvl::NamedPosition& named : kvl::NamedPositions())
          if (named.label != nullptr && SamePosition(options.position, named.position))
            parts << Plain(choice.label) + QStringLiteral(": ") + Plain(named.label);
        break;
      case kvl::ChoiceKind::kFill:
        if (isDefault) break;
        // A colour fill is shown by its hex code; any other fill by its word's label.
        if (options.fill.kind == kvl::Fill::Kind::kColour)
          parts << Plain(choice.label) + QStringLiteral(": ") + Hex(options.fill.colour);
        else if (const kvl::ChoiceWord* word = kvl::WordFor(choice, static_cast<int>(value)))
          parts << Plain(choice.label) + QStringLiteral(": ") + Plain(word->label);
        break;
      case kvl::ChoiceKind::kWhole:
      case kvl::ChoiceKind::kNumber:
        // Only numbers of the corrections group are reported; a whole number gets a sign (10 gives
        // "+10") and a fractional one uses the Polish decimal comma (1.5 gives "1,5" with one
        // decimal).
        if (choice.group != kvl::ChoiceGroup::kCorrections || isDefault) break;
        parts << Plain(choice.label) + QLatin1Char(' ') +
                     (choice.kind == kvl::ChoiceKind::kWhole
                          ? QStringLiteral("%1%2").arg(value > 0 ? "+" : "").arg(value)
                          : polish.toString(value, 'f', kvl::SliderDecimals(choice)));
        break;
      case kvl::ChoiceKind::kTurn:
      case kvl::ChoiceKind::kPreset: break;
    }
  }
  // Empty when every choice is at its default.
  return parts.join(QStringLiteral(", "));
}
