// The speech front-end's text handling: the input is a text given to SpeakText, spoken by the
// own voice (shipped translator data, a small unit database) with recorded numbers and letters
// missing, on a wave device that takes every block at once and with no pauses.
#include "platform/paths.h"
#include "speech/engines/diphone_db_builder.h"
#include "speech/engines/diphone_synth.h"
#include "speech/engines/own_voice.h"
#include "speech/frontend/speech.h"
#include "speech/frontend/speech_log.h"
#include "speech/frontend/word_voice.h"
#include "tests/fuzz/fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace falare;
  static const bool ready = [] {
    fuzz::QuietProgram();
    const std::string ini = fuzz::ScratchPath("FALARE.INI");
    fuzz::WriteFile(fuzz::ScratchPath("difones/regras.rgr"), fuzz::ReadSourceFile("data/difones/regras.rgr"));
    fuzz::WriteFile(fuzz::ScratchPath("difones/portug.exc"), fuzz::ReadSourceFile("data/difones/portug.exc"));
    fuzz::WriteFile(fuzz::ScratchPath("letras/.keep"), "");
    fuzz::WriteFile(ini, "[TRADUTOR]\nDIRLETRAS=" + fuzz::ScratchPath("letras/") + "\nDIRDIFONES=" +
                             fuzz::ScratchPath("difones/") + "\n[SINTETIZADOR]\nDIFONES1=DIFONES2\n");
    platform::SetConfigFileOverride(ini);
    std::vector<DiphoneUnit> units;
    std::uint8_t value = 1;
    for (const char* name : {"$a", "$ra", "$to", "$ro", "$ka", "$saw", "$aw", "$e", "$i", "$u"})
      units.emplace_back(name, std::vector<std::uint8_t>(300, value++));
    std::string error;
    if (!WriteDiphoneDatabase(fuzz::ScratchPath("difones/DIFONES2"), units, error)) std::abort();
    OpenSpeechLog("/dev/null");
    InstallOwnVoice();
    InitSpeech(1, fuzz::ScratchPath("mensagens/"));
    if (DiphoneEntryCount() == 0) std::abort();  // the own voice did not start
    PausePeriod = PauseComma = PauseColon = 0;
    return true;
  }();
  (void)ready;
  SpeakText(fuzz::AsText(data, size));
  WaitSpeechIdle();
  TakeDiphoneUnitCounts();  // the tally of unit names would otherwise grow from run to run
  return 0;
}
