#pragma once
// The converter's one window, Form1 of class TForm1: choosing and previewing
// a picture, the description with its live label and its two colours, and
// the conversion. Every failure of a handler ends in the error box.
//
// The class is defined in four files, each using the names of its own and
// of the files listed after it, never of one before it:
//   Converter_bin3.cpp  the controls, the named handlers, the window's events
//   form_files.cpp      opening and showing a picture or a slide, drops, the
//                       batch window, stepping through a folder
//   form_framing.cpp    the framing by hand, the preview menu's choices and
//                       the kept ones, the slide's surface
//   form_errors.cpp     the error box for whatever a handler raises

#include <functional>
#include <memory>
#include <string>

#include <QFrame>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QWidget>

#include "base/color.h"
#include "base/surface.h"
#include "picture/reader_choice.h"
#include "ui/window/preview_image.h"
#include "ui/window/static_text.h"

class QCloseEvent;
class QContextMenuEvent;
class QDragEnterEvent;
class QDragMoveEvent;
class QDropEvent;
class QMenu;
class QMimeData;
class QShowEvent;
class QGroupBox;
class QKeyEvent;
class QLineEdit;
class QPushButton;
class BatchWindow;
class ColorBox;
class SlideFolder;
class FramingController;
class NoticeBalloon;
class OpisKeyFilter;
class TurnNotice;
class OpenPictureDialog;
class WindowDialogs;

class TForm1 : public QWidget {
  Q_OBJECT

 public:
  // `dialogs` answers every dialog the window opens and must outlive it;
  // without one the window shows the real dialogs.
  explicit TForm1(WindowDialogs* dialogs = nullptr, QWidget* parent = nullptr);
  ~TForm1() override;

  // Controls, owned by the window.
  QPushButton* Convert = nullptr;
  OpenPictureDialog* OpenPictureDialog1 = nullptr;
  QPushButton* Select = nullptr;
  QLineEdit* Nazwa = nullptr;
  QGroupBox* GroupBox1 = nullptr;
  PreviewImage* Podglad = nullptr;
  QFrame* Bevel1 = nullptr;
  QLineEdit* Opis = nullptr;
  StaticText* StaticText1 = nullptr;
  StaticText* StaticText2 = nullptr;
  QFrame* Bevel2 = nullptr;
  ColorBox* ColorBox1 = nullptr;
  StaticText* Tekst = nullptr;
  ColorBox* ColorBox2 = nullptr;
  StaticText* StaticText3 = nullptr;
  StaticText* StaticText4 = nullptr;

  // Event handlers. SelectClick and ConvertClick raise on failure; the
  // window's connections catch what they raise and show it in the error box.
  void ConvertClick();
  void SelectClick();
  void FormCreate();
  void OpisChange();
  void ColorBox1Change();
  void ColorBox2Change();
  void FormCloseQuery(bool& CanClose);
  // The key filter: `Key` is the typed character; 0 on return discards it.
  void OpisKeyPress(char32_t& Key);

  // Loads the picture at `path` exactly as a confirmed choice in the picture
  // chooser would (open-with and a dropped file); a failure goes to the
  // error box.
  void OpenPicture(const QString& path);

  // The local file a drag carries when it may be dropped here: exactly one
  // file, not a folder; empty otherwise.
  static QString DroppablePicture(const QMimeData* data);

  // Files given at start or dropped: one file, a picture or a slide, opens
  // here as OpenPicture does; several, or a folder, open the batch window.
  void OpenFiles(const QStringList& paths);
  BatchWindow* OpenBatch(const QStringList& paths);
  // The local files and folders a drag carries; empty when it carries none.
  static QStringList DroppableFiles(const QMimeData* data);
  // Loads the next (+1) or previous (-1) picture or slide of the shown
  // one's folder, in a file manager's name order; nothing at either end.
  void Step(int direction);
  // The folder the slides go into (beside each picture by default).
  SlideFolder* Slides() const { return slides_; }
  // True while the shown file is a slide, opened to be captioned anew.
  bool ShowsSlide() const { return showsSlide_; }
  // The batch window opened last, while it is open.
  BatchWindow* Batch() const;

  // The description's context menu: the edit's own entries, showing no
  // shortcut that the key filter refuses.
  std::unique_ptr<QMenu> CreateOpisContextMenu();

  // Loads and composes a picture; the core's LoadAndCompose unless a test
  // puts another one in.
  using PictureLoader = std::function<std::unique_ptr<kvl::Surface>(const std::string& path,
                                                                    kvl::PictureObjects& pictures)>;
  void SetPictureLoader(PictureLoader loader) { loader_ = std::move(loader); }

  // The most recently loaded picture's full path; empty at start.
  const QString& SourcePath() const { return sourcePath_; }
  // The preview surface; none until the first picture has been composed.
  const kvl::Surface* PreviewSurface() const { return surface_.get(); }
  // The balloon that tells which slide the last conversion wrote.
  NoticeBalloon* Notice() const { return notice_; }
  // The strip over the preview that says the shown photo is stored turned.
  TurnNotice* StoredTurnNotice() const { return turnNotice_; }
  // The turn, crop and corrections made by hand, and their quick preview.
  FramingController* Framing() const { return framing_; }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;
  void closeEvent(QCloseEvent* event) override;
  void showEvent(QShowEvent* event) override;
  void dragEnterEvent(QDragEnterEvent* event) override;
  void dragMoveEvent(QDragMoveEvent* event) override;
  void dropEvent(QDropEvent* event) override;
  // The preview's menu for the menu key and for a right click on the label
  // over it.
  void contextMenuEvent(QContextMenuEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;

 private:
  // Converter_bin3.cpp.
  void BuildControls();
  void SetTabOrder();
  // Moves the window, where it would not fit its screen, so that it does.
  void KeepOnScreen();
  // Tells, asking nothing, that `slide` was written (or replaced one there).
  void ShowWritten(const QString& slide, bool replaced);

  // form_files.cpp.
  // The one place that sets which controls work and whether the label
  // shows, from whether a picture has been loaded yet.
  void UpdateControls();
  // Takes a picture that loaded and composed: path, preview and controls
  // change together.
  void ShowPicture(const QString& path, std::unique_ptr<kvl::Surface> surface);
  // Loads, composes and shows the picture at `path`; raises on failure.
  void LoadPicture(const QString& path);
  // Shows the slide at `path` as the device would, its description and
  // colours in the controls; raises on failure. False, changing nothing,
  // when the file is a picture under a slide's name.
  bool LoadSlide(const QString& path);
  // Writes the shown slide again with the description and colours now set.
  void RecaptionShownSlide();
  void ConnectFiles();
  void ChooseSlidesFolder();
  // "Obraz jest uszkodzony (...)" when the shown picture was read with a
  // warning of its library (its end missing, corrupt data); empty otherwise.
  QString DamageNotice() const;

  // form_framing.cpp: the framing by hand, the corrections dialog and the
  // kept choices.
  void ConnectFraming();
  // Composes the shown picture again under the preview menu's choices.
  void RecomposeForChoices();
  void RestoreStoredChoices();
  void StoreChoicesIfKept();
  void OpenCorrections();
  // Puts the kvl command line that makes the shown slide on the clipboard.
  void CopyCommandLine();
  void ChooseFillColour();
  // Says, when a picture loaded under the stretch fit is far from 4:3, that
  // it was stretched and where the fit is chosen.
  void NoticeStretched();
  // Shows the strip over the preview while the shown photo carries an EXIF
  // turn that the menu's "Obracaj według EXIF" leaves unapplied; hides it
  // otherwise.
  void UpdateTurnNotice();
  // The slide's surface under the current choices: the shown one, or one
  // composed from the file when the framing has moved on since.
  const kvl::Surface& SlideSurface();

  // form_errors.cpp.
  // Runs a handler; an error it raises goes to the error box.
  void RunHandler(void (TForm1::*handler)());
  void RunGuarded(const std::function<void()>& step);
  void ShowError(const std::string& message);

  std::unique_ptr<WindowDialogs> ownDialogs_;
  WindowDialogs* dialogs_ = nullptr;
  QString sourcePath_;
  // The shown picture, read by the reader its kind's row made, which the
  // preview menu's choices compose again.
  std::shared_ptr<kvl::PictureObjects> pictures_;
  std::unique_ptr<kvl::Surface> surface_;
  // What surface_ was composed under.
  kvl::ComposeOptions surfaceOptions_;
  FramingController* framing_ = nullptr;
  PictureLoader loader_;
  NoticeBalloon* notice_ = nullptr;
  TurnNotice* turnNotice_ = nullptr;
  // What is typed into Opis passes OpisKeyPress there; owned by Opis.
  OpisKeyFilter* opisFilter_ = nullptr;
  // The file the running handler works on, named under an error's message.
  QString errorFile_;
  bool placed_ = false;
  SlideFolder* slides_ = nullptr;
  bool showsSlide_ = false;
  QPointer<QObject> batch_;
};
