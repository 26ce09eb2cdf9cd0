/*
 * Builds one horizontal slider and readout per correction choice from kvl::ComposeChoices, and
 * converts between slider positions and kvl::Corrections through a ComposeOptions holding them.
 * Slider moves emit ValuesChanged at once. SetValues sets all sliders under quiet_, so its callers
 * emit a single signal themselves. PlaceBesidePreview separately picks a screen spot that keeps
 * the preview visible.
 */
#include "ui/dialogs/corrections_dialog.h"

#include <algorithm>
#include <cmath>

#include <QDialogButtonBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLocale>
#include <QPushButton>
#include <QSlider>
#include <QVBoxLayout>

#include "ui/desktop.h"

namespace {

// A page of a slider, in its own steps.
constexpr int kPageSteps = 10;
// Between the dialog's frame and what it stands beside.
constexpr int kBesideGap = 8;

// Scales by sliderSteps and rounds to nearest: with 100 steps, 0.574 gives 57.4, which becomes
// position 57.
int SliderPosition(const kvl::ComposeChoice& choice, double value) {
  return static_cast<int>(std::lround(value * choice.sliderSteps));
}

// The corrections as a composition, for the table's reading and setting.
kvl::ComposeOptions WithCorrections(const kvl::Corrections& corrections) {
  kvl::ComposeOptions options;
  options.corrections = corrections;
  return options;
}

}  // namespace

CorrectionsDialog::CorrectionsDialog(const kvl::Corrections& start, QWidget* parent)
    : QDialog(parent), start_(start) {
  setObjectName(QStringLiteral("CorrectionsDialog"));
  setWindowTitle(QStringLiteral("Korekta obrazu"));
  auto* form = new QFormLayout;
  // Only corrections-group choices get a row, and sliders_ keeps the table's order, which
  // Slider(index) relies on.
  for (const kvl::ComposeChoice& choice : kvl::ComposeChoices()) {
    if (choice.group != kvl::ChoiceGroup::kCorrections) continue;
    auto* slider = new QSlider(Qt::Horizontal, this);
    slider->setRange(SliderPosition(choice, choice.minimum),
                     SliderPosition(choice, choice.maximum));
    slider->setPageStep(kPageSteps);
    slider->setMinimumWidth(200);
    auto* readout = new QLabel(this);
    // Room for the widest a whole-number readout gets.
    readout->setMinimumWidth(readout->fontMetrics().horizontalAdvance(
        QString::number(kvl::kMinCorrection) + QLatin1Char(' ')));
    readout->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    auto* row = new QHBoxLayout;
    row->addWidget(slider, 1);
    row->addWidget(readout);
    auto* label = new QLabel(QString::fromUtf8(choice.label), this);
    label->setBuddy(slider);
    form->addRow(label, row);
    sliders_.push_back({&choice, slider, readout});
    // Readouts follow every move. While SetValues runs, quiet_ holds back the signal so that four
    // sliders do not report four partial states.
    connect(slider, &QSlider::valueChanged, this, [this] {
      ShowValues();
      if (!quiet_) emit ValuesChanged(Values());
    });
  }
  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
  buttons->button(QDialogButtonBox::Ok)->setText(QStringLiteral("OK"));
  buttons->button(QDialogButtonBox::Cancel)->setText(QStringLiteral("Anuluj"));
  reset_ = buttons->addButton(QString::fromUtf8("&Przywróć"), QDialogButtonBox::ResetRole);
  // Sets the default corrections quietly, then reports them once.
  connect(reset_, &QPushButton::clicked, this, [this] {
    SetValues({});
    emit ValuesChanged(Values());
  });
  connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
  connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
  // Fires for Cancel and Escape alike. The preview was told of every move, so it gets start_ back
  // here; accept needs no signal.
  connect(this, &QDialog::rejected, this, [this] {
    SetValues(start_);
    emit ValuesChanged(start_);
  });
  auto* layout = new QVBoxLayout(this);
  layout->addLayout(form);
  layout->addWidget(buttons);
  // The sliders alone would make it narrower than its title bar needs.
  setMinimumWidth(std::max(minimumSizeHint().width(), WidthForCaption(windowTitle())));
  // Runs under quiet_, so building the dialog emits no ValuesChanged.
  SetValues(start_);
}

kvl::Corrections CorrectionsDialog::Values() const {
  kvl::ComposeOptions options;
  // A position over the slider's steps, so that 57 hundredths are 0.57 itself.
  for (const Row& row : sliders_)
    kvl::SetValue(options, row.choice->id,
                  static_cast<double>(row.slider->value()) / row.choice->sliderSteps);
  return options.corrections;
}

void CorrectionsDialog::SetValues(const kvl::Corrections& values) {
  const kvl::ComposeOptions options = WithCorrections(values);
  // QSlider emits valueChanged only for a new value, so ShowValues runs afterwards to refresh
  // readouts even when nothing moved.
  quiet_ = true;
  for (const Row& row : sliders_)
    row.slider->setValue(SliderPosition(*row.choice, kvl::ValueOf(options, row.choice->id)));
  quiet_ = false;
  ShowValues();
}

void CorrectionsDialog::ShowValues() {
  // Readouts go through Values(), so they show the rounded slider position, not the requested
  // value. The int cast truncates whole-number kinds.
  const kvl::ComposeOptions options = WithCorrections(Values());
  for (const Row& row : sliders_) {
    const double value = kvl::ValueOf(options, row.choice->id);
    if (row.choice->kind == kvl::ChoiceKind::kWhole)
      row.readout->setNum(static_cast<int>(value));
    else  // with a decimal comma, as Polish writes numbers and the batch window shows them
      row.readout->setText(
          QLocale(QLocale::Polish).toString(value, 'f', kvl::SliderDecimals(*row.choice)));
  }
}

QPoint PlaceBesidePreview(const QSize& frame, const QRect& window, const QRect& preview,
                          const QRect& available) {
  const int width = frame.width();
  const int height = frame.height();
  // Level with the preview's top, moved up or down onto the screen.
  const auto level = [&](int x) {
    const int lowest = std::max(available.top(), available.bottom() + 1 - height);
    return QPoint(x, std::clamp(preview.top(), available.top(), lowest));
  };
  const auto across = [&](int y) {
    const int rightmost = std::max(available.left(), available.right() + 1 - width);
    return QPoint(std::clamp(window.left(), available.left(), rightmost), y);
  };
  // Tried in this order: right and left of the window, right and left of the preview, then below
  // and above it. The +1 is there because QRect's right() and bottom() are the last pixel inside.
  const QPoint places[] = {
      level(window.right() + 1 + kBesideGap),    level(window.left() - kBesideGap - width),
      level(preview.right() + 1 + kBesideGap),   level(preview.left() - kBesideGap - width),
      across(preview.bottom() + 1 + kBesideGap), across(preview.top() - kBesideGap - height),
  };
  for (const QPoint& place : places) {
    const QRect there(place, frame);
    // The first place wholly on screen and clear of the preview wins.
    if (available.contains(there) && !there.intersects(preview)) return place;
  }
  // When nothing fits, KeepInside pushes the right-of-window place onto the screen, which may
  // cover the preview.
  return KeepInside(QRect(places[0], frame), available);
}
