/*
 * Turns a --name value into pieces, each either literal text or a list of rows of the field table,
 * and builds each slide's file name from them. Parse refuses a bad template with a Refusal whose
 * text ends in FieldsHint; NameFor joins the pieces, makes the result a safe file name and adds
 * .kvl.
 */
#include "convert/slide_name_template.h"

#include <array>

#include "convert/picture_fields.h"
#include "convert/refusal.h"

namespace kvl {

namespace {

std::string PlaceOf(const SlideNameSource& source) {
  const std::string digits = std::to_string(source.count);
  std::string place = std::to_string(source.place);
  // Padded to the width of the count: place 7 of 120 gives 007, so the names sort as text in the
  // run's order.
  if (place.size() < digits.size()) place.insert(0, digits.size() - place.size(), '0');
  return place;
}

// "YYYY-MM-DD HH:MM:SS" as "YYYYMMDD-HHMM": sortable, and no ":" for the
// card's file system.
std::string SortableDateOf(const SlideNameSource& source) {
  const std::string taken = PictureDateTimeOf(source.picture);
  // Year, month and day come from offsets 0, 5 and 8, hour and minute from 11 and 14, and seconds
  // are dropped. Anything shorter than 16 bytes, including no date, gives an empty field.
  if (taken.size() < 16) return {};
  return taken.substr(0, 4) + taken.substr(5, 2) + taken.substr(8, 2) + "-" + taken.substr(11, 2) +
         taken.substr(14, 2);
}

std::string NameOf(const SlideNameSource& source) { return PictureNameOf(source.picture); }
std::string FolderOf(const SlideNameSource& source) { return PictureFolderOf(source.picture); }

// One row for each field: a new field is a new row.
struct NameField {
  std::string_view name;
  std::string (*value)(const SlideNameSource&);
};
// A Piece stores row indices into this table, and FieldsHint lists the fields in this row order.
constexpr std::array kFields = {
    NameField{"n", PlaceOf},
    NameField{"name", NameOf},
    NameField{"folder", FolderOf},
    NameField{"date", SortableDateOf},
};

std::string FieldsHint() {
  std::string hint = " in --name (fields:";
  for (const NameField& field : kFields) hint += " {" + std::string(field.name) + "}";
  return hint + ", {A|B} for the first that is not empty, and {{ }} for braces)";
}

std::size_t FieldRow(std::string_view name, std::string_view whole) {
  for (std::size_t row = 0; row < kFields.size(); ++row)
    if (kFields[row].name == name) return row;
  throw Refusal("unknown field '" + std::string(whole) + "'" + FieldsHint());
}

}  // namespace

std::string SafeFileName(std::string name) {
  for (char& c : name) {
    const unsigned char byte = static_cast<unsigned char>(c);
    // Each byte is tested alone, so UTF-8 bytes of 0x80 and above pass unchanged.
    if (c == '/' || byte < 0x20 || byte == 0x7F) c = '_';
  }
  return name.empty() ? "_" : name;
}

SlideNameTemplate SlideNameTemplate::Parse(std::string_view utf8) {
  SlideNameTemplate names;
  std::string text;
  const auto endText = [&] {
    if (!text.empty()) names.pieces_.push_back({std::move(text), {}});
    text.clear();
  };
  for (std::size_t i = 0; i < utf8.size();) {
    const char c = utf8[i];
    if (c != '{' && c != '}') {
      text += c;
      ++i;
      continue;
    }
    // A doubled brace, {{ or }}, adds one literal brace and steps over both.
    if (i + 1 < utf8.size() && utf8[i + 1] == c) {
      text += c;
      i += 2;
      continue;
    }
    if (c == '}') throw Refusal("lone '}'" + FieldsHint());
    const std::size_t close = utf8.find_first_of("{}", i + 1);
    // No closing brace before the next opening one, or none at all, means the field was left open.
    if (close == std::string_view::npos || utf8[close] == '{')
      throw Refusal("unclosed field '" + std::string(utf8.substr(i, close - i)) + "'" +
                    FieldsHint());
    const std::string_view whole = utf8.substr(i, close + 1 - i);
    const std::string_view inside = utf8.substr(i + 1, close - i - 1);
    Piece piece;
    // Split on '|': {name|n} gives rows 1 then 0. An empty alternative, as in {} or {name||n},
    // fails in FieldRow as an unknown field.
    for (std::size_t from = 0;;) {
      const std::size_t bar = inside.find('|', from);
      piece.fields.push_back(FieldRow(inside.substr(from, bar - from), whole));
      if (bar == std::string_view::npos) break;
      from = bar + 1;
    }
    // Text gathered so far is closed first, so the pieces keep the template's order.
    endText();
    names.pieces_.push_back(std::move(piece));
    i = close + 1;
  }
  endText();
  if (names.pieces_.empty()) throw Refusal("empty name in --name: it needs a field or some text");
  return names;
}

std::string SlideNameTemplate::NameFor(const SlideNameSource& source) const {
  std::string name;
  for (const Piece& piece : pieces_) {
    if (piece.fields.empty()) {
      name += piece.text;
      continue;
    }
    // Alternatives are tried in order, and once one is not empty the rest are never looked up. If
    // every alternative is empty, the piece adds nothing.
    for (const std::size_t row : piece.fields) {
      std::string value = kFields[row].value(source);
      if (value.empty()) continue;
      name += value;
      break;
    }
  }
  // Made safe before the extension is added, so a name that comes out empty becomes _.kvl.
  return SafeFileName(std::move(name)) + ".kvl";
}

}  // namespace kvl
