#pragma once
// The title and description a photo keeps in its own metadata, as a phone
// or a photo manager stored them (XMP, IPTC, EXIF), read by exiv2 in a
// module of our own (modules/metadata) that is opened the first time a
// photo's text is asked for.

#include <optional>
#include <string>
#include <string_view>

namespace kvl {

struct PhotoText {
  std::string title;        // UTF-8; empty when absent
  std::string description;  // UTF-8; empty when absent
};

// The photo's title and description, each from the first of its sources
// that holds one:
//   title:       XMP dc:title, IPTC Object Name, EXIF XPTitle (Windows');
//   description: XMP dc:description, IPTC Caption-Abstract, EXIF
//                ImageDescription;
// XMP's "x-default" language first. Each run of blanks and control
// characters (a description's line breaks among them) becomes one space,
// and none is left at either end. Both are empty for a file without them, for
// one that cannot be read as a picture, and when the module cannot be
// opened (PhotoTextUnreadable says why). Never throws for missing or odd
// metadata; safe to call from several threads at once.
PhotoText ReadPhotoText(const std::string& path);

// Why no photo's text can be read in this process (the module or exiv2
// missing or not loadable); nothing when it can. Opens the module when it is
// not open yet.
std::optional<std::string> PhotoTextUnreadable();

// `utf8` with each run of spaces and control characters (C0, DEL, C1)
// turned into one space, none at either end; bytes that are not UTF-8 are
// kept as they are.
std::string TidiedPhotoText(std::string_view utf8);

}  // namespace kvl
