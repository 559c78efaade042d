#include "speech/frontend/word_voice.h"

#include "platform/profile.h"
#include "platform/text.h"
#include "speech/quira/preprocess.h"

namespace falare {

std::string LettersDirectory;
std::string DiphoneDatabase = "DIFONES2";

namespace {

// The voice of a program without the diphone voice: word runs reach the speech log (written
// by the front-end for every voice) and make no sound.
class SpeechLogVoice final : public WordVoice {
 public:
  std::int32_t Start() override {
    ReadLettersDirectory();
    return 0;
  }
  void End() override {}
  void SetTuning(std::int32_t, std::int32_t, std::int32_t) override {}
  void SpeakWords(std::string_view, bool) override {}
};

std::unique_ptr<WordVoice>& Installed() {
  static std::unique_ptr<WordVoice> voice = MakeSpeechLogVoice();
  return voice;
}

}  // namespace

void ReadLettersDirectory() {
  LettersDirectory = platform::ReadProfileString(platform::BareIniPath(), "TRADUTOR", "dirLetras",
                                                 "c:\\falwin\\som\\letras", 79);
  if (LettersDirectory.empty() || (LettersDirectory.back() != '\\' && LettersDirectory.back() != '/'))
    LettersDirectory += '\\';
}

const std::vector<RecordedWord>& RecordedWords() {
  static const std::vector<RecordedWord> words = [] {
    // File stem and spoken text (UTF-8 here). The stems are those the number reader forms: the
    // word without its accents, cut to 8 characters.
    static const char* const kWords[][2] = {
        // Numbers; "e" joins them and is said as the vowel i.
        {"_zero", "zero"}, {"_um", "um"}, {"_uma", "uma"}, {"_dois", "dois"}, {"_duas", "duas"},
        {"_tres", "três"}, {"_quatro", "quatro"}, {"_cinco", "cinco"}, {"_seis", "seis"},
        {"_sete", "sete"}, {"_oito", "oito"}, {"_nove", "nove"}, {"_dez", "dez"}, {"_onze", "onze"},
        {"_doze", "doze"}, {"_treze", "treze"}, {"_quatorz", "quatorze"}, {"_quinze", "quinze"},
        {"_dezesse", "dezesseis"}, {"_dezeset", "dezessete"}, {"_dezoito", "dezoito"},
        {"_dezenov", "dezenove"}, {"_vinte", "vinte"}, {"_trinta", "trinta"},
        {"_quarent", "quarenta"}, {"_cinquen", "cinquenta"}, {"_sessent", "sessenta"},
        {"_setenta", "setenta"}, {"_oitenta", "oitenta"}, {"_noventa", "noventa"}, {"_cem", "cem"},
        {"_cento", "cento"}, {"_duzento", "duzentos"}, {"_trezent", "trezentos"},
        {"_quatroc", "quatrocentos"}, {"_quinhen", "quinhentos"}, {"_seiscen", "seiscentos"},
        {"_setecen", "setecentos"}, {"_oitocen", "oitocentos"}, {"_novecen", "novecentos"},
        {"_mil", "mil"}, {"_milhao", "milhão"}, {"_milhoes", "milhões"}, {"_bilhao", "bilhão"},
        {"_bilhoes", "bilhões"}, {"_trilhao", "trilhão"}, {"_trilhoe", "trilhões"}, {"_e", "i"},
        // Time and date.
        {"_Domingo", "domingo"}, {"_Segunda", "segunda-feira"}, {"_Terca", "terça-feira"},
        {"_Quarta", "quarta-feira"}, {"_Quinta", "quinta-feira"}, {"_Sexta", "sexta-feira"},
        {"_Sabado", "sábado"}, {"_Janeiro", "janeiro"}, {"_Feverei", "fevereiro"},
        {"_Marco", "março"}, {"_Abril", "abril"}, {"_Maio", "maio"}, {"_Junho", "junho"},
        {"_Julho", "julho"}, {"_Agosto", "agosto"}, {"_Setembr", "setembro"},
        {"_Outubro", "outubro"}, {"_Novembr", "novembro"}, {"_Dezembr", "dezembro"},
        {"_hora", "hora"}, {"_horas", "horas"}, {"_minuto", "minuto"}, {"_minutos", "minutos"},
        {"_primeir", "primeiro"}, {"_de", "de"},
        // Signals of the front-end and the line editor.
        {"_DEL", "apagado"}, {"_MENOS", "menos"}, {"_FALACI", "eco ligado"},
        {"_FALDLG", "eco desligado"}, {"_APFCPO", "apagado até o fim"},
        {"_APICPO", "apagado até o início"}, {"_CPOAPA", "campo apagado"}, {"_VELOC", "velocidade"},
        // A character the own voice has no name for.
        {"_1", "símbolo"}};
    // Phonetic words of the letters, the same for upper and lower case.
    static const char* const kPhonetic[26] = {
        "a de amor",   "bê de bola",   "cê de casa",  "dê de dado",   "é de escola", "éfe de faca",
        "gê de gato",  "agá de hotel", "i de igreja", "jota de janela", "cá de kiwi", "éle de lua",
        "ême de mala", "êne de navio", "ó de ovo",    "pê de pato",   "quê de queijo", "érre de rato",
        "ésse de sapo", "tê de tatu",  "u de uva",    "vê de vaca",   "dáblio de web", "xis de xícara",
        "ípsilon de iogurte", "zê de zebra"};
    std::vector<RecordedWord> list;
    for (const auto& w : kWords) list.push_back({w[0], Utf8ToCp1252(w[1])});
    for (int i = 0; i < 26; ++i) {
      list.push_back({"_FON" + std::to_string('A' + i), Utf8ToCp1252(kPhonetic[i])});
      list.push_back({"_FON" + std::to_string('a' + i), Utf8ToCp1252(kPhonetic[i])});
    }
    return list;
  }();
  return words;
}

std::string CharacterRecordingText(unsigned char c) {
  switch (c) {
    case 'E': case 'e': return "e";  // a lone e is read as the letter's name
    case 'O': case 'o': return "o";
    case 169: return Utf8ToCp1252("copirráite");
    default: return CharacterName(c);
  }
}

WordVoice& OwnVoice() { return *Installed(); }

void SetWordVoice(std::unique_ptr<WordVoice> voice) {
  Installed() = voice ? std::move(voice) : MakeSpeechLogVoice();
}

std::unique_ptr<WordVoice> MakeSpeechLogVoice() { return std::make_unique<SpeechLogVoice>(); }

void ResetWordVoiceForTests() {
  SetWordVoice(nullptr);
  LettersDirectory.clear();
  DiphoneDatabase = "DIFONES2";
}

}  // namespace falare
