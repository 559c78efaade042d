// An endpoint that tells its channels, as Windows does (Wine 8 does not): per-channel levels
// through IAudioEndpointVolume. A scripted endpoint volume stands in for the endpoint's own (the
// endpoint itself is Wine's "Falso").
#include <gtest/gtest.h>

#include <windows.h>
#include <endpointvolume.h>
#include <mmdeviceapi.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "platform/mixer.h"
#include "platform/windows/mixer_windows.h"

namespace falare::platform {
namespace {

// A two-channel endpoint volume that supports only channel count, per-channel levels and mute; the
// other methods answer E_NOTIMPL. AddRef and Release return fixed counts because the single
// instance is a global that is never freed.
class FakeEndpointVolume : public IAudioEndpointVolume {
 public:
  std::vector<float> levels{1.0f, 0.5f};
  BOOL mute = FALSE;
  // 99 is past both channels, so by default no channel is refused.
  UINT refusedChannel = 99;  // a channel whose level the device does not take

  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID, void** out) override { return *out = nullptr, E_NOINTERFACE; }
  ULONG STDMETHODCALLTYPE AddRef() override { return 2; }
  ULONG STDMETHODCALLTYPE Release() override { return 1; }
  HRESULT STDMETHODCALLTYPE RegisterControlChangeNotify(IAudioEndpointVolumeCallback*) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE UnregisterControlChangeNotify(IAudioEndpointVolumeCallback*) override { return E_NOTIMPL; }
  // The count reported here is what makes the destination line report two channels.
  HRESULT STDMETHODCALLTYPE GetChannelCount(UINT* n) override { return *n = static_cast<UINT>(levels.size()), S_OK; }
  HRESULT STDMETHODCALLTYPE SetMasterVolumeLevel(FLOAT, LPCGUID) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE SetMasterVolumeLevelScalar(FLOAT, LPCGUID) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE GetMasterVolumeLevel(FLOAT*) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE GetMasterVolumeLevelScalar(FLOAT*) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE SetChannelVolumeLevel(UINT, FLOAT, LPCGUID) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE SetChannelVolumeLevelScalar(UINT c, FLOAT v, LPCGUID) override {
    // Refuses a channel out of range, a level outside 0..1, or the channel set as refused;
    // anything else is stored.
    if (c >= levels.size() || v < 0 || v > 1 || c == refusedChannel) return E_INVALIDARG;
    return levels[c] = v, S_OK;
  }
  HRESULT STDMETHODCALLTYPE GetChannelVolumeLevel(UINT, FLOAT*) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE GetChannelVolumeLevelScalar(UINT c, FLOAT* v) override {
    if (c >= levels.size()) return E_INVALIDARG;
    return *v = levels[c], S_OK;
  }
  HRESULT STDMETHODCALLTYPE SetMute(WINBOOL m, LPCGUID) override { return mute = m, S_OK; }
  HRESULT STDMETHODCALLTYPE GetMute(WINBOOL* m) override { return *m = mute, S_OK; }
  HRESULT STDMETHODCALLTYPE GetVolumeStepInfo(UINT*, UINT*) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE VolumeStepUp(LPCGUID) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE VolumeStepDown(LPCGUID) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE QueryHardwareSupport(DWORD*) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE GetVolumeRange(FLOAT*, FLOAT*, FLOAT*) override { return E_NOTIMPL; }
} endpoint;

// Gives the same global endpoint volume to every device, whichever device is asked for.
HRESULT ScriptedVolume(IMMDevice*, IAudioEndpointVolume** out) {
  *out = &endpoint;
  return S_OK;
}

TEST(CoreAudioChannels, EachChannelIsReadAndWrittenOnItsOwn) {
  const char* pulse = std::getenv("FALARE_TEST_PULSE");
  if (!pulse || std::string(pulse) != "1") GTEST_SKIP() << "no test sound server (FALARE_TEST_PULSE)";
  CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
  // Installed before the endpoints are listed and opened, so the opened device uses the scripted
  // endpoint volume.
  SetCoreAudioVolumeSource(ScriptedVolume);
  std::vector<std::string> trace;
  SetCoreAudioTrace([&](const std::string& line) {
    // Channel-count lines are dropped, so the trace shows only the level calls.
    if (line.rfind("GetChannelCount", 0) != 0) trace.push_back(line);
  });
  {
    std::unique_ptr<MixerDevice> m;
    for (auto& entry : ListCoreAudioMixers()) {
      MixerCaps caps;
      if (entry->GetCaps(caps) == MixerOk && caps.name == "Falso") ASSERT_EQ(entry->Open(m), MixerOk);
    }
    ASSERT_TRUE(m) << "no endpoint \"Falso\"";
    MixerLine line;
    ASSERT_EQ(m->GetDestination(0, line), MixerOk);
    EXPECT_EQ(line.channels, 2u);
    std::vector<MixerControl> c;
    ASSERT_EQ(m->GetLineControls(line.lineId, c), MixerOk);
    ASSERT_EQ(c.size(), 2u);

    MixerControlDetails d;
    d.controlId = c[0].controlId;
    d.channels = 2;
    ASSERT_EQ(m->GetControlDetails(d, MixerDetails::Value), MixerOk);
    EXPECT_EQ(d.values, (std::vector<std::int32_t>{65535, 32768}));  // 0.5 of 65535, rounded
    d.channels = 1;
    ASSERT_EQ(m->GetControlDetails(d, MixerDetails::Value), MixerOk);
    EXPECT_EQ(d.values, std::vector<std::int32_t>{65535});  // the loudest channel

    // L = 50 %, R unchanged: each channel gets its own call, in order.
    d.channels = 2;
    d.values = {32768, 65535};
    trace.clear();
    ASSERT_EQ(m->SetControlDetails(d), MixerOk);
    // 32768 scales to 32768/65535 = 0.500008 and 65535 to 1.0. Each channel gets its own call,
    // channel 0 first.
    EXPECT_EQ(trace, (std::vector<std::string>{"SetChannelVolumeLevelScalar(0, 0.500008) = 0x0",
                                               "SetChannelVolumeLevelScalar(1, 1.000000) = 0x0"}));
    EXPECT_NEAR(endpoint.levels[0], 32768.0 / 65535.0, 1e-6);
    EXPECT_FLOAT_EQ(endpoint.levels[1], 1.0f);

    // One value sets every channel.
    d.channels = 1;
    d.values = {0};
    ASSERT_EQ(m->SetControlDetails(d), MixerOk);
    // A single value is written to each of the endpoint's channels.
    EXPECT_EQ(endpoint.levels, (std::vector<float>{0.0f, 0.0f}));

    // A channel the device refuses ends the write with an error.
    endpoint.refusedChannel = 1;
    d.channels = 2;
    d.values = {100, 200};
    // Channel 1 answers E_INVALIDARG, and the backend reports that as MixerErrInvalValue.
    EXPECT_EQ(m->SetControlDetails(d), MixerErrInvalValue);
    // Restored, so no channel is refused in the steps that follow.
    endpoint.refusedChannel = 99;
    d.channels = 3;
    d.values = {1, 2, 3};
    // Three channels is more than the endpoint's two, so both the write and the read are refused.
    EXPECT_EQ(m->SetControlDetails(d), MixerErrInvalParam);
    EXPECT_EQ(m->GetControlDetails(d, MixerDetails::Value), MixerErrInvalParam);
  }
  SetCoreAudioTrace({});
  SetCoreAudioVolumeSource(nullptr);
  CoUninitialize();
}

}  // namespace
}  // namespace falare::platform
