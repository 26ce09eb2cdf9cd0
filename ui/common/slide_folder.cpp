/*
 * Holds the slide folder choice, where empty means beside each picture, and derives paths and
 * notices from it. Set raises Changed only for a different folder. SlideOf hands LocalPath forms
 * of both paths to kvl::SlidePathOf and returns the result through ShownPath.
 */
#include "ui/common/slide_folder.h"

#include <QDir>
#include <QFileInfo>

#include "convert/slide_place.h"
#include "ui/qt/local_paths.h"

void SlideFolder::Set(const QString& folder) {
  if (folder == folder_) return;
  folder_ = folder;
  emit Changed();
}

QString SlideFolder::SlideOf(const QString& picture) const {
  kvl::ConvertOptions options;
  options.outputDir = LocalPath(folder_);
  return ShownPath(kvl::SlidePathOf(LocalPath(picture), options));
}

QString SlideFolder::Notice(const QString& verb, const QString& slide, const QString& picture) {
  const QFileInfo slideFile(slide);
  QString text = verb + QStringLiteral(": ") + slideFile.fileName();
  const QString folder = QDir::cleanPath(slideFile.absolutePath());
  // Both folders are cleaned before comparing, so "/card/" and "/card/." match "/card". Slide
  // /card/a.kvl for picture /home/u/a.jpg gives "Zapisano: a.kvl w /card".
  if (folder != QDir::cleanPath(QFileInfo(picture).absolutePath()))
    text += QStringLiteral(" w ") + QDir::toNativeSeparators(folder);
  return text;
}
