// The recorded words say the right word: each word's spoken text goes through Quira's rules (the
// engine that records them) and must give the phonemes of that word. Open and closed e and o,
// and the reduced final vowels (y, w) are compared as plain vowels, so that finer rules keep the
// table valid, and so are a glide after a vowel and a vowel nasalized before nh; "tris" for três or the letter name "é" for the
// joining "e" still fail.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "console/numbers.h"
#include "platform/text.h"
#include "speech/frontend/word_voice.h"
#include "speech/quira/quira.h"

namespace falare {
namespace {

// Reduces a space-separated phoneme string to a form both sides can be compared in. Each token
// first loses any leading '>' or 0xA8 bytes. A token that is left empty, or that starts with ';'
// or '_', is dropped. The glide and nh checks below look at the raw tokens, and the kSame
// spellings are applied only when the output is joined. Example: "t r e y s2" drops the y after
// "e" and gives "t r e s2".
std::string Normalized(const std::string& phonemes) {
  // Used only at the join, so "ee" and "oo" are still unmapped when the glide test looks back at
  // them.
  static const std::map<std::string, std::string> kSame = {{"ee", "e"}, {"oo", "o"}, {"y", "i"}, {"w", "u"}};
  // Holds the raw forms "ee" and "oo" as well as the two-letter nasals, because the glide test
  // runs on tokens before kSame maps them.
  static const std::set<std::string> kVowels = {"a", "e", "i", "o", "u", "ee", "oo", "@",
                                                "an", "en", "in", "on", "un"};
  std::istringstream in(phonemes);
  std::vector<std::string> list;
  for (std::string p; in >> p;) {
    while (!p.empty() && (p[0] == '>' || static_cast<unsigned char>(p[0]) == 0xA8)) p.erase(0, 1);
    if (p.empty() || p[0] == ';' || p[0] == '_') continue;
    // A glide after a vowel ("três" said "trêis") is a matter of rules, not of the word.
    if ((p == "y" || p == "w") && !list.empty() && kVowels.count(list.back())) continue;
    // So is a vowel nasalized before nh.
    if (p == "nh" && !list.empty() && list.back().size() == 2 && list.back()[1] == 'n') list.back().pop_back();
    // Pushed after the checks, so the next token's glide test sees this token. A nasal trimmed by
    // the nh rule, for example "un" becoming "u", still counts as a vowel there: "j un nh w"
    // becomes "j u nh u".
    list.push_back(p);
  }
  std::string out;
  // Joins with single spaces and no trailing blank, so spacing differences between the two sides
  // never matter.
  for (const std::string& p : list) {
    const auto same = kSame.find(p);
    out += (out.empty() ? "" : " ") + (same == kSame.end() ? p : same->second);
  }
  return out;
}

// Speaks the CP1252 text through Quira and puts its tokens through the same Normalized as the
// expected table. The trailing blank left by the loop disappears when Normalized splits the
// string.
std::string Phonemes(const std::string& cp1252) {
  std::string all;
  for (const std::string& p : QuiraTextToPhonemes(cp1252)) all += p + " ";
  return Normalized(all);
}

// What each recording must say (file stem, phonemes as Quira writes them).
const std::map<std::string, std::string> kExpected = {
    {"_zero", "z ee r w"}, {"_um", "un"}, {"_uma", "un m a"}, {"_dois", "d o y s2"},
    {"_duas", "d u a s2"}, {"_tres", "t r e s2"}, {"_quatro", "k w a t r w"}, {"_cinco", "s in k w"},
    {"_seis", "s e y s2"}, {"_sete", "s ee t y"}, {"_oito", "o y t w"}, {"_nove", "n oo v y"},
    {"_dez", "d ee s2"}, {"_onze", "on z y"}, {"_doze", "d o z y"}, {"_treze", "t r e z y"},
    {"_quatorz", "k w a t o r2 z y"}, {"_quinze", "k in z y"}, {"_dezesse", "d e z e s e y s2"},
    {"_dezeset", "d e z e s ee t y"}, {"_dezoito", "d e z o y t w"}, {"_dezenov", "d e z e n oo v y"},
    {"_vinte", "v in t y"}, {"_trinta", "t r in t a"}, {"_quarent", "k w a r en t a"},
    {"_cinquen", "s in k w en t a"}, {"_sessent", "s e s en t a"}, {"_setenta", "s e t en t a"},
    {"_oitenta", "o y t en t a"}, {"_noventa", "n o v en t a"}, {"_cem", "s en in"},
    {"_cento", "s en t w"}, {"_duzento", "d u z en t w s2"}, {"_trezent", "t r e z en t w s2"},
    {"_quatroc", "k w a t r o s en t w s2"}, {"_quinhen", "k i nh en t w s2"},
    {"_seiscen", "s e y s en t w s2"}, {"_setecen", "s e t e s en t w s2"},
    {"_oitocen", "o y t o s en t w s2"}, {"_novecen", "n o v e s en t w s2"}, {"_mil", "m i w"},
    {"_milhao", "m i lh @ m2"}, {"_milhoes", "m i lh on y s2"}, {"_bilhao", "b i lh @ m2"},
    {"_bilhoes", "b i lh on y s2"}, {"_trilhao", "t r i lh @ m2"}, {"_trilhoe", "t r i lh on y s2"},
    {"_e", "i"},
    {"_Domingo", "d o m in g w"}, {"_Segunda", "s e g un d a f e y r a"},
    {"_Terca", "t e r2 s a f e y r a"}, {"_Quarta", "k w a r2 t a f e y r a"},
    {"_Quinta", "k in t a f e y r a"}, {"_Sexta", "s e s2 t a f e y r a"}, {"_Sabado", "s a b a d w"},
    {"_Janeiro", "j a n e y r w"}, {"_Feverei", "f e v e r e y r w"}, {"_Marco", "m a r2 s w"},
    {"_Abril", "a b r i w"}, {"_Maio", "m a y w"}, {"_Junho", "j un nh w"}, {"_Julho", "j u lh w"},
    {"_Agosto", "a g o s2 t w"}, {"_Setembr", "s e t en b r w"}, {"_Outubro", "o t u b r w"},
    {"_Novembr", "n o v en b r w"}, {"_Dezembr", "d e z en b r w"}, {"_hora", "oo r a"},
    {"_horas", "oo r a s2"}, {"_minuto", "m i n u t w"}, {"_minutos", "m i n u t w s2"},
    {"_primeir", "p r i m e y r w"}, {"_de", "d y"},
    {"_DEL", "a p a g a d w"}, {"_MENOS", "m en n w s2"}, {"_FALACI", "e k w l i g a d w"},
    {"_FALDLG", "e k w d e s2 l i g a d w"}, {"_APFCPO", "a p a g a d w a t ee u f in"},
    {"_APICPO", "a p a g a d w a t ee u i n i s i w"}, {"_CPOAPA", "k an p w a p a g a d w"},
    {"_VELOC", "v e l o s i d a d y"}, {"_1", "s in b o l w"},
};
// The letters' phonetic words, by letter.
const char* const kPhonetic[26] = {
    "a d y a m o r2",        "b e d y b oo l a",     "s e d y k a z a",     "d e d y d a d w",
    "ee d y i s2 k oo l a",  "ee f y d y f a k a",   "j e d y g a t w",     "a g a d y o t ee w",
    "i d y i g r e j a",     "j oo t a d y j a n ee l a", "k a d y k i w i", "ee l y d y l u a",
    "en m y d y m a l a",    "en n y d y n a v i w", "oo d y o v w",        "p e d y p a t w",
    "k e d y k e y j w",     "ee rr y d y rr a t w", "ee s y d y s a p w",  "t e d y t a t u",
    "u d y u v a",           "v e d y v a k a",      "d a b l i w d y u ee b i", "x i s2 d y x i k a r a",
    "i p s i l on d y i o g u r2 t y", "z e d y z e b r a"};

// Loads Quira's rule files before each test, so every test sees the same engine state.
class RecordedWordsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Rule data comes from the source tree, but the diphone list comes from the build tree, which
    // is why a missing list skips the test instead of failing it.
    const std::string data = FALARE_SOURCE_DIR "/data/quira/";
    const std::string diphones = FALARE_BINARY_DIR "/share/falare/quira/portug.dfn";
    if (!std::filesystem::exists(diphones)) GTEST_SKIP() << diphones << " is made by the build (falare_diphone_list)";
    // QuiraLastError is CP1252 text, so it is converted to UTF-8 before it goes into the failure
    // message.
    ASSERT_TRUE(QuiraLoadData(data + "portug.nrl", data + "portug.exc", data + "portug.abr", data + "portug.pro",
                              diphones))
        << Cp1252ToUtf8(QuiraLastError());
  }
};

// Checks every recording that RecordedWords lists: letter files against kPhonetic, all others
// against kExpected.
TEST_F(RecordedWordsTest, EveryRecordedWordSaysItsWord) {
  std::set<std::string> seen;
  for (const RecordedWord& w : RecordedWords()) {
    // insert(...).second is false for a file name already seen, which flags a duplicate.
    EXPECT_TRUE(seen.insert(w.file).second) << w.file << " is listed twice";
    std::string expected;
    // rfind(prefix, 0) == 0 is a prefix test. The digits after "_FON" are a character code, so
    // "_FON66" ('B') gives 66 - 65 = 1 and "_FON98" ('b') gives 98 - 97 = 1, both kPhonetic[1].
    // Codes between 'Z' and 'a' fall outside 0..25, and the assert stops the test there.
    if (w.file.rfind("_FON", 0) == 0) {
      const int code = std::stoi(w.file.substr(4));
      const int letter = code >= 'a' ? code - 'a' : code - 'A';
      ASSERT_TRUE(letter >= 0 && letter < 26) << w.file;
      expected = kPhonetic[letter];
    } else {
      const auto it = kExpected.find(w.file);
      ASSERT_NE(it, kExpected.end()) << w.file << " has no expected phonemes";
      expected = it->second;
    }
    EXPECT_EQ(Phonemes(w.text), Normalized(expected)) << w.file << ": \"" << Cp1252ToUtf8(w.text) << "\"";
  }
  // The total ties the list to kExpected's size plus 52 letter files, one for each of the 26
  // letters in upper case and one in lower case.
  EXPECT_EQ(seen.size(), kExpected.size() + 52);
}

// Checks the text each character is recorded from: letters, digits, code 169 and every other
// character that has a name.
TEST_F(RecordedWordsTest, LettersAndDigitsSayTheirNames) {
  static const char* const kLetters[26] = {
      "a", "b e", "s e", "d e", "ee", "ee f y", "j e", "a g a", "i", "j oo t a", "k a", "ee l y", "en m y",
      "en n y", "oo", "p e", "k e", "ee rr y", "ee s y", "t e", "u", "v e", "d a b l i w", "x i s2",
      "i p s i l on", "z e"};
  static const char* const kDigits[10] = {"z ee r w", "un", "d o y s2", "t r e s2", "k w a t r w",
                                          "s in k w", "s e y s2", "s ee t y", "o y t w", "n oo v y"};
  // Upper and lower case of each letter must give the same name.
  for (int i = 0; i < 26; ++i)
    for (int code : {'A' + i, 'a' + i})
      EXPECT_EQ(Phonemes(CharacterRecordingText(static_cast<unsigned char>(code))), Normalized(kLetters[i]))
          << "_" << code << ": \"" << Cp1252ToUtf8(CharacterRecordingText(static_cast<unsigned char>(code))) << "\"";
  for (int i = 0; i < 10; ++i)
    EXPECT_EQ(Phonemes(CharacterRecordingText(static_cast<unsigned char>('0' + i))), Normalized(kDigits[i])) << i;
  // In CP1252, code 169 is ©.
  EXPECT_EQ(Phonemes(CharacterRecordingText(169)), Normalized("k o p i rr a y t y"));
  // Every other named character's text is something the engine can say.
  for (int c = 32; c <= 255; ++c) {
    const std::string text = CharacterRecordingText(static_cast<unsigned char>(c));
    if (!text.empty()) {
      EXPECT_FALSE(Phonemes(text).empty()) << c;
    }
  }
}

// Checks that every file the number reader can ask for is among the recorded words.
TEST_F(RecordedWordsTest, EveryWordTheNumberReaderAsksForIsRecorded) {
  std::set<std::string> recorded;
  for (const RecordedWord& w : RecordedWords()) recorded.insert(w.file);
  std::vector<std::int32_t> values;
  // Covers every value from 0 to 1000, then adds larger values that reach the thousands, millions
  // and billions words, up to 2147483647, the largest int32.
  for (std::int32_t n = 0; n <= 1000; ++n) values.push_back(n);
  for (std::int32_t n : {2000, 21000, 1001000, 2000000, 1000000000, 2000000000, 2147483647}) values.push_back(n);
  // Both genders are asked for, since feminine forms name their own files, such as "_uma" and
  // "_duas".
  for (std::int32_t n : values)
    for (bool feminine : {false, true})
      for (const std::string& file : NumberWordFiles(NumberToWords(n), feminine))
        EXPECT_TRUE(recorded.count(file)) << n << ": " << file;
}

}  // namespace
}  // namespace falare
