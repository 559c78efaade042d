/*
 * Puts the translator and the diphone synthesizer behind WordVoice. Each SpeakWords call
 * translates into a reused buffer, then speaks it synchronously with punctuation pauses on.
 */
#include "speech/engines/own_voice.h"

#include <string>

#include "speech/engines/diphone_synth.h"
#include "speech/engines/diphone_translator.h"

namespace falare {
namespace {

class OwnDiphoneVoice final : public WordVoice {
 public:
  std::int32_t Start() override { return StartDiphoneSynthesizer(); }
  void End() override { EndDiphoneSynthesizer(); }
  void SetTuning(std::int32_t cut, std::int32_t minimum, std::int32_t wordGap) override {
    SetDiphoneTuning(cut, minimum, wordGap);
  }
  void SpeakWords(std::string_view words, bool phraseEnds) override {
    TranslateToDiphones(words, units_);
    SpeakDiphones(units_, false, phraseEnds);
  }

 private:
  std::string units_;
};

}  // namespace

std::unique_ptr<WordVoice> MakeOwnVoice() { return std::make_unique<OwnDiphoneVoice>(); }

void InstallOwnVoice() { SetWordVoice(MakeOwnVoice()); }

}  // namespace falare
