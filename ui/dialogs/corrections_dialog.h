#pragma once
// CorrectionsDialog: "Korekta obrazu", a slider for each of the panel's
// colour corrections (brightness, contrast, saturation, gamma), as the table
// of composition choices declares them. Every move is told at once, so
// the preview follows it; "Przywróć" puts all four back to none, and
// "Anuluj" (or Escape) ends with the values the dialog opened with.

#include <cstddef>
#include <vector>

#include <QDialog>
#include <QPoint>
#include <QRect>
#include <QSize>

#include "picture/compose/compose_choices.h"
#include "picture/compose/compose_options.h"

class QLabel;
class QPushButton;
class QSlider;

class CorrectionsDialog : public QDialog {
  Q_OBJECT

 public:
  CorrectionsDialog(const kvl::Corrections& start, QWidget* parent);

  kvl::Corrections Values() const;
  kvl::Corrections StartValues() const { return start_; }
  // The sliders in the table's order of the corrections.
  QSlider* Slider(int index) const { return sliders_[static_cast<std::size_t>(index)].slider; }
  QPushButton* ResetButton() const { return reset_; }

 signals:
  // The sliders now say `values` (also when Anuluj puts the start back).
  void ValuesChanged(const kvl::Corrections& values);

 private:
  void SetValues(const kvl::Corrections& values);
  void ShowValues();

  struct Row {
    const kvl::ComposeChoice* choice;
    QSlider* slider;
    QLabel* readout;
  };

  kvl::Corrections start_;
  std::vector<Row> sliders_;
  QPushButton* reset_ = nullptr;
  bool quiet_ = false;
};

// Where a dialog whose frame is `frame` goes so that it leaves `preview` (the
// picture it drives) in sight and lies on `available`: beside `window` on
// its right, else on its left; where neither has room, beside the preview or
// under or over it, over the window's other controls. A screen too small for
// all of these gets the right-hand place moved the least way onto it.
QPoint PlaceBesidePreview(const QSize& frame, const QRect& window, const QRect& preview,
                          const QRect& available);
