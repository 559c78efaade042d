/*
 * Converts whole strings between UTF-8 and Windows-1252 by looping over the header's per-character
 * DecodeUtf8, CodePointToCp1252 and kCp1252High, and judges whether a loaded text is UTF-8.
 */
#include "platform/text.h"

namespace falare {

std::string Utf8ToCp1252(std::string_view utf8) {
  std::string out;
  out.reserve(utf8.size());
  for (std::size_t i = 0; i < utf8.size();)
    out.push_back(static_cast<char>(CodePointToCp1252(DecodeUtf8(utf8, i))));
  return out;
}

std::string Cp1252ToUtf8(std::string_view cp1252) {
  std::string out;
  out.reserve(cp1252.size() + cp1252.size() / 4);
  for (unsigned char c : cp1252) {
    char32_t cp = c;
    // Bytes 0x80..0x9F map through the table, and any byte the table marks with 0 becomes '?'.
    if (c >= 0x80 && c < 0xA0) cp = kCp1252High[c - 0x80] ? kCp1252High[c - 0x80] : U'?';
    if (cp < 0x80) {
      out.push_back(static_cast<char>(cp));
    } else if (cp < 0x800) {
      out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
      out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else {
      out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
      out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
      out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    }
  }
  return out;
}

bool LooksLikeUtf8(std::string_view s) {
  bool multi = false;
  for (std::size_t i = 0; i < s.size();) {
    unsigned char c = static_cast<unsigned char>(s[i]);
    if (c < 0x80) {
      ++i;
      continue;
    }
    std::size_t before = i;
    char32_t cp = DecodeUtf8(s, i);
    if (i - before == 1) return false;  // a lone high byte: not UTF-8
    (void)cp;
    multi = true;
  }
  // Plain ASCII, with no multi-byte sequence, gives false.
  return multi;
}

}  // namespace falare
