#pragma once
// BatchWindow: "Konwersja wielu obrazów", the window for many pictures at
// once: their list with a small preview, the slide's name and what became
// of each, one description (with fields) and its two colours, the slides'
// folder, "Pomiń istniejące", and the run with its progress and "Anuluj".
// Nothing is decoded or converted on its thread: the walk, the previews and
// the conversions run on others and report back.

#include <atomic>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <QStringList>
#include <QWidget>

#include "convert/picture_walk.h"
#include "picture/compose/compose_options.h"

class QCheckBox;
class QLabel;
class QLineEdit;
class QProgressBar;
class QPushButton;
class QTreeWidget;
class BatchRun;
class ColorBox;
class SlideFolder;
class WindowDialogs;

class BatchWindow : public QWidget {
  Q_OBJECT

 public:
  // The list's columns.
  enum Column { kPictureColumn, kSlideColumn, kStateColumn };
  // Each picture's preview fits this box.
  static constexpr int kPreviewWidth = 64;
  static constexpr int kPreviewHeight = 48;

  // `paths` are files and folders as the user gave them; `composeChoices`
  // asks the main window's preview menu for the choices in force when a run
  // starts. `dialogs` and `folder` outlive the window.
  BatchWindow(const QStringList& paths, WindowDialogs& dialogs, SlideFolder& folder,
              std::function<kvl::ComposeOptions()> composeChoices, QWidget* parent = nullptr);
  ~BatchWindow() override;

  QTreeWidget* List() const { return list_; }
  QLineEdit* Description() const { return description_; }
  ColorBox* TextColour() const { return textColour_; }
  ColorBox* BackgroundColour() const { return backgroundColour_; }
  QCheckBox* SkipExisting() const { return skipExisting_; }
  QPushButton* ConvertAll() const { return convertAll_; }
  QPushButton* CancelButton() const { return cancel_; }
  QPushButton* FolderButton() const { return folderButton_; }
  QLabel* FolderLabel() const { return folderLabel_; }
  QProgressBar* Progress() const { return progress_; }
  QLabel* ProgressLine() const { return progressLine_; }
  QLabel* Summary() const { return summary_; }
  BatchRun* Run() const { return run_; }
  // True once the walk has listed the pictures.
  bool Listed() const { return listed_; }
  // How many pictures' previews have been drawn (or failed) so far.
  int PreviewsDone() const { return previewsDone_; }
  // Conversions at a time; 0 (the default) is every core.
  void SetWorkers(unsigned workers) { workers_ = workers; }

  // "Konwertuj wszystkie": raises nothing; a description the fields refuse
  // goes to the error box.
  void ConvertAllClick();
  void CancelClick();

 signals:
  void ListReady();
  void RunFinished();

 protected:
  void closeEvent(QCloseEvent* event) override;

 private:
  void BuildControls();
  void UpdateControls();
  void ShowItems(std::vector<kvl::WalkItem> items);
  void StartPreviews();
  void ShowSlideNames();
  void ShowFolder();
  void ShowReported(int index);
  void ShowProgress();
  void ShowSummary();
  // Slide names as they would be under the folder's choice now.
  void Replan();

  WindowDialogs& dialogs_;
  SlideFolder& folder_;
  std::function<kvl::ComposeOptions()> composeChoices_;
  std::vector<kvl::WalkItem> items_;
  std::vector<std::string> slides_;
  // Set when the window goes: previews not started yet are not made.
  std::shared_ptr<std::atomic<bool>> closing_;
  unsigned workers_ = 0;
  bool listed_ = false;
  bool planning_ = false;
  int previewsDone_ = 0;
  int planGeneration_ = 0;

  QTreeWidget* list_ = nullptr;
  QLineEdit* description_ = nullptr;
  QLabel* hint_ = nullptr;
  ColorBox* textColour_ = nullptr;
  ColorBox* backgroundColour_ = nullptr;
  QLabel* folderLabel_ = nullptr;
  QPushButton* folderButton_ = nullptr;
  QLabel* composeLabel_ = nullptr;
  QCheckBox* skipExisting_ = nullptr;
  QProgressBar* progress_ = nullptr;
  QLabel* progressLine_ = nullptr;
  QLabel* summary_ = nullptr;
  QPushButton* convertAll_ = nullptr;
  QPushButton* cancel_ = nullptr;
  QPushButton* close_ = nullptr;
  BatchRun* run_ = nullptr;
};
