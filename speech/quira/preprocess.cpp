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
  std::string written;              // the key as the file wrote it
  bool writtenInCapitals = false;  // without small letters ("KB")
};

// A word of two or more letters written in capitals ("TB", "PQ").
bool InCapitals(std::string_view w) {
  int letters = 0;
  for (char ch : w) {
    if (LowerCp1252(ch) != ch) ++letters;
    else if (UpperCp1252(ch) != ch) return false;
  }
  return letters >= 2;
}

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
    "", "", "vinte", "trinta", "quarenta", "cinquenta", "sessenta", "setenta", "oitenta",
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

// ---- Everyday written forms -------------------------------------------------------------
// A pass before the character loop reads what needs its context: money, dates, times,
// quantities with their units, percentages, identifiers, road names, Roman numerals after a
// name or a noun like "século", acronyms that cannot be read as a word, "e-mail" and the
// typographic punctuation of Windows-1252. It writes words; the loop then handles the rest.

bool IsAsciiUpper(int c) { return c >= 'A' && c <= 'Z'; }
bool IsUpperLetter(int c) {
  return IsAsciiUpper(c) || (c >= 0xC0 && c <= 0xDE && c != 0xD7);
}
bool IsWordChar(int c) { return c >= 0 && (IsDigit(c) || InLetterSet(static_cast<unsigned char>(c))); }

// Character at the 0-based index i, or -1 outside the text.
int Ch(std::string_view t, std::size_t i) {
  return i < t.size() ? static_cast<unsigned char>(t[i]) : -1;
}

std::string CollapseBlanks(std::string_view s) {
  std::string out;
  for (char c : s) {
    if (c == ' ' && (out.empty() || out.back() == ' ')) continue;
    out += c;
  }
  while (!out.empty() && out.back() == ' ') out.pop_back();
  return out;
}

std::uint64_t DigitsValue(std::string_view digits) {
  std::uint64_t v = 0;
  for (char c : digits) v = 10 * v + static_cast<std::uint64_t>(c - '0');
  return v;
}

// A digit string read as a number; its leading zeros are read as "zero" ("05" gives "zero
// cinco"), as in decimals.
std::string DigitsWords(std::string_view digits) {
  std::string out;
  std::size_t k = 0;
  while (k + 1 < digits.size() && digits[k] == '0') {
    out += "zero ";
    ++k;
  }
  return CollapseBlanks(out + CardinalToWords(DigitsValue(digits.substr(k))));
}

std::string DigitByDigit(std::string_view digits) {
  std::string out;
  for (char c : digits) {
    if (!out.empty()) out += ' ';
    out += kUnitWords[c - '0'];
  }
  return out;
}

// The feminine of a cardinal read before a feminine noun: "um" and "dois" and the hundreds
// after the last million word agree ("duzentas e uma horas", "dois milhões de pessoas").
std::string Feminine(const std::string& words) {
  std::vector<std::string> w;
  std::size_t i = 0;
  while (i < words.size()) {
    while (i < words.size() && words[i] == ' ') ++i;
    std::size_t j = i;
    while (j < words.size() && words[j] != ' ') ++j;
    if (j > i) w.emplace_back(words.substr(i, j - i));
    i = j;
  }
  std::size_t from = 0;
  for (std::size_t k = 0; k < w.size(); ++k)
    if (w[k].rfind("milh", 0) == 0 || w[k].rfind("bilh", 0) == 0 || w[k].rfind("trilh", 0) == 0)
      from = k + 1;
  std::string out;
  for (std::size_t k = 0; k < w.size(); ++k) {
    std::string x = w[k];
    if (k >= from) {
      if (x == "um") x = "uma";
      else if (x == "dois") x = "duas";
      else if (x.size() > 5 && x.compare(x.size() - 5, 5, "entos") == 0) x[x.size() - 2] = 'a';
    }
    if (!out.empty()) out += ' ';
    out += x;
  }
  return out;
}

std::string Cardinal(std::uint64_t v, bool feminine) {
  std::string w = CollapseBlanks(CardinalToWords(v));
  return feminine ? Feminine(w) : w;
}

// A Brazilian amount at i: digits with "." between groups of three and a decimal ",".
struct Amount {
  std::string integer;   // digits, separators removed
  std::string decimals;  // digits after the comma, or empty
  std::size_t end = 0;   // index after the amount
};

bool ReadAmount(std::string_view t, std::size_t i, Amount& a) {
  if (!IsDigit(Ch(t, i))) return false;
  a = Amount{};
  std::size_t k = i;
  while (IsDigit(Ch(t, k))) a.integer += t[k++];
  // Thousands groups only after one to three leading digits.
  if (a.integer.size() <= 3) {
    while (Ch(t, k) == '.' && IsDigit(Ch(t, k + 1)) && IsDigit(Ch(t, k + 2)) &&
           IsDigit(Ch(t, k + 3)) && !IsDigit(Ch(t, k + 4))) {
      a.integer.append(t.substr(k + 1, 3));
      k += 4;
    }
  }
  if (Ch(t, k) == ',' && IsDigit(Ch(t, k + 1))) {
    k += 1;
    while (IsDigit(Ch(t, k))) a.decimals += t[k++];
  }
  if (a.integer.size() > 15 || a.decimals.size() > 15) return false;
  a.end = k;
  return true;
}

std::string AmountWords(const Amount& a, bool feminine) {
  std::string out = Cardinal(DigitsValue(a.integer), feminine);
  if (!a.decimals.empty()) out += std::string(" vírgula "_w) + DigitsWords(a.decimals);
  return out;
}

// Singular agreement for exactly one; a number with decimals is read with the plural, as it
// is said ("1,5 quilos").
bool TakesSingular(const Amount& a) { return DigitsValue(a.integer) == 1 && a.decimals.empty(); }

struct Unit {
  std::string_view symbol;  // Windows-1252
  std::string_view singular, plural;
  bool feminine;
  bool anyCase;  // "KG", "Km" and "kg" alike
};

// Longer symbols first: the first symbol that matches whole wins.
const Unit kUnits[] = {
    {"km/h", "quilômetro por hora"_w, "quilômetros por hora"_w, false, true},
    {"m/s", "metro por segundo", "metros por segundo", false, false},
    {"km²"_w, "quilômetro quadrado"_w, "quilômetros quadrados"_w, false, true},
    {"m²"_w, "metro quadrado", "metros quadrados", false, false},
    {"m³"_w, "metro cúbico"_w, "metros cúbicos"_w, false, false},
    {"°C"_w, "grau Celsius", "graus Celsius", false, false},
    {"ºC"_w, "grau Celsius", "graus Celsius", false, false},
    {"kcal", "quilocaloria", "quilocalorias", true, true},
    {"kHz", "quilohertz", "quilohertz", false, true},
    {"MHz", "megahertz", "megahertz", false, true},
    {"GHz", "gigahertz", "gigahertz", false, true},
    {"kWh", "quilowatt-hora", "quilowatts-hora", false, true},
    {"min", "minuto", "minutos", false, false},
    {"seg", "segundo", "segundos", false, false},
    {"cal", "caloria", "calorias", true, false},
    {"kg", "quilo", "quilos", false, true},
    {"mg", "miligrama", "miligramas", false, true},
    {"km", "quilômetro"_w, "quilômetros"_w, false, true},
    {"cm", "centímetro"_w, "centímetros"_w, false, true},
    {"mm", "milímetro"_w, "milímetros"_w, false, true},
    {"ml", "mililitro", "mililitros", false, true},
    {"ms", "milissegundo", "milissegundos", false, false},
    {"kB", "quilobaite", "quilobaites", false, true},
    {"MB", "megabaite", "megabaites", false, true},
    {"GB", "gigabaite", "gigabaites", false, true},
    {"TB", "terabaite", "terabaites", false, true},
    {"Hz", "hertz", "hertz", false, true},
    {"kW", "quilowatt", "quilowatts", false, true},
    {"dB", "decibel", "decibéis"_w, false, false},
    {"ha", "hectare", "hectares", false, false},
    {"g", "grama", "gramas", false, false},
    {"m", "metro", "metros", false, false},
    {"l", "litro", "litros", false, false},
    {"L", "litro", "litros", false, false},
    {"t", "tonelada", "toneladas", true, false},
    {"h", "hora", "horas", true, false},
    {"s", "segundo", "segundos", false, false},
    {"W", "watt", "watts", false, false},
    {"V", "volt", "volts", false, false},
    {"°"_w, "grau", "graus", false, false},
    {"%", "por cento", "por cento", false, false},
};

bool SameLetters(std::string_view a, std::string_view b, bool anyCase) {
  if (a.size() != b.size()) return false;
  return anyCase ? UpperCp1252(a) == UpperCp1252(b) : a == b;
}

// The unit written at i and ending where a word ends; nullptr when none.
const Unit* UnitAt(std::string_view t, std::size_t i, std::size_t& end) {
  for (const Unit& u : kUnits) {
    if (i + u.symbol.size() > t.size()) continue;
    if (!SameLetters(t.substr(i, u.symbol.size()), u.symbol, u.anyCase)) continue;
    std::size_t e = i + u.symbol.size();
    int next = Ch(t, e);
    if (IsWordChar(next) || next == 0xB2 || next == 0xB3) continue;
    end = e;
    return &u;
  }
  return nullptr;
}

struct Currency {
  std::string_view sign;
  std::string_view singular, plural;
};
const Currency kCurrencies[] = {
    {"R$", "real", "reais"},       {"US$", "dólar"_w, "dólares"_w},
    {"U$", "dólar"_w, "dólares"_w}, {"€"_w, "euro", "euros"},
    {"£"_w, "libra", "libras"},    {"¥"_w, "iene", "ienes"},
};

// The scale word written after an amount ("R$ 2 milhões"): its text and the index after it.
std::string_view ScaleWordAt(std::string_view t, std::size_t i, std::size_t& end) {
  static constexpr std::string_view kScales[] = {"milhões"_w, "milhão"_w, "bilhões"_w,
                                                 "bilhão"_w, "trilhões"_w, "trilhão"_w, "mil"};
  std::size_t k = i;
  while (Ch(t, k) == ' ') ++k;
  for (std::string_view s : kScales) {
    if (k + s.size() <= t.size() && LowerCp1252(t.substr(k, s.size())) == s &&
        !IsWordChar(Ch(t, k + s.size()))) {
      end = k + s.size();
      return s;
    }
  }
  return {};
}

std::string MoneyWords(const Amount& a, const Currency& c, std::string_view scale) {
  std::uint64_t units = DigitsValue(a.integer);
  if (!scale.empty()) {
    // "R$ 2 milhões", "R$ 1,5 bilhão": the amount, the scale word, the currency.
    std::string out = AmountWords(a, false) + " " + std::string(scale) + " ";
    if (scale != "mil") out += "de ";
    return out + std::string(c.plural);
  }
  std::uint64_t cents = 0;
  if (!a.decimals.empty()) {
    std::string d = a.decimals.substr(0, 2);
    if (d.size() == 1) d += '0';
    cents = DigitsValue(d);
  }
  std::string out;
  if (units > 0 || cents == 0) {
    out = Cardinal(units, false) + " ";
    // "um milhão de reais": a whole number of millions takes "de".
    if (units >= 1000000 && units % 1000000 == 0) out += "de ";
    out += std::string(units == 1 ? c.singular : c.plural);
  }
  if (cents > 0) {
    if (!out.empty()) out += " e ";
    out += Cardinal(cents, false) + (cents == 1 ? " centavo" : " centavos");
  }
  return out;
}

constexpr std::string_view kMonths[12] = {
    "janeiro", "fevereiro", "março"_w, "abril", "maio", "junho",
    "julho", "agosto", "setembro", "outubro", "novembro", "dezembro"};

std::string DateWords(int day, int month, const std::string& year) {
  std::string out = day == 1 ? std::string("primeiro") : Cardinal(static_cast<std::uint64_t>(day), false);
  out += " de " + std::string(kMonths[month - 1]);
  if (!year.empty()) out += " de " + Cardinal(DigitsValue(year), false);
  return out;
}

std::string TimeWords(int h, int m, int s) {
  std::string out = Cardinal(static_cast<std::uint64_t>(h), true) + (h == 1 ? " hora" : " horas");
  if (h == 0) out = "zero hora";
  if (m > 0)
    out += " e " + Cardinal(static_cast<std::uint64_t>(m), false) + (m == 1 ? " minuto" : " minutos");
  if (s > 0)
    out += " e " + Cardinal(static_cast<std::uint64_t>(s), false) + (s == 1 ? " segundo" : " segundos");
  return out;
}

// Digits at i: count and value.
std::size_t DigitRun(std::string_view t, std::size_t i) {
  std::size_t k = i;
  while (IsDigit(Ch(t, k))) ++k;
  return k - i;
}

// Dates "15/03/1985", "15/03/85", "15/03" (both written with two digits) and "1985-03-15".
bool ReadDate(std::string_view t, std::size_t i, std::string& words, std::size_t& end) {
  std::size_t n1 = DigitRun(t, i);
  if (n1 == 4 && Ch(t, i + 4) == '-' && DigitRun(t, i + 5) == 2 && Ch(t, i + 7) == '-' &&
      DigitRun(t, i + 8) == 2 && !IsWordChar(Ch(t, i + 10)) && Ch(t, i + 10) != '-') {
    int month = static_cast<int>(DigitsValue(t.substr(i + 5, 2)));
    int day = static_cast<int>(DigitsValue(t.substr(i + 8, 2)));
    if (month < 1 || month > 12 || day < 1 || day > 31) return false;
    words = DateWords(day, month, std::string(t.substr(i, 4)));
    end = i + 10;
    return true;
  }
  if (n1 < 1 || n1 > 2 || Ch(t, i + n1) != '/') return false;
  std::size_t j = i + n1 + 1;
  std::size_t n2 = DigitRun(t, j);
  if (n2 < 1 || n2 > 2) return false;
  int day = static_cast<int>(DigitsValue(t.substr(i, n1)));
  int month = static_cast<int>(DigitsValue(t.substr(j, n2)));
  if (day < 1 || day > 31 || month < 1 || month > 12) return false;
  std::size_t k = j + n2;
  std::string year;
  if (Ch(t, k) == '/') {
    std::size_t n3 = DigitRun(t, k + 1);
    if (n3 != 2 && n3 != 4) return false;
    year = std::string(t.substr(k + 1, n3));
    k += 1 + n3;
  } else if (n1 != 2 || n2 != 2) {
    return false;  // "1/2" is a fraction
  }
  if (IsWordChar(Ch(t, k)) || Ch(t, k) == '/') return false;
  words = DateWords(day, month, year);
  end = k;
  return true;
}

// Times "14:30", "14:30:15", "14h30", "14h30min", "14h".
bool ReadTime(std::string_view t, std::size_t i, std::string& words, std::size_t& end) {
  std::size_t n1 = DigitRun(t, i);
  if (n1 < 1 || n1 > 2) return false;
  int h = static_cast<int>(DigitsValue(t.substr(i, n1)));
  if (h > 24) return false;
  std::size_t k = i + n1;
  int sep = Ch(t, k);
  if (sep == ':') {
    if (DigitRun(t, k + 1) != 2) return false;
    int m = static_cast<int>(DigitsValue(t.substr(k + 1, 2)));
    if (m > 59) return false;
    k += 3;
    int s = 0;
    if (Ch(t, k) == ':' && DigitRun(t, k + 1) == 2) {
      s = static_cast<int>(DigitsValue(t.substr(k + 1, 2)));
      if (s > 59) return false;
      k += 3;
    }
    if (Ch(t, k) == 'h' && !IsWordChar(Ch(t, k + 1))) ++k;  // "10:30h"
    if (IsWordChar(Ch(t, k)) || Ch(t, k) == ':') return false;
    words = TimeWords(h, m, s);
    end = k;
    return true;
  }
  if (sep != 'h' && sep != 'H') return false;
  ++k;
  int m = 0;
  std::size_t n2 = DigitRun(t, k);
  if (n2 == 2) {
    m = static_cast<int>(DigitsValue(t.substr(k, 2)));
    if (m > 59) return false;
    k += 2;
    if (t.substr(k, 3) == "min") k += 3;
    else if (Ch(t, k) == 'm') k += 1;
  } else if (n2 != 0) {
    return false;
  }
  if (IsWordChar(Ch(t, k))) return false;
  words = TimeWords(h, m, 0);
  end = k;
  return true;
}

// Identifiers and telephone numbers: digit groups joined by "-", "/" or "." (with at least
// one "-" or "/"), read digit by digit with a short pause between groups; a year range
// "1939-1945" is read "mil novecentos e trinta e nove a mil novecentos e quarenta e cinco".
bool ReadIdentifier(std::string_view t, std::size_t i, std::string& words, std::size_t& end) {
  std::vector<std::string_view> groups;
  std::string seps;
  std::size_t k = i;
  while (true) {
    std::size_t n = DigitRun(t, k);
    if (n == 0) break;
    groups.push_back(t.substr(k, n));
    k += n;
    int c = Ch(t, k);
    if ((c == '-' || c == '/' || c == '.') && IsDigit(Ch(t, k + 1))) {
      seps += static_cast<char>(c);
      ++k;
    } else {
      break;
    }
  }
  if (seps.find_first_of("-/") == std::string::npos) return false;
  // "1/2" and "3/4" stay fractions read by the character loop.
  if (seps == "/" && groups[0].size() < 3 && groups[1].size() < 3) return false;
  if (IsWordChar(Ch(t, k))) return false;
  if (groups.size() == 2 && seps == "-" && groups[0].size() == 4 && groups[1].size() == 4) {
    std::uint64_t a = DigitsValue(groups[0]), b = DigitsValue(groups[1]);
    if (a >= 1000 && b <= 2100 && a < b && b - a <= 200) {
      words = Cardinal(a, false) + " a " + Cardinal(b, false);
      end = k;
      return true;
    }
  }
  words.clear();
  for (std::string_view g : groups) {
    if (!words.empty()) words += ", ";
    words += DigitByDigit(g);
  }
  end = k;
  return true;
}

// Roman numerals in canonical form, 1 to 3999; 0 when the text is not one.
int RomanValue(std::string_view s) {
  if (s.empty()) return 0;
  auto value = [](char c) {
    switch (c) {
      case 'I': return 1; case 'V': return 5; case 'X': return 10; case 'L': return 50;
      case 'C': return 100; case 'D': return 500; case 'M': return 1000; default: return 0;
    }
  };
  int total = 0;
  for (std::size_t k = 0; k < s.size(); ++k) {
    int v = value(s[k]);
    if (v == 0) return 0;
    int next = k + 1 < s.size() ? value(s[k + 1]) : 0;
    total += next > v ? -v : v;
  }
  if (total < 1 || total > 3999) return 0;
  static constexpr std::pair<int, std::string_view> kParts[] = {
      {1000, "M"}, {900, "CM"}, {500, "D"}, {400, "CD"}, {100, "C"}, {90, "XC"}, {50, "L"},
      {40, "XL"}, {10, "X"}, {9, "IX"}, {5, "V"}, {4, "IV"}, {1, "I"}};
  std::string canonical;
  int rest = total;
  for (const auto& [v, r] : kParts)
    while (rest >= v) canonical += r, rest -= v;
  return canonical == s ? total : 0;
}

// Whether a noun is feminine, for the number before it ("duas pessoas", "uma vez",
// "quinhentas vagas"): the endings -a, -ção, -são, -dade, -gem with the masculine words in
// -a that are common, and the common feminine words with other endings.
bool FeminineNoun(std::string_view word) {
  std::string w = LowerCp1252(word);
  if (w.size() > 1 && w.back() == 's') w.pop_back();
  if (w.size() > 2 && w.compare(w.size() - 2, 2, "õe"_w) == 0)
    w = w.substr(0, w.size() - 2) + std::string("ão"_w);
  if (w.size() > 3 && w.compare(w.size() - 3, 3, "gen") == 0) w.back() = 'm';
  static constexpr std::string_view kFeminine[] = {
      "vez", "veze", "mulher", "mulhere", "noite", "tarde", "parte", "mãe"_w, "lei", "flor",
      "flore", "classe", "chave", "rede", "sede", "fonte", "ponte", "morte", "sorte", "arte",
      "fase", "ave", "nave", "neve", "febre", "frase", "base", "crise", "análise"_w, "tese",
      "série"_w, "espécie"_w, "cor", "dor", "mão"_w, "imagem"};
  for (std::string_view f : kFeminine)
    if (w == f) return true;
  // Words in -a that are not nouns: the number before them keeps its own form.
  static constexpr std::string_view kNotNouns[] = {
      "para", "pra", "da", "na", "numa", "pela", "contra", "cada", "toda", "ela", "essa", "esta",
      "aquela", "sua", "minha", "nossa", "outra", "mesma", "agora", "ainda", "nunca", "fora",
      "embora", "apenas", "cerca", "entra", "volta", "seja", "fica", "está"_w, "era", "tinha"};
  for (std::string_view x : kNotNouns)
    if (LowerCp1252(word) == x || w == x) return false;
  static constexpr std::string_view kMasculineA[] = {
      "dia", "mapa", "problema", "sistema", "programa", "tema", "clima", "planeta", "idioma",
      "cinema", "poema", "telefonema", "esquema", "diploma", "drama", "fantasma", "cometa",
      "atleta", "pijama", "sofá"_w, "guarda", "papa", "lema", "dilema", "trema", "aroma",
      "panda", "gorila", "profeta", "poeta", "pirata"};
  for (std::string_view m : kMasculineA)
    if (w == m) return false;
  auto ends = [&](std::string_view e) {
    return w.size() > e.size() && w.compare(w.size() - e.size(), e.size(), e) == 0;
  };
  if (ends("ista")) return false;  // either gender; the masculine is the usual reading
  return ends("a") || ends("ção"_w) || ends("são"_w) || ends("dade") || ends("gem");
}

// Nouns after which a Roman numeral is read: ordinal up to ten, cardinal above
// ("capítulo quarto", "século vinte e um"), as after the name of a king or a pope.
bool NumberedNoun(const std::string& lower) {
  static constexpr std::string_view kNouns[] = {
      "século"_w, "séculos"_w, "séc"_w, "sec", "capítulo"_w, "capítulos"_w, "cap", "volume",
      "vol", "livro",
      "tomo", "ato", "título"_w, "canto", "papa", "dom"};
  for (std::string_view n : kNouns)
    if (lower == n) return true;
  return false;
}

// A name such as "Pedro" or "Luís": a capital and small letters.
bool LooksLikeName(std::string_view w) {
  if (w.size() < 2 || !IsUpperLetter(static_cast<unsigned char>(w[0]))) return false;
  for (std::size_t k = 1; k < w.size(); ++k)
    if (IsUpperLetter(static_cast<unsigned char>(w[k]))) return false;
  return true;
}

// The word that starts after the blanks at i ("" when none follows).
std::string_view WordAfterBlanks(std::string_view t, std::size_t i) {
  std::size_t k = i;
  while (Ch(t, k) == ' ') ++k;
  if (k == i) return {};
  std::size_t e = k;
  while (IsWordChar(Ch(t, e))) ++e;
  return t.substr(k, e - k);
}

// Whether "de" and a month's name follow the blanks at i ("XV de Novembro", "1° de maio").
bool MonthFollows(std::string_view t, std::size_t i) {
  if (LowerCp1252(WordAfterBlanks(t, i)) != "de") return false;
  std::size_t k = i;
  while (Ch(t, k) == ' ') ++k;
  static constexpr std::string_view kMonths[] = {"janeiro", "fevereiro", "março"_w, "abril",
                                                 "maio",    "junho",     "julho",    "agosto",
                                                 "setembro", "outubro",  "novembro", "dezembro"};
  const std::string month = LowerCp1252(WordAfterBlanks(t, k + 2));
  for (std::string_view m : kMonths)
    if (month == m) return true;
  return false;
}

// "1° lugar", "2° andar": the degree sign typed for the masculine ordinal sign before a noun that
// counts in order, and the first of a month ("1° de maio"). An angle or a temperature is
// never followed by these words.
bool OrdinalAfterDegreeSign(std::string_view t, std::size_t i, std::uint64_t value) {
  const std::string next = LowerCp1252(WordAfterBlanks(t, i));
  static constexpr std::string_view kNouns[] = {
      "lugar", "colocado", "andar", "ano", "semestre", "bimestre", "trimestre", "turno", "tempo",
      "grau", "período"_w, "ciclo", "mandato", "dia", "capítulo"_w, "volume", "batalhão"_w,
      "distrito", "sargento", "tenente", "secretário"_w, "filho", "neto", "round", "set"};
  for (std::string_view n : kNouns)
    if (next == n) return true;
  return value == 1 && MonthFollows(t, i);
}

// An article before a Roman numeral that precedes a name ("a II Guerra", "o III Congresso"):
// the numeral is an ordinal agreeing with the article. 0 when `word` is no article.
int ArticleGender(std::string_view word) {
  static constexpr std::string_view kFeminine[] = {"a", "as", "na", "nas", "da", "das", "pela", "à"_w};
  static constexpr std::string_view kMasculine[] = {"o", "os", "no", "nos", "do", "dos", "pelo", "ao"};
  const std::string w = LowerCp1252(word);
  for (std::string_view f : kFeminine)
    if (w == f) return 2;
  for (std::string_view m : kMasculine)
    if (w == m) return 1;
  return 0;
}

bool IsVowelLetter(unsigned char c) {
  return InLetterSet(c) && !InConsonantSet(c);
}

// Whether a capitalised acronym can be read as a Portuguese word (ONU, FIFA, DETRAN, ENEM)
// rather than spelled (IBGE, INSS, OAB, UFRJ): every consonant cluster must be one a
// Portuguese word could have.
bool Pronounceable(std::string_view upper) {
  std::string w = LowerCp1252(upper);
  bool vowel = false, consonant = false;
  for (unsigned char c : w) (IsVowelLetter(c) ? vowel : consonant) = true;
  if (!vowel || !consonant) return false;
  auto coda = [](char c) { return std::string_view("rslmnxz").find(c) != std::string_view::npos; };
  auto onset = [&](std::string_view r) {
    if (r.size() <= 1) return true;
    if (r.size() != 2) return false;
    if (r == "ch" || r == "lh" || r == "nh" || r == "qu") return true;
    if (r[1] == 'r') return std::string_view("bcdfgptv").find(r[0]) != std::string_view::npos;
    if (r[1] == 'l') return std::string_view("bcfgpt").find(r[0]) != std::string_view::npos;
    return false;
  };
  std::size_t k = 0;
  bool first = true;
  while (k < w.size()) {
    std::size_t start = k;
    while (k < w.size() && !IsVowelLetter(static_cast<unsigned char>(w[k]))) ++k;
    std::string_view run = std::string_view(w).substr(start, k - start);
    bool last = k == w.size();
    if (last) {
      if (run.size() > 1 || (run.size() == 1 && !coda(run[0]))) return false;
    } else if (first) {
      if (!onset(run)) return false;
    } else if (run.size() >= 2) {
      // Clusters of learned words ("pacto", "ritmo") only in longer words: short acronyms
      // with them are spelled (IPTU).
      static constexpr std::string_view kLearned[] = {"ct", "pt", "bs", "bt", "bj", "dv", "dm",
                                                      "gn", "gm", "tm", "pn", "ps", "ft", "mn",
                                                      "tn"};
      bool learned = false;
      for (std::string_view l : kLearned) learned = learned || (w.size() >= 5 && run == l);
      bool ok = learned || onset(run) || (coda(run[0]) && onset(run.substr(1))) ||
                ((run.rfind("ns", 0) == 0 || run.rfind("rs", 0) == 0) && onset(run.substr(2)));
      if (!ok) return false;
    }
    first = false;
    while (k < w.size() && IsVowelLetter(static_cast<unsigned char>(w[k]))) ++k;
  }
  return true;
}

// Acronyms said as words although their letters do not look like a Portuguese word, with
// the reading a Brazilian gives them, and acronyms of vowels that are always spelled.
struct AcronymReading {
  std::string_view acronym, reading;
};
constexpr AcronymReading kAcronymReadings[] = {
    {"USP", "úspi"_w},  {"PUC", "púqui"_w},   {"MEC", "méqui"_w}, {"UERJ", "uérji"_w},
    {"FIESP", "fiéspi"_w}, {"SESC", "sésqui"_w}, {"UNICEF", "unicéfi"_w},
    {"CEP", "sépi"_w},  {"ONG", "ôngui"_w},   {"SENAC", "senáqui"_w}, {"UNESP", "unéspi"_w},
    {"FUVEST", "fuvésti"_w},
};
constexpr std::string_view kSpelledVowelAcronyms[] = {"EUA", "UE", "OEA"};

std::string SpellLetters(std::string_view w) {
  std::string out;
  for (unsigned char c : w) {
    std::string name = CharacterName(c);
    if (name.empty()) continue;
    if (!out.empty()) out += ' ';
    out += name;
  }
  return CollapseBlanks(out);
}

// Reading of an all-capitals word (2 to 6 letters with a vowel), or empty when it stays.
std::string AcronymWords(std::string_view w) {
  if (w.size() < 2 || w.size() > 6) return {};
  for (unsigned char c : w)
    if (!IsAsciiUpper(c)) return {};
  for (const auto& a : kAcronymReadings)
    if (w == a.acronym) return std::string(a.reading);
  for (std::string_view a : kSpelledVowelAcronyms)
    if (w == a) return SpellLetters(w);
  bool vowel = false, consonant = false;
  for (unsigned char c : w) (IsVowelLetter(c) ? vowel : consonant) = true;
  // Consonants alone are spelled by the character loop; vowels alone are words ("EU", "OI").
  if (!vowel || !consonant || Pronounceable(w)) return {};
  return SpellLetters(w);
}

void Emit(std::string& out, std::string_view words) {
  if (!out.empty() && out.back() != ' ') out += ' ';
  out += words;
  out += ' ';
}

// Typographic marks of Windows-1252: quotes are silent, dashes pause like a comma, the
// ellipsis like "...", a bullet is silent; a curly apostrophe inside a word ("d'água")
// joins it.
bool Typographic(std::string_view t, std::size_t i, std::string& out) {
  int c = Ch(t, i);
  switch (c) {
    case 0x85:
      out += "...";
      return true;
    case 0x96: case 0x97:
      out += " , ";
      return true;
    case 0x91: case 0x92: case '\'':
      if (i > 0 && InLetterSet(static_cast<unsigned char>(t[i - 1])) &&
          InLetterSet(static_cast<unsigned char>(Ch(t, i + 1))))
        return true;  // joined
      out += ' ';
      return true;
    case '"': case 0x93: case 0x94: case 0x84: case 0x82: case 0x8B: case 0x9B: case 0xAB:
    case 0xBB: case 0x95:
      out += ' ';
      return true;
    default:
      return false;
  }
}

// Keys that stand before a name ("Dr. Silva", "Av. Brasil", "cap. IV"): the period after
// them never ends a sentence.
bool PrecedesName(std::string_view w) {
  static constexpr std::string_view kKeys[] = {
      "SR", "SRS", "SRA", "SRAS", "SRTA", "DR", "DRS", "DRA", "DRAS", "PROF", "PROFS", "PROFA",
      "EXMO", "EXMA", "ILMO", "ILMA", "ENG", "ARQ", "STO", "STA", "AV", "ROD", "PÇA"_w, "CAP",
      "ART", "VOL", "PÁG"_w, "PÁGS"_w, "PAG", "NUM", "NÚM"_w, "TEL", "CEL", "SÉC"_w, "S", "D",
      "R", "AL", "TRAV", "EST", "COND", "BL", "ED"};
  std::string key = UpperCp1252(w);
  for (std::string_view k : kKeys)
    if (key == k) return true;
  return false;
}

// Whether the period after an abbreviation (at the 1-based position p) is part of it. It is
// when a word or a mark follows in the same sentence; at the end of the text or a line, or
// before a capital that starts a new sentence, the period stays to end the sentence.
bool AbbreviationTakesPeriod(std::string_view text, std::size_t p, std::string_view w) {
  int next = At(text, p + 1);
  if (next == -1 || next == '\n' || next == '\r') return false;
  if (next == ',' || next == ';' || next == ':' || next == ')' || next == '!' || next == '?')
    return true;
  if (next != ' ' && next != '\t') return false;
  std::size_t q = p + 1;
  while (At(text, q) == ' ' || At(text, q) == '\t') ++q;
  int after = At(text, q);
  if (after == -1 || after == '\n' || after == '\r') return false;
  if (IsUpperLetter(after) && !PrecedesName(w)) return false;
  return true;
}

// Notes, for each byte of a rewritten text, where in the input the reading that wrote it
// began; a reading that copied its input unchanged ("Alto-falantes") maps byte by byte.
class SourceNotes {
 public:
  SourceNotes(std::vector<std::uint32_t>* sources, std::string_view input)
      : sources_(sources), input_(input) {}
  // Called at the start of each reading, at `next` in the input, and once after the last.
  void Reading(const std::string& out, std::size_t next) {
    if (!sources_) return;
    std::vector<std::uint32_t>& v = *sources_;
    if (v.size() > out.size()) v.resize(out.size());  // a reading took back what it wrote
    const std::size_t written = out.size() - v.size();
    if (next >= start_ && written == next - start_ &&
        std::string_view(out).substr(v.size()) == input_.substr(start_, written)) {
      for (std::size_t k = 0; k < written; ++k) v.push_back(static_cast<std::uint32_t>(start_ + k));
    } else {
      v.resize(out.size(), static_cast<std::uint32_t>(start_));
    }
    start_ = next;
  }

 private:
  std::vector<std::uint32_t>* sources_;
  std::string_view input_;
  std::size_t start_ = 0;
};

std::string ExpandWrittenForms(std::string_view t, std::vector<std::uint32_t>* sources) {
  std::string out;
  out.reserve(t.size() + t.size() / 2);
  std::string previousWord;  // the last word, while only blanks or a period follow it
  std::size_t i = 0;
  SourceNotes notes(sources, t);
  while (i < t.size()) {
    notes.Reading(out, i);
    int c = Ch(t, i);
    const bool boundary = i == 0 || !IsWordChar(Ch(t, i - 1));
    std::string words;
    std::size_t end = 0;

    // Money: "R$ 25,90", "US$ 3", "€ 10", "R$ 2 milhões".
    if (boundary) {
      const Currency* cur = nullptr;
      for (const Currency& k : kCurrencies)
        if (t.substr(i, k.sign.size()) == k.sign) cur = &k;
      if (cur) {
        std::size_t k = i + cur->sign.size();
        while (Ch(t, k) == ' ') ++k;
        Amount a;
        if (ReadAmount(t, k, a) && !IsWordChar(Ch(t, a.end))) {
          std::size_t scaleEnd = 0;
          std::string_view scale = ScaleWordAt(t, a.end, scaleEnd);
          Emit(out, MoneyWords(a, *cur, scale));
          i = scale.empty() ? a.end : scaleEnd;
          previousWord.clear();
          continue;
        }
      }
    }

    // A minus sign before a number ("-5°C"), not a dash between words or numbers.
    if (c == '-' && IsDigit(Ch(t, i + 1)) && (i == 0 || Ch(t, i - 1) == ' ' || Ch(t, i - 1) == '(')) {
      Emit(out, "menos");
      ++i;
      previousWord.clear();
      continue;
    }

    if (IsDigit(c) && boundary) {
      if (ReadDate(t, i, words, end) || ReadTime(t, i, words, end) ||
          ReadIdentifier(t, i, words, end)) {
        Emit(out, words);
        i = end;
        previousWord.clear();
        continue;
      }
      Amount a;
      if (ReadAmount(t, i, a)) {
        std::size_t k = a.end;
        while (Ch(t, k) == ' ') ++k;
        const Currency* cur = nullptr;
        for (const Currency& cy : kCurrencies)
          if (cy.sign != "R$" && t.substr(k, cy.sign.size()) == cy.sign) cur = &cy;
        const Unit* unit = nullptr;
        std::size_t unitEnd = 0;
        // A score "2x1" and a multiple "3x" ("três vezes").
        if (a.decimals.empty() && (Ch(t, a.end) == 'x' || Ch(t, a.end) == 'X')) {
          const std::size_t b = a.end + 1;
          const std::size_t n = DigitRun(t, b);
          if (n > 0 && n <= 3 && !IsWordChar(Ch(t, b + n))) {
            Emit(out, Cardinal(DigitsValue(a.integer), false) + " a " +
                          Cardinal(DigitsValue(t.substr(b, n)), false));
            i = b + n;
            previousWord.clear();
            continue;
          }
          if (n == 0 && !IsWordChar(Ch(t, b))) {
            Emit(out, Cardinal(DigitsValue(a.integer), true) +
                          (DigitsValue(a.integer) == 1 ? " vez" : " vezes"));
            i = b;
            previousWord.clear();
            continue;
          }
        }
        if (cur) {
          Emit(out, MoneyWords(a, *cur, {}));
          i = k + cur->sign.size();
          previousWord.clear();
          continue;
        }
        if (a.decimals.empty() && Ch(t, a.end) == 0xB0 &&
            OrdinalAfterDegreeSign(t, a.end + 1, DigitsValue(a.integer))) {
          Emit(out, OrdinalToWords(DigitsValue(a.integer), Gender::Masculine));
          i = a.end + 1;
          previousWord.clear();
          continue;
        }
        if (a.end == k || t.substr(a.end, 1) == " ") unit = UnitAt(t, k, unitEnd);
        // A lone "a" or similar never reaches here: units are symbols only.
        if (unit) {
          bool singular = TakesSingular(a);
          Emit(out, AmountWords(a, unit->feminine) + " " +
                        std::string(singular ? unit->singular : unit->plural));
          i = unitEnd;
          previousWord.clear();
          continue;
        }
        // A whole number before a feminine noun agrees with it ("duas pessoas", "duas mil
        // vagas"); "mil" between them is read here too.
        if (a.decimals.empty() && a.integer[0] != '0' && Ch(t, a.end) == ' ' &&
            Ch(t, i - 1) != '/') {
          std::size_t w0 = a.end + 1;
          std::uint64_t v = DigitsValue(a.integer);
          std::size_t w1 = w0;
          while (InLetterSet(static_cast<unsigned char>(Ch(t, w1)))) ++w1;
          std::size_t nounStart = w0, afterNumber = a.end;
          if (LowerCp1252(t.substr(w0, w1 - w0)) == "mil" && Ch(t, w1) == ' ' && v < 1000000) {
            v *= 1000;
            afterNumber = w1;
            nounStart = w1 + 1;
            w1 = nounStart;
            while (InLetterSet(static_cast<unsigned char>(Ch(t, w1)))) ++w1;
          }
          if (w1 > nounStart && !IsDigit(Ch(t, w1)) &&
              FeminineNoun(t.substr(nounStart, w1 - nounStart))) {
            Emit(out, Cardinal(v, true));
            i = afterNumber;
            previousWord.clear();
            continue;
          }
        }
        // A plain amount: the character loop reads it (ordinals, decimals, zeros).
        out.append(t.substr(i, a.end - i));
        i = a.end;
        previousWord.clear();
        continue;
      }
    }

    if (InLetterSet(static_cast<unsigned char>(c)) && boundary) {
      std::size_t k = i;
      while (InLetterSet(static_cast<unsigned char>(Ch(t, k)))) ++k;
      std::string_view w = t.substr(i, k - i);
      std::string lower = LowerCp1252(w);
      // "e-mail", "e-mails".
      if ((lower == "e" && LowerCp1252(t.substr(k, 5)) == "-mail") ||
          (lower == "email" || lower == "emails")) {
        std::size_t e = lower == "e" ? k + 5 : k;
        bool plural = lower == "emails" || Ch(t, e) == 's' || Ch(t, e) == 'S';
        if (lower == "e" && plural) ++e;
        if (!IsWordChar(Ch(t, e))) {
          Emit(out, plural ? "imêius"_w : "imêiu"_w);
          i = e;
          previousWord = "imêiu"_w;
          continue;
        }
      }
      // Road and similar codes: "BR-116", "SP-55".
      if (w.size() >= 2 && w.size() <= 3 && Ch(t, k) == '-' && IsDigit(Ch(t, k + 1))) {
        bool caps = true;
        for (unsigned char ch : w) caps = caps && IsAsciiUpper(ch);
        std::size_t n = DigitRun(t, k + 1);
        if (caps && n <= 4 && !IsWordChar(Ch(t, k + 1 + n)) && Ch(t, k + 1 + n) != '-') {
          Emit(out, SpellLetters(w) + " " + DigitsWords(t.substr(k + 1, n)));
          i = k + 1 + n;
          previousWord.clear();
          continue;
        }
      }
      // Roman numerals after a numbered noun, a name or an article, and in dates.
      if (!IsWordChar(Ch(t, k)) && !previousWord.empty()) {
        int v = RomanValue(w);
        bool context = NumberedNoun(LowerCp1252(previousWord));
        bool simple = w.find_first_not_of("IVX") == std::string_view::npos;
        // A date in a name ("Rua XV de Novembro"): the day, read as dates are.
        if (v > 0 && v <= 31 && MonthFollows(t, k)) {
          Emit(out, v == 1 ? OrdinalToWords(1, Gender::Masculine) : Cardinal(static_cast<std::uint64_t>(v), false));
          i = k;
          previousWord.clear();
          continue;
        }
        if (const int article = ArticleGender(previousWord);
            v > 0 && simple && article != 0 && LooksLikeName(WordAfterBlanks(t, k))) {
          Emit(out, OrdinalToWords(static_cast<std::uint64_t>(v), article == 2 ? Gender::Feminine : Gender::Masculine));
          i = k;
          previousWord.clear();
          continue;
        }
        if (v > 0 && (context || (simple && LooksLikeName(previousWord)))) {
          Emit(out, v <= 10 ? OrdinalToWords(static_cast<std::uint64_t>(v), Gender::Masculine)
                            : Cardinal(static_cast<std::uint64_t>(v), false));
          i = k;
          previousWord.clear();
          continue;
        }
      }
      // Acronyms spelled when they cannot be read as a word.
      if (!IsWordChar(Ch(t, k)) && Ch(t, k) != '-') {
        std::string reading = AcronymWords(w);
        if (!reading.empty()) {
          Emit(out, reading);
          i = k;
          previousWord.clear();
          continue;
        }
      }
      out.append(w);
      previousWord = std::string(w);
      i = k;
      continue;
    }

    if (Typographic(t, i, out)) {
      ++i;
      previousWord.clear();
      continue;
    }
    if (c != ' ' && c != '.') previousWord.clear();
    out.push_back(static_cast<char>(c));
    ++i;
  }
  notes.Reading(out, i);
  return out;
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
      std::string written = TrimControls(std::string_view(line).substr(0, eq));
      entry.key = UpperCp1252(written);
      entry.writtenInCapitals = written == entry.key;
      entry.written = written;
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
  // The letter case tells keys apart: "TB" (terabytes) is not the chat spelling "Tb" or "tb"
  // (também). A key written exactly so wins; a word in capitals prefers a key written in
  // capitals and takes another only when it has a vowel ("PÁG"; consonants in capitals are an
  // acronym, not "Tb"); another word prefers a key with small letters.
  const auto& table = Abbreviations();
  for (const auto& e : table)
    if (!e.key.empty() && e.written == word) return e.expansion;
  const bool capitals = InCapitals(word);
  const AbbreviationEntry* fallback = nullptr;
  bool vowel = false;
  for (unsigned char c : key) vowel = vowel || (InLetterSet(c) && !InConsonantSet(c));
  for (const auto& e : table) {
    if (e.key.empty() || e.key != key) continue;
    if (capitals ? e.writtenInCapitals : !e.writtenInCapitals) return e.expansion;
    if ((!capitals || vowel) && !fallback) fallback = &e;
  }
  return fallback ? fallback->expansion : "";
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
  // "e" joins the last group only when it is below a hundred or a round hundred ("mil e
  // vinte", "mil e quinhentos", but "mil quinhentos e vinte", "um milhão duzentos e cinquenta
  // mil").
  std::string out, separator;
  for (int i = 0; i <= last; ++i) {
    const std::string& g = groups[i];
    if (i == last && !g.empty()) {
      std::string_view d = std::string_view(digits).substr(3 * i, 3);
      const bool joined = d[0] == '0' || (d[1] == '0' && d[2] == '0');
      out += (joined ? separator : std::string()) + g;
    } else {
      out += g;
    }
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
        // The groups of a code or telephone number are parted by a pause, not a word.
        out += c == '-' ? std::string(",") : " " + std::string(kUnitWords[c - '0']);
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

std::string QuiraInputText(std::string_view text) {
  bool high = false;
  for (char c : text) high = high || static_cast<unsigned char>(c) >= 0x80;
  if (!high || !LooksLikeUtf8(text)) return std::string(text);
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size();) {
    char32_t cp = DecodeUtf8(text, i);
    if (cp == '?') {
      out += '?';
      continue;
    }
    unsigned char b = CodePointToCp1252(cp);
    // Joiners and variation selectors of emoji vanish; other unknown characters part words.
    if (b == '?') {
      if (cp != 0x200D && !(cp >= 0xFE00 && cp <= 0xFE0F)) out += ' ';
      continue;
    }
    out += static_cast<char>(b);
  }
  return out;
}

std::string PreprocessText(std::string_view input) { return PreprocessText(input, nullptr); }

std::string PreprocessText(std::string_view input, std::vector<std::uint32_t>* sources) {
  std::string single;
  std::string_view text = input;
  std::vector<std::uint32_t> expanded;  // where in the input each byte of `text` comes from
  if (input.size() == 1) {
    single = CharacterName(static_cast<unsigned char>(input[0]));
    text = single;
    expanded.assign(single.size(), 0);
  } else {
    single = ExpandWrittenForms(input, sources ? &expanded : nullptr);
    text = single;
  }
  std::string out;
  std::size_t p = 1;
  SourceNotes notes(sources, text);
  while (p <= text.size()) {
    notes.Reading(out, p - 1);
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
      } else if (At(text, p) == '.' && !IsDigit(At(text, p + 1)) &&
                 !InLetterSet(static_cast<unsigned char>(At(text, p + 1)))) {
        expansion = LookupAbbreviation(w);
        if (!expansion.empty() && AbbreviationTakesPeriod(text, p, w)) ++p;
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
    } else if (c == '.' && p < text.size() &&
               (IsDigit(At(text, p + 1)) ||
                InLetterSet(static_cast<unsigned char>(At(text, p + 1))))) {
      // A period inside a name ("a.b", "site.com.br"); one before a line end or a mark ends
      // the sentence.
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
  if (sources) {
    notes.Reading(out, p - 1);
    // From places in the expanded text to places in the input.
    for (std::uint32_t& at : *sources)
      at = at < expanded.size() ? expanded[at] : static_cast<std::uint32_t>(input.size());
  }
  return out;
}

}  // namespace falare
