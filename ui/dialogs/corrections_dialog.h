#pragma once
// CorrectionsDialog: "Korekta obrazu", four sliders for the panel's colours
// (brightness, contrast, saturation, gamma). Every move is told at once, so
// the preview follows it; "Przywróć" puts all four back to none, and
// "Anuluj" (or Escape) ends with the values the dialog opened with.

#include <QDialog>

#include "picture/compose/compose_options.h"

class QLabel;
class QPushButton;
class QSlider;

class CorrectionsDialog : public QDialog {
  Q_OBJECT

 public:
  // Gamma is set in hundredths on its slider.
  static constexpr int kGammaSteps = 100;

  CorrectionsDialog(const kvl::Corrections& start, QWidget* parent);

  kvl::Corrections Values() const;
  kvl::Corrections StartValues() const { return start_; }
  QSlider* Slider(int index) const { return sliders_[index]; }
  QPushButton* ResetButton() const { return reset_; }

 signals:
  // The sliders now say `values` (also when Anuluj puts the start back).
  void ValuesChanged(const kvl::Corrections& values);

 private:
  void SetValues(const kvl::Corrections& values);
  void ShowValues();

  kvl::Corrections start_;
  QSlider* sliders_[4] = {};
  QLabel* readouts_[4] = {};
  QPushButton* reset_ = nullptr;
  bool quiet_ = false;
};
