#include "speech/quira/preprocess.h"

#include <array>
#include <vector>

#include "platform/text.h"
#include "speech/quira/lang_text_file.h"

namespace falare {

namespace {

struct AbbreviationEntry {
  std::string key;
  std::string expansion;
};

std::vector<AbbreviationEntry>& Abbreviations() {
  static std::vector<AbbreviationEntry> table;
  return table;
}

constexpr std::size_t kMaxExpansion = 999;

constexpr std::array<std::string_view, 10> kUnitWords = {
    "zero", "um", "dois", "três"_w, "quatro", "cinco", "seis", "sete", "oito", "nove"};
constexpr std::array<std::string_view, 10> kTeenWords = {
    "dez", "onze", "doze", "treze", "quatorze", "quinze", "dezesseis", "dezessete", "dezoito",
    "dezenove"};
constexpr std::array<std::string_view, 10> kTensWords = {
    "", "", "vinte", "trinta", "quarenta", "cinqüenta"_w, "sessenta", "setenta", "oitenta",
    "noventa"};
constexpr std::array<std::string_view, 10> kHundredWords = {
    "",           "cento",      "duzentos",   "trezentos", "quatrocentos",
    "quinhentos", "seiscentos", "setecentos", "oitocentos", "novecentos"};
constexpr std::array<std::string_view, 5> kScaleSingular = {
    "trilhão "_w, "bilhão "_w, "milhão "_w, "mil ", ""};
constexpr std::array<std::string_view, 5> kScalePlural = {
    "trilhões "_w, "bilhões "_w, "milhões "_w, "mil ", ""};
constexpr std::array<std::string_view, 10> kOrdinalUnits = {
    "", "primeiro", "segundo", "terceiro", "quarto", "quinto", "sexto", "sétimo"_w, "oitavo",
    "nono"};
constexpr std::array<std::string_view, 10> kOrdinalTens = {
    "",           "décimo"_w,       "vigésimo"_w,   "trigésimo"_w,    "quadragésimo"_w,
    "quinquagésimo"_w, "sexagésimo"_w, "septuagésimo"_w, "octagésimo"_w, "nonagésimo"_w};
constexpr std::array<std::string_view, 10> kOrdinalHundreds = {
    "",
    "centésimo"_w,
    "ducentésimo"_w,
    "tricentésimo"_w,
    "quadrigentésimo"_w,
    "quingentésimo"_w,
    "seiscentésimo"_w,
    "septigentésimo"_w,
    "octigentésimo"_w,
    "nongentésimo"_w};

struct NamedCharacter {
  unsigned char code;
  std::string_view name;
};

constexpr NamedCharacter kCharacterNames[] = {
    {32, "espaço"_w},          {33, "exclamação"_w},      {34, "aspas"},
    {35, "sustenido"},         {36, "cifrão"_w},          {37, "porcento"},
    {38, "é comercial"_w},     {39, "apóstrofo"_w},       {40, "abre parênteses"_w},
    {41, "fecha parênteses"_w}, {42, "asterisco"},        {43, "mais"},
    {44, "vírgula"_w},         {45, "traço"_w},           {46, "ponto"},
    {47, "barra"},             {48, "zéro"_w},            {49, "um"},
    {50, "dois"},              {51, "três"_w},            {52, "quatro"},
    {53, "cinco"},             {54, "seis"},              {55, "séte"_w},
    {56, "oito"},              {57, "nóve"_w},            {58, "dois pontos"},
    {59, "ponto e vírgula"_w}, {60, "menor que"},         {61, "igual"},
    {62, "maior que"},         {63, "interrogação"_w},    {64, "arrôba"_w},
    {65, "a"},                 {66, "bê"_w},              {67, " sê"_w},
    {68, " dê"_w},             {69, "é"_w},               {70, "éfe"_w},
    {71, "jê"_w},              {72, "agá"_w},             {73, "i"},
    {74, "jóta"_w},            {75, "cá"_w},              {76, "éle"_w},
    {77, "ême"_w},             {78, "êne"_w},             {79, "ó"_w},
    {80, "pê"_w},              {81, "quê"_w},             {82, "érre"_w},
    {83, "ésse"_w},            {84, "tê"_w},              {85, "u"},
    {86, "vê"_w},              {87, "dábliu"_w},          {88, "xis"},
    {89, "ípsilon"_w},         {90, "zê"_w},              {91, "abre colchete"},
    {92, "barra invertida"},   {93, "fecha colchete"},    {94, "circunflexo"},
    {95, "sublinhado"},        {96, "crase"},             {106, "jota"},
    {110, "ene"},              {123, "abre chave"},       {124, "barra vertical"},
    {125, "fecha chave"},      {126, "til"},              {161, "exclamação reversa"_w},
    {162, "centavos de dólar"_w}, {163, "libras"},        {164, "símbolo de moeda"_w},
    {165, "iene"},             {166, "barra interrompida"}, {167, "parágrafo"_w},
    {168, "trema"},            {169, "copyright"},        {170, "ordinal feminino"},
    {171, "Aspas esquerdas"},  {172, "negação"_w},        {173, "hífen"_w},
    {174, "Marca registrada"}, {175, "mácron"_w},         {176, "grau"},
    {177, "mais ou menos"},    {178, "elevado ao quadrado"}, {179, "elevado ao cubo"},
    {180, "acento agudo"},     {181, "mi"},               {182, "pi"},
    {183, "ponto no meio"},    {184, "cedilha"},          {185, "expoente um"},
    {186, "ordinal masculino"}, {187, "aspas direitas"},  {188, "um quarto"},
    {189, "um meio"},          {190, "três quartos"_w},   {191, "interrogação reversa"_w},
    {192, "A grave"},          {193, "A agudo"},          {194, "A circunflexo"},
    {195, "A com til"},        {196, "A com trema"},      {197, "A bola"},
    {198, "A É"_w},            {199, "Cê cedilha"_w},     {200, "É grave"_w},
    {201, "É agudo"_w},        {202, "É circunflexo"_w},  {203, "É com trema"_w},
    {204, "I grave"},          {205, "I agudo"},          {206, "I circunflexo"},
    {207, "I com trema"},      {208, "Dê cortado"_w},     {209, "N com til"},
    {210, "Ó grave"_w},        {211, "Ó agudo"_w},        {212, "Ó circunflexo"_w},
    {213, "Ó com til"_w},      {214, "Ó tremado"_w},      {215, "vezes"},
    {216, "Ó cortado"_w},      {217, "U grave"},          {218, "U agudo"},
    {219, "U circunflexo"},    {220, "U com trema"},
};

const std::array<std::string_view, 256>& NameTable() {
  static const std::array<std::string_view, 256> table = [] {
    std::array<std::string_view, 256> t{};
    for (const auto& n : kCharacterNames) t[n.code] = n.name;
    for (int c = 97; c <= 122; ++c)
      if (c != 106 && c != 110) t[c] = t[c - 32];
    for (int c = 224; c <= 255; ++c) t[c] = t[c - 32];
    return t;
  }();
  return table;
}

// Letters of the engine: A to Z, a to z and the Portuguese (and Spanish) accented letters.
bool InLetterSet(unsigned char c) {
  if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z')) return true;
  switch (c) {
    case 0xC0: case 0xC1: case 0xC2: case 0xC3: case 0xC7: case 0xC9: case 0xCA: case 0xCC:
    case 0xCD: case 0xD1: case 0xD3: case 0xD4: case 0xD5: case 0xD9: case 0xDA: case 0xDC:
    case 0xE0: case 0xE1: case 0xE2: case 0xE3: case 0xE7: case 0xE9: case 0xEA: case 0xEC:
    case 0xED: case 0xF1: case 0xF3: case 0xF4: case 0xF5: case 0xF9: case 0xFA: case 0xFC:
      return true;
    default:
      return false;
  }
}

bool InConsonantSet(unsigned char c) {
  switch (c) {
    case 0xC7: case 0xD1: case 0xE7: case 0xF1:
      return true;
    default:
      break;
  }
  unsigned char u = (c >= 'a' && c <= 'z') ? static_cast<unsigned char>(c - 32) : c;
  if (u < 'A' || u > 'Z') return false;
  return u != 'A' && u != 'E' && u != 'I' && u != 'O' && u != 'U';
}

bool InKeptPunctuation(unsigned char c) {
  switch (c) {
    case ' ': case '!': case '(': case ')': case ',': case '.': case ':': case ';': case '?':
      return true;
    default:
      return false;
  }
}

bool IsDigit(int c) { return c >= '0' && c <= '9'; }

// Character at the 1-based position p, or -1 outside the text.
int At(std::string_view text, std::size_t p) {
  if (p < 1 || p > text.size()) return -1;
  return static_cast<unsigned char>(text[p - 1]);
}

bool StartsAt(std::string_view text, std::size_t p, std::string_view what) {
  if (p < 1 || p - 1 + what.size() > text.size()) return false;
  return text.substr(p - 1, what.size()) == what;
}

std::string GroupToWords(int c, int t, int u) {
  if (c == 0 && t == 0 && u == 0) return "";
  if (c == 1 && t == 0 && u == 0) return "cem";
  std::string out;
  if (c != 0) {
    out = kHundredWords[c];
    if (t == 0 && u == 0) return out;
    out += " e ";
  }
  if (t == 1) return out + std::string(kTeenWords[u]);
  if (t != 0) {
    out += kTensWords[t];
    if (u == 0) return out;
    out += " e ";
  }
  if (u != 0) out += kUnitWords[u];
  return out;
}

// The span followed by its ordinal sign ("nº", "nª") when that is an abbreviation key.
std::string OrdinalSignKey(std::string_view text, std::size_t p, const std::string& w) {
  int c = At(text, p);
  if (c != 0xBA && c != 0xAA) return "";
  std::string key = w + static_cast<char>(c);
  return LookupAbbreviation(key).empty() ? "" : key;
}

}  // namespace

char UpperCp1252(char ch) {
  unsigned char c = static_cast<unsigned char>(ch);
  if (c >= 'a' && c <= 'z') return static_cast<char>(c - 32);
  if (c >= 0xE0 && c <= 0xFE && c != 0xF7) return static_cast<char>(c - 32);
  switch (c) {
    case 0x9A: return static_cast<char>(0x8A);
    case 0x9C: return static_cast<char>(0x8C);
    case 0x9E: return static_cast<char>(0x8E);
    case 0xFF: return static_cast<char>(0x9F);
    default: return ch;
  }
}

char LowerCp1252(char ch) {
  unsigned char c = static_cast<unsigned char>(ch);
  if (c >= 'A' && c <= 'Z') return static_cast<char>(c + 32);
  if (c >= 0xC0 && c <= 0xDE && c != 0xD7) return static_cast<char>(c + 32);
  switch (c) {
    case 0x8A: return static_cast<char>(0x9A);
    case 0x8C: return static_cast<char>(0x9C);
    case 0x8E: return static_cast<char>(0x9E);
    case 0x9F: return static_cast<char>(0xFF);
    default: return ch;
  }
}

std::string UpperCp1252(std::string_view s) {
  std::string out(s);
  for (char& c : out) c = UpperCp1252(c);
  return out;
}

std::string LowerCp1252(std::string_view s) {
  std::string out(s);
  for (char& c : out) c = LowerCp1252(c);
  return out;
}

void ClearAbbreviations() { Abbreviations().clear(); }

int AbbreviationCount() { return static_cast<int>(Abbreviations().size()); }

bool LoadAbbreviations(const std::string& fileName) {
  auto& table = Abbreviations();
  table.clear();
  std::vector<std::string> lines;
  if (!ReadLanguageFileLines(fileName, lines)) return false;
  for (const auto& raw : lines) {
    if (table.size() >= static_cast<std::size_t>(kMaxAbbreviations)) break;
    std::string line = TrimControls(raw);
    if (line.empty() || line[0] == ';') continue;
    AbbreviationEntry entry;
    std::size_t eq = line.find('=');
    if (eq == std::string::npos) {
      entry.expansion = line;  // no key: never matches
    } else {
      entry.key = UpperCp1252(TrimControls(std::string_view(line).substr(0, eq)));
      entry.expansion = TrimControls(std::string_view(line).substr(eq + 1));
    }
    if (entry.expansion.size() > kMaxExpansion) entry.expansion.resize(kMaxExpansion);
    table.push_back(std::move(entry));
  }
  return true;
}

std::string LookupAbbreviation(std::string_view word) {
  if (word.empty()) return "";
  std::string key = UpperCp1252(word);
  for (const auto& e : Abbreviations())
    if (!e.key.empty() && e.key == key) return e.expansion;
  return "";
}

std::string CharacterName(unsigned char c) { return std::string(NameTable()[c]); }

std::string CardinalToWords(std::uint64_t value) {
  if (value == 0) return "zero";
  std::string digits = std::to_string(value);
  if (digits.size() < 15) digits = std::string(15 - digits.size(), '0') + digits;
  digits = digits.substr(digits.size() - 15);
  std::array<std::string, 5> groups;
  int last = -1;
  for (int i = 0; i < 5; ++i) {
    std::string_view d = std::string_view(digits).substr(3 * i, 3);
    std::string g = GroupToWords(d[0] - '0', d[1] - '0', d[2] - '0');
    if (!kScaleSingular[i].empty() && d != "000")
      g += " " + std::string(d == "001" ? kScaleSingular[i] : kScalePlural[i]);
    groups[i] = g;
    if (!g.empty()) last = i;
  }
  std::string out, separator;
  for (int i = 0; i <= last; ++i) {
    const std::string& g = groups[i];
    if (i == last && !g.empty())
      out += separator + g;
    else
      out += g;
    if (!g.empty()) separator = "e ";
  }
  if (out.rfind("um mil", 0) == 0 && out.rfind("um milh", 0) != 0) out.erase(0, 3);
  return out;
}

std::string OrdinalToWords(std::uint64_t value, Gender gender) {
  if (value >= 2000) return CardinalToWords(value);
  if (value == 0) return "zero";
  std::string out;
  std::uint64_t v = value;
  for (int place = 0; place < 4 && v > 0; ++place, v /= 10) {
    int d = static_cast<int>(v % 10);
    if (d == 0) continue;
    std::string word;
    switch (place) {
      case 0: word = kOrdinalUnits[d]; break;
      case 1: word = kOrdinalTens[d]; break;
      case 2: word = kOrdinalHundreds[d]; break;
      default: word = "milésimo"_w; break;
    }
    if (gender == Gender::Feminine && !word.empty()) word.back() = 'a';
    out = word + " " + out;
  }
  std::size_t b = out.find_first_not_of(' ');
  if (b == std::string::npos) return "";
  std::size_t e = out.find_last_not_of(' ');
  return out.substr(b, e - b + 1);
}

std::string ReadNumber(std::string_view text, std::size_t& p) {
  // Digit strings with dashes (telephone numbers, codes) are read digit by digit.
  {
    std::size_t q = p;
    bool dash = false;
    while (IsDigit(At(text, q)) || At(text, q) == '-') {
      if (At(text, q) == '-') dash = true;
      ++q;
    }
    if (dash) {
      std::string out;
      for (std::size_t k = p; k < q; ++k) {
        int c = At(text, k);
        out += " ";
        out += c == '-' ? std::string("traço"_w) : std::string(kUnitWords[c - '0']);
      }
      p = q;
      return out;
    }
  }
  std::string zeros;
  while (p < text.size() && At(text, p) == '0' && IsDigit(At(text, p + 1))) {
    zeros += "zero ";
    ++p;
  }
  std::uint64_t v = 0;
  for (std::size_t j = p; j <= text.size(); ++j) {
    int c = At(text, j);
    if (IsDigit(c)) {
      if (v >= 100000000000000ULL) break;
      v = 10 * v + static_cast<std::uint64_t>(c - '0');
      p = j + 1;
    } else if (c == '.' && IsDigit(At(text, j + 1)) && IsDigit(At(text, j + 2)) &&
               IsDigit(At(text, j + 3)) && !IsDigit(At(text, j + 4))) {
      continue;  // thousands separator
    } else {
      break;
    }
  }
  int s = At(text, p);
  if (s == -1 || s == ' ') return zeros + CardinalToWords(v);
  if (s == 0xBA) {
    ++p;
    return OrdinalToWords(v, Gender::Masculine);
  }
  if (s == 0xAA) {
    ++p;
    return OrdinalToWords(v, Gender::Feminine);
  }
  if (StartsAt(text, p, "os.") || StartsAt(text, p, "as.")) {
    Gender g = s == 'o' ? Gender::Masculine : Gender::Feminine;
    p += 3;
    return OrdinalToWords(v, g) + "s";
  }
  if (StartsAt(text, p, "o.") || StartsAt(text, p, "a.")) {
    Gender g = s == 'o' ? Gender::Masculine : Gender::Feminine;
    p += 2;
    return OrdinalToWords(v, g);
  }
  return zeros + CardinalToWords(v);
}

std::string ReadWordSpan(std::string_view text, std::size_t& p) {
  std::size_t start = p;
  bool allConsonants = true;
  while (p <= text.size() && InLetterSet(static_cast<unsigned char>(At(text, p)))) {
    if (!InConsonantSet(static_cast<unsigned char>(At(text, p)))) allConsonants = false;
    ++p;
    if (At(text, p) == '-') ++p;
  }
  std::string w(text.substr(start - 1, p - start));
  // A consonant-only span is spelled unless it is an abbreviation. Unlike spans with vowels,
  // it is looked up even without a following period ("kg", "km"): spelled it would be
  // unintelligible, so the table's expansion is the better reading. "nº" is looked up with
  // its ordinal sign.
  if (allConsonants && LookupAbbreviation(w).empty() && OrdinalSignKey(text, p, w).empty()) {
    std::string out;
    for (unsigned char c : w) out += CharacterName(c);
    return out;
  }
  return w;
}

std::string PreprocessText(std::string_view input) {
  std::string single;
  std::string_view text = input;
  if (input.size() == 1) {
    single = CharacterName(static_cast<unsigned char>(input[0]));
    text = single;
  }
  std::string out;
  std::size_t p = 1;
  while (p <= text.size()) {
    int c = At(text, p);
    if (StartsAt(text, p == 1 ? 1 : p - 1, " - ")) {
      out += ",";
      ++p;
    } else if (c == '-' && p < text.size() && IsDigit(At(text, p + 1))) {
      out += "menos ";
      ++p;
    } else if (IsDigit(c)) {
      out += ReadNumber(text, p) + " ";
      while (p < text.size() && (At(text, p) == ',' || At(text, p) == '.') &&
             IsDigit(At(text, p + 1))) {
        out += At(text, p) == ',' ? std::string("vírgula "_w) : std::string("ponto ");
        ++p;
        out += ReadNumber(text, p) + " ";
      }
    } else if (InLetterSet(static_cast<unsigned char>(c))) {
      std::string w = ReadWordSpan(text, p);
      std::string expansion;
      if (std::string key = OrdinalSignKey(text, p, w); !key.empty()) {
        expansion = LookupAbbreviation(key);
        ++p;  // the sign belongs to the abbreviation
      } else if (StartsAt(text, p, ". ")) {
        expansion = LookupAbbreviation(w);
        if (!expansion.empty()) ++p;  // the period belongs to the abbreviation
      } else if (At(text, p) != '.' && !w.empty()) {
        // Consonant-only abbreviations written without a period (returned unspelled above).
        bool consonants = true;
        for (unsigned char ch : w) consonants = consonants && InConsonantSet(ch);
        if (consonants) expansion = LookupAbbreviation(w);
      }
      out += expansion.empty() ? w : expansion;
    } else if (StartsAt(text, p, "...")) {
      out += "... ";
      p += 3;
    } else if (c == '.' && p < text.size() && At(text, p + 1) != ' ') {
      out += " " + CharacterName('.') + " ";
      ++p;
    } else {
      unsigned char ch = static_cast<unsigned char>(c);
      if (InKeptPunctuation(ch))
        out.push_back(static_cast<char>(ch));
      else if (ch != 9 && ch != 10 && ch != 13)
        out += " " + CharacterName(ch) + " ";
      ++p;
    }
  }
  return out;
}

}  // namespace falare
