// The Windows multimedia mixer (winmm): one mixer device per driver mixer, its destination and
// source lines, controls and details as the driver reports them. On Windows XP and earlier this
// is the sound card's own mixer; from Windows Vista on the same calls reach only the calling
// program's own volume, which is why the Core Audio backend is the default there.
//
// Result codes are the system's own (the mixer interface numbers its codes the same way).
#include <algorithm>
#include <cstring>
#include <mutex>

#include "platform/mixer.h"
#include "platform/windows/mixer_windows.h"

namespace falare::platform {

namespace {

// More channels or items than any driver has: a request this large is a mistake.
constexpr std::uint64_t kMostDetails = 4096;

std::string FixedText(const char* text, std::size_t size) {
  return std::string(text, strnlen(text, size));
}

class WinmmMixer : public MixerDevice {
 public:
  explicit WinmmMixer(HMIXER h) : h_(h) {}
  ~WinmmMixer() override { WinmmMixerFunctions().close(h_); }

  std::uint32_t GetDestination(std::uint32_t destination, MixerLine& line) override {
    MIXERLINEA l{};
    l.cbStruct = sizeof l;
    l.dwDestination = destination;
    MMRESULT r = WinmmMixerFunctions().getLineInfo(Object(), &l, MIXER_OBJECTF_HMIXER | MIXER_GETLINEINFOF_DESTINATION);
    if (r != MMSYSERR_NOERROR) return r;
    Fill(l, line);
    return MixerOk;
  }

  std::uint32_t GetSource(std::uint32_t destination, std::uint32_t source, MixerLine& line) override {
    MIXERLINEA l{};
    l.cbStruct = sizeof l;
    l.dwDestination = destination;
    l.dwSource = source;
    MMRESULT r = WinmmMixerFunctions().getLineInfo(Object(), &l, MIXER_OBJECTF_HMIXER | MIXER_GETLINEINFOF_SOURCE);
    if (r != MMSYSERR_NOERROR) return r;
    Fill(l, line);
    line.connections = 0;
    return MixerOk;
  }

  std::uint32_t GetLineControls(std::uint32_t lineId, std::vector<MixerControl>& controls) override {
    // The number of controls comes from the line itself.
    MIXERLINEA l{};
    l.cbStruct = sizeof l;
    l.dwLineID = lineId;
    MMRESULT r = WinmmMixerFunctions().getLineInfo(Object(), &l, MIXER_OBJECTF_HMIXER | MIXER_GETLINEINFOF_LINEID);
    if (r != MMSYSERR_NOERROR) return r;
    controls.clear();
    if (l.cControls == 0) return MixerOk;
    if (l.cControls > kMostDetails) return MixerErrError;
    std::vector<MIXERCONTROLA> table(l.cControls);
    MIXERLINECONTROLSA lc{};
    lc.cbStruct = sizeof lc;
    lc.dwLineID = lineId;
    lc.cControls = l.cControls;
    lc.cbmxctrl = sizeof(MIXERCONTROLA);
    lc.pamxctrl = table.data();
    r = WinmmMixerFunctions().getLineControls(Object(), &lc, MIXER_OBJECTF_HMIXER | MIXER_GETLINECONTROLSF_ALL);
    if (r != MMSYSERR_NOERROR) return r;
    for (const MIXERCONTROLA& c : table) {
      MixerControl m;
      m.controlId = c.dwControlID;
      m.type = c.dwControlType;
      m.multipleItems = (c.fdwControl & MIXERCONTROL_CONTROLF_MULTIPLE) ? c.cMultipleItems : 0;
      m.name = FixedText(c.szName, sizeof c.szName);
      // Bounds are taken as signed 32-bit numbers, whatever the units.
      m.minimum = c.Bounds.lMinimum;
      m.maximum = c.Bounds.lMaximum;
      controls.push_back(std::move(m));
    }
    return MixerOk;
  }

  std::uint32_t GetControlDetails(MixerControlDetails& d, MixerDetails what) override {
    std::uint64_t count = Count(d);
    if (count == 0 || count > kMostDetails) return MixerErrInvalParam;
    MIXERCONTROLDETAILS md = Request(d);
    if (what == MixerDetails::ListText) {
      if (d.multipleItems == 0) return MixerErrNotSupported;
      std::vector<MIXERCONTROLDETAILS_LISTTEXTA> texts(count);
      md.cbDetails = sizeof(MIXERCONTROLDETAILS_LISTTEXTA);
      md.paDetails = texts.data();
      MMRESULT r = WinmmMixerFunctions().getControlDetails(
          Object(), &md, MIXER_OBJECTF_HMIXER | MIXER_GETCONTROLDETAILSF_LISTTEXT);
      if (r != MMSYSERR_NOERROR) return r;
      d.listTexts.clear();
      for (const auto& t : texts) d.listTexts.push_back(FixedText(t.szName, sizeof t.szName));
      return MixerOk;
    }
    std::vector<LONG> values(count, 0);
    md.cbDetails = sizeof(LONG);
    md.paDetails = values.data();
    MMRESULT r = WinmmMixerFunctions().getControlDetails(Object(), &md, MIXER_OBJECTF_HMIXER | MIXER_GETCONTROLDETAILSF_VALUE);
    if (r != MMSYSERR_NOERROR) return r;
    d.values.assign(values.begin(), values.end());
    return MixerOk;
  }

  std::uint32_t SetControlDetails(const MixerControlDetails& d) override {
    std::uint64_t count = Count(d);
    if (count == 0 || count > kMostDetails || d.values.size() != count) return MixerErrInvalParam;
    std::vector<LONG> values(d.values.begin(), d.values.end());
    MIXERCONTROLDETAILS md = Request(d);
    md.cbDetails = sizeof(LONG);
    md.paDetails = values.data();
    return WinmmMixerFunctions().setControlDetails(Object(), &md, MIXER_OBJECTF_HMIXER | MIXER_SETCONTROLDETAILSF_VALUE);
  }

 private:
  HMIXEROBJ Object() const { return reinterpret_cast<HMIXEROBJ>(h_); }

  // Values in a request: one per channel, times the items of a list control.
  static std::uint64_t Count(const MixerControlDetails& d) {
    return std::uint64_t{d.channels} * std::max<std::uint32_t>(1, d.multipleItems);
  }

  static MIXERCONTROLDETAILS Request(const MixerControlDetails& d) {
    MIXERCONTROLDETAILS md{};
    md.cbStruct = sizeof md;
    md.dwControlID = d.controlId;
    md.cChannels = d.channels;
    md.cMultipleItems = d.multipleItems;
    return md;
  }

  static void Fill(const MIXERLINEA& l, MixerLine& line) {
    line.destination = l.dwDestination;
    line.source = l.dwSource;
    line.lineId = l.dwLineID;
    line.name = FixedText(l.szName, sizeof l.szName);
    line.channels = std::max<DWORD>(1, l.cChannels);
    line.connections = l.cConnections;
    line.controls = l.cControls;
  }

  HMIXER h_;
};

class WinmmEntry : public MixerEntry {
 public:
  explicit WinmmEntry(UINT id) : id_(id) {}

  std::uint32_t GetCaps(MixerCaps& caps) override {
    MIXERCAPSA c{};
    MMRESULT r = WinmmMixerFunctions().getDevCaps(id_, &c, sizeof c);
    if (r != MMSYSERR_NOERROR) return r;
    caps.name = FixedText(c.szPname, sizeof c.szPname);
    caps.destinations = c.cDestinations;
    return MixerOk;
  }

  std::uint32_t Open(std::unique_ptr<MixerDevice>& mixer) override {
    HMIXER h = nullptr;
    MMRESULT r = WinmmMixerFunctions().open(&h, id_, 0, 0, MIXER_OBJECTF_MIXER);
    if (r != MMSYSERR_NOERROR) return r;
    mixer = std::make_unique<WinmmMixer>(h);
    return MixerOk;
  }

 private:
  UINT id_;
};

}  // namespace

WinmmMixerCalls SystemWinmmMixerFunctions() {
  return {mixerGetNumDevs,        mixerGetDevCapsA,        mixerOpen,
          mixerClose,             mixerGetLineInfoA,       mixerGetLineControlsA,
          mixerGetControlDetailsA, mixerSetControlDetails};
}

WinmmMixerCalls& WinmmMixerFunctions() {
  static WinmmMixerCalls calls = SystemWinmmMixerFunctions();
  return calls;
}

MixerList ListWinmmMixers() {
  MixerList list;
  UINT count = WinmmMixerFunctions().getNumDevs();
  for (UINT id = 0; id < count; ++id) list.push_back(std::make_shared<WinmmEntry>(id));
  return list;
}

}  // namespace falare::platform
