// espeak-ng through libespeak-ng, in its synchronous mode: espeak_Synth returns when the text is
// made, and the samples go to the caller's sink on the way.
#include <espeak-ng/espeak_ng.h>
#include <espeak-ng/speak_lib.h>

#include <algorithm>
#include <filesystem>

#include "platform/speech_service.h"

namespace falare::platform {
namespace {

bool gOpen = false;
const SampleSink* gSink = nullptr;
bool gStopped = false;

int OnSamples(short* samples, int count, espeak_EVENT*) {
  if (gStopped || !gSink) return 1;
  if (samples && count > 0 && !(*gSink)(samples, count)) {
    gStopped = true;
    return 1;
  }
  return 0;
}

// Where espeak-ng looks for an MBROLA database.
bool MbrolaDatabaseInstalled(const std::string& database) {
  if (database.empty() || database.find('/') != std::string::npos) return false;
  for (const std::string& path : {"/usr/share/mbrola/" + database + "/" + database,
                                  "/usr/share/mbrola/" + database, "/usr/share/mbrola/voices/" + database}) {
    std::error_code ec;
    if (std::filesystem::is_regular_file(path, ec)) return true;
  }
  return false;
}

}  // namespace

// The library is started once per process and never ended: ending it and starting it again
// leaves espeak_Terminate waiting for ever on its own thread.
bool EspeakOpen() {
  static const bool started = [] {
    // Without DONT_EXIT the library ends the process when its data is missing.
    if (espeak_Initialize(AUDIO_OUTPUT_SYNCHRONOUS, 200, nullptr, espeakINITIALIZE_DONT_EXIT) <= 0)
      return false;
    espeak_SetSynthCallback(OnSamples);
    return true;
  }();
  gOpen = started;
  return started;
}

void EspeakClose() { gOpen = false; }

std::vector<SystemVoice> EspeakVoices(const std::string& language) {
  std::vector<SystemVoice> result;
  if (!gOpen) return result;
  espeak_VOICE wanted{};
  wanted.languages = language.c_str();
  const espeak_VOICE** list = espeak_ListVoices(language.empty() ? nullptr : &wanted);
  for (const espeak_VOICE** p = list; p && *p; ++p) {
    // The languages field is a run of (priority byte, name) pairs; the first names the voice's.
    const char* languages = (*p)->languages;
    std::string first = languages && *languages ? languages + 1 : "";
    const std::string identifier = (*p)->identifier ? (*p)->identifier : "";
    if (identifier.rfind("mb/mb-", 0) == 0) {
      // An MBROLA voice is listed whether or not its database is installed; only installed
      // ones are offered, selected by their identifier.
      if (!MbrolaDatabaseInstalled(identifier.substr(6))) continue;
      result.push_back({identifier, first, ""});
    } else {
      result.push_back({(*p)->name ? (*p)->name : "", first, ""});
    }
  }
  return result;
}

bool EspeakSetVoice(const std::string& name) {
  return gOpen && espeak_SetVoiceByName(name.c_str()) == EE_OK;
}

void EspeakSetRate(int wordsPerMinute) {
  if (gOpen) espeak_SetParameter(espeakRATE, std::clamp(wordsPerMinute, 80, 450), 0);
}

void EspeakSetPitch(int pitch) {
  if (gOpen) espeak_SetParameter(espeakPITCH, std::clamp(pitch, 0, 100), 0);
}

int EspeakSampleRate() { return gOpen ? espeak_ng_GetSampleRate() : 0; }

bool EspeakSynthesize(const std::string& utf8, const SampleSink& sink) {
  if (!gOpen) return false;
  gSink = &sink;
  gStopped = false;
  const espeak_ERROR r = espeak_Synth(utf8.c_str(), utf8.size() + 1, 0, POS_CHARACTER, 0,
                                      espeakCHARS_UTF8, nullptr, nullptr);
  gSink = nullptr;
  return r == EE_OK;
}

}  // namespace falare::platform
