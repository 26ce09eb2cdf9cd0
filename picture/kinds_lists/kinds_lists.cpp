// kvl_kinds_lists TEMPLATE OUTPUT: the file TEMPLATE with the lists of
// picture kinds put in from their table, so that the files a desktop reads
// (the desktop entry, the AppStream data, the bash completion) name exactly
// the kinds kvl reads. Run by the build; its placeholders:
//   %KVL_KIND_MIME_TYPES%  every kind's MIME types, each followed by ";"
//   %KVL_KIND_EXTENSIONS%  every kind's extensions, separated by spaces
//   %KVL_KIND_MEDIATYPES%  alone on its line: that line once for each MIME
//                          type, as "<mediatype>TYPE</mediatype>"

#include <cstdio>
#include <fstream>
#include <iostream>
#include <string>
#include <string_view>

#include "picture/kinds.h"

namespace {

std::string MimeTypes() {
  std::string list;
  for (const kvl::PictureKind& kind : kvl::PictureKindTable())
    for (std::string_view type : kind.mimeTypes) list += std::string(type) + ";";
  return list;
}

std::string Extensions() {
  std::string list;
  for (const kvl::PictureKind& kind : kvl::PictureKindTable())
    for (std::string_view extension : kind.extensions) {
      if (!list.empty()) list += ' ';
      list += extension;
    }
  return list;
}

void ReplaceAll(std::string& line, std::string_view placeholder, const std::string& list) {
  for (std::size_t at = line.find(placeholder); at != std::string::npos;
       at = line.find(placeholder, at + list.size()))
    line.replace(at, placeholder.size(), list);
}

std::string Filled(std::istream& in) {
  constexpr std::string_view kMediaTypes = "%KVL_KIND_MEDIATYPES%";
  std::string out;
  for (std::string line; std::getline(in, line);) {
    if (const std::size_t at = line.find(kMediaTypes); at != std::string::npos) {
      const std::string before = line.substr(0, at), after = line.substr(at + kMediaTypes.size());
      for (const kvl::PictureKind& kind : kvl::PictureKindTable())
        for (std::string_view type : kind.mimeTypes)
          out += before + "<mediatype>" + std::string(type) + "</mediatype>" + after + "\n";
      continue;
    }
    ReplaceAll(line, "%KVL_KIND_MIME_TYPES%", MimeTypes());
    ReplaceAll(line, "%KVL_KIND_EXTENSIONS%", Extensions());
    out += line;
    if (!in.eof()) out += '\n';
  }
  return out;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::cerr << "usage: kvl_kinds_lists TEMPLATE OUTPUT\n";
    return 2;
  }
  std::ifstream in(argv[1], std::ios::binary);
  if (!in) {
    std::cerr << "kvl_kinds_lists: cannot read " << argv[1] << "\n";
    return 1;
  }
  const std::string filled = Filled(in);
  std::ofstream out(argv[2], std::ios::binary | std::ios::trunc);
  out << filled;
  out.close();
  if (!out) {
    std::cerr << "kvl_kinds_lists: cannot write " << argv[2] << "\n";
    return 1;
  }
  return 0;
}
