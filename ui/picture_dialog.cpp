/*
 * Execute shows nothing and returns false, so FileName stays empty, FilterIndex stays 1 and Filter
 * is empty.
 */
#include "ui/picture_dialog.h"

OpenPictureDialog::OpenPictureDialog(QObject* parent) : QObject(parent) {}
QString OpenPictureDialog::Filter() const { return {}; }
int OpenPictureDialog::FilterIndex() const { return filterIndex_; }
QString OpenPictureDialog::FileName() const { return fileName_; }
bool OpenPictureDialog::Execute(QWidget*) { return false; }
