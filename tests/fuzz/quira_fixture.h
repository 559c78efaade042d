// Quira's language data for the fuzz targets: the shipped rules, exceptions, abbreviations and
// prosody, and a diphone list of every pair of the voice's phonemes but a few, written into the
// scratch directory; each target then replaces the one file it fuzzes.
#pragma once
#include <string>
#include <string_view>

#include "platform/text.h"
#include "speech/quira/diphone_probe.h"
#include "speech/quira/letter_rules.h"
#include "speech/quira/preprocess.h"
#include "speech/quira/prosody.h"
#include "speech/quira/quira.h"
#include "speech/quira/timing.h"
#include "tests/fuzz/fuzz_support.h"

namespace falare::fuzz {

struct QuiraFiles {
  std::string rules, exceptions, abbreviations, prosody, diphones;
};

inline const QuiraFiles& LoadShippedQuiraData() {
  static const QuiraFiles files = [] {
    QuietProgram();
    QuiraFiles f{ScratchPath("quira/portug.nrl"), ScratchPath("quira/portug.exc"),
                 ScratchPath("quira/portug.abr"), ScratchPath("quira/portug.pro"),
                 ScratchPath("quira/portug.dfn")};
    WriteFile(f.rules, ReadSourceFile("data/quira/portug.nrl"));
    WriteFile(f.exceptions, ReadSourceFile("data/quira/portug.exc"));
    WriteFile(f.abbreviations, ReadSourceFile("data/quira/portug.abr"));
    WriteFile(f.prosody, ReadSourceFile("data/quira/portug.pro"));
    std::string pairs = "; pairs of the fuzz targets\n";
    const auto& phonemes = QuiraVoicePhonemes();
    for (const std::string& a : phonemes)
      for (const std::string& b : phonemes)
        if (a != "m2" && !(a == "r2" && b == "t")) pairs += a + "-" + b + "\n";
    WriteFile(f.diphones, pairs);
    if (!QuiraLoadData(f.rules, f.exceptions, f.abbreviations, f.prosody, f.diphones)) std::abort();
    return f;
  }();
  return files;
}

// Sentences that reach numbers, abbreviations, accents, punctuation and spelled words.
inline const std::string_view kQuiraSentences[] = {
    "O Sr. Silva comprou 3 kg de pão às 10h30, por R$ 1.234,56!"_w,
    "Você já viu a 2ª edição? Não; só a 1ª: ação, coração, mãe e avô."_w,
    "Hoje, 25/12/2026, o Dr. Pedro disse: \"tchau\" - e saiu (rápido)."_w,
    "brrr pst xyz WWW http://exemplo.com.br 100% 3,14 -7 1º 42ª"_w,
    "hora agora fora embora senhora cantar falar dizer mar mesmo amigos"_w,
};

}  // namespace falare::fuzz
