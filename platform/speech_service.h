// The system's voices: a session with Speech Dispatcher (its output modules, its voices, an
// asynchronous queue with end-of-speech notices) and the espeak-ng library (its voices and a
// synthesis that hands the samples to the caller). Nothing here waits without a bound: a daemon
// that stops answering makes its session give up, and the callers treat it as silent.
#pragma once
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace falare::platform {

struct SystemVoice {
  std::string name;      // what selects the voice
  std::string language;  // e.g. "pt-BR"
  std::string variant;   // Speech Dispatcher's variant ("none" when plain); empty for espeak-ng
};

// Voices of the language family first, its Brazilian ones before the rest; within each group
// the voices keep their order, plain voices before variants and MBROLA voices. Voices of other
// languages are dropped unless no voice of the family exists.
std::vector<SystemVoice> OrderPortugueseVoices(std::vector<SystemVoice> voices);

// One connection to Speech Dispatcher. All calls come from the program's thread; the notices
// arrive on the library's thread and only update counters and call the wake function.
class SpeechDispatcherSession {
 public:
  virtual ~SpeechDispatcherSession() = default;
  virtual std::vector<std::string> OutputModules() = 0;
  virtual bool SetOutputModule(const std::string& module) = 0;
  virtual std::string OutputModule() = 0;
  // The voices of the current output module, as the daemon lists them.
  virtual std::vector<SystemVoice> Voices() = 0;
  virtual bool SetVoice(const std::string& name) = 0;
  virtual bool SetLanguage(const std::string& language) = 0;
  // Both -100..100, 0 the module's own value.
  virtual bool SetRate(int rate) = 0;
  virtual bool SetPitch(int pitch) = 0;
  // Queues a UTF-8 text; returns at once. False when the session can no longer speak.
  virtual bool Say(const std::string& utf8) = 0;
  // Discards what is speaking and everything queued.
  virtual void Cancel() = 0;
  // Texts queued and not yet ended or cancelled.
  virtual int PendingTexts() = 0;
  // A text began to sound and has not ended.
  virtual bool AudioRunning() = 0;
  // Waits at most `milliseconds` for the queue to run empty; true when it is empty.
  virtual bool WaitIdle(int milliseconds) = 0;
};

// Connects to the daemon named by SPEECHD_ADDRESS (else the user's default socket), never
// starting one. `wake` is called on the library's thread at every notice. Null, with a reason,
// when no daemon answers in time.
std::unique_ptr<SpeechDispatcherSession> OpenSpeechDispatcher(const std::string& clientName,
                                                              std::function<void()> wake,
                                                              std::string* error = nullptr);

// espeak-ng, in its synchronous mode: the samples of a text are handed to a sink while they are
// made.
bool EspeakOpen();
// The voice is no longer used; the library itself stays started.
void EspeakClose();
// Voices whose language begins with `language` (the full list is slow and leaves out the MBROLA
// voices).
std::vector<SystemVoice> EspeakVoices(const std::string& language);
bool EspeakSetVoice(const std::string& name);
// Words per minute (80..450) and base pitch (0..100, 50 normal).
void EspeakSetRate(int wordsPerMinute);
void EspeakSetPitch(int pitch);
// 16-bit mono samples per second of the current voice.
int EspeakSampleRate();
// Receives samples; returns false to end the synthesis early.
using SampleSink = std::function<bool(const std::int16_t* samples, int count)>;
// Synthesizes a UTF-8 text; false when espeak-ng refused it.
bool EspeakSynthesize(const std::string& utf8, const SampleSink& sink);

}  // namespace falare::platform
