// The own voice as the speech front-end uses it: the translator and the diphone synthesizer
// behind the WordVoice seam.
#pragma once
#include <memory>

#include "speech/frontend/word_voice.h"

namespace falare {

std::unique_ptr<WordVoice> MakeOwnVoice();
// Makes the own voice the one SpeakText uses (call once at program start).
void InstallOwnVoice();

}  // namespace falare
