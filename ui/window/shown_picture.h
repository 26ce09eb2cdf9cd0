#pragma once
// ShownPicture: the picture the window shows, kept as its file's name and
// identity rather than as an open file. Each decoding pass opens the file
// anew, after checking that it is still the one that was loaded (the same
// device, inode, size and modification time), and closes it when the pass
// ends, so a memory card can be unmounted while its picture is shown.

#include <sys/types.h>

#include <cstdint>
#include <memory>
#include <string>

#include "picture/picture.h"

// What tells one version of a file from another.
struct FileStamp {
  dev_t device = 0;
  ino_t inode = 0;
  std::uint64_t size = 0;
  std::int64_t modifiedSeconds = 0;
  long modifiedNanoseconds = 0;

  // The stamp of the file at `path` now; nothing when it cannot be asked.
  static std::unique_ptr<FileStamp> Of(const std::string& path);
  bool operator==(const FileStamp&) const = default;
};

class ShownPicture : public kvl::Picture {
 public:
  // `loaded` was loaded from `path` a moment ago and has decoded once;
  // `stamp` is its file's identity after that decode. Its size, turn and
  // warning are kept; the picture itself (and any file it holds) is not.
  ShownPicture(std::string path, FileStamp stamp, const kvl::Picture& loaded);
  ~ShownPicture() override;

  // A shown picture is made from a load, never loads one: logic_error.
  void LoadFromFile(const std::string& path) override;
  void LoadFromBytes(std::vector<std::uint8_t> bytes) override;

  int Width() const override { return width_; }
  int Height() const override { return height_; }
  int Orientation() const override { return orientation_; }
  // The first warning of the load's decode or of any pass since.
  std::string Warning() const override;

  // Open the file again, or raise the clear error that it changed since it
  // was loaded (or is gone); the file stays open only while the pass lives.
  std::unique_ptr<kvl::RowDecoder> Decode() const override;
  ScaledDecode DecodeScaled(int minWidth, int minHeight) const override;

 private:
  struct Shared;
  // The picture read again from the unchanged file.
  std::shared_ptr<kvl::Picture> Reopen() const;

  std::string path_;
  FileStamp stamp_;
  int width_ = 0;
  int height_ = 0;
  int orientation_ = 1;
  std::shared_ptr<Shared> shared_;
};

// The message of the error a changed file raises: "Plik obrazu zmienił się
// od wczytania…".
const char* ChangedPictureMessage();
