/*
 * Decodes a ShownPicture by reading its file again for each pass. Reopen stamps the file, loads
 * it, stamps it again, and raises the changed-picture error if either stamp differs from the one
 * kept. Decode and DecodeScaled wrap the reopened picture's row decoder in ReopenedRows. That
 * wrapper keeps the picture alive for the pass and, when destroyed, hands the picture's warning to
 * the Shared record. Shared is held by shared_ptr, so a pass that outlives its ShownPicture can
 * still note its warning there. Only the first non-empty warning is ever kept.
 */
#include "ui/window/shown_picture.h"

#include <sys/stat.h>

#include <functional>
#include <mutex>
#include <stdexcept>
#include <utility>

#include "base/errors.h"
#include "picture/reader_choice.h"

namespace {

constexpr char kChangedPicture[] =
    "Plik obrazu zmienił się albo zniknął od wczytania: wybierz go ponownie w „Wybierz”";

}  // namespace

const char* ChangedPictureMessage() { return kChangedPicture; }

// Returns null when stat fails, for example when the file is gone or its card is unmounted;
// callers treat that as a change. Nanoseconds are kept so that a rewrite within the same second
// can still give a different stamp.
std::unique_ptr<FileStamp> FileStamp::Of(const std::string& path) {
  struct stat status {};
  if (::stat(path.c_str(), &status) != 0) return nullptr;
  auto stamp = std::make_unique<FileStamp>();
  stamp->device = status.st_dev;
  stamp->inode = status.st_ino;
  stamp->size = static_cast<std::uint64_t>(status.st_size);
  stamp->modifiedSeconds = status.st_mtim.tv_sec;
  stamp->modifiedNanoseconds = status.st_mtim.tv_nsec;
  return stamp;
}

// The warning, which passes on worker threads add to while the window reads it.
struct ShownPicture::Shared {
  std::mutex mutex;
  std::string warning;

  // Empty warnings return before locking. Once a warning is stored, later ones never replace it,
  // so the load's own warning wins over any pass's.
  void Note(const std::string& warning_) {
    if (warning_.empty()) return;
    const std::lock_guard<std::mutex> lock(mutex);
    if (warning.empty()) warning = warning_;
  }
};

namespace {

// A pass over a picture read again: the picture (and the file it may hold
// open) lives as long as the pass, and its warning is kept when it ends.
class ReopenedRows : public kvl::RowDecoder {
 public:
  ReopenedRows(std::shared_ptr<kvl::Picture> picture, std::unique_ptr<kvl::RowDecoder> rows,
               std::function<void(const std::string&)> noteWarning)
      : picture_(std::move(picture)),
        rows_(std::move(rows)),
        noteWarning_(std::move(noteWarning)) {}
  // The decoder is destroyed before the warning is read, so the warning covers the whole pass. A
  // destructor must not throw, hence the catch.
  ~ReopenedRows() override {
    rows_.reset();
    try {
      noteWarning_(picture_->Warning());
    } catch (...) {
      // A warning that cannot be kept is only a notice lost.
    }
  }
  bool BottomUp() const override { return rows_->BottomUp(); }
  void ReadRow(std::uint8_t* rgb) override { rows_->ReadRow(rgb); }
  void SkipRows(int count) override { rows_->SkipRows(count); }

 private:
  std::shared_ptr<kvl::Picture> picture_;
  std::unique_ptr<kvl::RowDecoder> rows_;
  std::function<void(const std::string&)> noteWarning_;
};

}  // namespace

ShownPicture::ShownPicture(std::string path, FileStamp stamp, const kvl::Picture& loaded)
    : path_(std::move(path)),
      stamp_(stamp),
      width_(loaded.Width()),
      height_(loaded.Height()),
      orientation_(loaded.Orientation()),
      shared_(std::make_shared<Shared>()) {
  shared_->Note(loaded.Warning());
}

ShownPicture::~ShownPicture() = default;

void ShownPicture::LoadFromFile(const std::string&) {
  throw std::logic_error("a shown picture is not loaded again");
}

void ShownPicture::LoadFromBytes(std::vector<std::uint8_t>) {
  throw std::logic_error("a shown picture is not loaded again");
}

std::string ShownPicture::Warning() const {
  const std::lock_guard<std::mutex> lock(shared_->mutex);
  return shared_->warning;
}

std::shared_ptr<kvl::Picture> ShownPicture::Reopen() const {
  const std::unique_ptr<FileStamp> before = FileStamp::Of(path_);
  // The file is checked before loading, so a changed or missing file is never parsed.
  if (!before || !(*before == stamp_)) throw kvl::Error(kChangedPicture);
  auto pictures = std::make_shared<kvl::PictureObjects>();
  kvl::LoadPicture(path_, *pictures);
  // Written to while it was read again: its bytes may be neither version.
  const std::unique_ptr<FileStamp> after = FileStamp::Of(path_);
  if (!after || !(*after == stamp_)) throw kvl::Error(kChangedPicture);
  // The aliasing constructor points at the loaded picture but shares ownership of the whole
  // PictureObjects, so everything the load filled lives as long as the returned picture.
  return std::shared_ptr<kvl::Picture>(pictures, pictures->loaded.get());
}

std::unique_ptr<kvl::RowDecoder> ShownPicture::Decode() const {
  std::shared_ptr<kvl::Picture> picture = Reopen();
  std::unique_ptr<kvl::RowDecoder> rows = picture->Decode();
  return std::make_unique<ReopenedRows>(
      std::move(picture), std::move(rows),
      [shared = shared_](const std::string& warning) { shared->Note(warning); });
}

kvl::Picture::ScaledDecode ShownPicture::DecodeScaled(int minWidth, int minHeight) const {
  std::shared_ptr<kvl::Picture> picture = Reopen();
  ScaledDecode scaled = picture->DecodeScaled(minWidth, minHeight);
  // Only the rows are wrapped; the rest of the ScaledDecode is returned as the reopened picture
  // gave it.
  scaled.rows = std::make_unique<ReopenedRows>(
      std::move(picture), std::move(scaled.rows),
      [shared = shared_](const std::string& warning) { shared->Note(warning); });
  return scaled;
}
