#pragma once
// Photos with a title and a description in their metadata, for the tests
// of {title} and {description}: the XMP packet, the IPTC datasets and the
// EXIF directory built byte by byte, each in the JPEG segment (or the PNG
// chunk) that holds it, so every source is made on its own and in any
// combination.

#include <zlib.h>

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "tests/support/test_caption_support.h"

namespace kvl::test {

// One language's text of an XMP alt-text ("x-default", "pl-PL").
struct LanguageText {
  std::string language;
  std::string text;  // UTF-8, written as XML character data
};

// Text with XML's five special characters escaped.
inline std::string XmlEscaped(const std::string& text) {
  std::string out;
  for (const char c : text) {
    switch (c) {
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      case '"': out += "&quot;"; break;
      case '\'': out += "&apos;"; break;
      default: out += c;
    }
  }
  return out;
}

// An XMP packet with dc:title and dc:description as alt-texts, each left
// out when it has no language.
inline std::string XmpPacket(const std::vector<LanguageText>& title,
                             const std::vector<LanguageText>& description) {
  const auto alt = [](const char* property, const std::vector<LanguageText>& texts) {
    if (texts.empty()) return std::string();
    std::string xml = std::string("   <dc:") + property + ">\n    <rdf:Alt>\n";
    for (const LanguageText& text : texts)
      xml += "     <rdf:li xml:lang=\"" + text.language + "\">" + XmlEscaped(text.text) +
             "</rdf:li>\n";
    return xml + "    </rdf:Alt>\n   </dc:" + property + ">\n";
  };
  return "<?xpacket begin=\"\xEF\xBB\xBF\" id=\"W5M0MpCehiHzreSzNTczkc9d\"?>\n"
         "<x:xmpmeta xmlns:x=\"adobe:ns:meta/\">\n"
         " <rdf:RDF xmlns:rdf=\"http://www.w3.org/1999/02/22-rdf-syntax-ns#\">\n"
         "  <rdf:Description rdf:about=\"\" xmlns:dc=\"http://purl.org/dc/elements/1.1/\">\n" +
         alt("title", title) + alt("description", description) +
         "  </rdf:Description>\n"
         " </rdf:RDF>\n"
         "</x:xmpmeta>\n"
         "<?xpacket end=\"w\"?>";
}

// A JPEG marker segment: the marker, its length (counting itself), `body`.
inline Bytes Segment(std::uint8_t marker, const Bytes& body) {
  const std::size_t length = body.size() + 2;
  Bytes segment = {0xFF, marker, static_cast<std::uint8_t>(length >> 8),
                   static_cast<std::uint8_t>(length & 0xFF)};
  segment.insert(segment.end(), body.begin(), body.end());
  return segment;
}

inline void Append(Bytes& out, const std::string& text) {
  out.insert(out.end(), text.begin(), text.end());
}

// APP1 with XMP's namespace name, then the packet.
inline Bytes XmpSegment(const std::string& packet) {
  Bytes body;
  Append(body, std::string("http://ns.adobe.com/xap/1.0/\0", 29));
  Append(body, packet);
  return Segment(0xE1, body);
}

// An IPTC dataset of record 2 (the application record).
struct IptcDataset {
  std::uint8_t number;  // 5: Object Name, 120: Caption-Abstract
  std::string bytes;    // as stored: UTF-8 or a code page of old
};
inline constexpr std::uint8_t kIptcObjectName = 5;
inline constexpr std::uint8_t kIptcCaption = 120;

// APP13 as photo editors write it: "Photoshop 3.0", one image resource
// block of type 0x0404 (IPTC) holding the datasets; with `utf8`, first the
// envelope's dataset 1:90 that says the texts are UTF-8 (ESC % G).
inline Bytes IptcSegment(const std::vector<IptcDataset>& datasets, bool utf8 = false) {
  Bytes iptc;
  const auto dataset = [&](std::uint8_t record, std::uint8_t number, const std::string& bytes) {
    iptc.push_back(0x1C);  // tag marker
    iptc.push_back(record);
    iptc.push_back(number);
    iptc.push_back(static_cast<std::uint8_t>(bytes.size() >> 8));  // standard length: 15 bits
    iptc.push_back(static_cast<std::uint8_t>(bytes.size() & 0xFF));
    Append(iptc, bytes);
  };
  if (utf8) dataset(1, 90, "\x1B%G");
  dataset(2, 0, std::string("\0\4", 2));  // the record's version, 4
  for (const IptcDataset& d : datasets) dataset(2, d.number, d.bytes);

  Bytes body;
  Append(body, std::string("Photoshop 3.0\0", 14));
  Append(body, "8BIM");
  body.push_back(0x04);  // resource 0x0404: IPTC-NAA
  body.push_back(0x04);
  body.push_back(0);  // an empty name, padded to an even length
  body.push_back(0);
  for (int shift = 24; shift >= 0; shift -= 8)
    body.push_back(static_cast<std::uint8_t>(iptc.size() >> shift));  // big-endian size
  body.insert(body.end(), iptc.begin(), iptc.end());
  if (iptc.size() % 2 != 0) body.push_back(0);  // data padded to an even length
  return Segment(0xED, body);
}

// Text as Windows' XP tags hold it: UTF-16 little-endian (BMP only here,
// plus surrogate pairs given as two units), ending with a NUL character.
inline std::string Utf16Le(const std::u16string& text) {
  std::string bytes;
  for (const char16_t unit : text) {
    bytes += static_cast<char>(unit & 0xFF);
    bytes += static_cast<char>(unit >> 8);
  }
  bytes += std::string("\0\0", 2);
  return bytes;
}

// A tag of the first directory with its bytes as stored.
struct ExifText {
  std::uint16_t tag;   // 0x010E: ImageDescription (ASCII); 0x9C9B: XPTitle (BYTE)
  std::uint16_t type;  // 2: ASCII, 1: BYTE
  std::string bytes;   // NUL included where the format has one
};
inline constexpr std::uint16_t kImageDescription = 0x010E;
inline constexpr std::uint16_t kXpTitle = 0x9C9B;

inline ExifText ImageDescription(const std::string& text) {
  return {kImageDescription, 2, text + std::string(1, '\0')};
}
inline ExifText XpTitle(const std::u16string& text) { return {kXpTitle, 1, Utf16Le(text)}; }

// APP1 "Exif\0\0" with a little-endian TIFF block whose first directory
// holds `texts` (in ascending tag order, as the format wants), every value
// after the directory.
inline Bytes ExifTextSegment(const std::vector<ExifText>& texts) {
  Bytes tiff = {'I', 'I', 42, 0};
  PutU32(tiff, 8);  // the first directory right after this header
  const std::uint32_t directoryEnd = 8 + 2 + 12 * static_cast<std::uint32_t>(texts.size()) + 4;
  std::uint32_t valueAt = directoryEnd;
  Bytes values;
  PutU16(tiff, static_cast<unsigned>(texts.size()));
  for (const ExifText& text : texts) {
    PutU16(tiff, text.tag);
    PutU16(tiff, text.type);
    PutU32(tiff, static_cast<std::uint32_t>(text.bytes.size()));  // count: one byte a value
    if (text.bytes.size() <= 4) {
      Bytes inline_value(text.bytes.begin(), text.bytes.end());
      inline_value.resize(4, 0);
      tiff.insert(tiff.end(), inline_value.begin(), inline_value.end());
      continue;
    }
    PutU32(tiff, valueAt);
    Append(values, text.bytes);
    if (text.bytes.size() % 2 != 0) values.push_back(0);  // values start on even offsets
    valueAt = directoryEnd + static_cast<std::uint32_t>(values.size());
  }
  PutU32(tiff, 0);  // no next directory
  tiff.insert(tiff.end(), values.begin(), values.end());

  Bytes body;
  Append(body, std::string("Exif\0\0", 6));
  body.insert(body.end(), tiff.begin(), tiff.end());
  return Segment(0xE1, body);
}

// `png` with an iTXt chunk holding the XMP packet right after its header
// chunk (8 bytes of signature, then IHDR's 25).
inline Bytes WithXmpChunk(const Bytes& png, const std::string& packet) {
  Bytes chunk;
  Append(chunk, "iTXt");
  Append(chunk, std::string("XML:com.adobe.xmp\0", 18));
  Append(chunk, std::string("\0\0\0\0", 4));  // not compressed, method, no language, no translation
  Append(chunk, packet);
  const std::uint32_t length = static_cast<std::uint32_t>(chunk.size() - 4);
  const std::uint32_t crc =
      static_cast<std::uint32_t>(crc32(0, chunk.data(), static_cast<uInt>(chunk.size())));
  Bytes out(png.begin(), png.begin() + 33);
  for (int shift = 24; shift >= 0; shift -= 8)
    out.push_back(static_cast<std::uint8_t>(length >> shift));
  out.insert(out.end(), chunk.begin(), chunk.end());
  for (int shift = 24; shift >= 0; shift -= 8)
    out.push_back(static_cast<std::uint8_t>(crc >> shift));
  out.insert(out.end(), png.begin() + 33, png.end());
  return out;
}

}  // namespace kvl::test
