#include "ui/dialogs/corrections_dialog.h"

#include <cmath>

#include <QDialogButtonBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLocale>
#include <QPushButton>
#include <QSlider>
#include <QVBoxLayout>

namespace {

enum SliderIndex { kBrightness, kContrast, kSaturation, kGamma };

int GammaPosition(double gamma) {
  return static_cast<int>(std::lround(gamma * CorrectionsDialog::kGammaSteps));
}

}  // namespace

CorrectionsDialog::CorrectionsDialog(const kvl::Corrections& start, QWidget* parent)
    : QDialog(parent), start_(start) {
  setObjectName(QStringLiteral("CorrectionsDialog"));
  setWindowTitle(QStringLiteral("Korekta obrazu"));
  auto* form = new QFormLayout;
  const struct {
    const char* label;
    int minimum, maximum, page;
  } rows[] = {
      {"&Jasność", -100, 100, 10},
      {"&Kontrast", -100, 100, 10},
      {"&Nasycenie", -100, 100, 10},
      {"&Gamma", GammaPosition(0.3), GammaPosition(3.0), 10},
  };
  for (int i = 0; i < 4; ++i) {
    auto* slider = new QSlider(Qt::Horizontal, this);
    slider->setRange(rows[i].minimum, rows[i].maximum);
    slider->setPageStep(rows[i].page);
    slider->setMinimumWidth(200);
    auto* readout = new QLabel(this);
    readout->setMinimumWidth(readout->fontMetrics().horizontalAdvance(QStringLiteral("-100 ")));
    readout->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    auto* row = new QHBoxLayout;
    row->addWidget(slider, 1);
    row->addWidget(readout);
    auto* label = new QLabel(QString::fromUtf8(rows[i].label), this);
    label->setBuddy(slider);
    form->addRow(label, row);
    sliders_[i] = slider;
    readouts_[i] = readout;
    connect(slider, &QSlider::valueChanged, this, [this] {
      ShowValues();
      if (!quiet_) emit ValuesChanged(Values());
    });
  }
  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
  buttons->button(QDialogButtonBox::Ok)->setText(QStringLiteral("OK"));
  buttons->button(QDialogButtonBox::Cancel)->setText(QStringLiteral("Anuluj"));
  reset_ = buttons->addButton(QString::fromUtf8("&Przywróć"), QDialogButtonBox::ResetRole);
  connect(reset_, &QPushButton::clicked, this, [this] {
    SetValues({});
    emit ValuesChanged(Values());
  });
  connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
  connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
  connect(this, &QDialog::rejected, this, [this] {
    SetValues(start_);
    emit ValuesChanged(start_);
  });
  auto* layout = new QVBoxLayout(this);
  layout->addLayout(form);
  layout->addWidget(buttons);
  SetValues(start_);
}

kvl::Corrections CorrectionsDialog::Values() const {
  kvl::Corrections values;
  values.brightness = sliders_[kBrightness]->value();
  values.contrast = sliders_[kContrast]->value();
  values.saturation = sliders_[kSaturation]->value();
  values.gamma = static_cast<double>(sliders_[kGamma]->value()) / kGammaSteps;
  return values;
}

void CorrectionsDialog::SetValues(const kvl::Corrections& values) {
  quiet_ = true;
  sliders_[kBrightness]->setValue(values.brightness);
  sliders_[kContrast]->setValue(values.contrast);
  sliders_[kSaturation]->setValue(values.saturation);
  sliders_[kGamma]->setValue(GammaPosition(values.gamma));
  quiet_ = false;
  ShowValues();
}

void CorrectionsDialog::ShowValues() {
  const kvl::Corrections values = Values();
  readouts_[kBrightness]->setNum(values.brightness);
  readouts_[kContrast]->setNum(values.contrast);
  readouts_[kSaturation]->setNum(values.saturation);
  // With a decimal comma, as Polish writes numbers and the batch window shows them.
  readouts_[kGamma]->setText(QLocale(QLocale::Polish).toString(values.gamma, 'f', 2));
}
