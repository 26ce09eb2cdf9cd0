#include "convert/caption_template.h"

#include <sys/stat.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <ctime>
#include <filesystem>
#include <optional>
#include <system_error>

#include "base/errors.h"
#include "base/file_io.h"
#include "base/utf8.h"
#include "convert/refusal.h"
#include "picture/exif/exif_date.h"
#include "slide/cp1250.h"
#include "slide/slide.h"

namespace kvl {

namespace {

// What every refusal of a template ends with, so the user sees what is there.
constexpr std::string_view kFieldsHint =
    " in --text (fields: {name} {folder} {date}, and {{ }} for braces)";

// A JPEG file's APP1 segment comes right after its start or after a few
// small segments (JFIF, another APP1 for XMP); the EXIF block itself is at
// most 64 KiB. Twice that finds it in any camera's file without reading a
// whole picture for one date.
constexpr std::size_t kExifSearchBytes = 128 * 1024;

// The file name up to its last "."; a dot that starts the name belongs to it.
std::string NameOf(const std::string& picture) {
  const std::string_view name = FileNameOf(picture);
  const std::size_t dot = name.rfind('.');
  return std::string(dot == std::string_view::npos || dot == 0 ? name : name.substr(0, dot));
}

// The last name of the picture's folder, made absolute against the current
// folder and with "." and ".." taken away by its spelling, so "a.jpg",
// "./a.jpg" and "sub/../a.jpg" all give the current folder's name.
std::string FolderNameOf(const std::string& picture) {
  std::filesystem::path folder = std::filesystem::path(picture).parent_path();
  if (folder.empty()) folder = ".";
  std::error_code error;
  folder = std::filesystem::absolute(folder, error).lexically_normal();
  if (error) return {};  // the current folder is gone
  // A normal folder keeps a trailing "/" as an empty last name.
  if (!folder.has_filename()) folder = folder.parent_path();
  const std::string name = folder.filename().string();
  return name.empty() ? "/" : name;
}

// The first bytes of the file, or none when it cannot be read.
std::vector<std::uint8_t> FirstBytesOf(const std::string& picture) {
  try {
    const InputFile file(picture);
    std::vector<std::uint8_t> bytes(
        static_cast<std::size_t>(std::min<std::uint64_t>(file.Size(), kExifSearchBytes)));
    bytes.resize(file.ReadAt(0, bytes));
    return bytes;
  } catch (const Error&) {
    return {};
  }
}

// The day the picture was taken by its EXIF block, else the day its file
// was last changed, in local time; empty when neither can be had.
std::string DateOf(const std::string& picture) {
  if (auto taken = ExifDateTaken(FirstBytesOf(picture))) return std::move(*taken);
  struct stat status {};
  std::tm local{};
  if (::stat(picture.c_str(), &status) != 0 || localtime_r(&status.st_mtime, &local) == nullptr)
    return {};
  std::array<char, 32> date{};
  const std::size_t length = std::strftime(date.data(), date.size(), "%Y-%m-%d", &local);
  return std::string(date.data(), length);
}

}  // namespace

CaptionTemplate CaptionTemplate::Parse(std::string_view utf8) {
  CaptionTemplate caption;
  std::string text;  // the literal run being read, in UTF-8
  const auto endText = [&] {
    if (text.empty()) return true;
    std::optional<std::string> bytes = Utf8ToCp1250(text);
    if (!bytes) return false;
    caption.pieces_.push_back({Field::kText, std::move(*bytes)});
    text.clear();
    return true;
  };
  // Braces are ASCII and never part of a longer UTF-8 sequence, so the
  // text can be cut at them byte by byte.
  for (std::size_t i = 0; i < utf8.size();) {
    const char c = utf8[i];
    if (c != '{' && c != '}') {
      text += c;
      ++i;
      continue;
    }
    caption.isTemplate_ = true;
    if (i + 1 < utf8.size() && utf8[i + 1] == c) {
      text += c;
      i += 2;
      continue;
    }
    if (c == '}') throw Refusal("lone '}'" + std::string(kFieldsHint));
    const std::size_t close = utf8.find_first_of("{}", i + 1);
    if (close == std::string_view::npos || utf8[close] == '{')
      throw Refusal("unclosed field '" + std::string(utf8.substr(i, close - i)) + "'" +
                    std::string(kFieldsHint));
    const std::string_view field = utf8.substr(i, close + 1 - i);
    Field kind;
    if (field == "{name}")
      kind = Field::kName;
    else if (field == "{folder}")
      kind = Field::kFolder;
    else if (field == "{date}")
      kind = Field::kDate;
    else
      throw Refusal("unknown field '" + std::string(field) + "'" + std::string(kFieldsHint));
    if (!endText()) throw Refusal(std::string(kDescriptionNotCp1250));
    caption.pieces_.push_back({kind, {}});
    i = close + 1;
  }
  if (!endText()) throw Refusal(std::string(kDescriptionNotCp1250));
  return caption;
}

std::string CaptionTemplate::Expand(const std::string& picture) const {
  std::string bytes;
  for (const Piece& piece : pieces_) {
    switch (piece.field) {
      case Field::kText: bytes += piece.bytes; break;
      case Field::kName: bytes += Utf8ToCp1250OrQuestionMarks(NameOf(picture)); break;
      case Field::kFolder: bytes += Utf8ToCp1250OrQuestionMarks(FolderNameOf(picture)); break;
      case Field::kDate: bytes += DateOf(picture); break;
    }
  }
  return bytes;
}

std::string CaptionWithin(const CaptionTemplate& caption, const std::string& file,
                          std::vector<std::string>& warnings) {
  std::string bytes = caption.Expand(file);
  // One byte for each character: the cut never splits one.
  if (bytes.size() > kMaxDescriptionLength) {
    bytes.resize(kMaxDescriptionLength);
    warnings.push_back("description cut to " + std::to_string(kMaxDescriptionLength) +
                       " characters");
  }
  return bytes;
}

}  // namespace kvl
