/*
 * Builds and drives the batch window. It walks the given files and folders on a pool thread, fills
 * one row per walked item, draws each row's preview on a preview pool, and re-plans the slide
 * names whenever the choices or the slide folder change. "Konwertuj wszystkie" plans the batch
 * again on a pool thread and hands the plan to BatchRun, whose Reported and Finished signals
 * update the rows, progress bar, rate line and summary. The code treats row n, items_[n],
 * slides_[n] and the run's outcome n as the same picture, so rows are always built from items_ in
 * order. The shared atomics closing_ and previewsStale_ let pool work notice that the window is
 * closing or that previews are out of date, and planGeneration_ drops plan results that later
 * choices have overtaken.
 */
#include "ui/batch/batch_window.h"

#include <algorithm>
#include <functional>
#include <random>
#include <utility>

#include <QCheckBox>
#include <QClipboard>
#include <QCloseEvent>
#include <QComboBox>
#include <QDir>
#include <QFileInfo>
#include <QGridLayout>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QPixmap>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>
#include <QSignalBlocker>
#include <QTreeWidget>
#include <QVBoxLayout>
#include <QtConcurrent>

#include "base/errors.h"
#include "convert/batch.h"
#include "convert/caption_template.h"
#include "convert/command_line.h"
#include "convert/progress_text.h"
#include "convert/refusal.h"
#include "picture/compose/compose_choices.h"
#include "picture/preview.h"
#include "slide/cp1250.h"
#include "slide/slide.h"
#include "ui/batch/batch_run.h"
#include "ui/batch/slide_look_menu.h"
#include "ui/common/color_box.h"
#include "ui/common/slide_folder.h"
#include "ui/dialogs/corrections_dialog.h"
#include "ui/dialogs/dialogs.h"
#include "ui/dialogs/error_box.h"
#include "ui/qt/local_paths.h"
#include "ui/qt/preview_pool.h"
#include "ui/qt/surface_image.h"

namespace {

// The preview of one row, drawn on a pool thread; `stop` says it is no
// longer wanted.
QImage PreviewOf(const std::string& path, bool upright, const std::function<bool()>& stop) {
  // FailureOf's result is discarded, so a picture that cannot be read or decoded leaves `preview`
  // empty and yields a null QImage rather than an exception on the pool thread.
  std::optional<kvl::Preview> preview;
  (void)kvl::FailureOf([&] {
    preview = kvl::PreviewPicture(path, BatchWindow::kPreviewWidth, BatchWindow::kPreviewHeight,
                                  upright, stop);
  });
  // A null image (failed or stopped) is skipped by the continuation in StartPreviews, so the row
  // keeps its transparent placeholder but still counts toward PreviewsDone.
  return preview ? ImageOf(preview->pixels) : QImage();
}

// The default uniform_int_distribution spans the whole 64-bit range; the value becomes the shuffle
// seed of a run or a copied command line.
std::uint64_t DrawnSeed() {
  std::random_device device;
  return std::uniform_int_distribution<std::uint64_t>()(device);
}

// The orders a run can take, as "Kolejność" lists them.
struct OrderEntry {
  // Stored as the combo box item's int data, so Choices and SetChoices map orders by value, not by
  // their position in this table.
  kvl::ShowChoices::Order order;
  const char* label;
};
// The table's order is the order of the "Kolejność" items, and the first entry is the fallback
// SetChoices uses for an unknown stored order.
constexpr OrderEntry kOrders[] = {
    {kvl::ShowChoices::Order::kAsWalked, "Jak na liście"},
    {kvl::ShowChoices::Order::kName, "Według nazwy"},
    {kvl::ShowChoices::Order::kDate, "Według daty"},
    {kvl::ShowChoices::Order::kShuffle, "Losowo"},
};

}  // namespace

BatchWindow::BatchWindow(const QStringList& paths, WindowDialogs& dialogs, SlideFolder& folder,
                         const kvl::ComposeOptions& compose,
                         std::unique_ptr<BatchChoiceStore> store, QWidget* parent)
    : QWidget(parent, Qt::Window),
      dialogs_(dialogs),
      folder_(folder),
      store_(std::move(store)),
      closing_(std::make_shared<std::atomic<bool>>(false)) {
  setObjectName(QStringLiteral("BatchWindow"));
  setWindowTitle(QStringLiteral("Konwersja wielu obrazów"));
  // Created before BuildControls and SetChoices, because SetChoices ends in ChoicesChanged →
  // UpdateControls, which reads run_->Running().
  run_ = new BatchRun(this);
  BuildControls();
  // Without a store, or when it holds nothing, the look starts from the main window's `compose`
  // and the show choices take their defaults.
  const std::optional<BatchChoices> kept = store_ ? store_->Load() : std::nullopt;
  // ChoicesChanged runs here, but StoreIfKept saves nothing because remember_ is not ticked yet,
  // and Replan returns because nothing is listed yet.
  SetChoices(kept ? *kept : BatchChoices{compose, {}});
  if (kept) {
    // Ticked as the user left it; ticking it here writes nothing.
    const QSignalBlocker quiet(remember_);
    remember_->setChecked(true);
  }
  // With no store the box is hidden; its toggled handler also returns early in that case.
  remember_->setVisible(store_ != nullptr);
  // Slide names depend on the output folder, so a folder change replans them as well as redrawing
  // the label.
  connect(&folder_, &SlideFolder::Changed, this, [this] {
    ShowFolder();
    Replan();
  });
  connect(run_, &BatchRun::Reported, this, &BatchWindow::ShowReported);
  // The last progress line and the summary are drawn before the controls are re-enabled and
  // RunFinished is emitted.
  connect(run_, &BatchRun::Finished, this, [this] {
    ShowProgress();
    ShowSummary();
    UpdateControls();
    convertAll_->setFocus(Qt::OtherFocusReason);
    emit RunFinished();
  });
  ShowFolder();
  UpdateControls();

  // operands_ keeps the paths as given; the walk uses them, and so does the copied command (its
  // picture list and its folder flag).
  for (const QString& path : paths) operands_.push_back(LocalPath(path));
  progressLine_->setText(QStringLiteral("Wyszukiwanie obrazów…"));
  // The walk gets a copy of operands_; the continuation runs on the window's thread through `this`
  // as context, and ShowItems then makes the list usable.
  QtConcurrent::run([operands = operands_] {
    return kvl::WalkEachFileOnce(operands);
  }).then(this, [this](std::vector<kvl::WalkItem> items) { ShowItems(std::move(items)); });
}

// Pool tasks hold their own shared_ptr to this flag, so it outlives the window and their stop
// callbacks see it set.
BatchWindow::~BatchWindow() { *closing_ = true; }

void BatchWindow::BuildControls() {
  auto* layout = new QVBoxLayout(this);

  list_ = new QTreeWidget(this);
  list_->setObjectName(QStringLiteral("BatchList"));
  list_->setHeaderLabels(
      {QStringLiteral("Obraz"), QStringLiteral("Slajd"), QStringLiteral("Stan")});
  list_->setRootIsDecorated(false);
  list_->setUniformRowHeights(true);
  list_->setIconSize(QSize(kPreviewWidth, kPreviewHeight));
  list_->setSelectionMode(QAbstractItemView::SingleSelection);
  list_->header()->setStretchLastSection(true);
  list_->setColumnWidth(kPictureColumn, 230);
  list_->setColumnWidth(kSlideColumn, 120);
  list_->setMinimumSize(480, kPreviewHeight * 2 + 40);
  layout->addWidget(list_, 1);

  summary_ = new QLabel(this);
  summary_->setObjectName(QStringLiteral("BatchSummary"));
  summary_->setWordWrap(true);
  layout->addWidget(summary_);

  auto* form = new QGridLayout;
  auto* descriptionLabel = new QLabel(QStringLiteral("&Opis slajdów:"), this);
  description_ = new QLineEdit(this);
  // The edit accepts twice kMaxDescriptionLength; a plain description is held to the real limit
  // after code page conversion in OptionsOfControls.
  description_->setMaxLength(static_cast<int>(kvl::kMaxDescriptionLength) * 2);
  descriptionLabel->setBuddy(description_);
  form->addWidget(descriptionLabel, 0, 0);
  form->addWidget(description_, 0, 1, 1, 4);
  hint_ = new QLabel(QString::fromUtf8("Pola: {name} nazwa pliku, {folder} jego folder, {date} "
                                       "dzień zdjęcia, {title} i {description} tytuł i opis "
                                       "zapisane w zdjęciu, {title|name} pierwsze niepuste; bez "
                                       "nawiasów ten sam opis dla wszystkich"),
                     this);
  hint_->setWordWrap(true);
  // The hint's text is 90% of the label's own point size, e.g. 9 pt becomes 8.1 pt.
  QFont small = hint_->font();
  small.setPointSizeF(small.pointSizeF() * 0.9);
  hint_->setFont(small);
  hint_->setForegroundRole(QPalette::PlaceholderText);
  form->addWidget(hint_, 1, 1, 1, 4);

  auto* textLabel = new QLabel(QStringLiteral("&Tekst:"), this);
  textColour_ = new ColorBox(this);
  textColour_->SetSelected(kvl::clWhite);
  textLabel->setBuddy(textColour_);
  auto* backgroundLabel = new QLabel(QStringLiteral("T&ło:"), this);
  backgroundColour_ = new ColorBox(this);
  backgroundColour_->SetSelected(kvl::clBlack);
  backgroundLabel->setBuddy(backgroundColour_);
  // Both colour boxes open the colour picker through dialogs_, so the window's dialogs own every
  // picker.
  for (ColorBox* box : {textColour_, backgroundColour_})
    box->SetColorDialog([this](QWidget* parent, kvl::TColor current) {
      return dialogs_.ChooseColor(parent, current);
    });
  form->addWidget(textLabel, 2, 0);
  form->addWidget(textColour_, 2, 1);
  form->addWidget(backgroundLabel, 2, 2);
  form->addWidget(backgroundColour_, 2, 3);
  form->setColumnStretch(4, 1);

  auto* folderCaption = new QLabel(QStringLiteral("Slajdy:"), this);
  folderLabel_ = new QLabel(this);
  folderLabel_->setObjectName(QStringLiteral("BatchFolder"));
  folderLabel_->setTextInteractionFlags(Qt::TextSelectableByMouse);
  folderButton_ = new QPushButton(QStringLiteral("Zapisuj slajdy &w…"), this);
  auto* besideButton = new QPushButton(QStringLiteral("O&bok obrazu"), this);
  besideButton->setObjectName(QStringLiteral("BatchBeside"));
  form->addWidget(folderCaption, 3, 0);
  form->addWidget(folderLabel_, 3, 1, 1, 2);
  auto* folderButtons = new QHBoxLayout;
  folderButtons->addWidget(folderButton_);
  folderButtons->addWidget(besideButton);
  form->addLayout(folderButtons, 3, 3, 1, 2);
  connect(folderButton_, &QPushButton::clicked, this, [this] {
    // An empty optional (the dialog left without a choice) leaves the folder as it was.
    if (const auto chosen = dialogs_.ChooseFolder(this, folder_.Folder())) folder_.Set(*chosen);
  });
  connect(besideButton, &QPushButton::clicked, this, [this] { folder_.Set(QString()); });

  auto* lookCaption = new QLabel(QStringLiteral("Wygląd:"), this);
  lookButton_ = new QPushButton(QStringLiteral("Wy&gląd slajdów"), this);
  lookButton_->setObjectName(QStringLiteral("BatchLook"));
  lookMenu_ = new SlideLookMenu(
      [this](kvl::TColor current) { return dialogs_.ChooseColor(this, current); }, this);
  lookButton_->setMenu(lookMenu_);
  lookLabel_ = new QLabel(this);
  lookLabel_->setObjectName(QStringLiteral("BatchLookWords"));
  lookLabel_->setWordWrap(true);
  form->addWidget(lookCaption, 4, 0);
  form->addWidget(lookButton_, 4, 1);
  form->addWidget(lookLabel_, 4, 2, 1, 3);
  // Look changes go through ChoicesChanged like the other choices: controls, previews' turn, kept
  // file and slide names.
  connect(lookMenu_, &SlideLookMenu::ChoicesChanged, this, &BatchWindow::ChoicesChanged);
  connect(lookMenu_, &SlideLookMenu::CorrectionsWanted, this, &BatchWindow::OpenCorrections);

  auto* orderLabel = new QLabel(QStringLiteral("Kolej&ność:"), this);
  order_ = new QComboBox(this);
  // The enum goes in as int item data; Choices casts currentData back to ShowChoices::Order.
  for (const OrderEntry& entry : kOrders)
    order_->addItem(QString::fromUtf8(entry.label), static_cast<int>(entry.order));
  orderLabel->setBuddy(order_);
  auto* nameLabel = new QLabel(QStringLiteral("Nazwy sla&jdów:"), this);
  nameTemplate_ = new QLineEdit(this);
  nameTemplate_->setPlaceholderText(QStringLiteral("jak obraz"));
  nameTemplate_->setToolTip(QString::fromUtf8(
      "Puste: slajd nazwany jak jego obraz. Pola: {n} miejsce w kolejności (0042), "
      "{name} nazwa pliku, {date} data zdjęcia (20240817-1530), {folder} jego folder, "
      "{title} tytuł zdjęcia, {description} opis zdjęcia; „.kvl” dochodzi samo"));
  nameLabel->setBuddy(nameTemplate_);
  form->addWidget(orderLabel, 5, 0);
  form->addWidget(order_, 5, 1);
  form->addWidget(nameLabel, 5, 2);
  form->addWidget(nameTemplate_, 5, 3, 1, 2);

  skipExisting_ = new QCheckBox(QStringLiteral("&Pomiń istniejące"), this);
  skipExisting_->setToolTip(
      QStringLiteral("Obraz, którego slajd jest nowszy od niego, zostaje bez zmian"));
  pair_ = new QCheckBox(QStringLiteral("Łą&cz portrety w pary"), this);
  pair_->setToolTip(QStringLiteral("Dwa kolejne portrety obok siebie na jednym slajdzie"));
  skipDuplicates_ = new QCheckBox(QStringLiteral("Pomiń powtórz&enia"), this);
  skipDuplicates_->setToolTip(
      QStringLiteral("To samo zdjęcie (lub prawie to samo) zamienia się w slajd tylko raz"));
  auto* checks = new QHBoxLayout;
  checks->addWidget(skipExisting_);
  checks->addWidget(pair_);
  checks->addWidget(skipDuplicates_);
  checks->addStretch(1);
  form->addLayout(checks, 6, 1, 1, 4);
  // skipExisting_ is not connected: it is not part of BatchChoices, so it is neither kept nor
  // replanned, only read when a run starts or a line is copied.
  connect(order_, &QComboBox::currentIndexChanged, this, &BatchWindow::ChoicesChanged);
  connect(nameTemplate_, &QLineEdit::textChanged, this, &BatchWindow::ChoicesChanged);
  for (QCheckBox* box : {pair_, skipDuplicates_})
    connect(box, &QCheckBox::toggled, this, &BatchWindow::ChoicesChanged);
  layout->addLayout(form);

  progress_ = new QProgressBar(this);
  // Range 0..1 at value 0 shows an empty bar; a 0..0 range would show Qt's busy indicator instead.
  progress_->setRange(0, 1);
  progress_->setValue(0);
  progressLine_ = new QLabel(this);
  progressLine_->setObjectName(QStringLiteral("BatchProgress"));
  layout->addWidget(progress_);
  layout->addWidget(progressLine_);

  auto* buttons = new QHBoxLayout;
  copyCommand_ = new QPushButton(QStringLiteral("Kop&iuj jako polecenie kvl"), this);
  remember_ = new QCheckBox(QStringLiteral("Zapa&miętaj ustawienia"), this);
  remember_->setToolTip(QStringLiteral("Te same ustawienia przy następnym otwarciu tego okna"));
  buttons->addWidget(copyCommand_);
  buttons->addWidget(remember_);
  connect(copyCommand_, &QPushButton::clicked, this, &BatchWindow::CopyCommandClick);
  // Ticking saves the current choices at once and unticking removes the kept ones; either failure
  // goes to the progress line.
  connect(remember_, &QCheckBox::toggled, this, [this](bool remember) {
    if (!store_) return;
    const bool done = remember ? store_->Save(Choices()) : store_->Remove();
    if (!done)
      progressLine_->setText(remember ? QStringLiteral("Nie udało się zapisać ustawień")
                                      : QStringLiteral("Nie udało się usunąć ustawień"));
  });
  convertAll_ = new QPushButton(QStringLiteral("&Konwertuj wszystkie"), this);
  cancel_ = new QPushButton(QStringLiteral("&Anuluj"), this);
  close_ = new QPushButton(QStringLiteral("&Zamknij"), this);
  convertAll_->setDefault(true);
  buttons->addStretch(1);
  buttons->addWidget(convertAll_);
  buttons->addWidget(cancel_);
  buttons->addWidget(close_);
  layout->addLayout(buttons);
  connect(convertAll_, &QPushButton::clicked, this, &BatchWindow::ConvertAllClick);
  connect(cancel_, &QPushButton::clicked, this, &BatchWindow::CancelClick);
  // Closing by this button goes through closeEvent, like closing the window frame.
  connect(close_, &QPushButton::clicked, this, &QWidget::close);

  setTabOrder(list_, description_);
  setTabOrder(description_, textColour_);
  setTabOrder(textColour_, backgroundColour_);
  setTabOrder(backgroundColour_, folderButton_);
  setTabOrder(folderButton_, besideButton);
  setTabOrder(besideButton, lookButton_);
  setTabOrder(lookButton_, order_);
  setTabOrder(order_, nameTemplate_);
  setTabOrder(nameTemplate_, skipExisting_);
  setTabOrder(skipExisting_, pair_);
  setTabOrder(pair_, skipDuplicates_);
  setTabOrder(skipDuplicates_, copyCommand_);
  setTabOrder(copyCommand_, remember_);
  setTabOrder(remember_, convertAll_);
  setTabOrder(convertAll_, cancel_);
  setTabOrder(cancel_, close_);
  // Room for about eight rows, within the screen's free area at any scale.
  QSize wanted(760, 700);
  // primaryScreen can be null; otherwise the size is cut to the free area minus a margin, e.g.
  // 1366×728 free gives 760×648, then grown back to at least minimumSizeHint.
  if (const QScreen* screen = QGuiApplication::primaryScreen())
    wanted = wanted.boundedTo(screen->availableGeometry().size() - QSize(40, 80));
  resize(wanted.expandedTo(minimumSizeHint()));
}

void BatchWindow::UpdateControls() {
  // The planning step counts as running, so the controls stay locked from the click until BatchRun
  // has started and finished.
  const bool running = run_->Running() || planning_;
  const bool hasWork = listed_ && !items_.empty();
  convertAll_->setEnabled(hasWork && !running);
  // Cancel is offered only once and only while something runs; ConvertAllClick turns it off again
  // during planning.
  cancel_->setEnabled(running && !run_->Cancelled());
  for (QWidget* w : std::initializer_list<QWidget*>{
           description_, textColour_, backgroundColour_, folderButton_, skipExisting_, lookButton_,
           order_, nameTemplate_, pair_, skipDuplicates_, remember_})
    w->setEnabled(!running);
  // The "beside" button has no member pointer and is found by its object name.
  if (QWidget* beside = findChild<QWidget*>(QStringLiteral("BatchBeside")))
    beside->setEnabled(!running);
  const QString look = LookSummary(lookMenu_->Choices());
  lookLabel_->setText(look.isEmpty() ? QStringLiteral("bez zmian") : look);
}

// Only the look and the show choices form BatchChoices; the description, its colours, the folder
// and "Pomiń istniejące" are not in them.
BatchChoices BatchWindow::Choices() const {
  BatchChoices choices;
  choices.compose = lookMenu_->Choices();
  kvl::ShowChoices& show = choices.show;
  show.pair = pair_->isChecked();
  show.order = static_cast<kvl::ShowChoices::Order>(order_->currentData().toInt());
  // seed_ may be empty here; it is filled only by a run with shuffle or by a copied line.
  show.seed = seed_;
  show.nameTemplate = nameTemplate_->text().toStdString();
  show.skipDuplicates = skipDuplicates_->isChecked();
  return choices;
}

void BatchWindow::SetChoices(const BatchChoices& choices) {
  {
    // The blockers keep each setter from firing ChoicesChanged (and so a save and a replan) on its
    // own; the single call below comes after they are released at the end of the scope.
    const QSignalBlocker quietOrder(order_), quietName(nameTemplate_), quietPair(pair_),
        quietDuplicates(skipDuplicates_);
    lookMenu_->SetChoices(choices.compose);
    const kvl::ShowChoices& show = choices.show;
    pair_->setChecked(show.pair);
    // findData gives -1 for a stored order no entry has, and std::max turns that into index 0.
    order_->setCurrentIndex(std::max(0, order_->findData(static_cast<int>(show.order))));
    nameTemplate_->setText(QString::fromStdString(show.nameTemplate));
    skipDuplicates_->setChecked(show.skipDuplicates);
  }
  ChoicesChanged();
}

// Controls are refreshed first so the look's words are current before the choices are kept.
void BatchWindow::ChoicesChanged() {
  UpdateControls();
  // The previews show the pictures as the EXIF turn leaves them.
  if (listed_ && lookMenu_->Choices().autoOrient != previewsUpright_) StartPreviews();
  StoreIfKept();
  Replan();
}

void BatchWindow::StoreIfKept() {
  // Saves only when a store exists and "Zapamiętaj ustawienia" is ticked; a failed save is
  // reported, not retried.
  if (!store_ || !remember_->isChecked()) return;
  if (!store_->Save(Choices()))
    progressLine_->setText(QStringLiteral("Nie udało się zapisać ustawień"));
}

void BatchWindow::OpenCorrections() {
  // WA_DeleteOnClose removes the dialog from the children when it closes, so this finds only a
  // dialog still open.
  if (findChild<CorrectionsDialog*>()) return;  // one is open already
  auto* dialog = new CorrectionsDialog(lookMenu_->Choices().corrections, this);
  dialog->setAttribute(Qt::WA_DeleteOnClose);
  // Corrections reach the look menu live as they change, but are kept only once the dialog
  // finishes, below.
  connect(dialog, &CorrectionsDialog::ValuesChanged, this, [this](const kvl::Corrections& values) {
    kvl::ComposeOptions look = lookMenu_->Choices();
    look.corrections = values;
    lookMenu_->SetChoices(look);
    UpdateControls();
  });
  connect(dialog, &QDialog::finished, this, [this] { StoreIfKept(); });
  dialog->open();
}

// Replaces the whole list, so any earlier rows, states and previews are gone; rows follow items_
// one for one.
void BatchWindow::ShowItems(std::vector<kvl::WalkItem> items) {
  items_ = std::move(items);
  list_->clear();
  // Until its preview is drawn (or when none can be), a row keeps the
  // preview's room, so the names stand in one column.
  QPixmap blank(kPreviewWidth, kPreviewHeight);
  blank.fill(Qt::transparent);
  const QIcon placeholder(blank);
  QList<QTreeWidgetItem*> rows;
  rows.reserve(static_cast<qsizetype>(items_.size()));
  for (const kvl::WalkItem& item : items_) {
    auto* row = new QTreeWidgetItem;
    const QString path = ShownPath(item.path);
    row->setText(kPictureColumn, QFileInfo(path).fileName());
    row->setToolTip(kPictureColumn, path);
    row->setText(kStateColumn,
                 item.folderFailure ? ErrorBoxText(*item.folderFailure) : QStringLiteral("Czeka"));
    // The row is 4 px taller than the preview box so icons do not touch.
    row->setSizeHint(kPictureColumn, QSize(kPreviewWidth, kPreviewHeight + 4));
    row->setIcon(kPictureColumn, placeholder);
    rows << row;
  }
  list_->addTopLevelItems(rows);
  listed_ = true;
  // Items whose folder failed are left out, e.g. 10 items with 2 failures reads "Obrazów: 8".
  const qsizetype count = std::count_if(items_.begin(), items_.end(),
                                        [](const kvl::WalkItem& i) { return !i.folderFailure; });
  progressLine_->setText(count == 1 ? QStringLiteral("1 obraz")
                                    : QStringLiteral("Obrazów: %1").arg(count));
  summary_->clear();
  // Replan and StartPreviews rely on listed_ being true; UpdateControls then enables conversion,
  // and ListReady comes last.
  Replan();
  StartPreviews();
  UpdateControls();
  emit ListReady();
}

void BatchWindow::StartPreviews() {
  const bool upright = lookMenu_->Choices().autoOrient;
  previewsUpright_ = upright;
  previewsDone_ = 0;
  // Previews of an earlier turn that have not begun are not made.
  if (previewsStale_) *previewsStale_ = true;
  previewsStale_ = std::make_shared<std::atomic<bool>>(false);
  for (std::size_t n = 0; n < items_.size(); ++n) {
    // Rows with a folder failure count as done at once, so PreviewsDone reaches items_.size() when
    // every drawable preview has come back.
    if (items_[n].folderFailure) {
      ++previewsDone_;
      continue;
    }
    const std::string path = items_[n].path;
    // Each task holds copies of both shared_ptrs, keeping the atomics alive whatever happens to
    // the window.
    const auto closing = closing_;
    const auto stale = previewsStale_;
    QtConcurrent::run(&BatchPreviewThreads(), [path, upright, closing, stale] {
      return PreviewOf(path, upright,
                       [closing, stale] { return closing->load() || stale->load(); });
    }).then(this, [this, n, stale](const QImage& image) {
      // A result from a superseded round neither sets an icon nor counts.
      if (*stale) return;
      // The row is found by index n; a null image leaves the placeholder but still counts below.
      if (QTreeWidgetItem* row = list_->topLevelItem(static_cast<int>(n)); row && !image.isNull())
        row->setIcon(kPictureColumn, QIcon(QPixmap::fromImage(image)));
      ++previewsDone_;
    });
  }
}

// Works only on a listed window; a copy of the items and the show choices is planned on a pool
// thread with only the output folder set.
void BatchWindow::Replan() {
  if (!listed_) return;
  kvl::ConvertOptions options;
  options.outputDir = LocalPath(folder_.Folder());
  // E.g. two quick changes take generations 3 and 4; if 3's names arrive after 4 was asked for, 3
  // != 4 and they are dropped.
  const int generation = ++planGeneration_;
  QtConcurrent::run([items = items_, options, rules = kvl::PlanRules{.show = Choices().show}] {
    return kvl::PlanBatch(items, options, rules).Slides();
  }).then(this, [this, generation](std::vector<std::string> slides) {
    if (generation != planGeneration_) return;  // a later choice has its own names
    slides_ = std::move(slides);
    ShowSlideNames();
  });
}

// Stops at the first index with no row, so a plan with more slides than rows writes no further.
void BatchWindow::ShowSlideNames() {
  for (std::size_t n = 0; n < slides_.size(); ++n) {
    QTreeWidgetItem* row = list_->topLevelItem(static_cast<int>(n));
    if (row == nullptr) break;
    const QString slide = ShownPath(slides_[n]);
    row->setText(kSlideColumn, QFileInfo(slide).fileName());
    row->setToolTip(kSlideColumn, slide);
  }
}

// Beside shows words instead of a path; otherwise the folder in the platform's separators.
void BatchWindow::ShowFolder() {
  folderLabel_->setText(folder_.Beside() ? QStringLiteral("obok obrazów")
                                         : QDir::toNativeSeparators(folder_.Folder()));
}

std::optional<kvl::ConvertOptions> BatchWindow::OptionsOfControls() {
  kvl::ConvertOptions options;
  const std::string text = description_->text().toStdString();
  // Any brace makes the text a template, e.g. "{name}"; a template the parser refuses shows its
  // reason in the error box and gives nothing.
  if (text.find_first_of("{}") != std::string::npos) {
    try {
      options.caption = kvl::CaptionTemplate::Parse(text);
    } catch (const kvl::Refusal& refusal) {
      dialogs_.ShowError(this, ErrorBoxText(refusal.what()), QString());
      return std::nullopt;
    }
  }
  // Plain text, e.g. "Wakacje", is converted to CP1250 and must fit kMaxDescriptionLength bytes
  // after conversion; this branch is also taken when Parse yields no template.
  if (!options.caption.IsTemplate()) {
    options.description = kvl::Utf8ToCp1250OrQuestionMarks(text);
    if (options.description.size() > kvl::kMaxDescriptionLength) {
      dialogs_.ShowError(
          this,
          QStringLiteral("Opis bez pól mieści najwyżej %1 znaki").arg(kvl::kMaxDescriptionLength) +
              QLatin1Char('.'),
          QString());
      return std::nullopt;
    }
  }
  options.textColor = textColour_->Selected();
  options.backgroundColor = backgroundColour_->Selected();
  options.compose = lookMenu_->Choices();
  options.outputDir = LocalPath(folder_.Folder());
  return options;
}

std::uint64_t BatchWindow::SeedForRun() {
  // Draws when there is no seed or the seed was already used by a run. E.g. copy first: the line
  // draws A with seedRun_ false, so the run keeps A; run again: seedRun_ is true, so it draws B.
  if (!seed_ || seedRun_) seed_ = DrawnSeed();
  seedRun_ = true;
  return *seed_;
}

// Reads the same controls as a run; when OptionsOfControls refuses the description, nothing goes
// to the clipboard.
void BatchWindow::CopyCommandClick() {
  const std::optional<kvl::ConvertOptions> options = OptionsOfControls();
  if (!options) return;
  kvl::BatchRecipe recipe;
  recipe.compose = options->compose;
  // The window's description as --text reads it to the same bytes: the
  // fields as typed, plain text with the code page's "?" already in it.
  recipe.text = options->caption.IsTemplate() ? description_->text().toStdString()
                                              : kvl::Cp1250ToUtf8(options->description);
  recipe.textColor = options->textColor;
  recipe.backgroundColor = options->backgroundColor;
  // With slides beside the pictures no output folder is written into the line.
  if (!folder_.Beside()) recipe.outputDir = options->outputDir;
  recipe.skipNewer = skipExisting_->isChecked();
  recipe.show = Choices().show;
  // With a seed left by a run, the line reuses it and seedRun_ stays true, so the next run draws a
  // new one.
  if (recipe.show.order == kvl::ShowChoices::Order::kShuffle) {
    // The line repeats the last run's shuffle, or gives the next run its own.
    if (!seed_) {
      seed_ = DrawnSeed();
      seedRun_ = false;
    }
    recipe.show.seed = seed_;
  }
  // The window walks every folder among its pictures, as -r does.
  recipe.walkFolders = std::any_of(operands_.begin(), operands_.end(), [](const std::string& p) {
    return QFileInfo(QString::fromStdString(p)).isDir();
  });
  // Directories are checked now, at copy time, not as they were when the window walked them.
  recipe.pictures = operands_;
  QGuiApplication::clipboard()->setText(
      QString::fromStdString(kvl::ShellCommand(kvl::BatchArguments(recipe))));
  // During a run ShowProgress owns the progress line, so the copy notice is not shown there.
  if (!run_->Running()) progressLine_->setText(QStringLiteral("Skopiowano polecenie kvl"));
}

void BatchWindow::ConvertAllClick() {
  // Guards the public entry point too: nothing happens while planning, while running, or before
  // the walk has listed the pictures.
  if (run_->Running() || planning_ || !listed_) return;
  std::optional<kvl::ConvertOptions> controls = OptionsOfControls();
  if (!controls) return;
  const kvl::ConvertOptions options = std::move(*controls);
  // A folder gone since it was chosen (a card taken out) fails every
  // slide alike: said once, before anything starts.
  if (!folder_.Beside() && !QFileInfo(folder_.Folder()).isDir()) {
    dialogs_.ShowError(this, QStringLiteral("Nie ma folderu slajdów."), folder_.Folder());
    return;
  }
  // Rows and items_ match one for one, so row n reads items_[n]; failed rows keep their error
  // text.
  for (int n = 0; n < list_->topLevelItemCount(); ++n)
    if (!items_[static_cast<std::size_t>(n)].folderFailure)
      list_->topLevelItem(n)->setText(kStateColumn, QStringLiteral("Czeka"));
  summary_->clear();
  planning_ = true;
  // The bar spans the item count until the plan gives the run's total; std::max keeps the range at
  // least 1 for an empty list.
  progress_->setRange(0, std::max<int>(1, static_cast<int>(items_.size())));
  progress_->setValue(0);
  progressLine_->setText(QStringLiteral("Przygotowanie…"));
  UpdateControls();
  // Nothing can be cancelled while planning; CancelClick also returns while BatchRun is not
  // running.
  cancel_->setEnabled(false);
  const bool skip = skipExisting_->isChecked();
  kvl::ShowChoices show = Choices().show;
  if (show.order == kvl::ShowChoices::Order::kShuffle) show.seed = SeedForRun();
  // A Replan still in flight would otherwise replace slides_ and the row names after this plan has
  // set them.
  ++planGeneration_;
  QtConcurrent::run([items = items_, options, show] {
    // Unlike Replan, the run's plan has makeSubfolders set and the full conversion options,
    // including the description.
    return kvl::PlanBatch(items, options, {.makeSubfolders = true, .show = show});
  }).then(this, [this, options, skip](kvl::BatchPlan plan) {
    // planning_ is cleared before Start so UpdateControls afterwards reflects run_->Running()
    // alone.
    planning_ = false;
    slides_ = plan.Slides();
    ShowSlideNames();
    run_->Start(std::move(plan), options, skip, workers_);
    UpdateControls();
    cancel_->setFocus(Qt::OtherFocusReason);
    ShowProgress();
  });
}

// The progress line set here stays until the run finishes, because ShowProgress leaves it alone
// while cancelled and running.
void BatchWindow::CancelClick() {
  if (!run_->Running()) return;
  run_->Cancel();
  cancel_->setEnabled(false);
  progressLine_->setText(QStringLiteral("Anulowanie: kończę slajdy w toku…"));
}

// `index` is an entry of the plan and of the list alike; a row that is not there is skipped but
// progress still moves.
void BatchWindow::ShowReported(int index) {
  if (QTreeWidgetItem* row = list_->topLevelItem(index)) {
    const BatchOutcome& outcome = run_->Outcomes()[static_cast<std::size_t>(index)];
    row->setText(kStateColumn, OutcomeText(outcome));
    row->setToolTip(kStateColumn, OutcomeText(outcome));
  }
  ShowProgress();
}

// The range follows the run's total, which can differ from the row count; std::max keeps a 0 total
// from making a busy bar.
void BatchWindow::ShowProgress() {
  const std::size_t done = run_->Done();
  const std::size_t total = run_->Total();
  progress_->setRange(0, std::max<int>(1, static_cast<int>(total)));
  progress_->setValue(static_cast<int>(done));
  // The cancelling line stays; once the run has stopped this falls through and draws the final
  // figures.
  if (run_->Cancelled() && run_->Running()) return;  // the line says it is being cancelled
  QString line = QStringLiteral("%1 z %2").arg(done).arg(total);
  // FiguresOf may give nothing (e.g. nothing done yet); the rate is in Polish style, 2.5 printing
  // as "2,5", and time left shows only while running.
  if (const auto figures = kvl::FiguresOf(done, total, run_->Seconds())) {
    line += QStringLiteral(" · %1 slajdu/s")
                .arg(QLocale(QLocale::Polish).toString(figures->rate, 'f', 1));
    if (run_->Running())
      line += QStringLiteral(" · zostało %1")
                  .arg(QString::fromStdString(kvl::Duration(figures->secondsLeft)));
  }
  progressLine_->setText(line);
}

void BatchWindow::ShowSummary() {
  // kWaiting entries are those a cancel left untouched; they are named only when there are any.
  int written = 0, replaced = 0, skipped = 0, failed = 0, left = 0;
  for (const BatchOutcome& outcome : run_->Outcomes()) {
    switch (outcome.kind) {
      case BatchOutcome::Kind::kWritten: ++written; break;
      case BatchOutcome::Kind::kReplaced: ++replaced; break;
      case BatchOutcome::Kind::kSkipped: ++skipped; break;
      case BatchOutcome::Kind::kFailed: ++failed; break;
      case BatchOutcome::Kind::kWaiting: ++left; break;
    }
  }
  QStringList parts{
      QStringLiteral("Zapisano: %1").arg(written), QStringLiteral("zastąpiono: %1").arg(replaced),
      QStringLiteral("pominięto: %1").arg(skipped), QStringLiteral("błędy: %1").arg(failed)};
  // E.g. 10 entries cancelled after 6 reports add "anulowano, bez zmian: 4".
  if (left != 0) parts << QStringLiteral("anulowano, bez zmian: %1").arg(left);
  summary_->setText(
      parts.join(QStringLiteral(", ")) +
      QStringLiteral(" (%1)").arg(QString::fromStdString(kvl::Duration(run_->Seconds()))));
}

void BatchWindow::closeEvent(QCloseEvent* event) {
  // The slides in hand are finished before the window goes.
  if (run_->Running()) run_->Cancel();
  *closing_ = true;
  // Cancel before this lets BatchRun finish the slides in hand; closing_ stops previews that have
  // not started.
  QWidget::closeEvent(event);
}
