#pragma once
// A --text value with fields in it: each picture's description made from its
// file name, its folder, the day it was taken and the title and description
// the photo keeps in its own metadata.

#include <string>
#include <string_view>
#include <vector>

namespace kvl {

// Why a description was refused for its characters, whether it is plain
// text or the literal parts of a template.
inline constexpr std::string_view kDescriptionNotCp1250 =
    "description is not valid UTF-8 or holds a character the Windows-1250 code page lacks";

// Refuses (a Refusal, naming the character and where it is) a description
// given in UTF-8 that holds a control character: C0 (U+0000 to U+001F, tab
// and line breaks among them), DEL (U+007F) or C1 (U+0080 to U+009F). A
// viewer shows none of them, and a terminal that prints the slide's
// description acts on them.
void RefuseControlCharacters(std::string_view utf8);

class CaptionTemplate {
 public:
  // The fields a template may hold, by their names in braces.
  enum class Field { kName, kFolder, kDate, kTitle, kDescription };

  // Reads a --text value given in UTF-8: {name}, {folder}, {date}, {title}
  // and {description} are fields, {A|B|...} is the first of the fields A,
  // B, ... that is not empty, {{ and }} stand for one brace each, and
  // everything else is literal text, which the Windows-1250 code page must
  // hold and which holds no control character. An unknown field, a lone "}"
  // or a field left open is a Refusal, named in its line.
  static CaptionTemplate Parse(std::string_view utf8);

  // No fields: not a template (Expand gives nothing).
  CaptionTemplate() = default;

  // True when the text held a field or a doubled brace; plain text is no
  // template and stays the description it always was.
  bool IsTemplate() const { return isTemplate_; }

  // True when a field needs the photo's own metadata ({title},
  // {description}), which the metadata module reads.
  bool ReadsPhotoText() const;

  // The description of `picture` in Windows-1250 bytes, as long as the
  // fields make it (the caller cuts it to the slide's limit):
  //   {name}        the file name up to its last "." (a name without one
  //                 whole, a leading dot its own),
  //   {folder}      the name of the folder the picture is in, "." and ".."
  //                 resolved against the current folder ("/" for the root),
  //   {date}        the JPEG file's EXIF DateTimeOriginal as YYYY-MM-DD,
  //                 else the file's modification day in local time,
  //   {title}       the photo's title (picture/metadata/photo_text.h),
  //   {description} the photo's description, likewise.
  // A character of a field that the code page lacks, or a byte that is not
  // UTF-8, becomes "?". Only the fields the template holds are looked up,
  // and those of an alternative only up to the first that is not empty.
  std::string Expand(const std::string& picture) const;
  // The same, with a warning in `warnings` when the photo's title or
  // description lost characters to "?", and, once in the process, when no
  // photo's text can be read at all.
  std::string Expand(const std::string& picture, std::vector<std::string>& warnings) const;

 private:
  struct Piece {
    std::vector<Field> fields;  // the first that is not empty; none: literal text
    std::string bytes;          // Windows-1250, for literal text
  };

  std::vector<Piece> pieces_;
  bool isTemplate_ = false;
};

// `caption` expanded for `file` and cut to the slide's limit of
// kMaxDescriptionLength characters, with a warning in `warnings` when cut
// (and those of Expand).
std::string CaptionWithin(const CaptionTemplate& caption, const std::string& file,
                          std::vector<std::string>& warnings);

}  // namespace kvl
