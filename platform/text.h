// Text at the edges: the program works in single-byte Windows-1252; the terminal, SDL, voices
// and the command line speak UTF-8. Portuguese literals are written in UTF-8 in the source and
// turned into Windows-1252 at compile time with the _w suffix: "Não consegui alterar"_w.
#pragma once
#include <array>
#include <cstddef>
#include <string>
#include <string_view>

namespace falare {

// Unicode code points of Windows-1252 bytes 0x80..0x9F (0 where the byte is undefined).
inline constexpr char16_t kCp1252High[32] = {
    0x20AC, 0,      0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0,      0x017D, 0,      0,      0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0,      0x017E, 0x0178};

// Windows-1252 byte for a code point; '?' when it has none.
constexpr unsigned char CodePointToCp1252(char32_t cp) {
  if (cp < 0x80 || (cp >= 0xA0 && cp <= 0xFF)) return static_cast<unsigned char>(cp);
  for (int i = 0; i < 32; ++i)
    if (kCp1252High[i] != 0 && kCp1252High[i] == cp) return static_cast<unsigned char>(0x80 + i);
  return '?';
}

// Decodes one UTF-8 sequence at s[i]; advances i. Invalid bytes are taken as Latin-1.
constexpr char32_t DecodeUtf8(std::string_view s, std::size_t& i) {
  unsigned char c = static_cast<unsigned char>(s[i]);
  int extra = c >= 0xF0 && c < 0xF8 ? 3 : c >= 0xE0 ? 2 : c >= 0xC2 && c < 0xE0 ? 1 : 0;
  if (c >= 0xF8) extra = 0;
  if (extra == 0 || i + extra >= s.size()) {
    ++i;
    return c;
  }
  char32_t cp = c & (0x3F >> extra);
  for (int k = 1; k <= extra; ++k) {
    unsigned char d = static_cast<unsigned char>(s[i + k]);
    if ((d & 0xC0) != 0x80) {
      ++i;
      return c;
    }
    cp = (cp << 6) | (d & 0x3F);
  }
  i += extra + 1;
  return cp;
}

constexpr std::size_t Utf8ToCp1252Length(std::string_view s) {
  std::size_t n = 0;
  for (std::size_t i = 0; i < s.size(); ++n) DecodeUtf8(s, i);
  return n;
}

std::string Utf8ToCp1252(std::string_view utf8);
std::string Cp1252ToUtf8(std::string_view cp1252);
// True when the text is valid UTF-8 with at least one multi-byte sequence (a loader's hint).
bool LooksLikeUtf8(std::string_view s);

namespace detail {
template <std::size_t N>
struct Utf8Literal {
  char text[N]{};
  consteval Utf8Literal(const char (&s)[N]) {
    for (std::size_t i = 0; i < N; ++i) text[i] = s[i];
  }
  constexpr std::string_view view() const { return {text, N - 1}; }
};

template <Utf8Literal L>
struct Cp1252Literal {
  static constexpr std::size_t size = Utf8ToCp1252Length(L.view());
  static constexpr std::array<char, size + 1> make() {
    std::array<char, size + 1> out{};
    std::size_t o = 0;
    for (std::size_t i = 0; i < L.view().size();)
      out[o++] = static_cast<char>(CodePointToCp1252(DecodeUtf8(L.view(), i)));
    return out;
  }
  static constexpr std::array<char, size + 1> value = make();
};
}  // namespace detail

// "Não"_w is a std::string_view of the Windows-1252 bytes, NUL-terminated in static storage.
template <detail::Utf8Literal L>
constexpr std::string_view operator""_w() {
  return {detail::Cp1252Literal<L>::value.data(), detail::Cp1252Literal<L>::size};
}

}  // namespace falare
