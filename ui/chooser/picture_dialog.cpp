#include "ui/chooser/picture_dialog.h"

#include <QFileDialog>
#include <QFileInfo>
#include <QGridLayout>

#include "picture/kinds.h"
#include "ui/chooser/picture_preview_pane.h"

namespace {

// The two entries of old first, as they always were; then every kind that
// loads, in both letter cases, since the dialog's patterns heed case here;
// then the slides, which open to be captioned anew.
QString MakeFilter() {
  QStringList lower, upper;
  for (const kvl::PictureKind& kind : kvl::PictureKindTable())
    for (std::string_view extension : kind.extensions) {
      const QString pattern =
          QStringLiteral("*.") +
          QString::fromLatin1(extension.data(), static_cast<qsizetype>(extension.size()));
      lower << pattern;
      upper << pattern.toUpper();
    }
  return QStringLiteral("Bitmaps (*.bmp)|*.bmp|Jpeg (*.jpg)|*.jpg|Wszystkie obrazy|") +
         (lower + upper).join(QLatin1Char(' ')) + QStringLiteral("|Slajdy KVL (*.kvl)|*.kvl");
}

const QString kFilter = MakeFilter();

}  // namespace

OpenPictureDialog::OpenPictureDialog(QObject* parent) : QObject(parent) {}

QString OpenPictureDialog::Filter() const { return kFilter; }
int OpenPictureDialog::FilterIndex() const { return filterIndex_; }
QString OpenPictureDialog::FileName() const { return fileName_; }

QStringList OpenPictureDialog::NameFilters() const {
  // Pairs of shown text and pattern; the dialog reads the patterns from the
  // parentheses of the shown text, so a text without them gets them added.
  const QStringList parts = kFilter.split(QLatin1Char('|'));
  QStringList filters;
  for (qsizetype i = 0; i + 1 < parts.size(); i += 2) {
    const QString& text = parts[i];
    const QString& pattern = parts[i + 1];
    filters << (text.contains(QLatin1Char('(') + pattern + QLatin1Char(')'))
                    ? text
                    : text + QStringLiteral(" (") + pattern + QLatin1Char(')'));
  }
  return filters;
}

std::unique_ptr<QFileDialog> OpenPictureDialog::CreateDialog(QWidget* parent) const {
  auto dialog = std::make_unique<QFileDialog>(parent);
  // Qt's own dialog: its layout takes the preview pane, and it behaves the
  // same on every desktop.
  dialog->setOption(QFileDialog::DontUseNativeDialog);
  dialog->setAcceptMode(QFileDialog::AcceptOpen);
  // Any name is accepted, also one of a file that does not exist: loading
  // reports what is wrong with it. Nothing is ever overwritten, so nothing
  // is confirmed.
  dialog->setFileMode(QFileDialog::AnyFile);
  dialog->setOption(QFileDialog::DontConfirmOverwrite);
  dialog->setModal(true);
  dialog->setSizeGripEnabled(true);

  const QStringList filters = NameFilters();
  dialog->setNameFilters(filters);
  dialog->selectNameFilter(filters.value(filterIndex_ - 1, filters.value(0)));
  if (!fileName_.isEmpty()) {
    dialog->setDirectory(QFileInfo(fileName_).absolutePath());
    dialog->selectFile(fileName_);
  }

  // Connected after the remembered file is selected, so the pane opens on
  // "(None)" and follows the user's moves from there.
  auto* pane = new PicturePreviewPane(dialog.get());
  pane->SetAutoOrient(autoOrient_);
  if (auto* grid = qobject_cast<QGridLayout*>(dialog->layout()))
    grid->addWidget(pane, 0, grid->columnCount(), grid->rowCount(), 1);
  connect(dialog.get(), &QFileDialog::currentChanged, pane, &PicturePreviewPane::ShowPath);
  return dialog;
}

bool OpenPictureDialog::Conclude(const QFileDialog& dialog, int result) {
  if (result != QDialog::Accepted) return false;
  const QStringList files = dialog.selectedFiles();
  if (files.isEmpty() || files.first().isEmpty()) return false;
  // Paths of any length are taken: the file layer reports a name it cannot
  // open when the picture loads.
  fileName_ = QFileInfo(files.first()).absoluteFilePath();
  const qsizetype index = NameFilters().indexOf(dialog.selectedNameFilter());
  if (index >= 0) filterIndex_ = static_cast<int>(index) + 1;
  return true;
}

bool OpenPictureDialog::Execute(QWidget* parent) {
  const std::unique_ptr<QFileDialog> dialog = CreateDialog(parent);
  const int result = dialog->exec();
  return Conclude(*dialog, result);
}
