/*
 * Prepares message text for speech and for the protocol. ParseSsml cuts SSML-like input into text,
 * mark and break segments: it decodes entities and CDATA, turns paragraph, sentence and line-break
 * tags into spaces, and drops other markup. ExpandPunctuation, SpellOut, CharacterName and KeyName
 * replace signs, characters and key names with Portuguese words from the tables here. ProtocolText
 * makes any string fit one protocol line. The three factor functions map the daemon's -100..100
 * settings to duration, pitch and gain multipliers.
 */
#include "tools/sd_quira/module_text.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdint>
#include <cstdlib>

#include "platform/text.h"

namespace falare::sdquira {
namespace {

bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f'; }

// Lets ParseSsml skip text that holds only whitespace between tags.
bool AllBlank(std::string_view s) { return std::all_of(s.begin(), s.end(), IsBlank); }

// Writes one code point as 1 to 4 UTF-8 bytes. For example, 0xE9 gives 0xC3 0xA9: 0xC0|(0xE9>>6)
// and 0x80|(0xE9&0x3F).
void AppendUtf8(std::string& out, char32_t cp) {
  if (cp < 0x80) {
    out.push_back(static_cast<char>(cp));
  } else if (cp < 0x800) {
    out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  } else if (cp < 0x10000) {
    out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  } else {
    out.push_back(static_cast<char>(0xF0 | (cp >> 18)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  }
}

// An entity body ("amp", "#233", "#xE9") as text; false when it is not one.
bool DecodeEntity(std::string_view body, std::string& out) {
  struct Named {
    const char* name;
    char32_t cp;
  };
  static constexpr Named kNamed[] = {{"amp", '&'}, {"lt", '<'},     {"gt", '>'},
                                     {"quot", '"'}, {"apos", '\''}, {"nbsp", 0xA0}};
  for (const Named& n : kNamed)
    if (body == n.name) {
      AppendUtf8(out, n.cp);
      return true;
    }
  // A numeric entity needs "#" and one digit at least; "#x" alone fails on its empty digits.
  if (body.size() < 2 || body[0] != '#') return false;
  const bool hex = body[1] == 'x' || body[1] == 'X';
  std::string digits(body.substr(hex ? 2 : 1));
  if (digits.empty() || digits.size() > 8) return false;
  char* end = nullptr;
  unsigned long cp = std::strtoul(digits.c_str(), &end, hex ? 16 : 10);
  // Zero, values past U+10FFFF, surrogates and trailing junk are refused, so AppendUtf8 only ever
  // gets encodable values. "#233" and "#xE9" both give é.
  if (*end || cp == 0 || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return false;
  AppendUtf8(out, static_cast<char32_t>(cp));
  return true;
}

// Attribute values carry entities too.
std::string DecodeValue(std::string_view raw) {
  std::string value;
  for (std::size_t k = 0; k < raw.size(); ++k) {
    // An "&" counts only when ";" follows within ten bytes and the body decodes. Otherwise the "&"
    // is kept as a literal and scanning resumes at the next byte, so "AT&T;" stays unchanged.
    std::size_t semi = raw[k] == '&' ? raw.find(';', k) : std::string_view::npos;
    if (semi != std::string_view::npos && semi - k <= 10 &&
        DecodeEntity(raw.substr(k + 1, semi - k - 1), value))
      k = semi;
    else
      value.push_back(raw[k]);
  }
  return value;
}

bool NameStart(char c) {
  const auto u = static_cast<unsigned char>(c);
  // Bytes of 0x80 and above are accepted, so names with UTF-8 letters pass without decoding.
  return std::isalpha(u) || c == '_' || c == ':' || u >= 0x80;
}
bool NameChar(char c) {
  return NameStart(c) || std::isdigit(static_cast<unsigned char>(c)) || c == '-' || c == '.';
}

// What a "<" begins: not markup (so it is text), a whole piece of markup, or markup cut short by
// the end of the text.
enum class Scan { Text, Markup, Cut };

struct Tag {
  enum Kind { Start, End, Other, CData } kind = Other;
  std::string name;  // lower case
  std::vector<std::pair<std::string_view, std::string_view>> attributes;  // raw values
  std::string_view cdata;
  // ParseSsml resumes scanning just after this index.
  std::size_t last = 0;  // index of the markup's last character
};

// Reads the markup that begins at s[i] == '<': a start tag (with name="value" attributes, ended by
// > or />), an end tag, a comment, a CDATA section, a declaration or a processing instruction.
Scan ScanTag(std::string_view s, std::size_t i, Tag& tag) {
  const std::size_t n = s.size();
  std::size_t j = i + 1;
  // Finds the closing string and points last at its final character; with no closing string the
  // markup is cut.
  auto until = [&](std::string_view end, std::size_t from) {
    const std::size_t at = s.find(end, from);
    if (at == std::string_view::npos) return Scan::Cut;
    tag.last = at + end.size() - 1;
    return Scan::Markup;
  };
  auto readName = [&] {
    tag.name.clear();
    while (j < n && NameChar(s[j]))
      tag.name.push_back(static_cast<char>(std::tolower(static_cast<unsigned char>(s[j++]))));
  };
  auto skipBlanks = [&] {
    while (j < n && IsBlank(s[j])) ++j;
  };
  // A "<" that ends the text is plain text.
  if (j >= n) return Scan::Text;
  if (s.substr(j, 3) == "!--") return until("-->", j + 3);
  if (s.substr(j, 8) == "![CDATA[") {
    const Scan scan = until("]]>", j + 8);
    tag.kind = Tag::CData;
    // The content stops before "]]>". For "<![CDATA[x]]>", last is 12 and the content starts at 9,
    // giving 12-2-9 = 1 byte, "x".
    if (scan == Scan::Markup) tag.cdata = s.substr(j + 8, tag.last - 2 - (j + 8));
    return scan;
  }
  if (s[j] == '!' || s[j] == '?') {
    // Only "<!name" or "<?name" is markup, such as a DOCTYPE or an xml declaration; "<!" followed
    // by anything else stays text.
    if (j + 1 >= n || !NameStart(s[j + 1])) return Scan::Text;
    return until(s[j] == '?' ? "?>" : ">", j + 2);
  }
  if (s[j] == '/') {
    ++j;
    if (j >= n || !NameStart(s[j])) return Scan::Text;
    tag.kind = Tag::End;
    readName();
    skipBlanks();
    if (j >= n) return Scan::Cut;
    // An end tag may hold only blanks after its name; "</p x>" is text.
    if (s[j] != '>') return Scan::Text;
    tag.last = j;
    return Scan::Markup;
  }
  if (!NameStart(s[j])) return Scan::Text;
  tag.kind = Tag::Start;
  readName();
  for (;;) {
    const std::size_t before = j;
    skipBlanks();
    if (j >= n) return Scan::Cut;
    if (s[j] == '>' || (s[j] == '/' && j + 1 < n && s[j + 1] == '>')) {
      tag.last = s[j] == '>' ? j : j + 1;
      return Scan::Markup;
    }
    // A "/" as the very last byte may still be the start of "/>", so the markup counts as cut.
    if (s[j] == '/' && j + 1 >= n) return Scan::Cut;
    // An attribute: blank, name, "=", a quoted value without "<".
    if (j == before || !NameStart(s[j])) return Scan::Text;
    const std::size_t nameStart = j;
    while (j < n && NameChar(s[j])) ++j;
    const std::string_view name = s.substr(nameStart, j - nameStart);
    skipBlanks();
    if (j >= n) return Scan::Cut;
    if (s[j] != '=') return Scan::Text;
    ++j;
    skipBlanks();
    if (j >= n) return Scan::Cut;
    if (s[j] != '"' && s[j] != '\'') return Scan::Text;
    const std::size_t close = s.find(s[j], j + 1);
    // An unclosed quote means cut only when no later "<" exists; otherwise it is text, so a stray
    // quote cannot swallow later markup.
    if (close == std::string_view::npos)
      return s.find('<', j + 1) == std::string_view::npos ? Scan::Cut : Scan::Text;
    const std::string_view value = s.substr(j + 1, close - j - 1);
    if (value.find('<') != std::string_view::npos) return Scan::Text;
    tag.attributes.emplace_back(name, value);
    j = close + 1;
  }
}

// The decoded value of a tag's attribute; false when it has none of that name.
bool Attribute(const Tag& tag, std::string_view name, std::string& value) {
  // The first attribute with exactly this name wins; names are compared case-sensitively.
  for (const auto& [n, raw] : tag.attributes)
    if (n == name) {
      value = DecodeValue(raw);
      return true;
    }
  return false;
}

// A break's time ("500ms", "1.5s", " 2s ") in milliseconds, at most kLongestBreakMs; false when
// it is not a time.
bool ParseBreakTime(std::string_view v, int& ms) {
  while (!v.empty() && IsBlank(v.front())) v.remove_prefix(1);
  while (!v.empty() && IsBlank(v.back())) v.remove_suffix(1);
  // The unit is matched case-insensitively, and "ms" is tried before "s", so "500MS" means
  // milliseconds.
  auto endsWith = [&](std::string_view unit) {
    if (v.size() < unit.size()) return false;
    for (std::size_t k = 0; k < unit.size(); ++k)
      if (std::tolower(static_cast<unsigned char>(v[v.size() - unit.size() + k])) != unit[k])
        return false;
    return true;
  };
  double scale = 1;
  if (endsWith("ms")) {
    v.remove_suffix(2);
  } else if (endsWith("s")) {
    v.remove_suffix(1);
    scale = 1000;
  } else {
    return false;
  }
  double value = 0, place = 0;
  bool digits = false;
  for (char c : v) {
    // One decimal point is allowed, and a second one is refused. For "1.5s", value = 1 + 5×0.1 =
    // 1.5, scaled by 1000 to 1500 ms. ".5s" gives 500, while "s" alone has no digits and fails.
    if (c == '.' && place == 0) {
      place = 1;
    } else if (c >= '0' && c <= '9') {
      digits = true;
      if (place > 0) value += (c - '0') * (place /= 10);
      else value = std::min(value * 10 + (c - '0'), 1e12);  // absurd: clamped below
    } else {
      return false;
    }
  }
  if (!digits) return false;
  // The result is rounded and capped, so "99999s" gives kLongestBreakMs.
  ms = static_cast<int>(std::lround(std::min(value * scale, double{kLongestBreakMs})));
  return true;
}

// The pause of a <break>: its time, else its strength, else medium; 0 for none.
int BreakMs(const Tag& tag) {
  std::string value;
  int ms = 0;
  // A time that does not parse falls through to the strength; an unknown or missing strength gives
  // 250.
  if (Attribute(tag, "time", value) && ParseBreakTime(value, ms)) return ms;
  struct Strength {
    const char* name;
    int ms;
  };
  // Weak and medium match the pauses after a comma and a full stop.
  static constexpr Strength kStrengths[] = {{"none", 0},    {"x-weak", 100}, {"weak", 150},
                                            {"medium", 250}, {"strong", 500}, {"x-strong", 1000}};
  if (Attribute(tag, "strength", value))
    for (const Strength& s : kStrengths)
      if (value == s.name) return s.ms;
  return 250;
}

struct NamedChar {
  char32_t cp;
  const char* name;
};

// Letters, digits and signs by their Portuguese names.
constexpr NamedChar kCharNames[] = {
    {'a', "a"}, {'b', "bê"}, {'c', "cê"}, {'d', "dê"}, {'e', "é"}, {'f', "éfe"}, {'g', "gê"},
    {'h', "agá"}, {'i', "i"}, {'j', "jota"}, {'k', "cá"}, {'l', "éle"}, {'m', "ême"},
    {'n', "êne"}, {'o', "ó"}, {'p', "pê"}, {'q', "quê"}, {'r', "érre"}, {'s', "ésse"},
    {'t', "tê"}, {'u', "u"}, {'v', "vê"}, {'w', "dáblio"}, {'x', "xis"}, {'y', "ípsilon"},
    {'z', "zê"},
    {U'á', "a agudo"}, {U'à', "a crase"}, {U'â', "a circunflexo"}, {U'ã', "a til"},
    {U'ä', "a trema"}, {U'é', "e agudo"}, {U'è', "e grave"}, {U'ê', "e circunflexo"},
    {U'ë', "e trema"}, {U'í', "i agudo"}, {U'ì', "i grave"}, {U'î', "i circunflexo"},
    {U'ï', "i trema"}, {U'ó', "o agudo"}, {U'ò', "o grave"}, {U'ô', "o circunflexo"},
    {U'õ', "o til"}, {U'ö', "o trema"}, {U'ú', "u agudo"}, {U'ù', "u grave"},
    {U'û', "u circunflexo"}, {U'ü', "u trema"}, {U'ç', "cê cedilha"}, {U'ñ', "êne til"},
    {'0', "zero"}, {'1', "um"}, {'2', "dois"}, {'3', "três"}, {'4', "quatro"}, {'5', "cinco"},
    {'6', "seis"}, {'7', "sete"}, {'8', "oito"}, {'9', "nove"},
    {' ', "espaço"}, {'\t', "tabulação"}, {'\n', "nova linha"}, {0xA0, "espaço"},
    {'.', "ponto"}, {',', "vírgula"}, {';', "ponto e vírgula"}, {':', "dois pontos"},
    {'!', "exclamação"}, {'?', "interrogação"}, {'-', "hífen"}, {'_', "sublinhado"},
    {'(', "abre parênteses"}, {')', "fecha parênteses"}, {'[', "abre colchetes"},
    {']', "fecha colchetes"}, {'{', "abre chaves"}, {'}', "fecha chaves"}, {'"', "aspas"},
    {'\'', "apóstrofo"}, {'@', "arroba"}, {'#', "cerquilha"}, {'$', "cifrão"},
    {'%', "por cento"}, {'&', "e comercial"}, {'*', "asterisco"}, {'+', "mais"},
    {'=', "igual"}, {'/', "barra"}, {'\\', "barra invertida"}, {'|', "barra vertical"},
    {'<', "menor que"}, {'>', "maior que"}, {'^', "circunflexo"}, {'~', "til"},
    {'`', "acento grave"}, {U'´', "acento agudo"}, {U'¨', "trema"}, {U'°', "grau"},
    {U'º', "ordinal masculino"}, {U'ª', "ordinal feminino"}, {U'§', "parágrafo"},
    {U'€', "euro"}, {U'£', "libra"}, {U'¢', "centavo"}, {U'©', "copyright"},
    {U'®', "marca registrada"}, {U'«', "abre aspas angulares"}, {U'»', "fecha aspas angulares"},
    {U'“', "abre aspas"}, {U'”', "fecha aspas"}, {U'‘', "abre aspas simples"},
    {U'’', "fecha aspas simples"}, {U'–', "travessão"}, {U'—', "travessão"},
    {U'…', "reticências"}, {U'•', "marcador"}, {U'¿', "interrogação invertida"},
    {U'¡', "exclamação invertida"},
};

// Linear search; null means the character has no name.
const char* NameOf(char32_t cp) {
  for (const NamedChar& n : kCharNames)
    if (n.cp == cp) return n.name;
  return nullptr;
}

// Lower case of the letters named above (ASCII and Latin-1), and whether it changed.
char32_t LowerLetter(char32_t cp, bool& wasCapital) {
  wasCapital = false;
  if (cp >= 'A' && cp <= 'Z') {
    wasCapital = true;
    return cp + 32;
  }
  // Latin-1 capitals from 0xC0 to 0xDE, except ×, lie 32 below their lower case: Ç 0xC7 becomes ç
  // 0xE7.
  if (cp >= 0xC0 && cp <= 0xDE && cp != 0xD7) {
    wasCapital = true;
    return cp + 32;
  }
  return cp;
}

bool IsSign(char32_t cp) {
  if (cp < 0x80) return std::ispunct(static_cast<int>(cp)) != 0;
  // Beyond ASCII, a sign is any named character that is not a Latin-1 letter; × and ÷ count as
  // signs.
  return NameOf(cp) != nullptr && !(cp >= 0xC0 && cp <= 0xFF && cp != 0xD7 && cp != 0xF7);
}

// Some speaks only the rare signs listed below; Most speaks every sign except the sentence marks;
// All speaks every sign. With Some, "50%, ok" says "por cento" but not the comma.
bool SpokenIn(char32_t cp, Punctuation mode) {
  if (mode == Punctuation::None || !IsSign(cp)) return false;
  if (mode == Punctuation::All) return true;
  static constexpr std::u32string_view kSentence = U".,?!;:";
  if (mode == Punctuation::Most) return kSentence.find(cp) == std::u32string_view::npos;
  static constexpr std::u32string_view kRare = U"@#$%&*+=/\\|<>^~_";
  return kRare.find(cp) != std::u32string_view::npos;
}

struct NamedKey {
  const char* key;
  const char* name;
};

constexpr NamedKey kKeyNames[] = {
    {"space", "espaço"}, {"underscore", "sublinhado"}, {"double-quote", "aspas"},
    {"alt", "alt"}, {"control", "control"}, {"hyper", "hiper"}, {"meta", "meta"},
    {"shift", "shift"}, {"super", "super"}, {"backspace", "retrocesso"}, {"break", "break"},
    {"delete", "delete"}, {"down", "seta para baixo"}, {"end", "end"}, {"enter", "enter"},
    {"escape", "esc"}, {"home", "home"}, {"insert", "insert"}, {"left", "seta para a esquerda"},
    {"menu", "menu de contexto"}, {"next", "page down"}, {"num-lock", "num lock"},
    {"pause", "pause"}, {"print", "print screen"}, {"prior", "page up"}, {"return", "enter"},
    {"right", "seta para a direita"}, {"scroll-lock", "scroll lock"}, {"tab", "tab"},
    {"up", "seta para cima"}, {"window", "windows"}, {"caps-lock", "caps lock"},
};

// A key without prefixes: a symbolic name, f1..f24, kp-..., or one character.
std::string PlainKeyName(std::string_view key) {
  for (const NamedKey& k : kKeyNames)
    if (key == k.key) return k.name;
  // Matches "f" plus one or two digits: "f12" becomes "éfe 12".
  if (key.size() >= 2 && key.size() <= 3 && key[0] == 'f' &&
      std::all_of(key.begin() + 1, key.end(), [](char c) { return c >= '0' && c <= '9'; }))
    return "éfe " + std::string(key.substr(1));
  if (key.rfind("kp-", 0) == 0) {
    std::string_view rest = key.substr(3);
    static constexpr NamedKey kPad[] = {
        {"enter", "enter"}, {"add", "mais"}, {"subtract", "menos"}, {"multiply", "vezes"},
        {"divide", "barra"}, {"decimal", "ponto"}, {"delete", "delete"}, {"insert", "insert"},
        {"up", "seta para cima"}, {"down", "seta para baixo"}, {"left", "seta para a esquerda"},
        {"right", "seta para a direita"}, {"home", "home"}, {"end", "end"},
        {"prior", "page up"}, {"next", "page down"}, {"begin", "centro"}};
    for (const NamedKey& k : kPad)
      if (rest == k.key) return std::string(k.name) + " do teclado numérico";
    // An unlisted keypad key is named like a character: "kp-5" gives "cinco do teclado numérico".
    return CharacterName(rest, false) + " do teclado numérico";
  }
  // Anything else goes through CharacterName, which returns a longer unknown key unchanged.
  return CharacterName(key, false);
}

}  // namespace

std::vector<Segment> ParseSsml(std::string_view s) {
  std::vector<Segment> out;
  std::string text;
  // Text collects until markup needs its own segment; blank text produces no segment.
  auto flushText = [&] {
    if (!AllBlank(text)) out.push_back({Segment::Text, text});
    text.clear();
  };
  for (std::size_t i = 0; i < s.size(); ++i) {
    const char c = s[i];
    if (c == '<') {
      Tag tag;
      const Scan scan = ScanTag(s, i, tag);
      // Everything from a cut-off tag onward is dropped.
      if (scan == Scan::Cut) break;  // a tag cut short ends the text
      if (scan == Scan::Markup) {
        i = tag.last;
        std::string value;
        if (tag.kind == Tag::CData) {
          // CDATA content is taken literally, so entities inside it are not decoded.
          for (char d : tag.cdata) text.push_back(d == '\r' || d == '\t' ? ' ' : d);
        } else if (tag.kind == Tag::Start && tag.name == "mark" && Attribute(tag, "name", value)) {
          flushText();
          // The mark name goes through ProtocolText to keep it on one protocol line.
          out.push_back({Segment::Mark, ProtocolText(value)});
        } else if (tag.kind == Tag::Start && tag.name == "break") {
          if (const int ms = BreakMs(tag); ms > 0) {
            flushText();
            out.push_back({Segment::Break, std::to_string(ms)});
          } else {
            // A break of zero milliseconds, such as strength="none", is only a space between
            // words.
            text.push_back(' ');
          }
        } else if (tag.name == "break" || tag.name == "p" || tag.name == "s" || tag.name == "br") {
          text.push_back(' ');
        }
        continue;
      }
    }
    if (c == '&') {
      std::size_t semi = s.find(';', i + 1);
      if (semi != std::string_view::npos && semi - i <= 10 &&
          DecodeEntity(s.substr(i + 1, semi - i - 1), text)) {
        i = semi;
        continue;
      }
    }
    // CR and tab become spaces; line feeds are kept.
    text.push_back(c == '\r' || c == '\t' ? ' ' : c);
  }
  flushText();
  return out;
}

// Builds at most `longest` bytes on one line. Control bytes, C1 controls and U+2028 or U+2029 each
// become a single space, and other characters are copied whole.
std::string ProtocolText(std::string_view text, std::size_t longest) {
  std::string out;
  for (std::size_t i = 0; i < text.size();) {
    const auto c = static_cast<unsigned char>(text[i]);
    const auto next = i + 1 < text.size() ? static_cast<unsigned char>(text[i + 1]) : 0;
    std::size_t length = 1;
    bool control = c < 0x20 || c == 0x7F;
    if (c == 0xC2 && next >= 0x80 && next <= 0x9F) {
      length = 2;  // C1
      control = true;
    } else if (c == 0xE2 && next == 0x80 && i + 2 < text.size() &&
               (text[i + 2] == '\xA8' || text[i + 2] == '\xA9')) {
      length = 3;  // line and paragraph separators
      control = true;
    } else if (c >= 0xC2 && c < 0xF5) {
      // A whole character: its continuation bytes go with it, so a cut never splits it.
      const std::size_t want = c < 0xE0 ? 2 : c < 0xF0 ? 3 : 4;
      // Only real continuation bytes are taken, so a lead byte whose sequence breaks off is copied
      // with what follows it.
      while (length < want && i + length < text.size() &&
             (static_cast<unsigned char>(text[i + length]) & 0xC0) == 0x80)
        ++length;
    }
    const std::size_t add = control ? 1 : length;
    // The cut falls before the first character that would not fit, never inside one.
    if (out.size() + add > longest) break;
    if (control) out.push_back(' ');
    else out.append(text.substr(i, length));
    i += length;
  }
  return out;
}

bool ParsePunctuation(std::string_view v, Punctuation& mode) {
  // An unknown name leaves mode unchanged.
  if (v == "none") mode = Punctuation::None;
  else if (v == "some") mode = Punctuation::Some;
  else if (v == "most") mode = Punctuation::Most;
  else if (v == "all") mode = Punctuation::All;
  else return false;
  return true;
}

std::string ExpandPunctuation(std::string_view text, Punctuation mode) {
  if (mode == Punctuation::None) return std::string(text);
  std::string out;
  for (std::size_t i = 0; i < text.size();) {
    const std::size_t start = i;
    const char32_t cp = DecodeUtf8(text, i);
    // Each spoken sign becomes " name ". With All, "Oi!" gives "Oi exclamação! ", keeping the "!"
    // after the name.
    if (SpokenIn(cp, mode)) {
      out += ' ';
      out += NameOf(cp) ? NameOf(cp) : std::string(text.substr(start, i - start));
      // The sign still ends a sentence where it did, so the tune stays.
      if (cp == '.' || cp == '?' || cp == '!') out.push_back(static_cast<char>(cp));
      out += ' ';
    } else {
      out.append(text.substr(start, i - start));
    }
  }
  return out;
}

std::string CharacterName(std::string_view utf8Char, bool sayCapital) {
  if (utf8Char.empty()) return "";
  std::size_t i = 0;
  const char32_t cp = DecodeUtf8(utf8Char, i);
  // More than one character is returned as given, and so is an unnamed one.
  if (i < utf8Char.size()) return std::string(utf8Char);  // more than one character
  bool capital = false;
  const char32_t lower = LowerLetter(cp, capital);
  // A capital is looked up by its lower case: with sayCapital, "Ç" gives "cê cedilha maiúsculo".
  const char* name = NameOf(capital ? lower : cp);
  if (!name) return std::string(utf8Char);
  std::string out = name;
  if (capital && sayCapital) out += " maiúsculo";
  return out;
}

std::string SpellOut(std::string_view text, bool sayCapital) {
  std::string out;
  for (std::size_t i = 0; i < text.size();) {
    const std::size_t start = i;
    DecodeUtf8(text, i);
    // Characters are separated by ", ": "Ab" with capitals gives "a maiúsculo, bê".
    if (!out.empty()) out += ", ";
    out += CharacterName(text.substr(start, i - start), sayCapital);
  }
  return out;
}

std::string KeyName(std::string_view key) {
  static constexpr NamedKey kPrefixes[] = {{"control_", "control "}, {"alt_", "alt "},
                                           {"shift_", "shift "},     {"super_", "super "},
                                           {"hyper_", "hiper "},     {"meta_", "meta "}};
  std::string out;
  bool found = true;
  // Prefixes may repeat in any order: "control_alt_delete" gives "control alt delete". A bare
  // prefix such as "shift_" is not stripped, because the key must be longer than the prefix.
  while (found && key.size() > 1) {
    found = false;
    for (const NamedKey& p : kPrefixes) {
      std::string_view prefix = p.key;
      if (key.size() > prefix.size() && key.substr(0, prefix.size()) == prefix) {
        out += p.name;
        key.remove_prefix(prefix.size());
        found = true;
        break;
      }
    }
  }
  return out + PlainKeyName(key);
}

// Rate 100 gives 0.25, 50 gives 0.5, and -100 gives 2.5 times the duration.
double RateToDurationFactor(int rate) {
  const int r = std::clamp(rate, -100, 100);
  // Faster: the duration shrinks to a quarter at the top; slower: it grows to 2.5 times.
  return r >= 0 ? std::pow(0.25, r / 100.0) : std::pow(2.5, -r / 100.0);
}

// One octave each way: -100 gives 0.5, 50 gives about 1.41, and 100 gives 2.
double PitchToFactor(int pitch) { return std::pow(2.0, std::clamp(pitch, -100, 100) / 100.0); }

double VolumeToGain(int volume) {
  const int v = std::clamp(volume, -100, 100);
  // Loud side: 100 gives 1.5. Quiet side falls linearly: -50 gives 0.5 and -100 gives 0, silence.
  return v >= 0 ? 1.0 + v / 200.0 : (100 + v) / 100.0;
}

}  // namespace falare::sdquira
