// The applications' audio sessions as source lines of a Core Audio endpoint. Wine cannot list
// sessions, so a scripted session manager stands in for the endpoint's own (the endpoint itself
// is Wine's "Falso"); the test changes the sessions between calls as programs start and end.
#include <gtest/gtest.h>

#include <windows.h>
#include <audiopolicy.h>
#include <mmdeviceapi.h>

#include <cmath>
#include <cstdlib>
#include <cwchar>
#include <string>
#include <vector>

#include "platform/mixer.h"
#include "platform/text.h"
#include "platform/windows/mixer_windows.h"

namespace falare::platform {
namespace {

// Copies the string, terminator included, into memory from CoTaskMemAlloc; by COM convention the
// caller frees it with CoTaskMemFree.
LPWSTR TaskCopy(const std::wstring& s) {
  auto* p = static_cast<LPWSTR>(CoTaskMemAlloc((s.size() + 1) * sizeof(wchar_t)));
  std::wmemcpy(p, s.c_str(), s.size() + 1);
  return p;
}

// One scripted session; lives as long as the test (its reference count is not used to free it).
class FakeSession : public IAudioSessionControl2, public ISimpleAudioVolume {
 public:
  FakeSession(std::wstring instance, std::wstring display, DWORD pid, bool system, AudioSessionState state)
      : instance(std::move(instance)), display(std::move(display)), pid(pid), system(system), state(state) {}

  // instance is what GetSessionInstanceIdentifier returns; display is what GetDisplayName returns.
  std::wstring instance, display;
  DWORD pid;
  bool system;
  AudioSessionState state;
  float level = 0.25f;
  BOOL mute = FALSE;

  // IUnknown and both session-control interfaces give the control side, and ISimpleAudioVolume
  // gives the volume side of the same object. This is how a volume is reached from a session the
  // enumerator lists.
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** out) override {
    if (iid == __uuidof(IUnknown) || iid == __uuidof(IAudioSessionControl) || iid == __uuidof(IAudioSessionControl2))
      *out = static_cast<IAudioSessionControl2*>(this);
    else if (iid == __uuidof(ISimpleAudioVolume))
      *out = static_cast<ISimpleAudioVolume*>(this);
    else
      return *out = nullptr, E_NOINTERFACE;
    return S_OK;
  }
  ULONG STDMETHODCALLTYPE AddRef() override { return 2; }
  ULONG STDMETHODCALLTYPE Release() override { return 1; }
  HRESULT STDMETHODCALLTYPE GetState(AudioSessionState* s) override { return *s = state, S_OK; }
  HRESULT STDMETHODCALLTYPE GetDisplayName(LPWSTR* s) override { return *s = TaskCopy(display), S_OK; }
  HRESULT STDMETHODCALLTYPE SetDisplayName(LPCWSTR, LPCGUID) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE GetIconPath(LPWSTR*) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE SetIconPath(LPCWSTR, LPCGUID) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE GetGroupingParam(GUID*) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE SetGroupingParam(LPCGUID, LPCGUID) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE RegisterAudioSessionNotification(IAudioSessionEvents*) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE UnregisterAudioSessionNotification(IAudioSessionEvents*) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE GetSessionIdentifier(LPWSTR*) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE GetSessionInstanceIdentifier(LPWSTR* s) override { return *s = TaskCopy(instance), S_OK; }
  HRESULT STDMETHODCALLTYPE GetProcessId(DWORD* p) override { return *p = pid, S_OK; }
  // S_OK marks a system-sounds session; S_FALSE marks any other.
  HRESULT STDMETHODCALLTYPE IsSystemSoundsSession() override { return system ? S_OK : S_FALSE; }
  HRESULT STDMETHODCALLTYPE SetDuckingPreference(WINBOOL) override { return E_NOTIMPL; }
  // Like the endpoint's per-channel levels, a session's level is refused outside 0..1.
  HRESULT STDMETHODCALLTYPE SetMasterVolume(float v, LPCGUID) override {
    if (v < 0 || v > 1) return E_INVALIDARG;
    return level = v, S_OK;
  }
  HRESULT STDMETHODCALLTYPE GetMasterVolume(float* v) override { return *v = level, S_OK; }
  HRESULT STDMETHODCALLTYPE SetMute(WINBOOL m, LPCGUID) override { return mute = m, S_OK; }
  HRESULT STDMETHODCALLTYPE GetMute(WINBOOL* m) override { return *m = mute, S_OK; }
};

// The sessions the scripted manager lists at the next call, in order.
std::vector<FakeSession*> listed;

// Serves the sessions copied at the most recent GetSessionEnumerator. It is a single global, so
// each new enumeration replaces the previous list.
class FakeEnumerator : public IAudioSessionEnumerator {
 public:
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID, void** out) override { return *out = nullptr, E_NOINTERFACE; }
  ULONG STDMETHODCALLTYPE AddRef() override { return 2; }
  ULONG STDMETHODCALLTYPE Release() override { return 1; }
  HRESULT STDMETHODCALLTYPE GetCount(int* n) override { return *n = static_cast<int>(sessions.size()), S_OK; }
  // An index outside the snapshot gets E_INVALIDARG.
  HRESULT STDMETHODCALLTYPE GetSession(int i, IAudioSessionControl** s) override {
    if (i < 0 || i >= static_cast<int>(sessions.size())) return E_INVALIDARG;
    *s = sessions[i];
    return S_OK;
  }
  std::vector<FakeSession*> sessions;
} enumerator;

// Only session enumeration is implemented; every other method answers E_NOTIMPL.
class FakeManager : public IAudioSessionManager2 {
 public:
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID, void** out) override { return *out = nullptr, E_NOINTERFACE; }
  ULONG STDMETHODCALLTYPE AddRef() override { return 2; }
  ULONG STDMETHODCALLTYPE Release() override { return 1; }
  HRESULT STDMETHODCALLTYPE GetAudioSessionControl(LPCGUID, DWORD, IAudioSessionControl**) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE GetSimpleAudioVolume(LPCGUID, DWORD, ISimpleAudioVolume**) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE GetSessionEnumerator(IAudioSessionEnumerator** e) override {
    enumerator.sessions = listed;  // a snapshot, as the system's enumerator is
    *e = &enumerator;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE RegisterSessionNotification(IAudioSessionNotification*) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE UnregisterSessionNotification(IAudioSessionNotification*) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE RegisterDuckNotification(LPCWSTR, IAudioVolumeDuckNotification*) override {
    return E_NOTIMPL;
  }
  HRESULT STDMETHODCALLTYPE UnregisterDuckNotification(IAudioVolumeDuckNotification*) override { return E_NOTIMPL; }
} manager;

// Gives the same scripted manager to every device, so whatever listed holds is what each device
// enumerates.
HRESULT ScriptedSessions(IMMDevice*, IAudioSessionManager2** out) {
  *out = &manager;
  return S_OK;
}

TEST(CoreAudioSessions, SessionsAreSourceLinesFoundAgainByTheirInstance) {
  const char* pulse = std::getenv("FALARE_TEST_PULSE");
  if (!pulse || std::string(pulse) != "1") GTEST_SKIP() << "no test sound server (FALARE_TEST_PULSE)";
  CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
  // The five sessions are: an active one with a plain name, the inactive system-sounds session
  // with a resource-string name, an expired one, this process's own with no name, and an active
  // one with a resource-string name.
  FakeSession browser(L"inst-1", L"Navegador", 0, false, AudioSessionStateActive);
  FakeSession sounds(L"inst-2", L"@%SystemRoot%\\System32\\AudioSrv.Dll,-202", 0, true, AudioSessionStateInactive);
  FakeSession gone(L"inst-3", L"Encerrado", 0, false, AudioSessionStateExpired);
  FakeSession own(L"inst-4", L"", GetCurrentProcessId(), false, AudioSessionStateActive);
  FakeSession unnamed(L"inst-5", L"@recurso.dll,-1", 0, false, AudioSessionStateActive);
  listed = {&browser, &sounds, &gone, &own, &unnamed};
  SetCoreAudioSessionSource(ScriptedSessions);
  std::vector<std::string> trace;
  SetCoreAudioTrace([&](const std::string& line) { trace.push_back(line); });
  {
    std::unique_ptr<MixerDevice> m;
    for (auto& entry : ListCoreAudioMixers()) {
      MixerCaps caps;
      if (entry->GetCaps(caps) == MixerOk && caps.name == "Falso") ASSERT_EQ(entry->Open(m), MixerOk);
    }
    ASSERT_TRUE(m) << "no endpoint \"Falso\"";
    MixerLine dest;
    ASSERT_EQ(m->GetDestination(0, dest), MixerOk);
    ASSERT_EQ(dest.connections, 4u);  // the expired session is left out

    std::vector<MixerLine> lines(4);
    // Expected names in listing order: the plain display name, the fixed system-sounds name,
    // "test_win_mixer" for this process's unnamed session, and "?" for the resource-string name.
    const std::string names[] = {"Navegador", std::string("Sons do sistema"_w), "test_win_mixer", "?"};
    for (std::uint32_t s = 0; s < 4; ++s) {
      ASSERT_EQ(m->GetSource(0, s, lines[s]), MixerOk);
      EXPECT_EQ(lines[s].name, names[s]);
      // Each session line has one channel and two controls.
      EXPECT_EQ(lines[s].channels, 1u);
      EXPECT_EQ(lines[s].controls, 2u);
      EXPECT_NE(lines[s].lineId, dest.lineId);
    }
    std::vector<MixerControl> c;
    ASSERT_EQ(m->GetLineControls(lines[0].lineId, c), MixerOk);
    ASSERT_EQ(c.size(), 2u);
    EXPECT_EQ(c[0].name, "Volume");
    EXPECT_EQ(c[1].name, "Mudo");

    // The session's own level, scaled to 0..65535 and back.
    MixerControlDetails d;
    d.controlId = c[0].controlId;
    ASSERT_EQ(m->GetControlDetails(d, MixerDetails::Value), MixerOk);
    EXPECT_EQ(d.values, std::vector<std::int32_t>{16384});  // 0.25 of 65535, rounded
    d.values = {32768};
    trace.clear();
    ASSERT_EQ(m->SetControlDetails(d), MixerOk);
    // A write makes exactly one call, to that session's own ISimpleAudioVolume.
    EXPECT_EQ(trace, std::vector<std::string>{"ISimpleAudioVolume::SetMasterVolume(0.500008) = 0x0"});
    EXPECT_NEAR(browser.level, 32768.0 / 65535.0, 1e-6);
    EXPECT_FLOAT_EQ(sounds.level, 0.25f);  // no other session moved
    MixerControlDetails mute;
    mute.controlId = c[1].controlId;
    mute.values = {1};
    ASSERT_EQ(m->SetControlDetails(mute), MixerOk);
    EXPECT_TRUE(browser.mute);
    d.channels = 2;
    d.values = {1, 2};
    // A session line has one channel, so two values are refused.
    EXPECT_EQ(m->SetControlDetails(d), MixerErrInvalParam);
    d.channels = 1;

    // The browser ends: its line and controls are gone, the others move up.
    listed = {&sounds, &own, &unnamed};
    MixerLine first;
    ASSERT_EQ(m->GetSource(0, 0, first), MixerOk);
    EXPECT_EQ(first.name, names[1]);
    // A line's id follows its session instance, not its position: the system-sounds line keeps its
    // old id although it now sits at index 0.
    EXPECT_EQ(first.lineId, lines[1].lineId);
    // Controls that belonged to a session no longer listed are refused.
    EXPECT_EQ(m->GetControlDetails(d, MixerDetails::Value), MixerErrInvalControl);
    EXPECT_EQ(m->SetControlDetails(mute), MixerErrInvalControl);
    std::vector<MixerControl> none;
    EXPECT_EQ(m->GetLineControls(lines[0].lineId, none), MixerErrInvalLine);
    // Only three sources are left, so index 3 is out of range.
    EXPECT_EQ(m->GetSource(0, 3, first), MixerErrInvalLine);

    // It comes back (the same session): found again under its old line.
    listed = {&sounds, &own, &unnamed, &browser};
    MixerLine back;
    ASSERT_EQ(m->GetSource(0, 3, back), MixerOk);
    // The same instance gets back its old line id, now at index 3, and its level is still the
    // 32768 written earlier.
    EXPECT_EQ(back.lineId, lines[0].lineId);
    ASSERT_EQ(m->GetControlDetails(d, MixerDetails::Value), MixerOk);
    EXPECT_EQ(d.values, std::vector<std::int32_t>{32768});
  }
  // The hooks are removed only after the device has been destroyed at the end of the block.
  SetCoreAudioTrace({});
  SetCoreAudioSessionSource(nullptr);
  CoUninitialize();
}

}  // namespace
}  // namespace falare::platform
