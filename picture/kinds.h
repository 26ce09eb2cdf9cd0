#pragma once
// The picture kinds the converter reads, in one table. Everything that lists
// kinds is made from it or checked against it: sniffing a file's first bytes,
// the reader of each kind, the fuzz targets, the chooser's filter and preview
// pane, kvl's usage texts, and the desktop entry, AppStream data, bash
// completion, manual pages and package description
// (tests/picture/test_kinds.cpp). A new kind is one row here plus its reader.
//
// The table does not choose the reader of a file by its name: that stays the
// extension key's rule (reader_choice.h). Its first bytes are consulted only
// after the reader the name chose has refused the file.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>

namespace kvl {

class Picture;

struct PictureKind {
  // As kvl convert's usage text names the kind, with a short note after it
  // in parentheses when `note` is not empty ("GIF (its first frame)").
  std::string_view name;
  std::string_view note;
  // File name extensions, lower case, without the dot; the usual one first.
  std::span<const std::string_view> extensions;
  std::span<const std::string_view> mimeTypes;
  // True when `head` (the file's first bytes, fewer when the file is
  // shorter) begins as a file of this kind does.
  bool (*matches)(std::span<const std::uint8_t> head);
  // A new reader of this kind, holding no picture yet: one for each file.
  std::unique_ptr<Picture> (*create)();
};

// Every kind, in the order every list of them shows: first bytes are tried in
// this order too, the first kind that matches wins.
std::span<const PictureKind> PictureKindTable();

// The two kinds the extension key chooses between (reader_choice.h).
const PictureKind& BitmapKind();
const PictureKind& JpegKind();

// Enough for every kind's test of its first bytes, a HEIF's brand list included.
inline constexpr std::size_t kContentSniffLength = 64;

// The first kind of the table whose test `head` passes; null when none does.
const PictureKind* SniffContentKind(std::span<const std::uint8_t> head);

// The same for the first kContentSniffLength bytes of the file at `path`
// (EFOpenError when it cannot be opened).
const PictureKind* SniffFileKind(const std::string& path);

// The kinds as one phrase of the usage text: "BMP, JPEG, ... and AVIF", each
// with its note.
std::string KindsInWords();

// The kinds' names alone, joined by `separator`: "BMP, JPEG, ..., AVIF".
std::string KindNames(std::string_view separator);

}  // namespace kvl
