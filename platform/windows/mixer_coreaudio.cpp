// The machine's audio endpoints through Core Audio (Windows Vista and later), where the
// multimedia mixer functions reach only the calling program's own volume. Every active endpoint
// is one mixer device (playback endpoints first, then recording ones, the default one of each
// first), with one destination line: the endpoint itself, "Reprodução" or "Gravação". Its
// controls are "Volume" (a fader, 0..65535 per channel, the endpoint's audio-tapered level, as
// the system's own volume slider shows it) and "Mudo" (a switch). The applications' audio
// sessions on the endpoint are its source lines, each with its own "Volume" and "Mudo".
//
// Sessions are found again by their instance identifier at every call, so values are fresh and a
// session that ended is an error code. A call the system does not implement answers
// MixerErrNotSupported; an endpoint that was removed or disabled answers MixerErrNoDriver.
#include <windows.h>
#include <initguid.h>
#include <audiopolicy.h>
#include <endpointvolume.h>
#include <functiondiscoverykeys_devpkey.h>
#include <mmdeviceapi.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <mutex>

#include "platform/mixer.h"
#include "platform/text.h"
#include "platform/windows/mixer_windows.h"

namespace falare::platform {

namespace {

// An owned COM interface pointer.
template <class T>
class Com {
 public:
  Com() = default;
  // Copying adds a reference, so every Com holds exactly one reference of its own and releases it
  // in its destructor.
  Com(const Com& o) : p_(o.p_) {
    if (p_) p_->AddRef();
  }
  // The parameter is taken by value, so the copy constructor has already added a reference;
  // swapping hands the old pointer to the parameter, which releases it on return. Assigning an
  // object to itself works the same way.
  Com& operator=(Com o) {
    std::swap(p_, o.p_);
    return *this;
  }
  ~Com() { Reset(); }
  T* operator->() const { return p_; }
  T* Get() const { return p_; }
  // Releases whatever is held before handing out the slot, so an out-parameter call such as Item
  // or Activate never leaks a previous interface; the reference the call writes into the slot then
  // belongs to this object.
  T** Put() {
    Reset();
    return &p_;
  }
  // For calls such as QueryInterface and CoCreateInstance, whose out-parameter is void**.
  void** PutVoid() { return reinterpret_cast<void**>(Put()); }
  explicit operator bool() const { return p_ != nullptr; }
  void Reset() {
    if (p_) p_->Release();
    p_ = nullptr;
  }

 private:
  T* p_ = nullptr;
};

// COM for the calling thread while the object lives. A thread already in another apartment
// keeps it (COM is usable there too).
class ComScope {
 public:
  // CoInitializeEx succeeds both when it initializes COM and when the thread is already in the
  // same apartment; both need a matching CoUninitialize. A thread in a multithreaded apartment
  // gets RPC_E_CHANGED_MODE, so owns_ stays false and nothing is undone.
  ComScope() : owns_(SUCCEEDED(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED))) {}
  ~ComScope() {
    if (owns_) CoUninitialize();
  }
  ComScope(const ComScope&) = delete;
  ComScope& operator=(const ComScope&) = delete;

 private:
  bool owns_;
};

// A string the system allocated with CoTaskMemAlloc.
class TaskString {
 public:
  ~TaskString() { CoTaskMemFree(p_); }
  // Frees any earlier string first, so the same object can be passed to a second call.
  LPWSTR* Put() {
    CoTaskMemFree(p_);
    p_ = nullptr;
    return &p_;
  }
  // Copies the text; a call that never wrote the string gives an empty one.
  std::wstring Get() const { return p_ ? std::wstring(p_) : std::wstring(); }

 private:
  LPWSTR p_ = nullptr;
};

// Allocated once and never deleted, so the mutex still exists while other static objects are
// destroyed at exit.
std::mutex& TraceMutex() {
  static std::mutex* m = new std::mutex;
  return *m;
}
// Read and written only under TraceMutex; an empty function means tracing is off.
std::function<void(const std::string&)>& TraceHook() {
  static auto* hook = new std::function<void(const std::string&)>;
  return *hook;
}

// The session manager comes from activating it on the endpoint; this is the default the session
// source slot holds.
HRESULT EndpointSessions(IMMDevice* endpoint, IAudioSessionManager2** manager) {
  return endpoint->Activate(__uuidof(IAudioSessionManager2), CLSCTX_ALL, nullptr, reinterpret_cast<void**>(manager));
}

// Atomic so that SetCoreAudioSessionSource can replace the function while another thread is
// reading it in Sessions.
std::atomic<CoreAudioSessionSource>& SessionSourceSlot() {
  static std::atomic<CoreAudioSessionSource> slot{EndpointSessions};
  return slot;
}
CoreAudioSessionSource SessionSource() { return SessionSourceSlot().load(); }

// Default source of the endpoint's volume interface, used by CoreAudioEntry::Open.
HRESULT EndpointVolume(IMMDevice* endpoint, IAudioEndpointVolume** volume) {
  return endpoint->Activate(__uuidof(IAudioEndpointVolume), CLSCTX_ALL, nullptr, reinterpret_cast<void**>(volume));
}

std::atomic<CoreAudioVolumeSource>& VolumeSourceSlot() {
  static std::atomic<CoreAudioVolumeSource> slot{EndpointVolume};
  return slot;
}

// Hands hr back unchanged, so it can wrap any call inline. The hook is copied under the lock and
// called after the lock is released, so a hook that itself calls SetCoreAudioTrace does not
// deadlock on the non-recursive mutex. Text longer than the buffers is cut off; a successful
// GetMute gives "GetMute() = 0x0".
HRESULT Traced(HRESULT hr, const char* format, ...) {
  std::function<void(const std::string&)> hook;
  {
    std::lock_guard lock(TraceMutex());
    hook = TraceHook();
  }
  if (!hook) return hr;
  char call[160];
  va_list args;
  va_start(args, format);
  std::vsnprintf(call, sizeof call, format, args);
  va_end(args);
  char line[200];
  std::snprintf(line, sizeof line, "%s = 0x%lx", call, static_cast<unsigned long>(hr));
  hook(line);
  return hr;
}

// Maps a COM result onto the mixer's error codes; for example AUDCLNT_E_DEVICE_INVALIDATED, an
// endpoint unplugged after opening, becomes MixerErrNoDriver like a removed device.
std::uint32_t FromHresult(HRESULT hr) {
  if (SUCCEEDED(hr)) return MixerOk;
  switch (hr) {
    case E_NOTIMPL:
    case E_NOINTERFACE: return MixerErrNotSupported;
    case E_OUTOFMEMORY: return MixerErrNoMem;
    case E_INVALIDARG: return MixerErrInvalValue;
    case AUDCLNT_E_DEVICE_INVALIDATED:
    case HRESULT_FROM_WIN32(ERROR_NOT_FOUND): return MixerErrNoDriver;
    default: return MixerErrError;
  }
}

// The first call only measures, the second converts; a character missing from code page 1252
// becomes "?", and a failed measurement gives "?" alone.
std::string ToCp1252(const std::wstring& text) {
  if (text.empty()) return {};
  int size = WideCharToMultiByte(1252, 0, text.data(), static_cast<int>(text.size()), nullptr, 0, "?", nullptr);
  if (size <= 0) return "?";
  std::string out(static_cast<std::size_t>(size), '\0');
  WideCharToMultiByte(1252, 0, text.data(), static_cast<int>(text.size()), out.data(), size, "?", nullptr);
  return out;
}

// The endpoint's name as the system shows it ("Alto-falantes (Realtek...)").
std::string FriendlyName(IMMDevice* device) {
  Com<IPropertyStore> store;
  if (FAILED(device->OpenPropertyStore(STGM_READ, store.Put()))) return "?";
  PROPVARIANT value;
  PropVariantInit(&value);
  std::string name = "?";
  if (SUCCEEDED(store->GetValue(PKEY_Device_FriendlyName, &value)) && value.vt == VT_LPWSTR && value.pwszVal)
    name = ToCp1252(value.pwszVal);
  PropVariantClear(&value);
  return name;
}

// Empty on failure; EndpointsOf drops endpoints without an identifier.
std::wstring DeviceId(IMMDevice* device) {
  TaskString id;
  if (FAILED(device->GetId(id.Put()))) return {};
  return id.Get();
}

struct Endpoint {
  std::wstring id;
  std::string name;
  EDataFlow flow;
};

// Needs COM on the calling thread, so each caller holds a ComScope while it runs.
HRESULT MakeEnumerator(Com<IMMDeviceEnumerator>& out) {
  return CoCreateInstance(__uuidof(MMDeviceEnumerator), nullptr, CLSCTX_ALL, __uuidof(IMMDeviceEnumerator),
                          out.PutVoid());
}

// Active endpoints of one direction, the default one first, the others by name.
std::vector<Endpoint> EndpointsOf(IMMDeviceEnumerator* enumerator, EDataFlow flow) {
  std::vector<Endpoint> out;
  Com<IMMDeviceCollection> collection;
  if (FAILED(enumerator->EnumAudioEndpoints(flow, DEVICE_STATE_ACTIVE, collection.Put()))) return out;
  UINT count = 0;
  if (FAILED(collection->GetCount(&count))) return out;
  for (UINT i = 0; i < count; ++i) {
    Com<IMMDevice> device;
    if (FAILED(collection->Item(i, device.Put()))) continue;
    std::wstring id = DeviceId(device.Get());
    if (!id.empty()) out.push_back({id, FriendlyName(device.Get()), flow});
  }
  std::wstring defaultId;
  Com<IMMDevice> def;
  // The default for the console role; when there is none, defaultId stays empty and, since every
  // listed identifier is non-empty, no endpoint is taken for the default.
  if (SUCCEEDED(enumerator->GetDefaultAudioEndpoint(flow, eConsole, def.Put()))) defaultId = DeviceId(def.Get());
  // The identifier breaks ties between endpoints with the same name, so the order, and with it
  // each mixer's place in the list, is the same from one listing to the next.
  std::sort(out.begin(), out.end(), [&](const Endpoint& a, const Endpoint& b) {
    bool da = a.id == defaultId, db = b.id == defaultId;
    if (da != db) return da;
    if (a.name != b.name) return a.name < b.name;
    return a.id < b.id;
  });
  return out;
}

// An application's audio session on the endpoint.
struct Session {
  std::wstring instance;  // names the session across enumerations
  std::string name;       // Windows-1252
  Com<IAudioSessionControl> control;
};

// The name of the program that owns a session: its display name, else its program file's name.
std::string SessionName(IAudioSessionControl* control) {
  // The system sounds session is named before its display name is looked at.
  Com<IAudioSessionControl2> control2;
  if (SUCCEEDED(control->QueryInterface(__uuidof(IAudioSessionControl2), control2.PutVoid())) &&
      control2->IsSystemSoundsSession() == S_OK)
    return std::string("Sons do sistema"_w);
  TaskString display;
  // A name beginning with "@" points into a resource file; the program's file name says more.
  if (SUCCEEDED(control->GetDisplayName(display.Put()))) {
    std::wstring text = display.Get();
    if (!text.empty() && text[0] != L'@') return ToCp1252(text);
  }
  // Without a usable display name the owner process's file name is used, when the process can be
  // opened.
  DWORD pid = 0;
  if (control2 && SUCCEEDED(control2->GetProcessId(&pid)) && pid != 0) {
    if (HANDLE process = OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, pid)) {
      wchar_t path[MAX_PATH];
      DWORD size = MAX_PATH;
      BOOL ok = QueryFullProcessImageNameW(process, 0, path, &size);
      CloseHandle(process);
      if (ok) {
        // size now holds the length written, without the terminator. "C:\\Apps\\player.exe"
        // becomes "player"; a name whose only dot is its first character keeps it.
        std::wstring file(path, size);
        std::size_t slash = file.find_last_of(L"\\/");
        if (slash != std::wstring::npos) file.erase(0, slash + 1);
        std::size_t dot = file.rfind(L'.');
        if (dot != std::wstring::npos && dot > 0) file.erase(dot);
        if (!file.empty()) return ToCp1252(file);
      }
    }
  }
  return "?";
}

enum Which : std::uint32_t { kVolume = 0, kMute = 1 };
constexpr std::uint32_t kControlsPerLine = 4;
constexpr std::uint32_t kDestinationLine = 1;  // line identifiers of sessions follow
constexpr std::int32_t kLevelMax = 65535;

// Clamps before scaling, so out-of-range levels give 0 or 65535; 0.5 gives lround(32767.5) =
// 32768.
std::int32_t FromScalar(float level) {
  return static_cast<std::int32_t>(std::lround(std::clamp(level, 0.0f, 1.0f) * kLevelMax));
}
// 65535 gives 1.0 and 32768 about 0.50001; SetControlDetails has already kept values within
// 0..65535.
float ToScalar(std::int32_t value) { return static_cast<float>(value) / kLevelMax; }

std::vector<MixerControl> ControlsOf(std::uint32_t lineId) {
  std::uint32_t base = lineId * kControlsPerLine;
  return {{base + kVolume, kMixerClassFader | kMixerUnitsUnsigned, 0, "Volume", 0, kLevelMax},
          {base + kMute, kMixerClassSwitch | kMixerUnitsBoolean, 0, "Mudo", 0, 1}};
}

// One opened endpoint. Every public call takes mutex_ and checks that the endpoint is still active
// before anything else; session lines are found again on each call through Sessions and
// sessionIds_.
class CoreAudioMixer : public MixerDevice {
 public:
  CoreAudioMixer(Com<IMMDevice> device, Com<IAudioEndpointVolume> volume, EDataFlow flow)
      : device_(std::move(device)), volume_(std::move(volume)), flow_(flow) {}

  // Reports at least one channel even when ChannelCount answers 0; connections is the number of
  // sessions at this moment and may differ at the next call.
  std::uint32_t GetDestination(std::uint32_t destination, MixerLine& line) override {
    std::lock_guard lock(mutex_);
    if (std::uint32_t r = Alive(); r != MixerOk) return r;
    if (destination != 0) return MixerErrInvalLine;
    std::vector<Session> sessions = Sessions();
    line.destination = 0;
    line.source = 0;
    line.lineId = kDestinationLine;
    line.name = std::string(flow_ == eRender ? "Reprodução"_w : "Gravação"_w);
    line.channels = std::max<std::uint32_t>(1, ChannelCount());
    line.connections = static_cast<std::uint32_t>(sessions.size());
    line.controls = 2;
    return MixerOk;
  }

  // source is a position in the current session list, which shifts as sessions come and go; the
  // lineId it reports stays the same for the same session.
  std::uint32_t GetSource(std::uint32_t destination, std::uint32_t source, MixerLine& line) override {
    std::lock_guard lock(mutex_);
    if (std::uint32_t r = Alive(); r != MixerOk) return r;
    if (destination != 0) return MixerErrInvalLine;
    std::vector<Session> sessions = Sessions();
    if (source >= sessions.size()) return MixerErrInvalLine;
    const Session& s = sessions[source];
    line.destination = 0;
    line.source = source;
    line.lineId = SessionLineId(s.instance);
    line.name = s.name;
    line.channels = 1;
    line.connections = 0;
    line.controls = 2;
    return MixerOk;
  }

  // A session line is only answered while its session still exists; the controls themselves follow
  // from the line identifier alone.
  std::uint32_t GetLineControls(std::uint32_t lineId, std::vector<MixerControl>& controls) override {
    std::lock_guard lock(mutex_);
    if (std::uint32_t r = Alive(); r != MixerOk) return r;
    if (lineId != kDestinationLine) {
      Com<ISimpleAudioVolume> volume;
      if (SessionVolume(lineId, volume) != MixerOk) return MixerErrInvalLine;
    }
    controls = ControlsOf(lineId);
    return MixerOk;
  }

  std::uint32_t GetControlDetails(MixerControlDetails& d, MixerDetails what) override {
    std::lock_guard lock(mutex_);
    if (std::uint32_t r = Alive(); r != MixerOk) return r;
    std::uint32_t lineId = d.controlId / kControlsPerLine, which = d.controlId % kControlsPerLine;
    if (which > kMute || lineId < kDestinationLine) return MixerErrInvalControl;
    if (what == MixerDetails::ListText) return MixerErrNotSupported;
    if (d.multipleItems != 0) return MixerErrInvalParam;
    if (lineId == kDestinationLine) return ReadEndpoint(which, d);
    Com<ISimpleAudioVolume> session;
    if (std::uint32_t r = SessionVolume(lineId, session); r != MixerOk) return r;
    // A session has one master level, so it takes exactly one channel.
    if (d.channels != 1) return MixerErrInvalParam;
    if (which == kVolume) {
      float level = 0;
      HRESULT hr = Traced(session->GetMasterVolume(&level), "ISimpleAudioVolume::GetMasterVolume()");
      if (FAILED(hr)) return FromHresult(hr);
      d.values = {FromScalar(level)};
    } else {
      BOOL mute = FALSE;
      HRESULT hr = Traced(session->GetMute(&mute), "ISimpleAudioVolume::GetMute()");
      if (FAILED(hr)) return FromHresult(hr);
      d.values = {mute ? 1 : 0};
    }
    return MixerOk;
  }

  // Every value is checked against the control's range (0..65535 for volume, 0..1 for mute) before
  // anything is written, so an invalid request changes nothing.
  std::uint32_t SetControlDetails(const MixerControlDetails& d) override {
    std::lock_guard lock(mutex_);
    if (std::uint32_t r = Alive(); r != MixerOk) return r;
    std::uint32_t lineId = d.controlId / kControlsPerLine, which = d.controlId % kControlsPerLine;
    if (which > kMute || lineId < kDestinationLine) return MixerErrInvalControl;
    if (d.multipleItems != 0 || d.values.size() != d.channels) return MixerErrInvalParam;
    for (std::int32_t v : d.values)
      if (v < 0 || v > (which == kVolume ? kLevelMax : 1)) return MixerErrInvalValue;
    if (lineId == kDestinationLine) return WriteEndpoint(which, d);
    Com<ISimpleAudioVolume> session;
    if (std::uint32_t r = SessionVolume(lineId, session); r != MixerOk) return r;
    if (d.channels != 1) return MixerErrInvalParam;
    if (which == kVolume)
      return FromHresult(Traced(session->SetMasterVolume(ToScalar(d.values[0]), nullptr),
                                "ISimpleAudioVolume::SetMasterVolume(%.6f)", ToScalar(d.values[0])));
    return FromHresult(
        Traced(session->SetMute(d.values[0] ? TRUE : FALSE, nullptr), "ISimpleAudioVolume::SetMute(%d)", d.values[0]));
  }

 private:
  // A removed, disabled or unplugged endpoint answers MixerErrNoDriver from every call, even
  // though the interfaces are still held.
  std::uint32_t Alive() {
    DWORD state = 0;
    if (FAILED(device_->GetState(&state)) || state != DEVICE_STATE_ACTIVE) return MixerErrNoDriver;
    return MixerOk;
  }

  // The endpoint's channels; 0 when the system does not tell (its master level stands for all).
  std::uint32_t ChannelCount() {
    // A failed query counts as 0 channels, which makes the callers use the master level.
    UINT count = 0;
    if (FAILED(Traced(volume_->GetChannelCount(&count), "GetChannelCount()"))) return 0;
    return count;
  }

  // Mute is a single switch, so only one channel is accepted; volume accepts one value or one per
  // endpoint channel.
  std::uint32_t ReadEndpoint(std::uint32_t which, MixerControlDetails& d) {
    if (which == kMute) {
      if (d.channels != 1) return MixerErrInvalParam;
      BOOL mute = FALSE;
      HRESULT hr = Traced(volume_->GetMute(&mute), "GetMute()");
      if (FAILED(hr)) return FromHresult(hr);
      d.values = {mute ? 1 : 0};
      return MixerOk;
    }
    std::uint32_t count = ChannelCount();
    // With 2 channels, d.channels of 1 or 2 is accepted and 3 is refused.
    if (d.channels != 1 && d.channels != count) return MixerErrInvalParam;
    if (count == 0) {
      float level = 0;
      HRESULT hr = Traced(volume_->GetMasterVolumeLevelScalar(&level), "GetMasterVolumeLevelScalar()");
      if (FAILED(hr)) return FromHresult(hr);
      d.values = {FromScalar(level)};
      return MixerOk;
    }
    std::vector<std::int32_t> values;
    for (UINT c = 0; c < count; ++c) {
      float level = 0;
      HRESULT hr = Traced(volume_->GetChannelVolumeLevelScalar(c, &level), "GetChannelVolumeLevelScalar(%u)", c);
      if (FAILED(hr)) return FromHresult(hr);
      values.push_back(FromScalar(level));
    }
    // One value stands for every channel: the loudest.
    if (d.channels == 1) values = {*std::max_element(values.begin(), values.end())};
    d.values = std::move(values);
    return MixerOk;
  }

  // Mute takes one value; volume takes one value for every channel or one per channel, like
  // ReadEndpoint.
  std::uint32_t WriteEndpoint(std::uint32_t which, const MixerControlDetails& d) {
    if (which == kMute) {
      if (d.channels != 1) return MixerErrInvalParam;
      return FromHresult(Traced(volume_->SetMute(d.values[0] ? TRUE : FALSE, nullptr), "SetMute(%d)", d.values[0]));
    }
    std::uint32_t count = ChannelCount();
    if (d.channels != 1 && d.channels != count) return MixerErrInvalParam;
    // With one channel or none, the master level carries the whole endpoint.
    if (count <= 1) {
      float level = ToScalar(d.values[0]);
      return FromHresult(
          Traced(volume_->SetMasterVolumeLevelScalar(level, nullptr), "SetMasterVolumeLevelScalar(%.6f)", level));
    }
    // One value is written to every channel: 32768 sets each to about 0.50001. A failure returns
    // at once, leaving the channels already written at their new level.
    for (UINT c = 0; c < count; ++c) {
      float level = ToScalar(d.values[d.channels == 1 ? 0 : c]);
      HRESULT hr = Traced(volume_->SetChannelVolumeLevelScalar(c, level, nullptr),
                          "SetChannelVolumeLevelScalar(%u, %.6f)", c, level);
      if (FAILED(hr)) return FromHresult(hr);
    }
    return MixerOk;
  }

  // The endpoint's sessions that have not expired, in the system's order.
  std::vector<Session> Sessions() {
    std::vector<Session> out;
    if (!manager_ && FAILED(SessionSource()(device_.Get(), manager_.Put()))) return out;
    Com<IAudioSessionEnumerator> list;
    if (FAILED(manager_->GetSessionEnumerator(list.Put()))) return out;
    int count = 0;
    if (FAILED(list->GetCount(&count))) return out;
    for (int i = 0; i < count; ++i) {
      Session s;
      if (FAILED(list->GetSession(i, s.control.Put()))) continue;
      AudioSessionState state = AudioSessionStateInactive;
      if (SUCCEEDED(s.control->GetState(&state)) && state == AudioSessionStateExpired) continue;
      Com<IAudioSessionControl2> control2;
      TaskString instance;
      if (FAILED(s.control->QueryInterface(__uuidof(IAudioSessionControl2), control2.PutVoid())) ||
          FAILED(control2->GetSessionInstanceIdentifier(instance.Put())))
        continue;
      s.instance = instance.Get();
      s.name = SessionName(s.control.Get());
      out.push_back(std::move(s));
    }
    return out;
  }

  // sessionIds_ only grows, so an instance keeps its line identifier for the mixer's life, even
  // after its session ends; the third instance registered gets 1 + 1 + 2 = 4.
  std::uint32_t SessionLineId(const std::wstring& instance) {
    auto it = std::find(sessionIds_.begin(), sessionIds_.end(), instance);
    if (it == sessionIds_.end()) it = sessionIds_.insert(sessionIds_.end(), instance);
    return kDestinationLine + 1 + static_cast<std::uint32_t>(it - sessionIds_.begin());
  }

  // The volume of the session behind a line identifier, if the session still exists.
  std::uint32_t SessionVolume(std::uint32_t lineId, Com<ISimpleAudioVolume>& volume) {
    // The subtraction wraps around for lineId 0 or 1, but the check below rejects those before
    // index is used; lineId 3 gives index 1.
    std::uint32_t index = lineId - kDestinationLine - 1;
    if (lineId <= kDestinationLine || index >= sessionIds_.size()) return MixerErrInvalControl;
    for (Session& s : Sessions())
      if (s.instance == sessionIds_[index]) {
        HRESULT hr = s.control->QueryInterface(__uuidof(ISimpleAudioVolume), volume.PutVoid());
        return SUCCEEDED(hr) ? MixerOk : FromHresult(hr);
      }
    return MixerErrInvalControl;
  }

  ComScope com_;  // first in, last out: the interfaces below are released before it ends
  // Guards manager_ and sessionIds_, which the public calls read and extend.
  std::mutex mutex_;
  Com<IMMDevice> device_;
  Com<IAudioEndpointVolume> volume_;
  // Empty until the first call that needs sessions.
  Com<IAudioSessionManager2> manager_;
  EDataFlow flow_;
  std::vector<std::wstring> sessionIds_;  // line identifier kDestinationLine + 1 + i names entry i
};

// Holds only the endpoint's identifier, name and direction; Open looks the endpoint up again by
// identifier, so an entry listed earlier answers MixerErrNoDriver once its endpoint is gone or
// disabled.
class CoreAudioEntry : public MixerEntry {
 public:
  explicit CoreAudioEntry(Endpoint e) : endpoint_(std::move(e)) {}

  std::uint32_t GetCaps(MixerCaps& caps) override {
    caps.name = endpoint_.name;
    caps.destinations = 1;
    return MixerOk;
  }

  std::uint32_t Open(std::unique_ptr<MixerDevice>& mixer) override {
    // Covers only this call; the mixer created below has its own ComScope, constructed while this
    // one is active, which keeps COM on this thread for the mixer's life.
    ComScope com;
    Com<IMMDeviceEnumerator> enumerator;
    if (HRESULT hr = MakeEnumerator(enumerator); FAILED(hr)) return FromHresult(hr);
    Com<IMMDevice> device;
    if (FAILED(enumerator->GetDevice(endpoint_.id.c_str(), device.Put()))) return MixerErrNoDriver;
    DWORD state = 0;
    if (FAILED(device->GetState(&state)) || state != DEVICE_STATE_ACTIVE) return MixerErrNoDriver;
    Com<IAudioEndpointVolume> volume;
    // Any failure but lack of memory is reported as an endpoint that cannot be used.
    if (HRESULT hr = VolumeSourceSlot().load()(device.Get(), volume.Put()); FAILED(hr))
      return hr == E_OUTOFMEMORY ? MixerErrNoMem : MixerErrNoDriver;
    mixer = std::make_unique<CoreAudioMixer>(std::move(device), std::move(volume), endpoint_.flow);
    return MixerOk;
  }

 private:
  Endpoint endpoint_;
};

}  // namespace

// An empty function turns tracing off again.
void SetCoreAudioTrace(std::function<void(const std::string&)> trace) {
  std::lock_guard lock(TraceMutex());
  TraceHook() = std::move(trace);
}

// A null source restores activation on the endpoint.
void SetCoreAudioSessionSource(CoreAudioSessionSource source) {
  SessionSourceSlot().store(source ? source : EndpointSessions);
}

// A null source restores activation on the endpoint.
void SetCoreAudioVolumeSource(CoreAudioVolumeSource source) {
  VolumeSourceSlot().store(source ? source : EndpointVolume);
}

// Playback endpoints come first, then recording ones, each in EndpointsOf's order; a failed
// enumerator gives an empty list. The entries keep only strings, so they remain usable after this
// ComScope ends.
MixerList ListCoreAudioMixers() {
  ComScope com;
  MixerList list;
  Com<IMMDeviceEnumerator> enumerator;
  if (FAILED(MakeEnumerator(enumerator))) return list;
  for (EDataFlow flow : {eRender, eCapture})
    for (Endpoint& e : EndpointsOf(enumerator.Get(), flow)) list.push_back(std::make_shared<CoreAudioEntry>(std::move(e)));
  return list;
}

}  // namespace falare::platform
