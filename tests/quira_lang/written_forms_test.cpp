// Everyday written forms read as a person reads them: a table of texts with their
// spelled-out readings, checked at the level of the preprocessed words (the letter-to-sound
// stage is tested elsewhere), with the engine's own abbreviation file.
#include <gtest/gtest.h>

#include <string>

#include "platform/text.h"
#include "quira_lang_support.h"
#include "speech/quira/preprocess.h"
#include "speech/quira/prosody.h"
#include "tests/quira_lang/case_names.h"

namespace falare {
namespace {

using namespace quira_test;

// Blanks collapsed, none before a punctuation mark, and none at the ends: the table compares
// words and the marks that give pauses, not blank counts.
std::string Words(const std::string& s) {
  std::string out;
  for (char c : s) {
    if (c == ' ' && (out.empty() || out.back() == ' ')) continue;
    if ((c == ',' || c == '.' || c == ';' || c == ':' || c == '!' || c == '?' || c == ')') &&
        !out.empty() && out.back() == ' ')
      out.pop_back();
    out += c;
  }
  while (!out.empty() && out.back() == ' ') out.pop_back();
  return out;
}

struct WrittenForm {
  const char* written;  // UTF-8
  const char* spoken;   // UTF-8: the words the engine must read
};

void PrintTo(const WrittenForm& c, std::ostream* os) {
  *os << Quoted(c.written) << " -> " << Quoted(c.spoken);
}

class WrittenFormTest : public ::testing::TestWithParam<WrittenForm> {
 protected:
  static void SetUpTestSuite() { ASSERT_TRUE(LoadAbbreviations(kDataDir + "portug.abr")); }
  static void TearDownTestSuite() { ClearAbbreviations(); }
};

TEST_P(WrittenFormTest, IsReadAsSpelledOut) {
  const WrittenForm& c = GetParam();
  EXPECT_EQ(Cp1252ToUtf8(Words(PreprocessText(Utf8ToCp1252(c.written)))), c.spoken)
      << "written: " << Quoted(c.written);
}

const WrittenForm kForms[] = {
    // Roman numerals after a name or a numbered noun: ordinal up to ten, cardinal above.
    {"Dom Pedro II", "Dom Pedro segundo"},
    {"Pedro I proclamou", "Pedro primeiro proclamou"},
    {"no século XXI", "no século vinte e um"},
    {"no século X", "no século décimo"},
    {"capítulo IV", "capítulo quarto"},
    {"Leia o cap. IX", "Leia o capítulo nono"},
    {"Luís XIV", "Luís quatorze"},
    {"Papa Bento XVI", "Papa Bento dezesseis"},
    {"eu vi XX", "eu vi xisxis"},
    // After an article and before a name: an ordinal of the article's gender.
    {"A II Guerra Mundial", "A segunda Guerra Mundial"},
    {"no III Congresso", "no terceiro Congresso"},
    {"a XXI Bienal", "a vigésima primeira Bienal"},
    // A day and a month in a name.
    {"Rua XV de Novembro", "Rua quinze de Novembro"},
    // Dates.
    {"15/03/1985", "quinze de março de mil novecentos e oitenta e cinco"},
    {"em 01/01/2000", "em primeiro de janeiro de dois mil"},
    {"até 31/12/99", "até trinta e um de dezembro de noventa e nove"},
    {"dia 07/09", "dia sete de setembro"},
    {"2024-05-20", "vinte de maio de dois mil e vinte e quatro"},
    {"1/2 xícara", "um barra dois xícara"},
    {"32/13/2020", "três dois, um três, dois zero dois zero"},
    // Times.
    {"14:30", "quatorze horas e trinta minutos"},
    {"às 14h30", "às quatorze horas e trinta minutos"},
    {"às 14h", "às quatorze horas"},
    {"1h", "uma hora"},
    {"21h15min", "vinte e uma horas e quinze minutos"},
    {"08:00", "oito horas"},
    {"00:05", "zero hora e cinco minutos"},
    {"22:10:05", "vinte e duas horas e dez minutos e cinco segundos"},
    // Money.
    {"R$ 25,90", "vinte e cinco reais e noventa centavos"},
    {"R$ 1,00", "um real"},
    {"R$1,01", "um real e um centavo"},
    {"R$ 0,50", "cinquenta centavos"},
    {"R$ 1.520,00", "mil quinhentos e vinte reais"},
    {"R$ 1.000.000,00", "um milhão de reais"},
    {"R$ 2 milhões", "dois milhões de reais"},
    {"R$ 3 mil", "três mil reais"},
    {"US$ 3,50", "três dólares e cinquenta centavos"},
    {"US$ 1", "um dólar"},
    {"€ 10", "dez euros"},
    {"custa 20 €", "custa vinte euros"},
    // Whole numbers agree with a feminine noun.
    {"2 pessoas", "duas pessoas"},
    {"1 vez", "uma vez"},
    {"22 vezes", "vinte e duas vezes"},
    {"500 vagas", "quinhentas vagas"},
    {"2 mil pessoas", "duas mil pessoas"},
    {"2 dias", "dois dias"},
    {"3 problemas", "três problemas"},
    {"201 casas", "duzentas e uma casas"},
    {"2 milhões de pessoas", "dois milhões de pessoas"},
    {"1 lição", "uma lição"},
    {"2 artistas", "dois artistas"},
    {"dividiu em 2 para todos", "dividiu em dois para todos"},
    {"no séc. XIX", "no século dezenove"},
    // Scores and multiples.
    {"Flamengo 2x1 Vasco", "Flamengo dois a um Vasco"},
    {"tome 3x ao dia", "tome três vezes ao dia"},
    // Addresses.
    {"R. das Flores, 12", "rua das Flores, doze"},
    {"Ed. Central, Bl. B", "edifício Central, bloco bê"},
    {"vlw, blz", "valeu, beleza"},
    // Percent.
    {"50%", "cinquenta por cento"},
    {"2,5 %", "dois vírgula cinco por cento"},
    {"100% garantido", "cem por cento garantido"},
    // Units agree with their number.
    {"1 kg", "um quilo"},
    {"2 kg de arroz", "dois quilos de arroz"},
    {"1,5 kg", "um vírgula cinco quilos"},
    {"a -5°C", "a menos cinco graus Celsius"},
    {"às 10:30h", "às dez horas e trinta minutos"},
    {"1,65 m de altura", "um vírgula sessenta e cinco metros de altura"},
    {"10 km.", "dez quilômetros."},
    {"1 km", "um quilômetro"},
    {"500 g", "quinhentos gramas"},
    {"2 l de água", "dois litros de água"},
    {"1 h", "uma hora"},
    {"2 t", "duas toneladas"},
    {"80 km/h", "oitenta quilômetros por hora"},
    {"30°C", "trinta graus Celsius"},
    // The degree sign typed for the ordinal sign, before a noun that counts in order.
    {"em 1° lugar", "em primeiro lugar"},
    {"no 12° andar", "no décimo segundo andar"},
    {"1° de maio", "primeiro de maio"},
    {"2° de inclinação", "dois graus de inclinação"},
    {"um ângulo de 90° entre", "um ângulo de noventa graus entre"},
    {"45 min", "quarenta e cinco minutos"},
    {"5 m²", "cinco metros quadrados"},
    {"2 TB", "dois terabaites"},
    {"1 GB", "um gigabaite"},
    {"512 MB", "quinhentos e doze megabaites"},
    {"64 KB", "sessenta e quatro quilobaites"},
    {"100 MHz", "cem megahertz"},
    // Abbreviations: letter case keeps "TB" and "Tb" apart.
    {"Tb vou", "também vou"},
    {"tb vou", "também vou"},
    {"um disco de 2TB", "um disco de dois terabaites"},
    {"TB livres", "terabaites livres"},
    // Acronyms: spelled when they cannot be read as a word.
    {"IBGE", "i bê jê é"},
    {"o INSS paga", "o i êne ésse ésse paga"},
    {"a OAB", "a ó a bê"},
    {"na UFRJ", "na u éfe érre jóta"},
    {"o IPTU", "o i pê tê u"},
    {"a ONU", "a ONU"},
    {"a FIFA", "a FIFA"},
    {"o DETRAN", "o DETRAN"},
    {"o ENEM", "o ENEM"},
    {"EU TE AMO", "EU TE AMO"},
    {"nos EUA", "nos é u a"},
    {"a USP", "a úspi"},
    {"ok, CPF", "ok, sêpêéfe"},
    // E-mail.
    {"meu e-mail", "meu imêiu"},
    {"dois e-mails", "dois imêius"},
    {"mande um email", "mande um imêiu"},
    // Identifiers in groups, without "menos" or "traço".
    {"CPF 123.456.789-09", "sêpêéfe um dois três, quatro cinco seis, sete oito nove, zero nove"},
    {"BR-116", "bê érre cento e dezesseis"},
    {"na SP-55", "na ésse pê cinquenta e cinco"},
    {"(21) 98765-4321", "(vinte e um) nove oito sete seis cinco, quatro três dois um"},
    {"3333-4444", "três três três três, quatro quatro quatro quatro"},
    {"CEP 22290-140", "sépi dois dois dois nove zero, um quatro zero"},
    {"uma ONG", "uma ôngui"},
    {"1939-1945", "mil novecentos e trinta e nove a mil novecentos e quarenta e cinco"},
    // Abbreviations at the end of a line or of the text keep the sentence's final period.
    {"frutas, legumes etc.", "frutas, legumes etcétera."},
    {"Chamei a Dra.", "Chamei a doutora."},
    {"A Dra. Ana chegou.", "A doutora Ana chegou."},
    {"maçãs etc. e peras", "maçãs etcétera e peras"},
    {"maçãs etc., peras", "maçãs etcétera, peras"},
    {"Comprei maçãs etc. Depois saí", "Comprei maçãs etcétera. Depois saí"},
    {"andei 10 km.\nDepois", "andei dez quilômetros.Depois"},
    {"o Sr.", "o senhor."},
    // Numbers are read with "e" where Portuguese puts it.
    {"1520", "mil quinhentos e vinte"},
    {"1500", "mil e quinhentos"},
    {"1020", "mil e vinte"},
    {"1.250.000", "um milhão duzentos e cinquenta mil"},
    {"1.200.000", "um milhão e duzentos mil"},
    // Typographic marks give pauses, never their names; a curly apostrophe joins.
    {"“Olá” — disse ele…", "Olá, disse ele..."},
    {"sim – não", "sim, não"},
    {"copo d’água", "copo dágua"},
    {"\"citação\"", "citação"},
};

INSTANTIATE_TEST_SUITE_P(Forms, WrittenFormTest, ::testing::ValuesIn(kForms),
                         NamesFromText(kForms, [](const WrittenForm& c) {
                           return Utf8ToCp1252(c.written);
                         }));

// Text from outside: characters Windows-1252 cannot hold never become a question mark (whose
// contour the words around would take); typographic marks give their pauses whether they come
// in UTF-8 or in Windows-1252.
struct OutsideText {
  const char* raw;     // bytes as received
  const char* spoken;  // UTF-8 words
  bool question;       // the text asks a question
};

TEST(OutsideTextTest, UnknownCharactersAreSilentAndMarksGivePauses) {
  const OutsideText cases[] = {
      {"Olá 😀 tudo bem", "Olá tudo bem", false},
      {"vire → à direita", "vire à direita", false},
      {"👍🏽 ok", "ok", false},
      {"Tudo bem? 🙂", "Tudo bem?", true},
      {"“Olá” — disse ele…", "Olá, disse ele...", false},
      {"sim \x97 n\xE3o \x85", "sim, não...", false},  // Windows-1252 bytes
      {"a \x93" "casa\x94", "a casa", false},
  };
  ClearAbbreviations();
  for (const OutsideText& c : cases) {
    const std::string raw = c.raw;
    const std::string text = PreprocessText(QuiraInputText(raw));
    EXPECT_EQ(Cp1252ToUtf8(Words(text)), c.spoken) << Quoted(c.raw);
    bool question = false;
    for (const std::string& line : TagProsodyKeys(text)) question = question || line == "[??]?";
    EXPECT_EQ(question, c.question) << Quoted(c.raw);
  }
}

}  // namespace
}  // namespace falare
