#pragma once
// A --text value with fields in it: each picture's description made from its
// file name, its folder and the day it was taken.

#include <string>
#include <string_view>
#include <vector>

namespace kvl {

// Why a description was refused for its characters, whether it is plain
// text or the literal parts of a template.
inline constexpr std::string_view kDescriptionNotCp1250 =
    "description is not valid UTF-8 or holds a character the Windows-1250 code page lacks";

class CaptionTemplate {
 public:
  // Reads a --text value given in UTF-8: {name}, {folder} and {date} are
  // fields, {{ and }} stand for one brace each, and everything else is
  // literal text, which the Windows-1250 code page must hold. An unknown
  // field, a lone "}" or a field left open is a Refusal, named in its line.
  static CaptionTemplate Parse(std::string_view utf8);

  // No fields: not a template (Expand gives nothing).
  CaptionTemplate() = default;

  // True when the text held a field or a doubled brace; plain text is no
  // template and stays the description it always was.
  bool IsTemplate() const { return isTemplate_; }

  // The description of `picture` in Windows-1250 bytes, as long as the
  // fields make it (the caller cuts it to the slide's limit):
  //   {name}   the file name up to its last "." (a name without one whole,
  //            a leading dot its own),
  //   {folder} the name of the folder the picture is in, "." and ".."
  //            resolved against the current folder ("/" for the root),
  //   {date}   the JPEG file's EXIF DateTimeOriginal as YYYY-MM-DD, else the
  //            file's modification day in local time.
  // A character of a name that the code page lacks, or a byte that is not
  // UTF-8, becomes "?". Only the fields the template holds are looked up.
  std::string Expand(const std::string& picture) const;

 private:
  enum class Field { kText, kName, kFolder, kDate };
  struct Piece {
    Field field = Field::kText;
    std::string bytes;  // Windows-1250, for kText
  };

  std::vector<Piece> pieces_;
  bool isTemplate_ = false;
};

// `caption` expanded for `file` and cut to the slide's limit of
// kMaxDescriptionLength characters, with a warning in `warnings` when cut.
std::string CaptionWithin(const CaptionTemplate& caption, const std::string& file,
                          std::vector<std::string>& warnings);

}  // namespace kvl
