// The shipped rules and exceptions on words that show each feature of Rio Portuguese.
#include <gtest/gtest.h>

#include "platform/text.h"
#include "quira_lang_support.h"
#include "tests/quira_lang/case_names.h"
#include "speech/quira/letter_rules.h"

namespace falare {
namespace {

using namespace quira_test;

struct WordCase {
  const char* word;      // UTF-8
  const char* phonemes;  // blank-separated, ">" before the stressed phoneme
};

void PrintTo(const WordCase& c, std::ostream* os) { *os << Quoted(c.word) << " -> " << c.phonemes; }

class PortugueseRulesTest : public ::testing::TestWithParam<WordCase> {
 protected:
  static void SetUpTestSuite() {
    ASSERT_TRUE(LoadLetterRules(kDataDir + "portug.nrl"));
    ASSERT_TRUE(LoadExceptionDictionary(kDataDir + "portug.exc"));
  }
  static void TearDownTestSuite() { FreeLetterRules(); }
};

TEST_P(PortugueseRulesTest, Transcribes) {
  std::string out;
  for (const auto& line : TranscribeText({"555|" + Utf8ToCp1252(GetParam().word)})) {
    if (line.empty() || line[0] == ';' || line[0] == '_') continue;
    if (!out.empty()) out += ' ';
    for (char c : line)
      if (static_cast<unsigned char>(c) != 0xA8) out += c;
  }
  EXPECT_EQ(out, GetParam().phonemes) << "word: " << GetParam().word;
}

const WordCase kWordCases[] = {
    // stress from the endings and from written accents; open and closed e and o
    WordCase{"casa", "k >a z a"}, WordCase{"papel", "p a p >ee w"},
    WordCase{"jardim", "j a r2 d >in"}, WordCase{"café", "k a f >ee"},
    WordCase{"você", "v o s >e"}, WordCase{"avó", "a v >oo"}, WordCase{"avô", "a v >o"},
    WordCase{"porta", "p >oo r2 t a"}, WordCase{"homens", ">on m en in s2"},
    WordCase{"ela", ">ee l a"}, WordCase{"ele", ">e l y"}, WordCase{"sol", "s >oo w"},
    // nasal vowels and diphthongs
    WordCase{"mão", "m >@ m2"}, WordCase{"mãos", "m >@ w s2"}, WordCase{"mãe", "m >@ y"},
    WordCase{"lições", "l i s >on y s2"}, WordCase{"falam", "f >a l @ m2"},
    WordCase{"bem", "b >en in"}, WordCase{"viagem", "v i >a j en in"},
    WordCase{"campo", "k >an p w"}, WordCase{"sempre", "s >en p r y"},
    WordCase{"cinco", "s >in k w"}, WordCase{"onde", ">on d y"},
    WordCase{"mundo", "m >un d w"}, WordCase{"cama", "k >an m a"},
    WordCase{"tenho", "t >en nh w"}, WordCase{"muito", "m >u in t w"},
    // x: ch, ks, s, z
    WordCase{"xícara", "x >i k a r a"}, WordCase{"caixa", "k >a y x a"},
    WordCase{"táxi", "t >a k s i"}, WordCase{"próximo", "p r >oo s i m w"},
    WordCase{"exame", "e z >an m y"}, WordCase{"texto", "t >e s2 t w"},
    // s, c, ç, g, gu, qu
    WordCase{"pensar", "p en s >a r2"}, WordCase{"passo", "p >a s w"},
    WordCase{"nascer", "n a s >e r2"}, WordCase{"cedo", "s >e d w"},
    WordCase{"ação", "a s >@ m2"}, WordCase{"gente", "j >en t y"},
    WordCase{"guerra", "g >ee rr a"}, WordCase{"seguir", "s e g >i r2"},
    WordCase{"quero", "k >ee r w"}, WordCase{"quando", "k w >an d w"},
    WordCase{"água", ">a g w a"}, WordCase{"cinqüenta", "s in k w >en t a"},
    WordCase{"cinquenta", "s in k w >en t a"},
    // r, rr, word-initial r, r closing a syllable
    WordCase{"caro", "k >a r w"}, WordCase{"carro", "k >a rr w"},
    WordCase{"rato", "rr >a t w"}, WordCase{"honra", ">on rr a"},
    WordCase{"mar", "m >a r2"}, WordCase{"prato", "p r >a t w"},
    // l closing a syllable, final unstressed e and o, lh nh ch and silent h
    WordCase{"alto", ">a w t w"}, WordCase{"lado", "l >a d w"},
    WordCase{"leite", "l >e y t y"}, WordCase{"filho", "f >i lh w"},
    WordCase{"ninho", "n >in nh w"}, WordCase{"chave", "x >a v y"},
    WordCase{"hoje", ">o j y"},
    // the vowel Brazilians insert between consonants the voice cannot join
    WordCase{"abdicar", "a b i d i k >a r2"}, WordCase{"digno", "d >i g i n w"},
    WordCase{"pacto", "p >a k t w"}, WordCase{"obter", "o b i t >e r2"},
    // hiatus and diphthongs
    WordCase{"sair", "s a >i r2"}, WordCase{"pais", "p >a y s2"},
    WordCase{"fui", "f >u y"}, WordCase{"dia", "d >i a"},
    WordCase{"raul", "rr a >u w"}, WordCase{"bairro", "b >a y rr w"},
    // open e and o by ending, verb form and plural; closed ones kept
    WordCase{"come", "k >oo m y"}, WordCase{"bebem", "b >ee b en in"},
    WordCase{"parece", "p a r >ee s y"}, WordCase{"joga", "j >oo g a"},
    WordCase{"jogos", "j >oo g w s2"}, WordCase{"jogo", "j >o g w"},
    WordCase{"corpos", "k >oo r2 p w s2"}, WordCase{"martelo", "m a r2 t >ee l w"},
    WordCase{"inverno", "in v >ee r2 n w"}, WordCase{"professora", "p r o f e s >o r a"},
    WordCase{"agora", "a g >oo r a"}, WordCase{"roupa", "rr >o w p a"},
    // nasal stressed vowels before m, n, nh; not when unstressed
    WordCase{"homem", ">on m en in"}, WordCase{"menino", "m e n >in n w"},
    WordCase{"número", "n >un m e r w"}, WordCase{"oxítona", "o k s >i t o n a"},
    // the glide before a stressed final s or z
    WordCase{"três", "t r >e y s2"}, WordCase{"luz", "l >u y s2"},
    WordCase{"mas", "m >a y s2"}, WordCase{"lápis", "l >a p i s2"},
    // a pronounced u after q and g without the trema
    WordCase{"sequestro", "s e k w >e s2 t r w"}, WordCase{"aguentar", "a g w en t >a r2"},
    WordCase{"linguística", "l in g w >i s2 t i k a"}, WordCase{"questão", "k e s2 t >@ m2"}
};

INSTANTIATE_TEST_SUITE_P(Words, PortugueseRulesTest, ::testing::ValuesIn(kWordCases),
                         NamesFromText(kWordCases, [](const WordCase& c) { return Utf8ToCp1252(c.word); }));

TEST(PortugueseLiaisonTest, FinalRAndSLinkToTheNextVowel) {
  ASSERT_TRUE(LoadLetterRules(kDataDir + "portug.nrl"));
  ASSERT_TRUE(LoadExceptionDictionary(kDataDir + "portug.exc"));
  auto names = PhonemeNames(TranscribeText({"555|mar", "555|aberto", "555|dos", "555|amigos",
                                            "555|por", "555|favor"}));
  EXPECT_EQ(names, (std::vector<std::string>{"m", "a", "r", "a", "b", "ee", "r2", "t", "w",
                                             "d", "w", "z", "a", "m", "i", "g", "w", "s2", "p",
                                             "o", "r2", "f", "a", "v", "o", "r2"}));
  // Also before a stressed vowel: "dois anos", "por isso".
  names = PhonemeNames(TranscribeText({"555|dois", "555|anos", "555|por", "555|isso"}));
  EXPECT_EQ(names, (std::vector<std::string>{"d", "o", "y", "z", "an", "n", "w", "s2", "p",
                                             "o", "r", "i", "s", "w"}));
  FreeLetterRules();
}

}  // namespace
}  // namespace falare
