// The Windows mixer backends against Wine's devices (Wine shows the test sound server's sinks and
// sources). Wine's mixer cannot change the sound server's volume, so the backends are checked by
// the calls they make and the values they pass: the multimedia mixer through a recording wrapper
// around its functions, Core Audio through its call report, and both against the system's own
// answers read directly.
#include <gtest/gtest.h>

#include <windows.h>
#include <initguid.h>
#include <functiondiscoverykeys_devpkey.h>
#include <mmdeviceapi.h>
#include <mmsystem.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "platform/mixer.h"
#include "platform/text.h"
#include "platform/windows/mixer_windows.h"

namespace falare::platform {
namespace {

// Gate for every test that needs the test sound server: it is true only when FALARE_TEST_PULSE is
// exactly "1", so an unset variable, an empty one or any other text skips the test.
bool TestPulse() {
  const char* v = std::getenv("FALARE_TEST_PULSE");
  return v && std::string(v) == "1";
}

// ---- The multimedia mixer, every call recorded on its way to the system ----

struct Call {
  std::string function;
  // The handle the call was given; for an open it is the handle the system returned, or null when
  // the open failed.
  HMIXEROBJ object = nullptr;
  DWORD flags = 0;
  // For an open this holds the device number instead of a control id, because the log has no field
  // of its own for it.
  DWORD controlId = 0;
  DWORD channels = 0;
  DWORD items = 0;
  DWORD cbDetails = 0;
  std::vector<LONG> values;  // what a write passed, or what a read answered
  MMRESULT result = 0;
};

// A function-local static, so the log exists before the first recording wrapper runs and lasts for
// the whole program; tests clear it so that only the calls of one step are left to check.
std::vector<Call>& Calls() {
  static std::vector<Call> calls;
  return calls;
}
// The system's own mixer functions, read once on first use and then kept. The wrappers forward to
// them, and TearDown copies them back into the backend's table.
WinmmMixerCalls& Real() {
  static WinmmMixerCalls real = SystemWinmmMixerFunctions();
  return real;
}

// Copies the request's header into a log entry, in the order of Call's fields (function, object,
// flags, control, channels, items, size); TakeValues adds the values.
Call DetailsCall(const char* function, HMIXEROBJ h, const MIXERCONTROLDETAILS* d, DWORD flags) {
  Call c{function, h, flags, d->dwControlID, d->cChannels, d->cMultipleItems, d->cbDetails};
  return c;
}
// Values are logged only when each item is the size of a LONG; other item sizes leave the list
// empty. The count is channels times items, with zero items counted as one. A plain control with 2
// channels and cMultipleItems 0 gives 2 values; 2 channels with 3 items gives 6.
void TakeValues(Call& c, const MIXERCONTROLDETAILS* d) {
  if (d->cbDetails != sizeof(LONG)) return;
  const LONG* v = static_cast<const LONG*>(d->paDetails);
  c.values.assign(v, v + d->cChannels * std::max<DWORD>(1, d->cMultipleItems));
}

MMRESULT WINAPI RecOpen(LPHMIXER m, UINT id, DWORD_PTR cb, DWORD_PTR inst, DWORD flags) {
  MMRESULT r = Real().open(m, id, cb, inst, flags);
  // *m is read only when the open succeeded, since a failed open gives no handle to log.
  Calls().push_back({"open", r == 0 ? reinterpret_cast<HMIXEROBJ>(*m) : nullptr, flags});
  Calls().back().controlId = id;
  Calls().back().result = r;
  return r;
}
MMRESULT WINAPI RecClose(HMIXER m) {
  MMRESULT r = Real().close(m);
  Calls().push_back({"close", reinterpret_cast<HMIXEROBJ>(m)});
  Calls().back().result = r;
  return r;
}
MMRESULT WINAPI RecGetLineInfo(HMIXEROBJ h, LPMIXERLINEA l, DWORD flags) {
  MMRESULT r = Real().getLineInfo(h, l, flags);
  Calls().push_back({"getLineInfo", h, flags});
  Calls().back().result = r;
  return r;
}
// The values are taken after the real call, so a read logs what the system answered.
MMRESULT WINAPI RecGetDetails(HMIXEROBJ h, LPMIXERCONTROLDETAILS d, DWORD flags) {
  MMRESULT r = Real().getControlDetails(h, d, flags);
  Call c = DetailsCall("getControlDetails", h, d, flags);
  TakeValues(c, d);
  c.result = r;
  Calls().push_back(c);
  return r;
}
MMRESULT WINAPI RecSetDetails(HMIXEROBJ h, LPMIXERCONTROLDETAILS d, DWORD flags) {
  // The values are taken before the real call, so the log shows what the backend passed even when
  // the system refuses it.
  Call c = DetailsCall("setControlDetails", h, d, flags);
  TakeValues(c, d);
  MMRESULT r = Real().setControlDetails(h, d, flags);
  c.result = r;
  Calls().push_back(c);
  return r;
}

// Routes the backend's multimedia-mixer calls through the recording wrappers, lists the mixers and
// finds the one the system names "Falso".
class WinmmMixerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!TestPulse()) GTEST_SKIP() << "no test sound server (FALARE_TEST_PULSE)";
    WinmmMixerCalls& calls = WinmmMixerFunctions();
    // Copies the whole real table first, so any function that is not replaced below still reaches
    // the system; then it swaps in the five wrappers.
    calls = Real();
    calls.open = RecOpen;
    calls.close = RecClose;
    calls.getLineInfo = RecGetLineInfo;
    calls.getControlDetails = RecGetDetails;
    calls.setControlDetails = RecSetDetails;
    // The tests take Calls().front() as the record of Open, so listing the mixers and reading
    // their caps must not log anything after this clear.
    Calls().clear();
    list_ = ListWinmmMixers();
    // The backend must list exactly one entry for each mixer device the system has.
    ASSERT_EQ(list_.size(), mixerGetNumDevs());
    for (std::size_t i = 0; i < list_.size(); ++i) {
      MixerCaps caps;
      ASSERT_EQ(list_[i]->GetCaps(caps), MixerOk);
      if (caps.name == "Falso") falso_ = static_cast<int>(i);
    }
    ASSERT_GE(falso_, 0) << "Wine shows no mixer for the sink \"Falso\"";
  }
  // Puts the real functions back, so no later test goes through wrappers that log into this
  // fixture's record.
  void TearDown() override { WinmmMixerFunctions() = Real(); }

  MixerList list_;
  // Stays at -1 until a mixer named "Falso" is found; SetUp fails the test if none is.
  int falso_ = -1;
};

TEST_F(WinmmMixerTest, DevicesLinesAndControlsAreTheSystemsOwn) {
  // Every device's name and destinations as the system gives them.
  for (UINT id = 0; id < list_.size(); ++id) {
    // Read straight from the system, without the backend, as the reference for what the backend
    // reports.
    MIXERCAPSA sys{};
    ASSERT_EQ(mixerGetDevCapsA(id, &sys, sizeof sys), MMSYSERR_NOERROR);
    MixerCaps caps;
    ASSERT_EQ(list_[id]->GetCaps(caps), MixerOk);
    EXPECT_EQ(caps.name, sys.szPname);
    EXPECT_EQ(caps.destinations, sys.cDestinations);
  }
  std::unique_ptr<MixerDevice> m;
  ASSERT_EQ(list_[falso_]->Open(m), MixerOk);
  ASSERT_FALSE(Calls().empty());
  // Kept as a copy, because later push_backs can move the log's storage.
  const Call open = Calls().front();
  EXPECT_EQ(open.function, "open");
  // RecOpen logs the device number in the controlId field.
  EXPECT_EQ(open.controlId, static_cast<DWORD>(falso_));  // the device number
  EXPECT_EQ(open.flags, static_cast<DWORD>(MIXER_OBJECTF_MIXER));
  HMIXEROBJ handle = open.object;

  MixerLine dest;
  ASSERT_EQ(m->GetDestination(0, dest), MixerOk);
  // Lines are asked for by the open handle, with MIXER_OBJECTF_HMIXER, and not by the device
  // number.
  EXPECT_EQ(Calls().back().flags, static_cast<DWORD>(MIXER_OBJECTF_HMIXER | MIXER_GETLINEINFOF_DESTINATION));
  EXPECT_EQ(Calls().back().object, handle);
  EXPECT_EQ(dest.name, "Master Volume");
  EXPECT_EQ(dest.channels, 2u);
  EXPECT_EQ(dest.connections, 1u);
  MixerLine source;
  ASSERT_EQ(m->GetSource(0, 0, source), MixerOk);
  EXPECT_EQ(Calls().back().flags, static_cast<DWORD>(MIXER_OBJECTF_HMIXER | MIXER_GETLINEINFOF_SOURCE));
  EXPECT_EQ(source.connections, 0u);
  EXPECT_NE(source.lineId, dest.lineId);
  // The destination has a single connection, so source 1 is out of range; the system's own
  // MIXERR_INVALLINE comes back unchanged.
  EXPECT_EQ(m->GetSource(0, 1, source), MIXERR_INVALLINE);
  EXPECT_EQ(m->GetDestination(dest.destination + 1, source), MIXERR_INVALLINE);

  struct Expected {
    const char* name;
    std::uint32_t type;
    std::int32_t max;
  };
  // The destination and its single source are each expected to have exactly a volume control
  // (0..65535) and then a mute control (0..1).
  for (const MixerLine& line : {dest, source}) {
    std::vector<MixerControl> c;
    ASSERT_EQ(m->GetLineControls(line.lineId, c), MixerOk);
    ASSERT_EQ(c.size(), line.controls);
    ASSERT_EQ(c.size(), 2u);
    const Expected expected[] = {{"Volume", MIXERCONTROL_CONTROLTYPE_VOLUME, 65535},
                                 {"Mute", MIXERCONTROL_CONTROLTYPE_MUTE, 1}};
    for (int i = 0; i < 2; ++i) {
      SCOPED_TRACE(expected[i].name);
      EXPECT_EQ(c[i].name, expected[i].name);
      EXPECT_EQ(c[i].type, expected[i].type);
      EXPECT_EQ(c[i].minimum, 0);
      EXPECT_EQ(c[i].maximum, expected[i].max);
      EXPECT_EQ(c[i].multipleItems, 0u);
    }
  }
  // A line id the device does not have. The temporary vector only gives the call somewhere to
  // write.
  EXPECT_EQ(m->GetLineControls(0x7777, *std::make_unique<std::vector<MixerControl>>()), MIXERR_INVALLINE);
  // Destroying the device must close the handle it opened, and that close must be the last call
  // logged.
  m.reset();
  EXPECT_EQ(Calls().back().function, "close");
  EXPECT_EQ(Calls().back().object, handle);
  EXPECT_EQ(Calls().back().result, MMSYSERR_NOERROR);
}

TEST_F(WinmmMixerTest, WritesAndReadsBackThroughTheSystemsCalls) {
  std::unique_ptr<MixerDevice> m;
  ASSERT_EQ(list_[falso_]->Open(m), MixerOk);
  // The first entry is the open, because SetUp cleared the log before anything else was called.
  HMIXEROBJ handle = Calls().front().object;
  MixerLine dest;
  ASSERT_EQ(m->GetDestination(0, dest), MixerOk);
  std::vector<MixerControl> c;
  ASSERT_EQ(m->GetLineControls(dest.lineId, c), MixerOk);
  ASSERT_EQ(c.size(), 2u);

  MixerControlDetails d;
  d.controlId = c[0].controlId;
  d.channels = 1;
  d.values = {20000};
  // Cleared so that only the calls the write itself makes are counted.
  Calls().clear();
  ASSERT_EQ(m->SetControlDetails(d), MixerOk);
  // A write makes exactly one system call, with no read before it.
  ASSERT_EQ(Calls().size(), 1u);
  const Call w = Calls()[0];
  EXPECT_EQ(w.function, "setControlDetails");
  EXPECT_EQ(w.object, handle);
  EXPECT_EQ(w.flags, static_cast<DWORD>(MIXER_OBJECTF_HMIXER | MIXER_SETCONTROLDETAILSF_VALUE));
  EXPECT_EQ(w.controlId, c[0].controlId);
  EXPECT_EQ(w.channels, 1u);
  EXPECT_EQ(w.items, 0u);
  // Each value goes to the system as one LONG-sized item, with no list items.
  EXPECT_EQ(w.cbDetails, sizeof(LONG));
  EXPECT_EQ(w.values, std::vector<LONG>{20000});

  MixerControlDetails r;
  r.controlId = c[0].controlId;
  r.channels = 1;
  Calls().clear();
  // The read goes through the backend to the system, and must return the value written above.
  ASSERT_EQ(m->GetControlDetails(r, MixerDetails::Value), MixerOk);
  EXPECT_EQ(r.values, std::vector<std::int32_t>{20000});
  ASSERT_EQ(Calls().size(), 1u);
  EXPECT_EQ(Calls()[0].flags, static_cast<DWORD>(MIXER_OBJECTF_HMIXER | MIXER_GETCONTROLDETAILSF_VALUE));
  EXPECT_EQ(Calls()[0].cbDetails, sizeof(LONG));

  // The system itself, on a handle of its own, agrees.
  HMIXER own = nullptr;
  ASSERT_EQ(mixerOpen(&own, falso_, 0, 0, MIXER_OBJECTF_MIXER), MMSYSERR_NOERROR);
  MIXERCONTROLDETAILS_UNSIGNED value{};
  MIXERCONTROLDETAILS sys{};
  sys.cbStruct = sizeof sys;
  sys.dwControlID = c[0].controlId;
  sys.cChannels = 1;
  // A MIXERCONTROLDETAILS_UNSIGNED item is the same size as the LONG items the backend uses.
  sys.cbDetails = sizeof value;
  sys.paDetails = &value;
  ASSERT_EQ(mixerGetControlDetailsA(reinterpret_cast<HMIXEROBJ>(own), &sys, MIXER_GETCONTROLDETAILSF_VALUE),
            MMSYSERR_NOERROR);
  EXPECT_EQ(value.dwValue, 20000u);
  mixerClose(own);

  // Per-channel writes pass every channel's value in order.
  d.channels = 2;
  d.values = {32768, 1000};
  Calls().clear();
  EXPECT_EQ(m->SetControlDetails(d), MixerOk);
  ASSERT_EQ(Calls().size(), 1u);
  EXPECT_EQ(Calls()[0].channels, 2u);
  EXPECT_EQ(Calls()[0].values, (std::vector<LONG>{32768, 1000}));

  // The system's refusals come back as its own codes; malformed requests never reach it.
  d.channels = 1;
  // 70000 is above the volume maximum of 65535. The backend still passes it on, and the system's
  // refusal code becomes the backend's return value.
  d.values = {70000};
  Calls().clear();
  std::uint32_t refused = m->SetControlDetails(d);
  ASSERT_EQ(Calls().size(), 1u);
  EXPECT_NE(refused, MixerOk);
  EXPECT_EQ(refused, Calls()[0].result);
  MixerControlDetails bad = r;
  bad.controlId = 0x7777;
  // An unknown control comes back with the system's own MIXERR_INVALCONTROL code, not with a
  // backend code.
  EXPECT_EQ(m->GetControlDetails(bad, MixerDetails::Value), MIXERR_INVALCONTROL);
  // Cleared so that the final check covers only the malformed requests below.
  Calls().clear();
  d.values = {1, 2};  // two values for one channel
  // The number of values must equal the number of channels; otherwise the backend refuses the
  // request itself.
  EXPECT_EQ(m->SetControlDetails(d), MixerErrInvalParam);
  MixerControlDetails names = r;
  // The backend refuses list-text reads on its own.
  EXPECT_EQ(m->GetControlDetails(names, MixerDetails::ListText), MixerErrNotSupported);
  d.channels = 0;
  d.values.clear();
  // Zero channels is refused.
  EXPECT_EQ(m->SetControlDetails(d), MixerErrInvalParam);
  // None of the three malformed requests made a system call.
  EXPECT_TRUE(Calls().empty());
}

// ---- Core Audio, every level and mute call reported ----

class CoreAudioMixerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Each test runs COM in its own apartment. The backend reports every level and mute call it
    // makes as a line in trace_.
    if (!TestPulse()) GTEST_SKIP() << "no test sound server (FALARE_TEST_PULSE)";
    CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
    // The callback captures this; TearDown removes it before the fixture is gone, so the backend
    // never calls into a destroyed fixture.
    SetCoreAudioTrace([this](const std::string& line) { trace_.push_back(line); });
    list_ = ListCoreAudioMixers();
    ASSERT_FALSE(list_.empty());
    for (std::size_t i = 0; i < list_.size(); ++i) {
      MixerCaps caps;
      ASSERT_EQ(list_[i]->GetCaps(caps), MixerOk);
      // Every Core Audio mixer has a single destination line.
      EXPECT_EQ(caps.destinations, 1u);
      // names_ runs parallel to list_, so OpenNamed can turn a name into a list index.
      names_.push_back(caps.name);
    }
  }
  void TearDown() override {
    // The trace callback is removed before COM is uninitialized.
    SetCoreAudioTrace({});
    CoUninitialize();
  }

  // The names of the system's active endpoints of one direction, and its default one's.
  static std::vector<std::string> SystemEndpoints(EDataFlow flow, std::string& defaultName) {
    std::vector<std::string> out;
    IMMDeviceEnumerator* e = nullptr;
    // If no enumerator can be created, the result is an empty list and defaultName is left as it
    // was.
    if (FAILED(CoCreateInstance(__uuidof(MMDeviceEnumerator), nullptr, CLSCTX_ALL, __uuidof(IMMDeviceEnumerator),
                                reinterpret_cast<void**>(&e))))
      return out;
    IMMDeviceCollection* col = nullptr;
    UINT n = 0;
    if (SUCCEEDED(e->EnumAudioEndpoints(flow, DEVICE_STATE_ACTIVE, &col)) && SUCCEEDED(col->GetCount(&n))) {
      for (UINT i = 0; i < n; ++i) {
        IMMDevice* d = nullptr;
        if (SUCCEEDED(col->Item(i, &d))) {
          out.push_back(Name(d));
          d->Release();
        }
      }
      col->Release();
    }
    IMMDevice* def = nullptr;
    // The default endpoint is read for the console role.
    if (SUCCEEDED(e->GetDefaultAudioEndpoint(flow, eConsole, &def))) {
      defaultName = Name(def);
      def->Release();
    }
    e->Release();
    return out;
  }
  // Returns the device's friendly name converted to Windows-1252, with "?" for characters that
  // code page lacks. The result is empty when the store or the property cannot be read, or the
  // property is not a wide string.
  static std::string Name(IMMDevice* d) {
    IPropertyStore* s = nullptr;
    std::string name;
    if (SUCCEEDED(d->OpenPropertyStore(STGM_READ, &s))) {
      PROPVARIANT v;
      PropVariantInit(&v);
      if (SUCCEEDED(s->GetValue(PKEY_Device_FriendlyName, &v)) && v.vt == VT_LPWSTR) {
        char buf[256] = {};
        // The size passed is one less than the buffer, so the zeroed last byte always stays a
        // terminator.
        WideCharToMultiByte(1252, 0, v.pwszVal, -1, buf, sizeof buf - 1, "?", nullptr);
        name = buf;
      }
      PropVariantClear(&v);
      s->Release();
    }
    return name;
  }

  // Opens the first endpoint with that name. It returns null if no endpoint has the name or the
  // open fails; the failed open is also recorded as a test failure, and callers assert on the
  // result.
  std::unique_ptr<MixerDevice> OpenNamed(const std::string& name) {
    std::unique_ptr<MixerDevice> m;
    auto it = std::find(names_.begin(), names_.end(), name);
    if (it != names_.end()) EXPECT_EQ(list_[it - names_.begin()]->Open(m), MixerOk);
    return m;
  }

  MixerList list_;
  std::vector<std::string> names_;
  std::vector<std::string> trace_;
};

TEST_F(CoreAudioMixerTest, EndpointsArePlaybackFirstDefaultFirst) {
  std::string defRender, defCapture;
  std::vector<std::string> render = SystemEndpoints(eRender, defRender);
  std::vector<std::string> capture = SystemEndpoints(eCapture, defCapture);
  // The backend lists every active playback and recording endpoint, and nothing else.
  ASSERT_EQ(names_.size(), render.size() + capture.size());
  EXPECT_NE(std::find(render.begin(), render.end(), "Falso"), render.end());
  EXPECT_NE(std::find(capture.begin(), capture.end(), "Null Input"), capture.end());
  // Playback endpoints come first, headed by the default one, and the default recording endpoint
  // heads the recording part.
  EXPECT_EQ(names_.front(), defRender);
  EXPECT_EQ(names_[render.size()], defCapture);
  // Beyond the default, the order of the playback endpoints is not fixed, so both sides are
  // compared after sorting.
  std::vector<std::string> firstPart(names_.begin(), names_.begin() + render.size());
  std::sort(firstPart.begin(), firstPart.end());
  std::sort(render.begin(), render.end());
  EXPECT_EQ(firstPart, render);
  // Each opens with its direction's destination line.
  for (std::size_t i = 0; i < list_.size(); ++i) {
    SCOPED_TRACE(names_[i]);
    std::unique_ptr<MixerDevice> m;
    ASSERT_EQ(list_[i]->Open(m), MixerOk);
    MixerLine line;
    ASSERT_EQ(m->GetDestination(0, line), MixerOk);
    // A playback endpoint's destination line is named "Reprodução" and a recording endpoint's is
    // named "Gravação".
    EXPECT_EQ(line.name, std::string(i < render.size() ? "Reprodução"_w : "Gravação"_w));
  }
}

TEST_F(CoreAudioMixerTest, EndpointVolumeAndMuteGoThroughEndpointVolume) {
  std::unique_ptr<MixerDevice> m = OpenNamed("Falso");
  ASSERT_TRUE(m);
  MixerLine line;
  ASSERT_EQ(m->GetDestination(0, line), MixerOk);
  // An endpoint has only destination 0.
  EXPECT_EQ(m->GetDestination(1, line), MixerErrInvalLine);
  std::vector<MixerControl> c;
  ASSERT_EQ(m->GetLineControls(line.lineId, c), MixerOk);
  ASSERT_EQ(c.size(), 2u);
  ASSERT_EQ(line.controls, 2u);
  EXPECT_EQ(c[0].name, "Volume");
  // Both controls are described by the backend's own class and unit flags, not by the multimedia
  // mixer's control types.
  EXPECT_EQ(c[0].type, kMixerClassFader | kMixerUnitsUnsigned);
  EXPECT_EQ(c[0].maximum, 65535);
  EXPECT_EQ(c[1].name, "Mudo");
  EXPECT_EQ(c[1].type, kMixerClassSwitch | kMixerUnitsBoolean);

  // Wine 8 does not say how many channels an endpoint has: the line has one, the master level.
  trace_.clear();
  MixerControlDetails d;
  d.controlId = c[0].controlId;
  d.channels = 1;
  ASSERT_EQ(m->GetControlDetails(d, MixerDetails::Value), MixerOk);
  // A read of the level makes exactly two reported calls: the channel count, then the level
  // itself.
  ASSERT_EQ(trace_.size(), 2u);
  EXPECT_EQ(trace_[0].rfind("GetChannelCount() = ", 0), 0u);
  // This block runs only when the channel count answers E_NOTIMPL; an endpoint that reports its
  // channels skips it.
  if (trace_[0] == "GetChannelCount() = 0x80004001") {
    EXPECT_EQ(line.channels, 1u);
    EXPECT_EQ(trace_[1], "GetMasterVolumeLevelScalar() = 0x0");
    EXPECT_EQ(d.values, std::vector<std::int32_t>{65535});  // Wine's level is always full
    // Writing the level: the scaled value reaches the system, whose refusal is reported.
    trace_.clear();
    d.values = {32768};
    // 32768 is scaled to 32768/65535 = 0.500008. The system's refusal comes back as
    // MixerErrNotSupported.
    EXPECT_EQ(m->SetControlDetails(d), MixerErrNotSupported);
    EXPECT_EQ(trace_.back(), "SetMasterVolumeLevelScalar(0.500008) = 0x80004001");
  }

  // Mute is written and read back.
  for (int mute : {1, 0}) {
    trace_.clear();
    MixerControlDetails w;
    w.controlId = c[1].controlId;
    w.values = {mute};
    ASSERT_EQ(m->SetControlDetails(w), MixerOk);
    ASSERT_EQ(trace_.size(), 1u);
    // The first ten characters are "SetMute(1)" or "SetMute(0)"; the rest of the trace line is not
    // checked.
    EXPECT_EQ(trace_[0].substr(0, 10), "SetMute(" + std::to_string(mute) + ")");
    MixerControlDetails r;
    r.controlId = c[1].controlId;
    ASSERT_EQ(m->GetControlDetails(r, MixerDetails::Value), MixerOk);
    EXPECT_EQ(r.values, std::vector<std::int32_t>{mute});
  }

  // Requests the control cannot take are refused before the system is called.
  trace_.clear();
  struct Bad {
    std::uint32_t control;
    std::uint32_t channels;
    std::vector<std::int32_t> values;
    std::uint32_t result;
  };
  // The cases are: mute given 2 (its range is 0..1), volume given 65536 (above 65535) and -1
  // (below 0), mute with two channels, two values for one channel, and two control ids this
  // endpoint does not have.
  for (const Bad& b : {Bad{c[1].controlId, 1, {2}, MixerErrInvalValue},
                       Bad{c[0].controlId, 1, {65536}, MixerErrInvalValue},
                       Bad{c[0].controlId, 1, {-1}, MixerErrInvalValue},
                       Bad{c[1].controlId, 2, {0, 0}, MixerErrInvalParam},
                       Bad{c[0].controlId, 1, {1, 2}, MixerErrInvalParam},
                       Bad{c[0].controlId + 2, 1, {0}, MixerErrInvalControl},
                       Bad{c[0].controlId + 4, 1, {0}, MixerErrInvalControl}}) {
    MixerControlDetails w;
    w.controlId = b.control;
    w.channels = b.channels;
    w.values = b.values;
    // The message names the failing case by its control id and first value.
    EXPECT_EQ(m->SetControlDetails(w), b.result) << b.control << " " << b.values.front();
  }
  EXPECT_TRUE(trace_.empty());
  MixerControlDetails names;
  names.controlId = c[0].controlId;
  EXPECT_EQ(m->GetControlDetails(names, MixerDetails::ListText), MixerErrNotSupported);
}

TEST_F(CoreAudioMixerTest, SessionsAreSourceLines) {
  std::unique_ptr<MixerDevice> m = OpenNamed("Falso");
  ASSERT_TRUE(m);
  MixerLine line;
  ASSERT_EQ(m->GetDestination(0, line), MixerOk);
  // Wine 8 cannot list sessions; Windows lists each program's own.
  for (std::uint32_t s = 0; s < line.connections; ++s) {
    MixerLine source;
    ASSERT_EQ(m->GetSource(0, s, source), MixerOk);
    EXPECT_FALSE(source.name.empty());
    EXPECT_NE(source.lineId, line.lineId);
    std::vector<MixerControl> c;
    ASSERT_EQ(m->GetLineControls(source.lineId, c), MixerOk);
    ASSERT_EQ(c.size(), 2u);
    MixerControlDetails d;
    d.controlId = c[0].controlId;
    ASSERT_EQ(m->GetControlDetails(d, MixerDetails::Value), MixerOk);
    ASSERT_EQ(m->SetControlDetails(d), MixerOk);
  }
  MixerLine none;
  // An index equal to the connection count is one past the last source.
  EXPECT_EQ(m->GetSource(0, line.connections, none), MixerErrInvalLine);
  std::vector<MixerControl> c;
  // An id that no line of this device has.
  EXPECT_EQ(m->GetLineControls(line.lineId + 100, c), MixerErrInvalLine);
}

// ---- The choice of backend ----

TEST(WindowsMixerChoice, AutoIsCoreAudioAndWinmmStaysSelectable) {
  std::string error;
  // An unknown choice is refused, and the error text must mention "winmm".
  EXPECT_FALSE(SetMixerChoice("pulse", &error));
  EXPECT_NE(error.find("winmm"), std::string::npos) << error;
  EXPECT_FALSE(SetMixerChoice("alsa:hw:0", &error));

  // COM must be initialized before Core Audio endpoints can be listed.
  CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
  std::size_t core = ListCoreAudioMixers().size();
  ASSERT_TRUE(SetMixerChoice("winmm"));
  // "winmm" exposes the system's own multimedia mixer devices.
  EXPECT_EQ(MixerGetNumDevs(), mixerGetNumDevs());
  ASSERT_TRUE(SetMixerChoice("coreaudio"));
  EXPECT_EQ(MixerGetNumDevs(), core);
  ASSERT_TRUE(SetMixerChoice("auto"));
  // "auto" gives Core Audio when it lists any endpoint, and the multimedia mixer otherwise.
  EXPECT_EQ(MixerGetNumDevs(), core > 0 ? core : mixerGetNumDevs());
  if (core > 0) {
    MixerCaps caps;
    std::unique_ptr<MixerDevice> m;
    ASSERT_EQ(MixerGetDevCaps(0, caps), MixerOk);
    ASSERT_EQ(MixerOpen(0, m), MixerOk);
    MixerLine line;
    ASSERT_EQ(m->GetDestination(0, line), MixerOk);
    // Under "auto" with Core Audio, device 0 is the default playback endpoint, whose destination
    // line is "Reprodução".
    EXPECT_EQ(line.name, std::string("Reprodução"_w));
  }
  // An id equal to the device count is one past the last device; the temporary only gives the call
  // somewhere to write.
  EXPECT_EQ(MixerOpen(MixerGetNumDevs(), *std::make_unique<std::unique_ptr<MixerDevice>>()), MixerErrBadDeviceId);
  CoUninitialize();
}

}  // namespace
}  // namespace falare::platform
