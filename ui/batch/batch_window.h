#pragma once
// BatchWindow: "Konwersja wielu obrazów", the window for many pictures at
// once: their list with a small preview, the slide's name and what became
// of each, one description (with fields) and its two colours, the slides'
// folder, "Pomiń istniejące", the slides' look ("Wygląd slajdów", starting
// from the main window's) and the show's choices, kept between runs when
// asked, "Kopiuj jako polecenie kvl", and the run with its progress and
// "Anuluj". Nothing is decoded or converted on its thread: the walk, the
// previews and the conversions run on others and report back.

#include <atomic>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <QStringList>
#include <QWidget>

#include "convert/convert_one.h"
#include "convert/picture_walk.h"
#include "picture/compose/compose_options.h"
#include "ui/batch/batch_choices.h"

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QProgressBar;
class QPushButton;
class QTreeWidget;
class BatchRun;
class ColorBox;
class SlideFolder;
class SlideLookMenu;
class WindowDialogs;

class BatchWindow : public QWidget {
  Q_OBJECT

 public:
  // The list's columns.
  enum Column { kPictureColumn, kSlideColumn, kStateColumn };
  // Each picture's preview fits this box.
  static constexpr int kPreviewWidth = 64;
  static constexpr int kPreviewHeight = 48;

  // `paths` are files and folders as the user gave them; the slides' look
  // starts as `compose`, the main window's choices as it opens, unless
  // `store` keeps choices of the window's own. `dialogs` and `folder`
  // outlive the window.
  BatchWindow(const QStringList& paths, WindowDialogs& dialogs, SlideFolder& folder,
              const kvl::ComposeOptions& compose, std::unique_ptr<BatchChoiceStore> store = {},
              QWidget* parent = nullptr);
  ~BatchWindow() override;

  QTreeWidget* List() const { return list_; }
  QLineEdit* Description() const { return description_; }
  ColorBox* TextColour() const { return textColour_; }
  ColorBox* BackgroundColour() const { return backgroundColour_; }
  QCheckBox* SkipExisting() const { return skipExisting_; }
  QPushButton* LookButton() const { return lookButton_; }
  SlideLookMenu* LookMenu() const { return lookMenu_; }
  QLabel* LookLabel() const { return lookLabel_; }
  QCheckBox* Pair() const { return pair_; }
  QComboBox* Order() const { return order_; }
  QLineEdit* NameTemplate() const { return nameTemplate_; }
  QCheckBox* SkipDuplicates() const { return skipDuplicates_; }
  QCheckBox* Remember() const { return remember_; }
  QPushButton* CopyCommand() const { return copyCommand_; }
  // The window's choices as its controls say them; the show's seed is the
  // one the last run drew (or the copied line carries).
  BatchChoices Choices() const;
  void SetChoices(const BatchChoices& choices);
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
  // How many pictures' previews have been drawn (or failed) so far, since
  // the EXIF turn last changed.
  int PreviewsDone() const { return previewsDone_; }
  // Conversions at a time; 0 (the default) is every core.
  void SetWorkers(unsigned workers) { workers_ = workers; }

  // "Konwertuj wszystkie": raises nothing; a description the fields refuse
  // goes to the error box.
  void ConvertAllClick();
  void CancelClick();
  // "Kopiuj jako polecenie kvl": the kvl line that makes the slides a run
  // makes now, on the clipboard; a description the fields refuse goes to
  // the error box instead.
  void CopyCommandClick();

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
  // The conversion the controls ask for; nothing, with the error box
  // shown, when the description cannot be taken.
  std::optional<kvl::ConvertOptions> OptionsOfControls();
  // The seed a shuffle of the next run takes.
  std::uint64_t SeedForRun();
  void OpenCorrections();
  // The choices changed: the look's words, and the kept file when kept.
  void ChoicesChanged();
  void StoreIfKept();

  WindowDialogs& dialogs_;
  SlideFolder& folder_;
  std::unique_ptr<BatchChoiceStore> store_;
  std::vector<std::string> operands_;
  std::vector<kvl::WalkItem> items_;
  std::vector<std::string> slides_;
  // Set when the window goes: previews not started yet are not made.
  std::shared_ptr<std::atomic<bool>> closing_;
  unsigned workers_ = 0;
  bool listed_ = false;
  bool planning_ = false;
  int previewsDone_ = 0;
  bool previewsUpright_ = false;
  // Set when the previews being drawn are redrawn under another turn.
  std::shared_ptr<std::atomic<bool>> previewsStale_;
  int planGeneration_ = 0;
  // A shuffle's seed: drawn for a copied line or a run; a run after the one
  // that drew it draws afresh, unless a line was copied since.
  std::optional<std::uint64_t> seed_;
  bool seedRun_ = false;

  QTreeWidget* list_ = nullptr;
  QLineEdit* description_ = nullptr;
  QLabel* hint_ = nullptr;
  ColorBox* textColour_ = nullptr;
  ColorBox* backgroundColour_ = nullptr;
  QLabel* folderLabel_ = nullptr;
  QPushButton* folderButton_ = nullptr;
  QPushButton* lookButton_ = nullptr;
  SlideLookMenu* lookMenu_ = nullptr;
  QLabel* lookLabel_ = nullptr;
  QCheckBox* pair_ = nullptr;
  QComboBox* order_ = nullptr;
  QLineEdit* nameTemplate_ = nullptr;
  QCheckBox* skipDuplicates_ = nullptr;
  QCheckBox* remember_ = nullptr;
  QPushButton* copyCommand_ = nullptr;
  QCheckBox* skipExisting_ = nullptr;
  QProgressBar* progress_ = nullptr;
  QLabel* progressLine_ = nullptr;
  QLabel* summary_ = nullptr;
  QPushButton* convertAll_ = nullptr;
  QPushButton* cancel_ = nullptr;
  QPushButton* close_ = nullptr;
  BatchRun* run_ = nullptr;
};
