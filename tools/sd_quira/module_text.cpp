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

bool AllBlank(std::string_view s) { return std::all_of(s.begin(), s.end(), IsBlank); }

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
  if (body.size() < 2 || body[0] != '#') return false;
  const bool hex = body[1] == 'x' || body[1] == 'X';
  std::string digits(body.substr(hex ? 2 : 1));
  if (digits.empty() || digits.size() > 8) return false;
  char* end = nullptr;
  unsigned long cp = std::strtoul(digits.c_str(), &end, hex ? 16 : 10);
  if (*end || cp == 0 || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return false;
  AppendUtf8(out, static_cast<char32_t>(cp));
  return true;
}

// The value of attribute `name` in a tag's inside (quoted with ' or "); false when absent.
bool Attribute(std::string_view tag, std::string_view name, std::string& value) {
  std::size_t pos = 0;
  while ((pos = tag.find(name, pos)) != std::string_view::npos) {
    const bool startsWord = pos > 0 && IsBlank(tag[pos - 1]);
    std::size_t i = pos + name.size();
    pos = i;
    if (!startsWord) continue;
    while (i < tag.size() && IsBlank(tag[i])) ++i;
    if (i >= tag.size() || tag[i] != '=') continue;
    ++i;
    while (i < tag.size() && IsBlank(tag[i])) ++i;
    if (i >= tag.size() || (tag[i] != '"' && tag[i] != '\'')) continue;
    const char quote = tag[i];
    std::size_t close = tag.find(quote, i + 1);
    if (close == std::string_view::npos) return false;
    value.clear();
    std::string_view raw = tag.substr(i + 1, close - i - 1);
    // Attribute values carry entities too.
    for (std::size_t k = 0; k < raw.size(); ++k) {
      std::size_t semi = raw[k] == '&' ? raw.find(';', k) : std::string_view::npos;
      if (semi != std::string_view::npos && DecodeEntity(raw.substr(k + 1, semi - k - 1), value))
        k = semi;
      else
        value.push_back(raw[k]);
    }
    return true;
  }
  return false;
}

std::string TagName(std::string_view inside) {
  std::size_t i = 0;
  if (i < inside.size() && inside[i] == '/') ++i;
  std::string name;
  while (i < inside.size() && !IsBlank(inside[i]) && inside[i] != '/' && inside[i] != '>')
    name.push_back(static_cast<char>(std::tolower(static_cast<unsigned char>(inside[i++]))));
  return name;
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
  if (cp >= 0xC0 && cp <= 0xDE && cp != 0xD7) {
    wasCapital = true;
    return cp + 32;
  }
  return cp;
}

bool IsSign(char32_t cp) {
  if (cp < 0x80) return std::ispunct(static_cast<int>(cp)) != 0;
  return NameOf(cp) != nullptr && !(cp >= 0xC0 && cp <= 0xFF && cp != 0xD7 && cp != 0xF7);
}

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
    return CharacterName(rest, false) + " do teclado numérico";
  }
  return CharacterName(key, false);
}

}  // namespace

std::vector<Segment> ParseSsml(std::string_view s) {
  std::vector<Segment> out;
  std::string text;
  auto flushText = [&] {
    if (!AllBlank(text)) out.push_back({Segment::Text, text});
    text.clear();
  };
  for (std::size_t i = 0; i < s.size(); ++i) {
    const char c = s[i];
    if (c == '<') {
      std::size_t close = s.find('>', i + 1);
      if (close == std::string_view::npos) break;  // an unfinished tag ends the text
      std::string_view inside = s.substr(i + 1, close - i - 1);
      i = close;
      // Comments, declarations and processing instructions say nothing.
      if (!inside.empty() && (inside[0] == '!' || inside[0] == '?')) {
        if (inside.rfind("!--", 0) == 0) {
          std::size_t end = s.find("-->", i - inside.size() + 3);
          if (end == std::string_view::npos) break;
          i = end + 2;
        }
        continue;
      }
      const std::string name = TagName(inside);
      std::string markName;
      if (name == "mark" && inside[0] != '/' && Attribute(inside, "name", markName)) {
        flushText();
        out.push_back({Segment::Mark, markName});
        continue;
      }
      if (name == "break" || name == "p" || name == "s" || name == "br") text.push_back(' ');
      continue;
    }
    if (c == '&') {
      std::size_t semi = s.find(';', i + 1);
      if (semi != std::string_view::npos && semi - i <= 10 &&
          DecodeEntity(s.substr(i + 1, semi - i - 1), text)) {
        i = semi;
        continue;
      }
    }
    text.push_back(c == '\r' || c == '\t' ? ' ' : c);
  }
  flushText();
  return out;
}

std::vector<std::string> SplitSentences(std::string_view text, std::size_t longest) {
  std::vector<std::string> pieces;
  std::string cur;
  auto push = [&] {
    if (!AllBlank(cur)) pieces.push_back(cur);
    cur.clear();
  };
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (c == '\n') {
      push();
      continue;
    }
    cur.push_back(c);
    const bool atEnd = i + 1 >= text.size() || IsBlank(text[i + 1]);
    if ((c == '.' || c == '!' || c == '?' || c == ';' || c == ':') && atEnd) {
      push();
      continue;
    }
    if (cur.size() >= longest) {
      // Too long without a stop: cut after the last comma, else the last blank.
      std::size_t cut = cur.rfind(", ");
      if (cut == std::string::npos || cut < longest / 3) cut = cur.rfind(' ');
      if (cut != std::string::npos && cut > 0) {
        std::string rest = cur.substr(cut + 1);
        cur.resize(cut + 1);
        push();
        cur = rest;
      } else if (i + 1 >= text.size() ||
                 (static_cast<unsigned char>(text[i + 1]) & 0xC0) != 0x80) {
        push();  // a very long word, cut between characters
      }
    }
  }
  push();
  return pieces;
}

bool ParsePunctuation(std::string_view v, Punctuation& mode) {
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
  if (i < utf8Char.size()) return std::string(utf8Char);  // more than one character
  bool capital = false;
  const char32_t lower = LowerLetter(cp, capital);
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

double RateToDurationFactor(int rate) {
  const int r = std::clamp(rate, -100, 100);
  // Faster: the duration shrinks to a quarter at the top; slower: it grows to 2.5 times.
  return r >= 0 ? std::pow(0.25, r / 100.0) : std::pow(2.5, -r / 100.0);
}

double PitchToFactor(int pitch) { return std::pow(2.0, std::clamp(pitch, -100, 100) / 100.0); }

double VolumeToGain(int volume) {
  const int v = std::clamp(volume, -100, 100);
  return v >= 0 ? 1.0 + v / 200.0 : (100 + v) / 100.0;
}

}  // namespace falare::sdquira
