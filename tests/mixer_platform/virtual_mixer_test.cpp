// The virtual mixer read from a JSON file: lines, controls, values, the "fail" switches, and
// the file rewritten by every successful write.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>

#include "platform/mixer.h"
#include "platform/text.h"
#include "tests/support/temp_dir.h"

namespace falare::platform {
namespace {

using Json = nlohmann::json;

// The example of the file format, with a source line and a second mixer.
const char* kExample = R"({"mixers": [
  {"name": "Placa Virtual", "fail": [],
   "destinations": [
     {"name": "Alto-falantes", "channels": 2, "fail": [],
      "controls": [
        {"name": "Volume", "class": "fader", "units": "unsigned", "min": 0, "max": 65535, "values": [65535, 32768]},
        {"name": "Mudo", "class": "switch", "units": "boolean", "min": 0, "max": 1, "values": [0]},
        {"name": "Seletor", "class": "list", "units": "boolean", "min": 0, "max": 1, "items": ["Microfone", "CD"], "values": [1, 0]}],
      "sources": [
        {"name": "CD", "channels": 2, "fail": [], "controls": [
          {"name": "Graves", "class": "slider", "units": "decibels", "min": -12, "max": 12, "values": [3, -4]}]},
        {"name": "Áudio quebrado", "channels": 1, "fail": ["read"], "controls": []}]},
     {"name": "Gravação", "channels": 1, "fail": ["read"], "controls": []}]},
  {"name": "Segunda", "fail": ["open"], "destinations": []}]})";

// Fixture for the virtual mixer tests. Each test writes its own JSON file into a fresh temporary
// directory and lists mixers from it. list_ is declared before mixer_, so the open device is
// destroyed before the list it came from.
class VirtualMixerTest : public ::testing::Test {
 protected:
  test::TempDir dir_{"falare-vmix"};
  // Built from dir_, which is constructed first because it is declared first; declaring path_
  // above dir_ would make it read an unconstructed TempDir.
  std::string path_ = (dir_ / "mixer.json").string();

  // Writes the file (the example, with `edit` applied) and opens its first mixer.
  void Open(const std::function<void(Json&)>& edit = {}) {
    // Open starts every time from the unchanged example, so an edit made in one call never carries
    // into the next.
    Json doc = Json::parse(kExample);
    if (edit) edit(doc);
    // The temporary stream is flushed and closed at the end of this statement, so the whole file
    // is on disk before ListVirtualMixers reads it.
    std::ofstream(path_) << doc.dump();
    std::string error;
    list_ = ListVirtualMixers(path_, &error);
    // An ASSERT inside this helper ends only Open, not the calling test, so callers go on with
    // whatever list_ and mixer_ then hold.
    ASSERT_EQ(error, "");
    // "Segunda" is still listed although its "fail" holds "open"; it fails only when opened.
    ASSERT_EQ(list_.size(), 2u);
    ASSERT_EQ(list_[0]->Open(mixer_), MixerOk);
  }
  // Reads the file back from disk, so a test sees exactly what the last successful write left
  // there.
  Json Saved() { return Json::parse(std::ifstream(path_)); }
  // The controls of the first mixer's first destination, Alto-falantes: 0 Volume, 1 Mudo, 2
  // Seletor.
  Json& Control(Json& doc, int index) { return doc["mixers"][0]["destinations"][0]["controls"][index]; }

  // Controls are asked for by line identifier, not by index, so the destination is read first to
  // get its lineId.
  std::vector<MixerControl> Controls(std::uint32_t destination) {
    MixerLine line;
    EXPECT_EQ(mixer_->GetDestination(destination, line), MixerOk);
    std::vector<MixerControl> controls;
    EXPECT_EQ(mixer_->GetLineControls(line.lineId, controls), MixerOk);
    return controls;
  }
  // multipleItems is copied from the control so a list control reads all its items; with channels
  // 1 a single value answers for every channel.
  std::uint32_t Read(const MixerControl& c, std::uint32_t channels, std::vector<std::int32_t>& values) {
    MixerControlDetails d;
    d.controlId = c.controlId;
    d.channels = channels;
    d.multipleItems = c.multipleItems;
    std::uint32_t r = mixer_->GetControlDetails(d, MixerDetails::Value);
    values = d.values;
    return r;
  }
  // Like Read, but the caller's values are written; with channels 1 one value is meant for every
  // channel.
  std::uint32_t Write(const MixerControl& c, std::uint32_t channels, std::vector<std::int32_t> values) {
    MixerControlDetails d;
    d.controlId = c.controlId;
    d.channels = channels;
    d.multipleItems = c.multipleItems;
    d.values = std::move(values);
    return mixer_->SetControlDetails(d);
  }

  MixerList list_;
  std::unique_ptr<MixerDevice> mixer_;
};

// Checks counts, names and types as the example file declares them, including the lines whose
// "fail" holds "read".
TEST_F(VirtualMixerTest, ReadsDevicesLinesAndControls) {
  Open();
  MixerCaps caps;
  ASSERT_EQ(list_[0]->GetCaps(caps), MixerOk);
  EXPECT_EQ(caps.name, "Placa Virtual");
  // Both destinations are counted, even Gravação, which cannot be read.
  EXPECT_EQ(caps.destinations, 2u);
  ASSERT_EQ(list_[1]->GetCaps(caps), MixerOk);
  EXPECT_EQ(caps.name, "Segunda");
  std::unique_ptr<MixerDevice> second;
  EXPECT_NE(list_[1]->Open(second), MixerOk);  // "open" fails

  MixerLine dest, src;
  ASSERT_EQ(mixer_->GetDestination(0, dest), MixerOk);
  EXPECT_EQ(dest.name, "Alto-falantes");
  EXPECT_EQ(dest.channels, 2u);
  // The two sources, CD and Áudio quebrado, count as connections.
  EXPECT_EQ(dest.connections, 2u);
  EXPECT_EQ(dest.controls, 3u);
  // Index 1 is Gravação, whose "fail" holds "read"; index 2 is past the end.
  EXPECT_NE(mixer_->GetDestination(1, dest), MixerOk);  // line "read" fails
  EXPECT_NE(mixer_->GetDestination(2, dest), MixerOk);
  ASSERT_EQ(mixer_->GetSource(0, 0, src), MixerOk);
  EXPECT_EQ(src.name, "CD");
  EXPECT_EQ(src.connections, 0u);
  EXPECT_NE(src.lineId, dest.lineId);
  // Source 1 is Áudio quebrado (its "fail" holds "read"); source 2 does not exist.
  EXPECT_NE(mixer_->GetSource(0, 1, src), MixerOk);
  EXPECT_NE(mixer_->GetSource(0, 2, src), MixerOk);

  std::vector<MixerControl> c = Controls(0);
  ASSERT_EQ(c.size(), 3u);
  EXPECT_EQ(c[0].name, "Volume");
  EXPECT_EQ(c[0].type, kMixerClassFader | kMixerUnitsUnsigned);
  EXPECT_EQ(c[0].maximum, 65535);
  EXPECT_EQ(c[1].type, kMixerClassSwitch | kMixerUnitsBoolean);
  EXPECT_EQ(c[2].Class(), kMixerClassList);
  EXPECT_EQ(c[2].multipleItems, 2u);

  std::vector<MixerControl> cd;
  ASSERT_EQ(mixer_->GetSource(0, 0, src), MixerOk);
  ASSERT_EQ(mixer_->GetLineControls(src.lineId, cd), MixerOk);
  ASSERT_EQ(cd.size(), 1u);
  EXPECT_EQ(cd[0].type, kMixerClassSlider | kMixerUnitsDecibels);
  EXPECT_EQ(cd[0].minimum, -12);
  std::vector<std::int32_t> v;
  // Graves holds one value per channel, both within -12..12.
  ASSERT_EQ(Read(cd[0], 2, v), MixerOk);
  EXPECT_EQ(v, (std::vector<std::int32_t>{3, -4}));
}

// Reads per channel and as one value, plus a list control's item names and flags.
TEST_F(VirtualMixerTest, ReadsValuesPerChannelAndAsOne) {
  Open();
  std::vector<MixerControl> c = Controls(0);
  std::vector<std::int32_t> v;
  ASSERT_EQ(Read(c[0], 2, v), MixerOk);
  EXPECT_EQ(v, (std::vector<std::int32_t>{65535, 32768}));
  // One channel asked of [65535, 32768] answers 65535.
  ASSERT_EQ(Read(c[0], 1, v), MixerOk);
  EXPECT_EQ(v, (std::vector<std::int32_t>{65535}));
  EXPECT_NE(Read(c[1], 2, v), MixerOk);  // a one-value switch refuses two channels
  ASSERT_EQ(Read(c[1], 1, v), MixerOk);
  EXPECT_EQ(v, (std::vector<std::int32_t>{0}));

  // The same details are used for the item names and then for the flags; 1, 0 means Microfone is
  // selected.
  MixerControlDetails d;
  d.controlId = c[2].controlId;
  d.multipleItems = 2;
  ASSERT_EQ(mixer_->GetControlDetails(d, MixerDetails::ListText), MixerOk);
  EXPECT_EQ(d.listTexts, (std::vector<std::string>{"Microfone", "CD"}));
  ASSERT_EQ(mixer_->GetControlDetails(d, MixerDetails::Value), MixerOk);
  EXPECT_EQ(d.values, (std::vector<std::int32_t>{1, 0}));
  // A fader has no item names, so this asks for names from a control that is not a list.
  d.controlId = c[0].controlId;
  EXPECT_EQ(mixer_->GetControlDetails(d, MixerDetails::ListText), MixerErrNotSupported);
  // 999 matches no control in the file.
  d.controlId = 999;
  EXPECT_EQ(mixer_->GetControlDetails(d, MixerDetails::Value), MixerErrInvalControl);
}

// Each case runs twice, first without the switch and then with it, so a failure is shown to come
// from the switch and not from the call itself.
TEST_F(VirtualMixerTest, EachFailSwitchFailsItsCall) {
  struct Case {
    int control;
    const char* fail;
    std::uint32_t channels;
    MixerDetails what;
    bool write;
  };
  // "read" on the list blocks its item names as well as its values; "read-multichannel" is tried
  // on a two-channel read.
  const Case cases[] = {
      {0, "read", 2, MixerDetails::Value, false},        {0, "read", 1, MixerDetails::Value, false},
      {0, "read-multichannel", 2, MixerDetails::Value, false}, {0, "write", 2, MixerDetails::Value, true},
      {2, "list-names", 1, MixerDetails::ListText, false}, {2, "list-values", 1, MixerDetails::Value, false},
      {2, "write", 1, MixerDetails::Value, true},         {2, "read", 1, MixerDetails::ListText, false},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(std::string(k.fail) + " on control " + std::to_string(k.control));
    // Works without the switch, fails with it.
    for (bool on : {false, true}) {
      // The file is rewritten and reopened on every pass, so the switch set in one pass is gone in
      // the next.
      Open([&](Json& doc) {
        if (on) Control(doc, k.control)["fail"] = {k.fail};
      });
      std::vector<MixerControl> c = Controls(0);
      MixerControlDetails d;
      d.controlId = c[k.control].controlId;
      d.channels = k.channels;
      d.multipleItems = c[k.control].multipleItems;
      std::uint32_t r;
      if (k.write) {
        // Both writes are valid without the switch: {1, 2} lies within the fader's 0..65535, and
        // {0, 1} selects only CD.
        d.values = k.control == 0 ? std::vector<std::int32_t>{1, 2} : std::vector<std::int32_t>{0, 1};
        r = mixer_->SetControlDetails(d);
      } else {
        r = mixer_->GetControlDetails(d, k.what);
      }
      EXPECT_EQ(r == MixerOk, !on);
    }
  }
  // A refused per-channel read still answers one channel.
  Open([&](Json& doc) { Control(doc, 0)["fail"] = {"read-multichannel"}; });
  std::vector<std::int32_t> v;
  EXPECT_EQ(Read(Controls(0)[0], 1, v), MixerOk);
  EXPECT_EQ(v, (std::vector<std::int32_t>{65535}));
}

// Destinations that "end" or come "late": the first listing (every destination read once)
// shows the file as it starts; from then on the count, the names by index and the controls
// follow the change. The example's destinations are Alto-falantes and Gravação.
TEST_F(VirtualMixerTest, DestinationsComeAndGoAfterTheFirstListing) {
  // Each case adds the switch to one destination; "before" is the first listing and "after" the
  // ones that follow.
  struct Case {
    const char* what;
    int destination;  // of the example; gets the switch
    const char* fail;
    std::vector<std::string> before, after;  // names listed (an unreadable one as "?")
  } cases[] = {
      {"the first ends", 0, "end", {"Alto-falantes", "?"}, {"?"}},
      {"the second ends", 1, "end", {"Alto-falantes", "?"}, {"Alto-falantes"}},
      {"the first comes late", 0, "late", {"?"}, {"Alto-falantes", "?"}},
      {"the second comes late", 1, "late", {"Alto-falantes"}, {"Alto-falantes", "?"}},
  };
  // Asks for the count again on every call and reads each destination by index, writing "?" for
  // one that fails, so Gravação always shows as "?".
  auto listing = [&] {
    MixerCaps caps;
    EXPECT_EQ(list_[0]->GetCaps(caps), MixerOk);
    std::vector<std::string> names;
    for (std::uint32_t i = 0; i < caps.destinations; ++i) {
      MixerLine line;
      names.push_back(mixer_->GetDestination(i, line) == MixerOk ? line.name : "?");
    }
    return names;
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // push_back appends, so Gravação's "fail" becomes ["read", c.fail] and it still cannot be
    // read.
    Open([&](Json& doc) { doc["mixers"][0]["destinations"][c.destination]["fail"].push_back(c.fail); });
    EXPECT_EQ(listing(), c.before);
    EXPECT_EQ(listing(), c.after);
    // A third listing equal to the second shows the change happens only once.
    EXPECT_EQ(listing(), c.after);  // one change, once
    // Alto-falantes's controls (the file's first line, identifier 1) answer while it is there,
    // and as gone once it has ended.
    std::vector<MixerControl> controls;
    // Alto-falantes is there after the change unless the first destination has ended.
    bool there = c.after[0] == "Alto-falantes";
    EXPECT_EQ(mixer_->GetLineControls(1, controls), there ? MixerOk : MixerErrInvalLine);
    std::vector<std::int32_t> values;
    MixerControl volume;
    // Control identifier 1 stands for Alto-falantes's Volume here; only success or failure is
    // compared, not which error comes back.
    volume.controlId = 1;
    EXPECT_EQ(Read(volume, 2, values) == MixerOk, there);
  }
}

// Checks that each accepted write reaches the file and that refused writes leave it untouched.
TEST_F(VirtualMixerTest, WriteRewritesTheFile) {
  Open();
  std::vector<MixerControl> c = Controls(0);
  ASSERT_EQ(Write(c[0], 2, {32768, 100}), MixerOk);
  Json saved = Saved();
  EXPECT_EQ(Control(saved, 0)["values"], Json({32768, 100}));
  // One value on the two-channel fader is stored for both channels: {7} becomes [7, 7].
  ASSERT_EQ(Write(c[0], 1, {7}), MixerOk);  // one value sets every channel
  saved = Saved();
  EXPECT_EQ(Control(saved, 0)["values"], Json({7, 7}));
  // The flags {0, 1} move the selection from Microfone to CD.
  ASSERT_EQ(Write(c[2], 1, {0, 1}), MixerOk);
  saved = Saved();
  EXPECT_EQ(Control(saved, 2)["values"], Json({0, 1}));
  // The rest of the document is kept as it was.
  EXPECT_EQ(saved["mixers"][0]["destinations"][0]["sources"][0]["name"], "CD");
  EXPECT_EQ(saved["mixers"][1]["fail"], Json({"open"}));
  std::vector<std::int32_t> v;
  ASSERT_EQ(Read(c[0], 2, v), MixerOk);
  EXPECT_EQ(v, (std::vector<std::int32_t>{7, 7}));

  // Refused writes leave the file alone.
  EXPECT_EQ(Write(c[0], 2, {70000, 0}), MixerErrInvalValue);
  EXPECT_EQ(Write(c[0], 3, {1, 2, 3}), MixerErrInvalParam);
  EXPECT_EQ(Write(c[2], 1, {2, 0}), MixerErrInvalValue);
  // The file still equals what the last accepted write produced.
  EXPECT_EQ(Saved(), saved);
}

// 40 "number" controls with 8 values each, the last being the control's index, then a list of 30
// items with only item 25 flagged.
TEST_F(VirtualMixerTest, NoFixedLimitsOnControlsChannelsOrItems) {
  Open([](Json& doc) {
    Json& line = doc["mixers"][0]["destinations"][0];
    line["channels"] = 8;
    line["controls"] = Json::array();
    for (int i = 0; i < 40; ++i)
      line["controls"].push_back({{"name", "C" + std::to_string(i)}, {"class", "number"}, {"units", "signed"},
                                  {"min", -100}, {"max", 100}, {"values", {1, 2, 3, 4, 5, 6, 7, i}}});
    Json items = Json::array(), flags = Json::array();
    for (int i = 0; i < 30; ++i) {
      items.push_back("Item " + std::to_string(i));
      flags.push_back(i == 25 ? 1 : 0);
    }
    line["controls"].push_back({{"name", "Lista"}, {"class", "list"}, {"units", "boolean"}, {"items", items},
                                {"values", flags}});
  });
  std::vector<MixerControl> c = Controls(0);
  // 41 is the 40 number controls plus Lista.
  ASSERT_EQ(c.size(), 41u);
  std::vector<std::int32_t> v;
  // Control 39 carries 39 as its eighth value, showing that its values belong to it.
  ASSERT_EQ(Read(c[39], 8, v), MixerOk);
  EXPECT_EQ(v, (std::vector<std::int32_t>{1, 2, 3, 4, 5, 6, 7, 39}));
  ASSERT_EQ(Write(c[39], 8, {8, 7, 6, 5, 4, 3, 2, 1}), MixerOk);
  MixerControlDetails d;
  d.controlId = c[40].controlId;
  d.multipleItems = c[40].multipleItems;
  // The item count comes from the "items" array, 30 here.
  ASSERT_EQ(d.multipleItems, 30u);
  ASSERT_EQ(mixer_->GetControlDetails(d, MixerDetails::ListText), MixerOk);
  EXPECT_EQ(d.listTexts.back(), "Item 29");
  ASSERT_EQ(mixer_->GetControlDetails(d, MixerDetails::Value), MixerOk);
  EXPECT_EQ(d.values[25], 1);
}

// A file with only names is accepted: channels, "fail" and controls may all be left out, and such
// a line has no controls.
TEST_F(VirtualMixerTest, NamesAreWindows1252) {
  Open();
  MixerLine line;
  ASSERT_EQ(mixer_->GetSource(0, 0, line), MixerOk);
  // The file is overwritten after Open, so list_ and mixer_ still come from the earlier example
  // file.
  std::ofstream(path_) << R"({"mixers": [{"name": "Placa de áudio", "destinations": [{"name": "Gravação"}]}]})";
  std::string error;
  MixerList list = ListVirtualMixers(path_, &error);
  ASSERT_EQ(list.size(), 1u);
  MixerCaps caps;
  ASSERT_EQ(list[0]->GetCaps(caps), MixerOk);
  // The name is compared with the `_w` form of the same text as written in the file.
  EXPECT_EQ(caps.name, std::string("Placa de áudio"_w));
  std::unique_ptr<MixerDevice> m;
  ASSERT_EQ(list[0]->Open(m), MixerOk);
  ASSERT_EQ(m->GetDestination(0, line), MixerOk);
  EXPECT_EQ(line.name, std::string("Gravação"_w));
  EXPECT_EQ(line.controls, 0u);
}

// Each text must be refused both by ListVirtualMixers and by SetMixerChoice, with a message.
TEST_F(VirtualMixerTest, BadFilesAreRefusedWithAMessage) {
  // In order: not JSON, wrong top key, a mixer with no name, an unknown fail word, an unknown
  // class, unknown units, two flags for one item, zero channels, an unknown key "group", "single"
  // on a switch, and "single" given as a number on a list.
  const char* bad[] = {
      "not json",
      R"({"mixer": []})",
      R"({"mixers": [{"destinations": []}]})",
      R"({"mixers": [{"name": "M", "fail": ["explode"]}]})",
      R"({"mixers": [{"name": "M", "destinations": [{"name": "D", "controls": [{"name": "V", "class": "knob", "units": "unsigned"}]}]}]})",
      R"({"mixers": [{"name": "M", "destinations": [{"name": "D", "controls": [{"name": "V", "class": "fader", "units": "volts"}]}]}]})",
      R"({"mixers": [{"name": "M", "destinations": [{"name": "D", "controls": [{"name": "L", "class": "list", "units": "boolean", "items": ["a"], "values": [1, 0]}]}]}]})",
      R"({"mixers": [{"name": "M", "destinations": [{"name": "D", "channels": 0}]}]})",
      R"({"mixers": [{"name": "M", "destinations": [{"name": "D", "controls": [{"name": "V", "class": "fader", "units": "unsigned", "group": "g"}]}]}]})",
      R"({"mixers": [{"name": "M", "destinations": [{"name": "D", "controls": [{"name": "S", "class": "switch", "units": "boolean", "single": true}]}]}]})",
      R"({"mixers": [{"name": "M", "destinations": [{"name": "D", "controls": [{"name": "L", "class": "list", "units": "boolean", "items": ["a"], "single": 1}]}]}]})",
  };
  for (const char* text : bad) {
    SCOPED_TRACE(text);
    std::ofstream(path_, std::ios::trunc) << text;
    std::string error;
    EXPECT_TRUE(ListVirtualMixers(path_, &error).empty());
    EXPECT_NE(error, "");
    EXPECT_FALSE(SetMixerChoice("virtual:" + path_, &error));
  }
  std::string error;
  // A file that does not exist is refused with a message too.
  EXPECT_TRUE(ListVirtualMixers(path_ + ".absent", &error).empty());
  EXPECT_NE(error, "");
}

// SetMixerChoice changes the mixers that every Mixer* call uses; the test sets "auto" again at its
// end so later tests see the usual choice.
TEST_F(VirtualMixerTest, SelectorNumbersTheChosenMixers) {
  Open();
  ASSERT_TRUE(SetMixerChoice("virtual:" + path_));
  EXPECT_EQ(MixerChoice(), "virtual:" + path_);
  ASSERT_EQ(MixerGetNumDevs(), 2u);
  MixerCaps caps;
  ASSERT_EQ(MixerGetDevCaps(1, caps), MixerOk);
  EXPECT_EQ(caps.name, "Segunda");
  // The chosen file holds two mixers, so index 2 is past the end and gives a bad-device error
  // rather than a failed open.
  EXPECT_EQ(MixerGetDevCaps(2, caps), MixerErrBadDeviceId);
  std::unique_ptr<MixerDevice> m;
  EXPECT_EQ(MixerOpen(0, m), MixerOk);
  // Index 1 is Segunda, whose "fail" holds "open".
  EXPECT_NE(MixerOpen(1, m), MixerOk);
  EXPECT_EQ(MixerOpen(2, m), MixerErrBadDeviceId);
  std::string error;
  // "jack" is not a known choice and "alsa:" names nothing after the colon; both are refused.
  EXPECT_FALSE(SetMixerChoice("jack", &error));
  EXPECT_NE(error, "");
  EXPECT_FALSE(SetMixerChoice("alsa:", &error));
  EXPECT_TRUE(SetMixerChoice("auto"));
}

}  // namespace
}  // namespace falare::platform
