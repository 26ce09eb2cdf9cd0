#include "convert/caption_template.h"

#include <sys/stat.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cstdint>
#include <cstdio>
#include <ctime>
#include <optional>

#include "base/errors.h"
#include "base/file_io.h"
#include "base/utf8.h"
#include "convert/picture_fields.h"
#include "convert/refusal.h"
#include "picture/exif/exif_date.h"
#include "picture/metadata/photo_text.h"
#include "slide/cp1250.h"
#include "slide/slide.h"

namespace kvl {

namespace {

// What every refusal of a template ends with, so the user sees what is there.
constexpr std::string_view kFieldsHint =
    " in --text (fields: {name} {folder} {date} {title} {description}, {A|B} for the first "
    "not empty, and {{ }} for braces)";

using Field = CaptionTemplate::Field;

struct FieldName {
  std::string_view name;
  Field field;
};
constexpr FieldName kFieldNames[] = {
    {"name", Field::kName},   {"folder", Field::kFolder},           {"date", Field::kDate},
    {"title", Field::kTitle}, {"description", Field::kDescription},
};

std::optional<Field> FieldNamed(std::string_view name) {
  for (const FieldName& entry : kFieldNames)
    if (entry.name == name) return entry.field;
  return std::nullopt;
}

// The fields of "{A|B|...}" (with its braces), or a Refusal naming what is
// unknown.
std::vector<Field> FieldsOf(std::string_view braced) {
  const std::string_view inner = braced.substr(1, braced.size() - 2);
  if (inner.find('|') == std::string_view::npos) {
    if (const auto field = FieldNamed(inner)) return {*field};
    throw Refusal("unknown field '" + std::string(braced) + "'" + std::string(kFieldsHint));
  }
  std::vector<Field> fields;
  for (std::size_t start = 0;;) {
    const std::size_t bar = std::min(inner.find('|', start), inner.size());
    const std::string_view name = inner.substr(start, bar - start);
    const auto field = FieldNamed(name);
    if (!field)
      throw Refusal("unknown field '" + std::string(name) + "' in '" + std::string(braced) + "'" +
                    std::string(kFieldsHint));
    fields.push_back(*field);
    if (bar == inner.size()) return fields;
    start = bar + 1;
  }
}

bool IsControl(char32_t code) { return code < 0x20 || (code >= 0x7F && code <= 0x9F); }

// The file name up to its last "."; a dot that starts the name belongs to it.
std::string NameOf(const std::string& picture) { return PictureNameOf(picture); }

// The last name of the picture's folder, made absolute against the current
// folder and with "." and ".." taken away by its spelling, so "a.jpg",
// "./a.jpg" and "sub/../a.jpg" all give the current folder's name.
std::string FolderNameOf(const std::string& picture) { return PictureFolderOf(picture); }

// The day the picture was taken by its EXIF block, else the day its file
// was last changed, in local time; empty when neither can be had.
std::string DateOf(const std::string& picture) {
  if (auto taken = ExifDateTaken(PictureHeadOf(picture))) return std::move(*taken);
  struct stat status {};
  std::tm local{};
  if (::stat(picture.c_str(), &status) != 0 || localtime_r(&status.st_mtime, &local) == nullptr)
    return {};
  std::array<char, 32> date{};
  const std::size_t length = std::strftime(date.data(), date.size(), "%Y-%m-%d", &local);
  return std::string(date.data(), length);
}

// A field's bytes for one picture, and whether characters of the photo's
// own text were lost to "?" on the way.
struct FieldBytes {
  std::string bytes;
  bool lost = false;
};

FieldBytes PhotoBytes(const std::string& utf8) {
  if (auto bytes = Utf8ToCp1250(utf8)) return {std::move(*bytes), false};
  return {Utf8ToCp1250OrQuestionMarks(utf8), true};
}

// What the fields of one picture are looked up from, each only once.
class FieldValues {
 public:
  explicit FieldValues(const std::string& picture) : picture_(picture) {}

  FieldBytes Of(Field field) {
    switch (field) {
      case Field::kName: return {Utf8ToCp1250OrQuestionMarks(NameOf(picture_))};
      case Field::kFolder: return {Utf8ToCp1250OrQuestionMarks(FolderNameOf(picture_))};
      case Field::kDate: return {DateOf(picture_)};
      case Field::kTitle: return PhotoBytes(Photo().title);
      case Field::kDescription: return PhotoBytes(Photo().description);
    }
    return {};
  }

 private:
  const PhotoText& Photo() {
    if (!photo_) photo_ = ReadPhotoText(picture_);
    return *photo_;
  }

  const std::string& picture_;
  std::optional<PhotoText> photo_;
};

}  // namespace

void RefuseControlCharacters(std::string_view utf8) {
  std::size_t character = 1;
  for (std::size_t i = 0; i < utf8.size(); ++character) {
    const std::optional<char32_t> code = NextCodePoint(utf8, i);
    if (!code) {
      ++i;  // not UTF-8: the code page's check says so
      continue;
    }
    if (!IsControl(*code)) continue;
    std::array<char, 8> name{};
    std::snprintf(name.data(), name.size(), "U+%04X", static_cast<unsigned>(*code));
    throw Refusal("description holds the control character " + std::string(name.data()) +
                  " (character " + std::to_string(character) +
                  "); a description is printable text only");
  }
}

CaptionTemplate CaptionTemplate::Parse(std::string_view utf8) {
  RefuseControlCharacters(utf8);
  CaptionTemplate caption;
  std::string text;  // the literal run being read, in UTF-8
  const auto endText = [&] {
    if (text.empty()) return true;
    std::optional<std::string> bytes = Utf8ToCp1250(text);
    if (!bytes) return false;
    caption.pieces_.push_back({{}, std::move(*bytes)});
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
    std::vector<Field> fields = FieldsOf(utf8.substr(i, close + 1 - i));
    if (!endText()) throw Refusal(std::string(kDescriptionNotCp1250));
    caption.pieces_.push_back({std::move(fields), {}});
    i = close + 1;
  }
  if (!endText()) throw Refusal(std::string(kDescriptionNotCp1250));
  return caption;
}

bool CaptionTemplate::ReadsPhotoText() const {
  return std::any_of(pieces_.begin(), pieces_.end(), [](const Piece& piece) {
    return std::any_of(piece.fields.begin(), piece.fields.end(), [](Field field) {
      return field == Field::kTitle || field == Field::kDescription;
    });
  });
}

std::string CaptionTemplate::Expand(const std::string& picture) const {
  std::vector<std::string> warnings;
  return Expand(picture, warnings);
}

std::string CaptionTemplate::Expand(const std::string& picture,
                                    std::vector<std::string>& warnings) const {
  if (ReadsPhotoText()) {
    // Said once, not for every picture: no picture of the run has its text.
    static std::atomic<bool> said{false};
    if (const auto why = PhotoTextUnreadable(); why && !said.exchange(true))
      warnings.push_back("{title} and {description} cannot be read (" + *why +
                         "); they are left empty");
  }
  FieldValues values(picture);
  std::string bytes;
  bool lostTitle = false, lostDescription = false;
  for (const Piece& piece : pieces_) {
    if (piece.fields.empty()) {
      bytes += piece.bytes;
      continue;
    }
    for (const Field field : piece.fields) {
      FieldBytes value = values.Of(field);
      if (value.bytes.empty()) continue;
      bytes += value.bytes;
      if (value.lost) (field == Field::kTitle ? lostTitle : lostDescription) = true;
      break;
    }
  }
  // One warning for the picture, however many fields lost characters.
  if (lostTitle || lostDescription)
    warnings.push_back(std::string("the photo's ") +
                       (lostTitle && lostDescription ? "title and description have"
                        : lostTitle                  ? "title has"
                                                     : "description has") +
                       " characters the Windows-1250 code page lacks, given as \"?\"");
  return bytes;
}

std::string CaptionWithin(const CaptionTemplate& caption, const std::string& file,
                          std::vector<std::string>& warnings) {
  std::string bytes = caption.Expand(file, warnings);
  // One byte for each character: the cut never splits one.
  if (bytes.size() > kMaxDescriptionLength) {
    bytes.resize(kMaxDescriptionLength);
    warnings.push_back("description cut to " + std::to_string(kMaxDescriptionLength) +
                       " characters");
  }
  return bytes;
}

}  // namespace kvl
