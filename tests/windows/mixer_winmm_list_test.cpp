// The multimedia mixer backend on a driver with a list control (a recording selector), as sound
// cards had before Windows Vista. Wine's mixers have none, so a scripted driver stands in for
// the system's functions and checks what the backend asks of it.
#include <gtest/gtest.h>

#include <windows.h>
#include <mmsystem.h>

#include <cstring>
#include <string>
#include <vector>

#include "platform/mixer.h"
#include "platform/windows/mixer_windows.h"

namespace falare::platform {
namespace {

// A fixed handle the scripted Open hands out; LineInfo answers only requests made with it and
// Close counts only its closing, so the backend must pass back the handle it was given.
const HMIXER kHandle = reinterpret_cast<HMIXER>(0x4d58);
// The destination's line ID; LineInfo also finds the destination by this ID, and LineControls
// answers only for it.
constexpr DWORD kDestination = 0xFFFF0000;
// GetDetails and SetDetails accept only kSelector, so any details request on the volume control
// fails with MIXERR_INVALCONTROL.
constexpr DWORD kSelector = 7, kVolume = 8;
// An item name that fills its 64 characters without an ending NUL.
const std::string kLongName(MIXER_LONG_NAME_CHARS, 'x');

// State shared by the scripted functions and the test, cleared with driver = {} at the test's
// start.
struct Driver {
  // Each entry names one malformed request; the test expects none.
  std::vector<std::string> problems;  // requests the driver would not understand
  // The selector's current flags, one LONG per item; GetDetails copies all three out and
  // SetDetails replaces all three.
  std::vector<LONG> flags{0, 1, 0};
  // Counts only the closings of kHandle.
  int closed = 0;
} driver;

UINT WINAPI NumDevs() { return 1; }
MMRESULT WINAPI DevCaps(UINT_PTR id, LPMIXERCAPSA caps, UINT size) {
  // Only the ANSI capabilities structure is accepted, checked through its size.
  if (id != 0 || size != sizeof(MIXERCAPSA)) return MMSYSERR_BADDEVICEID;
  std::memset(caps, 0, size);
  std::strcpy(caps->szPname, "Placa antiga");
  caps->cDestinations = 1;
  return MMSYSERR_NOERROR;
}
MMRESULT WINAPI Open(LPHMIXER h, UINT id, DWORD_PTR, DWORD_PTR, DWORD) {
  if (id != 0) return MMSYSERR_BADDEVICEID;
  *h = kHandle;
  return MMSYSERR_NOERROR;
}
MMRESULT WINAPI Close(HMIXER h) {
  if (h == kHandle) ++driver.closed;
  return MMSYSERR_NOERROR;
}
MMRESULT WINAPI LineInfo(HMIXEROBJ h, LPMIXERLINEA l, DWORD flags) {
  if (reinterpret_cast<HMIXER>(h) != kHandle || l->cbStruct != sizeof(MIXERLINEA)) return MMSYSERR_INVALHANDLE;
  // The flags may also carry object-type bits, so only the query part is compared.
  DWORD query = flags & MIXER_GETLINEINFOF_QUERYMASK;
  // The same destination is reached either by index 0 or by its line ID.
  if ((query == MIXER_GETLINEINFOF_DESTINATION && l->dwDestination == 0) ||
      (query == MIXER_GETLINEINFOF_LINEID && l->dwLineID == kDestination)) {
    l->dwDestination = 0;
    l->dwLineID = kDestination;
    std::strcpy(l->szName, "Grava\xe7\xe3o");
    l->cChannels = 2;
    // These counts come back as the line's connections and number of controls.
    l->cConnections = 3;
    l->cControls = 2;
    return MMSYSERR_NOERROR;
  }
  return MIXERR_INVALLINE;
}
MMRESULT WINAPI LineControls(HMIXEROBJ, LPMIXERLINECONTROLSA lc, DWORD flags) {
  // The backend must ask for all controls at once, with room for exactly the two the line reports.
  if (lc->dwLineID != kDestination || lc->cControls != 2 || lc->cbmxctrl != sizeof(MIXERCONTROLA) ||
      (flags & MIXER_GETLINECONTROLSF_QUERYMASK) != MIXER_GETLINECONTROLSF_ALL)
    return MMSYSERR_INVALPARAM;
  // Zeroing both entries leaves every field not set below at 0, such as the selector's minimum.
  std::memset(lc->pamxctrl, 0, 2 * sizeof(MIXERCONTROLA));
  MIXERCONTROLA& s = lc->pamxctrl[0];
  s.cbStruct = sizeof s;
  s.dwControlID = kSelector;
  s.dwControlType = MIXERCONTROL_CONTROLTYPE_MUX;
  // MULTIPLE means the control has cMultipleItems items; UNIFORM means one value per item for all
  // channels, which is why GetDetails demands cChannels of 1.
  s.fdwControl = MIXERCONTROL_CONTROLF_MULTIPLE | MIXERCONTROL_CONTROLF_UNIFORM;
  s.cMultipleItems = 3;
  std::strcpy(s.szName, "Seletor");
  s.Bounds.lMaximum = 2;
  MIXERCONTROLA& v = lc->pamxctrl[1];
  v.cbStruct = sizeof v;
  v.dwControlID = kVolume;
  v.dwControlType = MIXERCONTROL_CONTROLTYPE_VOLUME;
  // The test expects 0 items for this control, so the backend must read cMultipleItems only when
  // MULTIPLE is set.
  v.cMultipleItems = 99;  // meaningless without the MULTIPLE flag
  std::strcpy(v.szName, "Volume");
  v.Bounds.dwMaximum = 65535;
  return MMSYSERR_NOERROR;
}
MMRESULT WINAPI GetDetails(HMIXEROBJ, LPMIXERCONTROLDETAILS d, DWORD flags) {
  if (d->dwControlID != kSelector) return MIXERR_INVALCONTROL;
  // Both reads expect one channel times three items, i.e. three entries.
  if (d->cChannels != 1 || d->cMultipleItems != 3) {
    driver.problems.push_back("channels or items");
    return MMSYSERR_INVALPARAM;
  }
  if ((flags & MIXER_GETCONTROLDETAILSF_QUERYMASK) == MIXER_GETCONTROLDETAILSF_LISTTEXT) {
    if (d->cbDetails != sizeof(MIXERCONTROLDETAILS_LISTTEXTA)) {
      driver.problems.push_back("list text size");
      return MMSYSERR_INVALPARAM;
    }
    auto* t = static_cast<MIXERCONTROLDETAILS_LISTTEXTA*>(d->paDetails);
    std::strcpy(t[0].szName, "Microfone");
    // Fills all 64 characters with no ending NUL; the test expects the name back whole, so the
    // copy must be bounded by MIXER_LONG_NAME_CHARS rather than by a NUL.
    std::memcpy(t[1].szName, kLongName.data(), MIXER_LONG_NAME_CHARS);
    std::strcpy(t[2].szName, "CD");
    return MMSYSERR_NOERROR;
  }
  // A value read returns one LONG per item.
  if (d->cbDetails != sizeof(LONG)) {
    driver.problems.push_back("value size");
    return MMSYSERR_INVALPARAM;
  }
  std::memcpy(d->paDetails, driver.flags.data(), 3 * sizeof(LONG));
  return MMSYSERR_NOERROR;
}
MMRESULT WINAPI SetDetails(HMIXEROBJ, LPMIXERCONTROLDETAILS d, DWORD flags) {
  if (d->dwControlID != kSelector || d->cChannels != 1 || d->cMultipleItems != 3 || d->cbDetails != sizeof(LONG) ||
      (flags & MIXER_SETCONTROLDETAILSF_QUERYMASK) != MIXER_SETCONTROLDETAILSF_VALUE) {
    driver.problems.push_back("write request");
    return MMSYSERR_INVALPARAM;
  }
  const LONG* v = static_cast<const LONG*>(d->paDetails);
  // The whole flag list is replaced in one write.
  driver.flags.assign(v, v + 3);
  return MMSYSERR_NOERROR;
}

TEST(WinmmListControl, ItemNamesAndFlagsAreReadAndWrittenWhole) {
  // The saved system functions are put back at the end.
  WinmmMixerCalls saved = WinmmMixerFunctions();
  WinmmMixerFunctions() = {NumDevs, DevCaps, Open, Close, LineInfo, LineControls, GetDetails, SetDetails};
  driver = {};
  {
    MixerList list = ListWinmmMixers();
    ASSERT_EQ(list.size(), 1u);
    MixerCaps caps;
    ASSERT_EQ(list[0]->GetCaps(caps), MixerOk);
    EXPECT_EQ(caps.name, "Placa antiga");
    EXPECT_EQ(caps.destinations, 1u);
    std::unique_ptr<MixerDevice> m;
    ASSERT_EQ(list[0]->Open(m), MixerOk);
    MixerLine line;
    ASSERT_EQ(m->GetDestination(0, line), MixerOk);
    EXPECT_EQ(line.name, "Grava\xe7\xe3o");
    EXPECT_EQ(line.connections, 3u);
    std::vector<MixerControl> c;
    ASSERT_EQ(m->GetLineControls(line.lineId, c), MixerOk);
    ASSERT_EQ(c.size(), 2u);
    EXPECT_EQ(c[0].Class(), kMixerClassList);
    EXPECT_EQ(c[0].multipleItems, 3u);
    EXPECT_EQ(c[0].maximum, 2);
    // The scripted 99 items must not show up here.
    EXPECT_EQ(c[1].multipleItems, 0u);
    EXPECT_EQ(c[1].maximum, 65535);

    MixerControlDetails d;
    d.controlId = c[0].controlId;
    // The backend shapes both requests from these two fields.
    d.multipleItems = c[0].multipleItems;
    ASSERT_EQ(m->GetControlDetails(d, MixerDetails::ListText), MixerOk);
    EXPECT_EQ(d.listTexts, (std::vector<std::string>{"Microfone", kLongName, "CD"}));
    ASSERT_EQ(m->GetControlDetails(d, MixerDetails::Value), MixerOk);
    EXPECT_EQ(d.values, (std::vector<std::int32_t>{0, 1, 0}));
    d.values = {0, 0, 1};
    ASSERT_EQ(m->SetControlDetails(d), MixerOk);
    EXPECT_EQ(driver.flags, (std::vector<LONG>{0, 0, 1}));
    // Two values for three items: the call fails and the driver's flags stay as they were.
    d.values = {1, 0};  // one flag short: never sent
    EXPECT_EQ(m->SetControlDetails(d), MixerErrInvalParam);
    EXPECT_EQ(driver.flags, (std::vector<LONG>{0, 0, 1}));
    // The streamed message is evaluated only on failure, so front() is never called on an empty
    // list.
    EXPECT_TRUE(driver.problems.empty()) << driver.problems.front();
  }
  // Exactly one close: the opened device closes its handle once, and listing alone never opened
  // one.
  EXPECT_EQ(driver.closed, 1);
  WinmmMixerFunctions() = saved;
}

}  // namespace
}  // namespace falare::platform
