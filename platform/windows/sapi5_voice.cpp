// SAPI 5 voices over COM, through the automation voice (ISpeechVoice as mingw-w64's sapi.h
// declares it). Engine kind 5 creates the voice of the first class, kind 54 the second; each
// voice object keeps its own state. The voice speaks on its own threads: this side only queues
// text (asynchronous, never XML), waits at most 20 ms on the speak-complete event and purges.
#include <windows.h>
#include <ole2.h>
#include <sapi.h>

#include <string>

#include "platform/sapi_voices.h"
#include "platform/windows/sapi5_voice.h"
#include "platform/windows/sapi4_engine.h"

namespace falare::platform {
namespace {

constexpr GUID kIID_ISpeechVoice = {0x269316D8, 0x57BD, 0x11D2,
                                    {0x9E, 0xEE, 0x00, 0xC0, 0x4F, 0x79, 0x73, 0x96}};

constexpr long kAllEvents = 33790;          // SVEAllEvents
constexpr long kAsyncNotXml = 17;           // SVSFlagsAsync + SVSFIsNotXML
constexpr long kPurgeBeforeSpeak = 2;       // SVSFPurgeBeforeSpeak
constexpr DWORD kServerContexts = CLSCTX_INPROC_SERVER | CLSCTX_INPROC_HANDLER | CLSCTX_LOCAL_SERVER;

// A BSTR that frees itself; made from Windows-1252 text.
class Bstr {
 public:
  // The first conversion only measures the UTF-16 length n; the string is allocated at that length
  // and filled by the second call, which is skipped when n is 0. If allocation fails, value_ stays
  // null, and Speak beeps for a null get().
  explicit Bstr(std::string_view cp1252) {
    const int n = MultiByteToWideChar(1252, 0, cp1252.data(), static_cast<int>(cp1252.size()), nullptr, 0);
    value_ = SysAllocStringLen(nullptr, static_cast<UINT>(n));
    if (value_ && n > 0)
      MultiByteToWideChar(1252, 0, cp1252.data(), static_cast<int>(cp1252.size()), value_, n);
  }
  ~Bstr() { SysFreeString(value_); }
  Bstr(const Bstr&) = delete;
  Bstr& operator=(const Bstr&) = delete;
  BSTR get() const { return value_; }

 private:
  BSTR value_ = nullptr;
};

// Nulling the pointer makes repeated calls harmless: Start, End and the destructor may each
// release the same voice_ without a double Release.
template <typename T>
void ReleaseAndClear(T*& p) {
  if (p) p->Release();
  p = nullptr;
}

class Sapi5ComVoice : public SapiVoice {
 public:
  Sapi5ComVoice(const GUID& voiceClass, VoiceHost host) : class_(voiceClass), host_(std::move(host)) {}
  ~Sapi5ComVoice() override { ReleaseAndClear(voice_); }

  // Order matters: the thread joins COM first, any earlier voice is dropped, and done_ is cleared
  // before creation, so a Start that fails leaves Busy reporting idle. The third argument is
  // ignored.
  bool Start(std::int32_t voice, std::int32_t speed, std::int32_t) override {
    EnsureComForThread();
    ReleaseAndClear(voice_);
    done_ = nullptr;
    if (FAILED(CoCreateInstance(class_, nullptr, kServerContexts, kIID_ISpeechVoice,
                                reinterpret_cast<void**>(&voice_))) ||
        !voice_) {
      voice_ = nullptr;
      return false;
    }
    voice_->put_EventInterests(static_cast<SpeechVoiceEvents>(kAllEvents));
    ISpeechObjectTokens* tokens = nullptr;
    // The empty text is passed as both attribute filters to GetVoices.
    Bstr none("");
    LONG count = 0;
    if (FAILED(voice_->GetVoices(none.get(), none.get(), &tokens)) || !tokens ||
        FAILED(tokens->get_Count(&count)) || count <= 0) {
      if (tokens) tokens->Release();
      return false;
    }
    voiceCount_ = count;
    // With 4 installed voices, voice 2 at speed 3 gives token index 1 and rate 3, while voice 7
    // gives index 0 and rate 0.
    const Sapi5Choice choice = ChooseSapi5Token(voice, speed, count);
    ISpeechObjectToken* token = nullptr;
    const bool chosen = SUCCEEDED(tokens->Item(choice.index, &token)) && token &&
                        SUCCEEDED(voice_->putref_Voice(token));
    // The token is released on both paths; tokens is also released on every return below.
    if (token) token->Release();
    if (!chosen) {
      tokens->Release();
      return false;
    }
    voice_->put_Rate(choice.speed);  // a rate the voice refuses leaves its own
    LONG handle = 0;
    const bool haveEvent = SUCCEEDED(voice_->SpeakCompleteEvent(&handle)) && handle != 0;
    tokens->Release();
    if (!haveEvent) return false;
    done_ = reinterpret_cast<HANDLE>(static_cast<LONG_PTR>(handle));
    return true;
  }

  void End() override {
    // Waits in 300 ms steps while the voice is busy, for waited values 0 through 9900, which is 34
    // rounds. Each Busy poll adds up to 20 ms, so the worst case is about 10.9 s before the voice
    // is released.
    for (int waited = 0; waited < 10000 && Busy(false); waited += 300) Delay(300);
    ReleaseAndClear(voice_);
    done_ = nullptr;
  }

  void Speak(std::string_view text) override {
    if (!voice_) return;
    // An empty request still goes to the voice as a single space.
    if (text.empty()) text = " ";
    Bstr words(text);
    LONG stream = 0;
    if (!words.get() ||
        FAILED(voice_->Speak(words.get(), static_cast<SpeechVoiceSpeakFlags>(kAsyncNotXml), &stream)))
      Beep();
  }

  bool Busy(bool) override {
    if (!voice_ || !done_) return false;
    // A signalled event or a failed wait both count as idle; only a timeout means busy. In that
    // case the host's wake callback, if it has one, runs on each poll.
    if (WaitForSingleObject(done_, 20) != WAIT_TIMEOUT) return false;
    if (host_.wake) host_.wake();
    return true;
  }

  void Stop() override {
    if (!voice_) return;
    Bstr blank(" ");
    LONG stream = 0;
    // These flags lack the asynchronous bit, so this call purges the queue and returns only after
    // the blank has been spoken.
    voice_->Speak(blank.get(), static_cast<SpeechVoiceSpeakFlags>(kPurgeBeforeSpeak), &stream);
    Delay(50);
  }

 private:
  // With no delay or beep given by the host, these fall back to Sleep and the default system beep.
  void Delay(int ms) {
    if (host_.delay)
      host_.delay(ms);
    else
      Sleep(static_cast<DWORD>(ms));
  }
  void Beep() {
    if (host_.beep)
      host_.beep();
    else
      MessageBeep(0);
  }

  GUID class_;
  VoiceHost host_;
  ISpeechVoice* voice_ = nullptr;
  LONG voiceCount_ = 0;
  HANDLE done_ = nullptr;  // owned by the voice object
};

}  // namespace

const GUID kSapi5VoiceClass = {0x96749377, 0x3391, 0x11D2, {0x9E, 0xE3, 0x00, 0xC0, 0x4F, 0x79, 0x73, 0x96}};
const GUID kSapi5SecondVoiceClass = {0xD941651C, 0x44E6, 0x4C17,
                                     {0xBA, 0xDF, 0xC3, 0x68, 0x26, 0xFC, 0x34, 0x24}};

void EnsureComForThread() {
  // Once per thread; a thread whose apartment someone else chose keeps it.
  thread_local bool done = false;
  if (done) return;
  done = true;
  CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
}

Sapi5Choice ChooseSapi5Token(std::int32_t voice, std::int32_t speed, long count) {
  // Numbers are 1-based: voice 0, a negative voice or one above count all fall back to the first
  // token at rate 0.
  if (voice < 1 || voice > count) return {0, 0};
  return {voice - 1, speed};
}

std::unique_ptr<SapiVoice> MakeSapi5Voice(const GUID& voiceClass, VoiceHost host) {
  return std::make_unique<Sapi5ComVoice>(voiceClass, std::move(host));
}

std::unique_ptr<SapiVoice> MakeSapiVoice(std::int32_t kind, VoiceHost host) {
  // Kind 3 yields no voice; every kind other than 3, 5 and 54, including 0 and negatives, goes to
  // the SAPI 4 engine.
  if (kind == 3) return nullptr;
  if (kind == 5) return MakeSapi5Voice(kSapi5VoiceClass, std::move(host));
  if (kind == 54) return MakeSapi5Voice(kSapi5SecondVoiceClass, std::move(host));
  return MakeSapi4Engine(std::move(host));
}

}  // namespace falare::platform
