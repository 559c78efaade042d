// The SAPI voices over COM. Wine's own SAPI 5 voice creates but answers E_NOTIMPL, and Wine has
// no SAPI 4: both must fail to start. The sequences of calls are checked against scripted COM
// objects that the test registers in the process (CoRegisterClassObject) under the second
// SAPI 5 voice class and the SAPI 4 classes, so CoCreateInstance reaches them as it would reach
// the real ones.
#include <windows.h>
#include <ole2.h>
#include <sapi.h>

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "platform/sapi_voices.h"
#include "platform/windows/sapi4_engine.h"
#include "platform/windows/sapi4_interfaces.h"
#include "platform/windows/sapi5_voice.h"
#include "speech/engines/engine_backends.h"
#include "speech/frontend/external_engine.h"
#include "tests/windows/voices_headless.h"

namespace falare {
namespace {

using platform::SapiVoice;
using platform::VoiceHost;
namespace s4 = platform::sapi4;

// What the voice asked of the program.
struct HostLog {
  // Each wait the voice asked of the host, in order, in milliseconds; tests compare the whole
  // vector, e.g. {50} after a SAPI 5 Stop.
  std::vector<int> delays;
  // Incremented on every host.wake call; the SAPI 5 test counts one per Busy(true) call made while
  // speech is pending.
  int wakes = 0;
  int beeps = 0;
  // What host.keyStopsSpeech answers; when a test sets it true, a SAPI 4 Speak sends no text at
  // all.
  bool keyStops = false;
};

// Builds a VoiceHost whose callbacks only record into `log`, which is captured by reference and so
// must outlive the voice holding the host. `onDelay` runs after the delay is logged, which lets a
// test react to a wait, for example by signalling the completion event so that End's wait ends.
VoiceHost HostFor(HostLog& log, std::function<void(int)> onDelay = nullptr) {
  VoiceHost host;
  host.delay = [&log, onDelay](int ms) {
    log.delays.push_back(ms);
    if (onDelay) onDelay(ms);
  };
  host.wake = [&log] { ++log.wakes; };
  host.keyStopsSpeech = [&log] { return log.keyStops; };
  host.beep = [&log] { ++log.beeps; };
  return host;
}

// Reference counting and QueryInterface for the scripted objects; `live` counts the objects of
// a kind not yet freed.
template <typename Interface>
class Com : public Interface {
 public:
  // A new object starts with one reference, owned by whoever called new, and raises the live
  // count; the destructor lowers it, so a count back at 0 proves every object of that kind was
  // released.
  Com(std::vector<IID> iids, int* live) : iids_(std::move(iids)), live_(live) { ++*live_; }
  virtual ~Com() { --*live_; }
  // IUnknown is always answered; other IIDs only if they are in iids_, and all of them map to the
  // same Interface pointer. With an empty list, as for tokens, only IUnknown succeeds.
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** out) override {
    *out = nullptr;
    if (IsEqualGUID(riid, IID_IUnknown)) {
      *out = static_cast<IUnknown*>(this);
    } else {
      for (const IID& iid : iids_)
        if (IsEqualGUID(riid, iid)) *out = static_cast<Interface*>(this);
    }
    if (!*out) return E_NOINTERFACE;
    // A successful query hands the caller a reference of its own.
    AddRef();
    return S_OK;
  }
  ULONG STDMETHODCALLTYPE AddRef() override { return ++refs_; }
  // The count is read into `n` before any delete, since the object's members are gone afterwards.
  ULONG STDMETHODCALLTYPE Release() override {
    const ULONG n = --refs_;
    if (n == 0) delete this;
    return n;
  }

 private:
  std::vector<IID> iids_;
  int* live_;
  ULONG refs_ = 1;
};

// The four IDispatch methods that the Automation interfaces require; the fakes answer E_NOTIMPL to
// all of them, so any late-bound call fails.
#define FALARE_DISPATCH_STUBS                                                                   \
  HRESULT STDMETHODCALLTYPE GetTypeInfoCount(UINT*) override { return E_NOTIMPL; }              \
  HRESULT STDMETHODCALLTYPE GetTypeInfo(UINT, LCID, ITypeInfo**) override { return E_NOTIMPL; } \
  HRESULT STDMETHODCALLTYPE GetIDsOfNames(REFIID, LPOLESTR*, UINT, LCID, DISPID*) override {    \
    return E_NOTIMPL;                                                                           \
  }                                                                                             \
  HRESULT STDMETHODCALLTYPE Invoke(DISPID, REFIID, LCID, WORD, DISPPARAMS*, VARIANT*, EXCEPINFO*, UINT*) override { \
    return E_NOTIMPL;                                                                           \
  }

// ---- a scripted SAPI 5 voice ----

constexpr GUID kIID_ISpeechVoice = {0x269316D8, 0x57BD, 0x11D2, {0x9E, 0xEE, 0x00, 0xC0, 0x4F, 0x79, 0x73, 0x96}};
// Interface IDs that FakeVoice and FakeTokens answer in QueryInterface.
constexpr GUID kIID_ISpeechObjectTokens = {0x9285B776, 0x2E7B, 0x4BC0, {0xB5, 0x3E, 0x58, 0x0E, 0xB6, 0xFA, 0x96, 0x7F}};

// Shared by the fixture, FakeVoice and FakeTokens: the first two fields are knobs a test sets
// beforehand, the rest record what the voice did.
struct Sapi5Script {
  // Reported by get_Count; Item rejects any index outside [0, voices).
  int voices = 3;
  // When set, Speak returns E_FAIL before recording anything.
  bool speakFails = false;
  // Observed.
  int live = 0;
  // Counts the token collections and the single tokens together, since both pass &tokensLive.
  int tokensLive = 0;
  // The starting values -1 and -99 mean "never set" and differ from every value a case expects.
  long eventInterests = -1;
  int chosenVoice = -1;
  long rate = -99;
  std::vector<std::wstring> texts;
  std::vector<long> flags;
  // Manual-reset event, created signalled. The voice gets it through SpeakCompleteEvent, Speak
  // resets it unless purging, and tests SetEvent it to stand for finished speech. TearDown closes
  // it.
  HANDLE done = CreateEventA(nullptr, TRUE, TRUE, nullptr);  // signalled: nothing to speak
};

// A token is only ever passed back to the voice, which finds it by identity.
struct FakeToken : Com<IUnknown> {
  // The index given to Item, which putref_Voice copies into chosenVoice.
  FakeToken(int index, int* live) : Com<IUnknown>({}, live), index(index) {}
  int index;
};

class FakeTokens : public Com<ISpeechObjectTokens> {
 public:
  explicit FakeTokens(Sapi5Script& s) : Com({kIID_ISpeechObjectTokens}, &s.tokensLive), s_(s) {}
  FALARE_DISPATCH_STUBS
  HRESULT STDMETHODCALLTYPE get_Count(LONG* count) override {
    *count = s_.voices;
    return S_OK;
  }
  // Each call makes a new token with one reference, owned by the caller. The cast through IUnknown
  // is the one putref_Voice undoes.
  HRESULT STDMETHODCALLTYPE Item(LONG index, ISpeechObjectToken** token) override {
    if (index < 0 || index >= s_.voices) return E_INVALIDARG;
    *token = reinterpret_cast<ISpeechObjectToken*>(static_cast<IUnknown*>(new FakeToken(index, &s_.tokensLive)));
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE get__NewEnum(IUnknown**) override { return E_NOTIMPL; }

 private:
  Sapi5Script& s_;
};

class FakeVoice : public Com<ISpeechVoice> {
 public:
  explicit FakeVoice(Sapi5Script& s) : Com({kIID_ISpeechVoice}, &s.live), s_(s) {}
  FALARE_DISPATCH_STUBS
  HRESULT STDMETHODCALLTYPE putref_Voice(ISpeechObjectToken* token) override {
    // Undoes Item's cast, so it only works for tokens made by FakeTokens::Item. The recorded index
    // is 0-based: voice 2 in the case {2, 3, 1, 3} is index 1.
    s_.chosenVoice = static_cast<FakeToken*>(reinterpret_cast<IUnknown*>(token))->index;
    return S_OK;
  }
  // Recorded unchanged; the cases expect the rate to equal the requested speed, e.g. 3 and -4.
  HRESULT STDMETHODCALLTYPE put_Rate(LONG rate) override {
    s_.rate = rate;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE put_EventInterests(SpeechVoiceEvents flags) override {
    s_.eventInterests = flags;
    return S_OK;
  }
  // Records the text, with its length taken from the BSTR, and the flags. With the purge bit set,
  // the event is signalled (idle); otherwise it is reset (busy). The stream number is the count of
  // texts so far, so 1 for the first.
  HRESULT STDMETHODCALLTYPE Speak(BSTR text, SpeechVoiceSpeakFlags flags, LONG* stream) override {
    if (s_.speakFails) return E_FAIL;
    s_.texts.emplace_back(text, SysStringLen(text));
    s_.flags.push_back(flags);
    if (flags & SVSFPurgeBeforeSpeak)
      SetEvent(s_.done);  // everything queued is gone (the blank is spoken at once)
    else
      ResetEvent(s_.done);
    // The stream pointer is optional.
    if (stream) *stream = static_cast<LONG>(s_.texts.size());
    return S_OK;
  }
  // The filters are ignored; each call returns a new collection with one reference, owned by the
  // caller.
  HRESULT STDMETHODCALLTYPE GetVoices(BSTR, BSTR, ISpeechObjectTokens** tokens) override {
    *tokens = new FakeTokens(s_);
    return S_OK;
  }
  // The event handle goes back through a LONG, as this interface's signature requires.
  HRESULT STDMETHODCALLTYPE SpeakCompleteEvent(LONG* handle) override {
    *handle = static_cast<LONG>(reinterpret_cast<LONG_PTR>(s_.done));
    return S_OK;
  }
  // Not used by the program.
  HRESULT STDMETHODCALLTYPE get_Status(ISpeechVoiceStatus**) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE get_Voice(ISpeechObjectToken**) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE get_AudioOutput(ISpeechObjectToken**) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE putref_AudioOutput(ISpeechObjectToken*) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE get_AudioOutputStream(ISpeechBaseStream**) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE putref_AudioOutputStream(ISpeechBaseStream*) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE get_Rate(LONG*) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE get_Volume(LONG*) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE put_Volume(LONG) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE put_AllowAudioOutputFormatChangesOnNextSet(VARIANT_BOOL) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE get_AllowAudioOutputFormatChangesOnNextSet(VARIANT_BOOL*) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE get_EventInterests(SpeechVoiceEvents*) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE put_Priority(SpeechVoicePriority) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE get_Priority(SpeechVoicePriority*) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE put_AlertBoundary(SpeechVoiceEvents) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE get_AlertBoundary(SpeechVoiceEvents*) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE put_SynchronousSpeakTimeout(LONG) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE get_SynchronousSpeakTimeout(LONG*) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE SpeakStream(ISpeechBaseStream*, SpeechVoiceSpeakFlags, LONG*) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE Pause() override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE Resume() override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE Skip(const BSTR, LONG, LONG*) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE GetAudioOutputs(BSTR, BSTR, ISpeechObjectTokens**) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE WaitUntilDone(LONG, VARIANT_BOOL*) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE IsUISupported(const BSTR, const VARIANT*, VARIANT_BOOL*) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE DisplayUI(LONG, BSTR, const BSTR, const VARIANT*) override { return E_NOTIMPL; }

 private:
  Sapi5Script& s_;
};

// Makes objects of one class for CoCreateInstance while registered.
class Factory : public IClassFactory {
 public:
  // `make` must return an object holding one reference, which CreateInstance gives up after its
  // query.
  explicit Factory(std::function<IUnknown*()> make) : make_(std::move(make)) {}
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** out) override {
    if (IsEqualGUID(riid, IID_IUnknown) || IsEqualGUID(riid, IID_IClassFactory)) {
      *out = static_cast<IClassFactory*>(this);
      return S_OK;
    }
    *out = nullptr;
    return E_NOINTERFACE;
  }
  // Fixed answers: the factory is a member of Registration and lives exactly as long as it does,
  // so COM's AddRef and Release never free it.
  ULONG STDMETHODCALLTYPE AddRef() override { return 2; }
  ULONG STDMETHODCALLTYPE Release() override { return 1; }
  // Aggregation is refused. The new object is queried for the requested IID and the creator's
  // reference is then dropped, so on success the caller holds the only reference, and on failure
  // the object deletes itself and its live count returns to where it was.
  HRESULT STDMETHODCALLTYPE CreateInstance(IUnknown* outer, REFIID riid, void** out) override {
    *out = nullptr;
    if (outer) return CLASS_E_NOAGGREGATION;
    IUnknown* made = make_();
    const HRESULT hr = made->QueryInterface(riid, out);
    made->Release();
    return hr;
  }
  // No-op: nothing here is unloaded.
  HRESULT STDMETHODCALLTYPE LockServer(BOOL) override { return S_OK; }

 private:
  std::function<IUnknown*()> make_;
};

class Registration {
 public:
  // COM is ensured on this thread before registering. In-process multiple-use registration makes
  // every CoCreateInstance of `clsid` in this process reach factory_. The result is kept so that
  // SetUp can assert it.
  Registration(const GUID& clsid, std::function<IUnknown*()> make) : factory_(std::move(make)) {
    platform::EnsureComForThread();
    hr_ = CoRegisterClassObject(clsid, &factory_, CLSCTX_INPROC_SERVER, REGCLS_MULTIPLEUSE, &cookie_);
  }
  // The cookie only means something when registration succeeded.
  ~Registration() {
    if (SUCCEEDED(hr_)) CoRevokeClassObject(cookie_);
  }
  HRESULT result() const { return hr_; }

 private:
  // COM holds this member's address, so it must stay in place while it is registered.
  Factory factory_;
  DWORD cookie_ = 0;
  // Stays E_FAIL until the constructor stores CoRegisterClassObject's answer.
  HRESULT hr_ = E_FAIL;
};

// script_ and host_ are declared before registration_, so they are built before the factory can
// use them, and the class is revoked before they are destroyed.
class Sapi5Fixture : public ::testing::Test {
 protected:
  // A failed registration stops the test before any voice is made.
  void SetUp() override { ASSERT_HRESULT_SUCCEEDED(registration_.result()); }
  void TearDown() override { CloseHandle(script_.done); }
  // Each call makes a new kind-54 voice whose host records into host_.
  std::unique_ptr<SapiVoice> Voice() { return platform::MakeSapiVoice(54, HostFor(host_)); }

  Sapi5Script script_;
  HostLog host_;
  Registration registration_{platform::kSapi5SecondVoiceClass,
                             [this] { return static_cast<IUnknown*>(new FakeVoice(script_)); }};
};

// Uses no fixture, so kind 5 reaches whatever SAPI 5 voice the system has. MakeSapiVoice still
// returns an object, and the failure only shows in Start.
TEST(Sapi5OnWine, WinesVoiceCannotSpeakSoTheEngineDoesNotStart) {
  HostLog host;
  auto voice = platform::MakeSapiVoice(5, HostFor(host));
  ASSERT_NE(voice, nullptr);
  EXPECT_FALSE(voice->Start(1, 0, 0));
  // Through the dispatcher: the engine is not started, so the front-end keeps its own voice.
  DispatcherScope scope;
  // After the failed start, EngineKind still reads 5 and EngineBusy answers false.
  EXPECT_FALSE(EngineStart(1, 0, 0, 5));
  EXPECT_EQ(EngineKind, 5);
  EXPECT_FALSE(EngineBusy(false));
}

// Nothing is registered under the second voice class here, so creating it fails; MakeSapiVoice
// still returns a voice, which the test dereferences.
TEST(Sapi5OnWine, TheSecondVoiceClassIsNotThere) {
  HostLog host;
  EXPECT_FALSE(platform::MakeSapiVoice(54, HostFor(host))->Start(1, 0, 0));
}

// Voice numbers 1 to 3 pick token index voice-1, with the rate set to the speed, e.g. {3, -4}
// gives index 2 and rate -4. Rows with a voice outside 1..3 (0, 4 and -1, with 3 voices) expect
// index 0 and rate 0, the same values the {1, 0} row before them recorded.
TEST_F(Sapi5Fixture, VoiceNumberAndRate) {
  struct Case {
    int voice, speed;
    int chosen;
    long rate;
  } cases[] = {{2, 3, 1, 3}, {3, -4, 2, -4}, {1, 0, 0, 0}, {0, 5, 0, 0}, {4, 5, 0, 0}, {-1, 7, 0, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "voice " << c.voice << " speed " << c.speed);
    auto voice = Voice();
    ASSERT_TRUE(voice->Start(c.voice, c.speed, 99));
    // Every start is expected to set the same event interests.
    EXPECT_EQ(script_.eventInterests, 33790);
    EXPECT_EQ(script_.chosenVoice, c.chosen);
    EXPECT_EQ(script_.rate, c.rate);
    // End releases the voice and every token, and the counts are checked on each row, so a single
    // leaked token fails the row that leaked it.
    voice->End();
    EXPECT_EQ(script_.live, 0);
    EXPECT_EQ(script_.tokensLive, 0);
  }
  EXPECT_TRUE(script_.texts.empty());  // the pitch asked for nothing either
}

TEST_F(Sapi5Fixture, NoVoicesInstalledFailsTheStart) {
  // get_Count then reports 0, and the start fails.
  script_.voices = 0;
  EXPECT_FALSE(Voice()->Start(1, 0, 0));
  // The failed start still releases the voice object.
  EXPECT_EQ(script_.live, 0);
}

TEST_F(Sapi5Fixture, SpeaksAsynchronouslyAndReportsBusyUntilTheEvent) {
  auto voice = Voice();
  ASSERT_TRUE(voice->Start(1, 0, 0));
  // No Speak has happened yet and the event was created signalled, so the voice is idle and
  // Busy(false) does not wake the host.
  EXPECT_FALSE(voice->Busy(false));
  EXPECT_EQ(host_.wakes, 0);
  // The bytes E7 and E3 arrive as the wide characters ç and ã, so the text is converted from
  // Windows-1252.
  voice->Speak("A\xE7\xE3o");  // Windows-1252 "Ação"
  // An empty text is spoken as a single space, as texts[1] shows.
  voice->Speak("");
  ASSERT_EQ(script_.texts.size(), 2u);
  EXPECT_EQ(script_.texts[0], L"A\u00e7\u00e3o");
  EXPECT_EQ(script_.texts[1], L" ");
  // 17 lacks the purge bit (2), so the fake reset the event and the voice is now busy.
  EXPECT_EQ(script_.flags, (std::vector<long>{17, 17}));
  // While busy, each Busy(true) call wakes the host once: after the first call wakes is 1, after
  // the second it is 2.
  for (int call = 1; call <= 2; ++call) {
    EXPECT_TRUE(voice->Busy(true));
    EXPECT_EQ(host_.wakes, call);
  }
  // Signalling stands for the queue running out; Busy(false) then answers false and wakes the host
  // no more, so the count stays at 2.
  SetEvent(script_.done);
  EXPECT_FALSE(voice->Busy(false));
  EXPECT_EQ(host_.wakes, 2);
}

// Stop speaks a blank with flags 2, the purge bit alone, and then asks for one 50 ms wait; the
// purge signals the event, so the voice is no longer busy.
TEST_F(Sapi5Fixture, StopPurgesAndAFailedSpeakBeeps) {
  auto voice = Voice();
  ASSERT_TRUE(voice->Start(1, 0, 0));
  voice->Speak("um texto longo");
  voice->Stop();
  ASSERT_EQ(script_.texts.size(), 2u);
  EXPECT_EQ(script_.texts[1], L" ");
  EXPECT_EQ(script_.flags[1], 2);
  EXPECT_EQ(host_.delays, std::vector<int>{50});
  EXPECT_FALSE(voice->Busy(false));
  // A failed Speak beeps once through the host; the failed purge in the next Stop adds no beep.
  script_.speakFails = true;
  voice->Speak("nada");
  EXPECT_EQ(host_.beeps, 1);
  voice->Stop();  // the purge's error is swallowed
  EXPECT_EQ(host_.beeps, 1);
}

TEST_F(Sapi5Fixture, EndWaitsForTheSpeechThenReleasesTheVoice) {
  // The delay callback signals the event, standing in for speech that ends during the wait; End
  // asks for one 300 ms wait and then releases the voice.
  auto voice = platform::MakeSapiVoice(54, HostFor(host_, [this](int) { SetEvent(script_.done); }));
  ASSERT_TRUE(voice->Start(1, 0, 0));
  voice->Speak("fim");
  voice->End();
  EXPECT_EQ(host_.delays, std::vector<int>{300});
  EXPECT_EQ(script_.live, 0);
}

// Through the dispatcher, kind 54 with voice 2 and speed 4 gives index 1 and rate 4, the text is
// converted from Windows-1252, busy follows the event, and EngineEnd releases the voice.
TEST_F(Sapi5Fixture, TheDispatcherSpeaksThroughTheSecondVoiceClassForKind54) {
  DispatcherScope scope;
  ASSERT_TRUE(EngineStart(2, 4, 0, 54));
  EXPECT_EQ(script_.chosenVoice, 1);
  EXPECT_EQ(script_.rate, 4);
  EngineSpeak("ol\xE1");
  ASSERT_EQ(script_.texts.size(), 1u);
  EXPECT_EQ(script_.texts[0], L"ol\u00e1");
  EXPECT_TRUE(EngineBusy(false));
  SetEvent(script_.done);
  EXPECT_FALSE(EngineBusy(false));
  EngineEnd();
  EXPECT_EQ(script_.live, 0);
}

// ---- a scripted SAPI 4 runtime ----

struct Sapi4Script {
  // How many modes FakeEnum::Next yields, as ModeId(1) to ModeId(modes).
  int modes = 3;
  // When set, TextData fails with E_FAIL before checking or recording anything.
  bool textDataFails = false;
  // Observed.
  int audioLive = 0, enumLive = 0, centralLive = 0;
  // Recorded by Select before it checks the mode, so it holds even an unknown mode.
  GUID selected = {};
  bool audioGiven = false;
  // -1 means never set; SpeedSet and PitchSet overwrite it.
  long speed = -1, pitch = -1;
  std::vector<std::string> texts;
  // The dwSize of each text: its length plus the terminating byte, e.g. 3 for "7.".
  std::vector<DWORD> sizes;
  int audioResets = 0;
  DWORD registeredKey = 0;
  DWORD unregisteredKey = 0;
  // Referenced from Register until UnRegister; Audio() calls through it, so it is only usable
  // between Start and End.
  s4::ITTSNotifySinkA* notify = nullptr;  // held while registered
  // The sink from the last TextData, held without a reference; TextStarted and TextDone call
  // through it, so only after a Speak.
  s4::ITTSBufNotifySink* buffer = nullptr;
  std::string directoryAtSelect;
};

// A distinct GUID for each n, differing only in its first field; modes are numbered from 1.
GUID ModeId(int n) { return {0x11110000u + static_cast<unsigned>(n), 0, 0, {1, 2, 3, 4, 5, 6, 7, 8}}; }

class FakeAttributes : public Com<s4::ITTSAttributesA> {
 public:
  FakeAttributes(Sapi4Script& s, int* live) : Com({s4::IID_ITTSAttributes}, live), s_(s) {}
  HRESULT STDMETHODCALLTYPE PitchGet(WORD*) override { return E_NOTIMPL; }
  // The WORD pitch is stored as a long so that -1 can mean "never set".
  HRESULT STDMETHODCALLTYPE PitchSet(WORD pitch) override {
    s_.pitch = pitch;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE RealTimeGet(DWORD*) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE RealTimeSet(DWORD) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE SpeedGet(DWORD*) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE SpeedSet(DWORD speed) override {
    s_.speed = static_cast<long>(speed);
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE VolumeGet(DWORD*) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE VolumeSet(DWORD) override { return E_NOTIMPL; }

 private:
  Sapi4Script& s_;
};

// With an empty IID list, Com's QueryInterface answers only IUnknown; this class adds the
// attributes interface.
class FakeCentral : public Com<s4::ITTSCentralA> {
 public:
  explicit FakeCentral(Sapi4Script& s) : Com({}, &s.centralLive), s_(s) {}
  // Each query for ITTSAttributes makes a new attributes object holding one reference for the
  // caller, counted in attributesLive_ and not in centralLive.
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** out) override {
    if (IsEqualGUID(riid, s4::IID_ITTSAttributes)) {
      *out = static_cast<s4::ITTSAttributesA*>(new FakeAttributes(s_, &attributesLive_));
      return S_OK;
    }
    return Com::QueryInterface(riid, out);
  }
  HRESULT STDMETHODCALLTYPE Inject(const char*) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE ModeGet(s4::TTSMODEINFOA*) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE Phoneme(int, DWORD, s4::SDATA, s4::SDATA*) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE PosnGet(s4::QWORD*) override { return E_NOTIMPL; }
  // Accepts only plain text with flags 0 and a buffer sink. The text is copied as a C string, so
  // it must be terminated; its size and the sink pointer are kept for the fixture.
  HRESULT STDMETHODCALLTYPE TextData(int charset, DWORD flags, s4::SDATA text, void* notify, IID iid) override {
    if (s_.textDataFails) return E_FAIL;
    if (charset != s4::CHARSET_TEXT || flags != 0 || !IsEqualGUID(iid, s4::IID_ITTSBufNotifySink)) return E_INVALIDARG;
    s_.texts.emplace_back(static_cast<const char*>(text.pData));
    s_.sizes.push_back(text.dwSize);
    s_.buffer = static_cast<s4::ITTSBufNotifySink*>(notify);
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE ToFileTime(s4::QWORD*, FILETIME*) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE AudioPause() override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE AudioResume() override { return E_NOTIMPL; }
  // Only counted; tests check the count after Stop and after a failed text.
  HRESULT STDMETHODCALLTYPE AudioReset() override {
    ++s_.audioResets;
    return S_OK;
  }
  // Accepts only the notify sink IID, takes a reference to the sink and returns the fixed key
  // 4711, which End must hand back to UnRegister.
  HRESULT STDMETHODCALLTYPE Register(void* notify, IID iid, DWORD* key) override {
    if (!IsEqualGUID(iid, s4::IID_ITTSNotifySink)) return E_INVALIDARG;
    s_.notify = static_cast<s4::ITTSNotifySinkA*>(notify);
    s_.notify->AddRef();
    *key = s_.registeredKey = 4711;
    return S_OK;
  }
  // Records the key and drops the reference taken in Register.
  HRESULT STDMETHODCALLTYPE UnRegister(DWORD key) override {
    s_.unregisteredKey = key;
    if (s_.notify) s_.notify->Release();
    s_.notify = nullptr;
    return S_OK;
  }

 private:
  Sapi4Script& s_;
  // Counts this central's attribute objects; no test reads it.
  int attributesLive_ = 0;
};

class FakeEnum : public Com<s4::ITTSEnumA> {
 public:
  explicit FakeEnum(Sapi4Script& s) : Com({s4::IID_ITTSEnum}, &s.enumLive), s_(s) {}
  // Fills up to `count` modes, continuing from next_, each zeroed and then given its ModeId. S_OK
  // only when all were filled: with 3 modes, Next(5) fetches 3 and returns S_FALSE, and a later
  // call fetches 0.
  HRESULT STDMETHODCALLTYPE Next(ULONG count, s4::TTSMODEINFOA* modes, ULONG* fetched) override {
    ULONG n = 0;
    while (n < count && next_ < s_.modes) {
      modes[n] = {};
      modes[n].gModeID = ModeId(++next_);
      ++n;
    }
    // `fetched` is optional.
    if (fetched) *fetched = n;
    return n == count ? S_OK : S_FALSE;
  }
  HRESULT STDMETHODCALLTYPE Skip(ULONG) override { return E_NOTIMPL; }
  // Rewinds, so the next Next starts again from ModeId(1).
  HRESULT STDMETHODCALLTYPE Reset() override {
    next_ = 0;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE Clone(s4::ITTSEnumA**) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE Select(GUID mode, s4::ITTSCentralA** central, IUnknown* audio) override {
    char dir[MAX_PATH] = {};
    GetCurrentDirectoryA(MAX_PATH, dir);
    s_.directoryAtSelect = dir;
    SetCurrentDirectoryA("C:\\");  // an engine that moves the program elsewhere
    s_.selected = mode;
    s_.audioGiven = audio != nullptr;
    bool known = false;
    for (int i = 1; i <= s_.modes; ++i) known = known || IsEqualGUID(mode, ModeId(i));
    if (!known) return E_INVALIDARG;
    *central = new FakeCentral(s_);
    return S_OK;
  }

 private:
  Sapi4Script& s_;
  int next_ = 0;
};

// Registers both the audio destination class and the enumerator class; as in the SAPI 5 fixture,
// the script and host are declared before the registrations.
class Sapi4Fixture : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_HRESULT_SUCCEEDED(audio_.result());
    ASSERT_HRESULT_SUCCEEDED(enumerator_.result());
  }
  // Kind 4 selects the SAPI 4 engine.
  std::unique_ptr<SapiVoice> Engine() { return platform::MakeSapiVoice(4, HostFor(host_)); }
  // The engine's notices, as it sends them while messages are dispatched.
  void TextStarted() { script_.buffer->TextDataStarted(1); }
  void TextDone() { script_.buffer->TextDataDone(2, 0); }
  void Audio(bool on) { on ? script_.notify->AudioStart(3) : script_.notify->AudioStop(4); }

  Sapi4Script script_;
  HostLog host_;
  // The audio object is a plain Com answering only IID_IAudioMultiMediaDevice, counted in
  // audioLive.
  Registration audio_{s4::CLSID_MMAudioDest, [this] {
                        return static_cast<IUnknown*>(new Com<IUnknown>({s4::IID_IAudioMultiMediaDevice}, &script_.audioLive));
                      }};
  Registration enumerator_{s4::CLSID_TTSEnumerator,
                           [this] { return static_cast<IUnknown*>(new FakeEnum(script_)); }};
};

// Uses no fixture, so neither SAPI 4 class is registered and Start fails; Busy and Speak on the
// unstarted engine still have to be callable.
TEST(Sapi4OnWine, NoRuntimeNoStart) {
  HostLog host;
  auto engine = platform::MakeSapiVoice(4, HostFor(host));
  ASSERT_NE(engine, nullptr);
  EXPECT_FALSE(engine->Start(1, 0, 0));
  EXPECT_FALSE(engine->Busy(false));
  engine->Speak("nada");  // not started: nothing happens
}

// Voice 0 and 1 give mode 1, voice n in 1..3 gives mode n, and anything larger, even 2000000000,
// gives the last mode, 3. Every start passes an audio object to Select.
TEST_F(Sapi4Fixture, ModeByNumberTheLastWhenTooLarge) {
  struct Case {
    int voice, mode;
  } cases[] = {{0, 1}, {1, 1}, {2, 2}, {3, 3}, {7, 3}, {2000000000, 3}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.voice);
    auto engine = Engine();
    ASSERT_TRUE(engine->Start(c.voice, 0, 0));
    EXPECT_TRUE(IsEqualGUID(script_.selected, ModeId(c.mode)));
    EXPECT_TRUE(script_.audioGiven);
    engine->End();
  }
}

// With no modes, Next fetches nothing; the failed start still releases the audio and enumerator
// objects.
TEST_F(Sapi4Fixture, NoModesFailsAndReleasesEverything) {
  script_.modes = 0;
  auto engine = Engine();
  EXPECT_FALSE(engine->Start(1, 0, 0));
  EXPECT_EQ(script_.audioLive, 0);
  EXPECT_EQ(script_.enumLive, 0);
}

// A speed or pitch of 0 leaves that attribute untouched (it stays -1); any other value is set
// unchanged.
TEST_F(Sapi4Fixture, SpeedAndPitchOnlyWhenAsked) {
  struct Case {
    int speed, pitch;
    long speedSet, pitchSet;
  } cases[] = {{0, 0, -1, -1}, {180, 0, 180, -1}, {0, 120, -1, 120}, {150, 90, 150, 90}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.speed << " " << c.pitch);
    // Reset on every row, since the script outlives each engine.
    script_.speed = script_.pitch = -1;
    auto engine = Engine();
    ASSERT_TRUE(engine->Start(1, c.speed, c.pitch));
    EXPECT_EQ(script_.speed, c.speedSet);
    EXPECT_EQ(script_.pitch, c.pitchSet);
    engine->End();
  }
}

// The directory before Start is the one Select saw, and it is back after Start even though the
// fake moved to C:\.
TEST_F(Sapi4Fixture, StartKeepsTheCurrentDirectory) {
  char before[MAX_PATH] = {}, after[MAX_PATH] = {};
  GetCurrentDirectoryA(MAX_PATH, before);
  auto engine = Engine();
  ASSERT_TRUE(engine->Start(1, 0, 0));
  GetCurrentDirectoryA(MAX_PATH, after);
  EXPECT_STREQ(after, before);
  EXPECT_EQ(script_.directoryAtSelect, before);
}

// Texts are trimmed and control characters dropped before sending. A lone "7" goes out as "7."
// while "12" is unchanged, and an all-blank text is not sent. Sizes count the terminator: "Ol\xE1,
// mundo" has 10 bytes, so 11.
TEST_F(Sapi4Fixture, TextsAsTheEngineGetsThem) {
  auto engine = Engine();
  ASSERT_TRUE(engine->Start(1, 0, 0));
  engine->Speak("7");
  engine->Speak(" \t\r\n ");
  engine->Speak("  Ol\xE1, mundo\x01 ");
  engine->Speak("12");
  EXPECT_EQ(script_.texts, (std::vector<std::string>{"7.", "Ol\xE1, mundo", "12"}));
  EXPECT_EQ(script_.sizes, (std::vector<DWORD>{3, 11, 3}));
  // No text was pending, since the engine never reported one started, so Speak never waited.
  EXPECT_TRUE(host_.delays.empty());  // nothing was pending
  // With the key answering true, Speak sends nothing, and the count stays 3.
  host_.keyStops = true;
  engine->Speak("tecla");
  EXPECT_EQ(script_.texts.size(), 3u);
}

TEST_F(Sapi4Fixture, LongTextsAreCutToTheBuffer) {
  // 70000 bytes are cut to 63999, which is 64000 with the terminator. A text with nothing left
  // after cleaning yields no value.
  EXPECT_EQ(platform::Sapi4Text(std::string(70000, 'a'))->size(), 63999u);
  EXPECT_FALSE(platform::Sapi4Text("\x01\x02 ").has_value());
}

// Speak alone is not busy until the engine reports the text started. Busy(true) follows pending
// texts only, and Busy(false) follows the audio as well: after TextDone with audio on, the first
// is false and the second true. A second Speak while a text is pending waits 20 ms first. An extra
// TextDone does not go below zero, since one TextStarted makes Busy(true) true again.
TEST_F(Sapi4Fixture, BusyFollowsTheSinks) {
  auto engine = Engine();
  ASSERT_TRUE(engine->Start(1, 0, 0));
  engine->Speak("um");
  EXPECT_FALSE(engine->Busy(false));
  TextStarted();
  Audio(true);
  EXPECT_TRUE(engine->Busy(true));
  engine->Speak("dois");  // a text still pending: a short wait first
  EXPECT_EQ(host_.delays, std::vector<int>{20});
  TextDone();
  EXPECT_FALSE(engine->Busy(true));
  EXPECT_TRUE(engine->Busy(false));
  Audio(false);
  EXPECT_FALSE(engine->Busy(false));
  TextDone();  // never below zero
  TextStarted();
  EXPECT_TRUE(engine->Busy(true));
}

// Stopping with a pending text but no audio clears the pending count without resetting or waiting.
// With the audio running, Stop resets it once and waits 50 and then 150 ms.
TEST_F(Sapi4Fixture, StopResetsTheAudioOnlyWhileItRuns) {
  auto engine = Engine();
  ASSERT_TRUE(engine->Start(1, 0, 0));
  engine->Speak("um");
  TextStarted();
  engine->Stop();
  EXPECT_EQ(script_.audioResets, 0);
  EXPECT_TRUE(host_.delays.empty());
  EXPECT_FALSE(engine->Busy(true));
  TextStarted();
  Audio(true);
  engine->Stop();
  EXPECT_EQ(script_.audioResets, 1);
  EXPECT_EQ(host_.delays, (std::vector<int>{50, 150}));
  EXPECT_FALSE(engine->Busy(false));
}

// A failing TextData while audio runs resets the audio once and leaves the engine not busy.
TEST_F(Sapi4Fixture, AFailedTextStopsTheEngine) {
  auto engine = Engine();
  ASSERT_TRUE(engine->Start(1, 0, 0));
  engine->Speak("um");
  TextStarted();
  Audio(true);
  script_.textDataFails = true;
  engine->Speak("dois");
  EXPECT_EQ(script_.audioResets, 1);
  EXPECT_FALSE(engine->Busy(false));
}

// End unregisters with the key Register gave, and every audio, enumerator and central object is
// released.
TEST_F(Sapi4Fixture, EndUnregistersAndReleasesEverything) {
  auto engine = Engine();
  ASSERT_TRUE(engine->Start(1, 0, 0));
  EXPECT_EQ(script_.registeredKey, 4711u);
  engine->End();
  EXPECT_EQ(script_.unregisteredKey, 4711u);
  EXPECT_EQ(script_.notify, nullptr);
  EXPECT_EQ(script_.audioLive, 0);
  EXPECT_EQ(script_.enumLive, 0);
  EXPECT_EQ(script_.centralLive, 0);
  EXPECT_TRUE(host_.delays.empty());  // the end does not wait for speech
}

// Kind 4 with voice 2 selects ModeId(2), and the text reaches the engine as the same Windows-1252
// bytes, unconverted.
TEST_F(Sapi4Fixture, TheDispatcherReachesTheEngineForOtherKinds) {
  DispatcherScope scope;
  ASSERT_TRUE(EngineStart(2, 0, 0, 4));
  EXPECT_TRUE(IsEqualGUID(script_.selected, ModeId(2)));
  EngineSpeak("ol\xE1");
  EXPECT_EQ(script_.texts, std::vector<std::string>{"ol\xE1"});
  EngineEnd();
  EXPECT_EQ(script_.centralLive, 0);
}

}  // namespace
}  // namespace falare
