#pragma once
// A --name value: each slide's file name made from fields of its picture
// and its place in the show, so that a frame playing its files by name
// plays them in the run's order.

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace kvl {

// What the fields of one slide's name are looked up in.
struct SlideNameSource {
  std::string picture;    // its (first) picture's path
  std::size_t place = 1;  // 1-based, in the run's order of slides
  std::size_t count = 1;  // the run's slides
};

class SlideNameTemplate {
 public:
  // Reads a --name value given in UTF-8: {n}, {name}, {folder} and {date}
  // are fields, {A|B|...} the first of the fields A, B, ... that is not
  // empty, {{ and }} stand for one brace each, everything else is literal.
  // An unknown field, a lone "}", an empty one or one left open is a
  // Refusal, named in its line.
  static SlideNameTemplate Parse(std::string_view utf8);

  // No template: each slide keeps the name its picture gives it.
  SlideNameTemplate() = default;
  bool Empty() const { return pieces_.empty(); }

  // The slide's file name, ".kvl" added:
  //   {n}      the place, zero-padded to as many digits as the count has,
  //   {name}   the file name up to its last ".",
  //   {folder} the name of the folder the picture is in,
  //   {date}   when it was taken (EXIF DateTimeOriginal, else the file's
  //            time), YYYYMMDD-HHMM, empty when neither can be had.
  // Every "/", NUL and control character (bytes 1 to 31 and 127), of
  // literal text and of fields alike, becomes "_", as does an empty name.
  // Only the fields the template holds are looked up.
  std::string NameFor(const SlideNameSource& source) const;

 private:
  struct Piece {
    std::string text;                 // literal, when `fields` is empty
    std::vector<std::size_t> fields;  // rows of the field table, the first not empty
  };
  std::vector<Piece> pieces_;
};

// `name` with every byte a file name cannot hold, or should not, made "_".
std::string SafeFileName(std::string name);

}  // namespace kvl
