// SAPI 4 text-to-speech over COM, with the declarations of sapi4_interfaces.h. The engine calls
// the two sinks while the program's thread dispatches messages; they only move two plain
// counters that Busy reads on the same thread.
#include "platform/windows/sapi4_engine.h"

#include <windows.h>

#include <algorithm>
#include <cstring>
#include <vector>

#include "platform/windows/sapi4_interfaces.h"
#include "platform/windows/sapi5_voice.h"

namespace falare::platform {
namespace {

using namespace sapi4;

constexpr DWORD kServerContexts = 7;  // in-process server, in-process handler, local server
// Sapi4Text cuts text to one byte less than this, so the copy in Speak always has room for its
// terminating zero: 63999 characters plus the zero fill the 64000-byte buffer.
constexpr std::size_t kTextBufferBytes = 64000;

// What the sinks report; shared with them, since the engine may hold a sink longer than we do.
struct Sapi4Notices {
  int pendingTexts = 0;
  bool audioRunning = false;
};

// A minimal COM object that answers only IUnknown and the one interface id it was given. Its count
// starts at 1, which its creator holds, and the last Release deletes it.
template <typename Interface>
class SinkBase : public Interface {
 public:
  SinkBase(std::shared_ptr<Sapi4Notices> notices, const IID& iid) : notices_(std::move(notices)), iid_(iid) {}
  // Virtual, so the delete in Release runs the derived sink's destructor.
  virtual ~SinkBase() = default;
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** out) override {
    if (!out) return E_POINTER;
    if (IsEqualGUID(riid, IID_IUnknown) || IsEqualGUID(riid, iid_)) {
      *out = static_cast<Interface*>(this);
      this->AddRef();
      return S_OK;
    }
    *out = nullptr;
    return E_NOINTERFACE;
  }
  ULONG STDMETHODCALLTYPE AddRef() override { return static_cast<ULONG>(InterlockedIncrement(&refs_)); }
  ULONG STDMETHODCALLTYPE Release() override {
    // n is the sink's own copy of the count, so returning it after delete touches no member.
    const LONG n = InterlockedDecrement(&refs_);
    if (n == 0) delete this;
    return static_cast<ULONG>(n);
  }

 protected:
  std::shared_ptr<Sapi4Notices> notices_;

 private:
  IID iid_;
  // Held by the engine object that made the sink and given up in its Release.
  LONG refs_ = 1;
};

// Follows the audio: started and stopped.
class TTSNotifySink : public SinkBase<ITTSNotifySinkA> {
 public:
  explicit TTSNotifySink(std::shared_ptr<Sapi4Notices> n) : SinkBase(std::move(n), IID_ITTSNotifySink) {}
  HRESULT STDMETHODCALLTYPE AttribChanged(DWORD) override { return S_OK; }
  HRESULT STDMETHODCALLTYPE AudioStart(QWORD) override {
    notices_->audioRunning = true;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE AudioStop(QWORD) override {
    notices_->audioRunning = false;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE Visual(QWORD, char, char, DWORD, TTSMOUTH*) override { return S_OK; }
};

// Counts the text buffers the engine has started and not yet finished.
class TTSBufNotifySink : public SinkBase<ITTSBufNotifySink> {
 public:
  explicit TTSBufNotifySink(std::shared_ptr<Sapi4Notices> n) : SinkBase(std::move(n), IID_ITTSBufNotifySink) {}
  HRESULT STDMETHODCALLTYPE TextDataDone(QWORD, DWORD) override {
    // Kept at zero or above, since Stop may zero the count before the engine reports a buffer
    // done.
    if (notices_->pendingTexts > 0) --notices_->pendingTexts;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE TextDataStarted(QWORD) override {
    ++notices_->pendingTexts;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE BookMark(QWORD, DWORD) override { return S_OK; }
  HRESULT STDMETHODCALLTYPE WordPosition(QWORD, DWORD) override { return S_OK; }
};

template <typename T>
void ReleaseAndClear(T*& p) {
  if (p) p->Release();
  p = nullptr;
}

// Puts the current directory back when the start returns (engines may change it).
class KeepCurrentDirectory {
 public:
  KeepCurrentDirectory() {
    // A call with no buffer returns the size needed, including the zero. The second call fills the
    // buffer; if it fails, nothing is restored.
    const DWORD n = GetCurrentDirectoryA(0, nullptr);
    if (n == 0) return;
    saved_.resize(n);
    if (GetCurrentDirectoryA(n, saved_.data()) == 0) saved_.clear();
  }
  ~KeepCurrentDirectory() {
    if (!saved_.empty()) SetCurrentDirectoryA(saved_.data());
  }

 private:
  std::vector<char> saved_;
};

// The unsigned cast keeps bytes above 127, such as accented letters, from counting as blanks.
bool BlankOrControl(char c) { return static_cast<unsigned char>(c) <= ' '; }

class Sapi4ComEngine : public SapiVoice {
 public:
  explicit Sapi4ComEngine(VoiceHost host)
      : host_(std::move(host)), mode_(std::make_unique<TTSMODEINFOA>()), text_(kTextBufferBytes) {}
  ~Sapi4ComEngine() override { Release(); }

  bool Start(std::int32_t voice, std::int32_t speed, std::int32_t pitch) override {
    // Modes count from 1, and 0 picks the first.
    if (voice == 0) voice = 1;
    // Lives until Start returns, so the directory is put back on every path, failures included.
    KeepCurrentDirectory keep;
    EnsureComForThread();
    // Drops any engine from an earlier Start before making a new one.
    Release();
    if (FAILED(CoCreateInstance(CLSID_MMAudioDest, nullptr, kServerContexts, IID_IAudioMultiMediaDevice,
                                reinterpret_cast<void**>(&audio_))) ||
        !audio_) {
      audio_ = nullptr;
      return false;
    }
    if (FAILED(CoCreateInstance(CLSID_TTSEnumerator, nullptr, kServerContexts, IID_ITTSEnum,
                                reinterpret_cast<void**>(&enumerator_))) ||
        !enumerator_) {
      enumerator_ = nullptr;
      Release();
      return false;
    }
    enumerator_->Reset();
    std::memset(mode_.get(), 0, sizeof(TTSMODEINFOA));
    // Mode number `voice`; past the last mode the record keeps the last one read. Once the
    // enumerator has run out, asking again changes nothing, so a huge number ends there.
    for (std::int32_t i = 0; i < voice; ++i) {
      // Example: voice 3 reads three modes and keeps the third. With only two modes, the third
      // Next fetches nothing and the loop stops, keeping the second.
      ULONG fetched = 0;
      if (FAILED(enumerator_->Next(1, mode_.get(), &fetched))) {
        Release();
        return false;
      }
      if (fetched == 0) break;
    }
    // The chosen mode is bound to the multimedia audio destination made above.
    if (FAILED(enumerator_->Select(mode_->gModeID, &central_, audio_)) || !central_) {
      central_ = nullptr;
      Release();
      return false;
    }
    // Each Start gets a fresh record. Sinks still held from an earlier start keep the old one.
    notices_ = std::make_shared<Sapi4Notices>();
    bufSink_ = new TTSBufNotifySink(notices_);
    notifySink_ = new TTSNotifySink(notices_);
    // If registration fails, Start still succeeds, but audioRunning is never set, so Busy reports
    // only pending text.
    registered_ =
        SUCCEEDED(central_->Register(static_cast<ITTSNotifySinkA*>(notifySink_), IID_ITTSNotifySink, &key_));
    ITTSAttributesA* attributes = nullptr;
    if (SUCCEEDED(central_->QueryInterface(IID_ITTSAttributes, reinterpret_cast<void**>(&attributes))) &&
        attributes) {
      // Zero leaves the engine's own speed or pitch.
      if (speed != 0) attributes->SpeedSet(static_cast<DWORD>(speed));
      if (pitch != 0) attributes->PitchSet(static_cast<WORD>(pitch));
      attributes->Release();
    }
    return true;
  }

  void End() override { Release(); }

  void Speak(std::string_view text) override {
    const std::optional<std::string> prepared = Sapi4Text(text);
    if (!prepared || !central_) return;
    // A stop key reported by the host drops this text.
    if (host_.keyStopsSpeech && host_.keyStopsSpeech()) return;
    // Copies the zero as well.
    std::memcpy(text_.data(), prepared->c_str(), prepared->size() + 1);
    // Gives a buffer still in progress 20 ms before the next one is queued.
    if (notices_->pendingTexts > 0) Delay(20);
    const SDATA data{text_.data(), static_cast<DWORD>(prepared->size() + 1)};
    if (FAILED(central_->TextData(CHARSET_TEXT, 0, data, static_cast<ITTSBufNotifySink*>(bufSink_),
                                  IID_ITTSBufNotifySink)))
      Stop();
  }

  // With textOnly, only queued buffers count. Otherwise running audio counts too.
  bool Busy(bool textOnly) override {
    if (!notices_) return false;
    if (notices_->pendingTexts > 0) return true;
    return !textOnly && notices_->audioRunning;
  }

  void Stop() override {
    if (!notices_) return;
    // The audio is reset only while it is running, with pauses before and after.
    if (notices_->audioRunning && central_) {
      Delay(50);
      central_->AudioReset();
      Delay(150);
    }
    notices_->audioRunning = false;
    notices_->pendingTexts = 0;
  }

 private:
  void Delay(int ms) {
    // The host's delay is used when it is given, otherwise Sleep.
    if (host_.delay)
      host_.delay(ms);
    else
      Sleep(static_cast<DWORD>(ms));
  }

  // The order of the engine's end: audio destination, enumerator, text sink, the registered
  // sink (unregistered first), the engine.
  void Release() {
    ReleaseAndClear(audio_);
    ReleaseAndClear(enumerator_);
    ReleaseAndClear(bufSink_);
    // Must come before central_ is released, since UnRegister is called on it.
    if (registered_ && central_) central_->UnRegister(key_);
    registered_ = false;
    key_ = 0;
    ReleaseAndClear(notifySink_);
    ReleaseAndClear(central_);
  }

  VoiceHost host_;
  std::unique_ptr<TTSMODEINFOA> mode_;
  std::vector<char> text_;
  IUnknown* audio_ = nullptr;
  ITTSEnumA* enumerator_ = nullptr;
  ITTSCentralA* central_ = nullptr;
  TTSBufNotifySink* bufSink_ = nullptr;
  TTSNotifySink* notifySink_ = nullptr;
  DWORD key_ = 0;
  bool registered_ = false;
  std::shared_ptr<Sapi4Notices> notices_;
};

}  // namespace

// Examples: "  7\n" becomes "7." and " 12 " becomes "12". Text made only of blanks gives nullopt.
std::optional<std::string> Sapi4Text(std::string_view text) {
  while (!text.empty() && BlankOrControl(text.front())) text.remove_prefix(1);
  while (!text.empty() && BlankOrControl(text.back())) text.remove_suffix(1);
  if (text.empty()) return std::nullopt;
  std::string result(text.substr(0, kTextBufferBytes - 1));
  if (result.size() == 1 && result[0] >= '0' && result[0] <= '9') result += '.';
  return result;
}

std::unique_ptr<SapiVoice> MakeSapi4Engine(VoiceHost host) {
  return std::make_unique<Sapi4ComEngine>(std::move(host));
}

}  // namespace falare::platform
