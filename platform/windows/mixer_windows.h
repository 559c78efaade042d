// The two Windows mixer backends' own hooks, for their tests: the multimedia mixer (winmm)
// reaches the system through a table of its functions, which a test may wrap to see and check
// every call; Core Audio reports each volume and mute call it makes, with its values and result,
// and takes its endpoint volumes and sessions from sources a test may replace.
#pragma once
#include <windows.h>
#include <audiopolicy.h>
#include <endpointvolume.h>
#include <mmdeviceapi.h>
#include <mmsystem.h>

#include <functional>
#include <string>

namespace falare::platform {

struct WinmmMixerCalls {
  UINT(WINAPI* getNumDevs)();
  MMRESULT(WINAPI* getDevCaps)(UINT_PTR id, LPMIXERCAPSA caps, UINT size);
  MMRESULT(WINAPI* open)(LPHMIXER mixer, UINT id, DWORD_PTR callback, DWORD_PTR instance, DWORD flags);
  MMRESULT(WINAPI* close)(HMIXER mixer);
  MMRESULT(WINAPI* getLineInfo)(HMIXEROBJ mixer, LPMIXERLINEA line, DWORD flags);
  MMRESULT(WINAPI* getLineControls)(HMIXEROBJ mixer, LPMIXERLINECONTROLSA controls, DWORD flags);
  MMRESULT(WINAPI* getControlDetails)(HMIXEROBJ mixer, LPMIXERCONTROLDETAILS details, DWORD flags);
  MMRESULT(WINAPI* setControlDetails)(HMIXEROBJ mixer, LPMIXERCONTROLDETAILS details, DWORD flags);
};

// The table the winmm backend calls through (the system's functions unless a test changed it).
WinmmMixerCalls& WinmmMixerFunctions();
// The system's own functions.
WinmmMixerCalls SystemWinmmMixerFunctions();

// Receives one line per Core Audio call that reads or changes a level or a mute, e.g.
// "SetChannelVolumeLevelScalar(1, 0.500008) = 0x0". Empty: no report (the normal case).
void SetCoreAudioTrace(std::function<void(const std::string&)> trace);

// Where the Core Audio backend finds an endpoint's session manager: the endpoint's own, or, for
// a test, another source of sessions. Null restores the endpoint's own. Mixers opened before the
// change keep the manager they found.
using CoreAudioSessionSource = HRESULT (*)(IMMDevice* endpoint, IAudioSessionManager2** manager);
void SetCoreAudioSessionSource(CoreAudioSessionSource source);
// Likewise for an endpoint's volume and mute, taken when a mixer is opened.
using CoreAudioVolumeSource = HRESULT (*)(IMMDevice* endpoint, IAudioEndpointVolume** volume);
void SetCoreAudioVolumeSource(CoreAudioVolumeSource source);

}  // namespace falare::platform
