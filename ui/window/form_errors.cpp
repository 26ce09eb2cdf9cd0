// TForm1's way out of a failure: every handler runs guarded, and what it
// raises goes to the error box, under the file it was working on.

#include <QAction>
#include <QPointer>

#include "base/errors.h"
#include "ui/dialogs/dialogs.h"
#include "ui/dialogs/error_advice.h"
#include "ui/dialogs/error_box.h"
#include "ui/window/Converter_bin3.h"
#include "ui/window/preview_image.h"

void TForm1::RunHandler(void (TForm1::*handler)()) {
  RunGuarded([this, handler] { (this->*handler)(); });
}

void TForm1::RunGuarded(const std::function<void()>& step) {
  errorFile_.clear();
  if (const auto message = kvl::FailureOf(step)) ShowError(*message);
}

void TForm1::ShowError(const std::string& message) {
  const QPointer<QWidget> hadFocus = focusWidget();
  dialogs_->ShowAdvisedError(this, ErrorBoxText(message),
                             ErrorAdvice(message, Podglad->SlidesFolderAction()->text()),
                             errorFile_);
  if (hadFocus) hadFocus->setFocus(Qt::OtherFocusReason);
}
