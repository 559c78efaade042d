// The virtual mixer: mixers described by a JSON file, for tests and demonstrations.
//
//   {"mixers": [{"name": ..., "fail": ["open"], "destinations": [
//     {"name": ..., "channels": 2, "fail": ["read"], "controls": [...], "sources": [
//       {"name": ..., "channels": 2, "fail": [], "controls": [...]}]}]}]}
//   control: {"name": ..., "class": "fader", "units": "unsigned", "min": 0, "max": 65535,
//             "values": [...], "items": [...] (list controls), "fail": [...],
//             "group": ... (switches), "single": true (list controls)}
//
// Switches of one "group" are exclusive, as the default device among a server's outputs: 1
// written to one sets the others of its group to 0, and the one set cannot be set to 0 (another
// takes its place by its own switch). A "single" list has exactly one item selected, as a
// device's port or a stream's device: a write selects the only item flagged, or, with the item
// selected still flagged beside another, that other; anything else is refused.
//
// "fail" switches failures on: mixer "open"; line "read"; control "read", "read-multichannel",
// "write", "list-names", "list-values". A source line may also "end", as a stream that stops
// while its menu is shown: once every source of its destination has been listed, it is gone
// (not listed, its controls answer as gone). Destinations come and go likewise, as devices
// plugged in and out: once every destination has been listed, one that may "end" is gone and
// one that comes "late" is there (at its place in the file). A successful write rewrites the file at once (a
// temporary file renamed over it), so a test can read back what the program wrote.
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <mutex>
#include <nlohmann/json.hpp>
#include <set>
#include <sstream>

#include "platform/mixer.h"
#include "platform/text.h"

namespace falare::platform {

namespace {

using Json = nlohmann::json;

struct VControl {
  MixerControl info;
  std::uint32_t lineId = 0;           // the line it belongs to
  std::vector<std::string> items;     // Windows-1252
  std::vector<std::int32_t> values;   // per channel, or per item for a list control
  std::set<std::string> fail;
  std::string group;                  // exclusive switches
  bool single = false;                // a list with one item selected
  Json* node = nullptr;               // the control's object in the document
};

struct VLine {
  std::string name;  // Windows-1252
  std::uint32_t channels = 1;
  std::uint32_t lineId = 0;
  std::set<std::string> fail;
  std::vector<std::uint32_t> controls;  // indexes into VMixer::controls
  std::vector<VLine> sources;
  bool gone = false;  // a line that has ended, or has not come yet

  // The sources still there, in order.
  std::vector<VLine*> Present() {
    std::vector<VLine*> out;
    for (VLine& s : sources)
      if (!s.gone) out.push_back(&s);
    return out;
  }
};

struct VMixer {
  std::string name;
  std::set<std::string> fail;
  std::vector<VLine> destinations;
  std::vector<VControl> controls;  // control i has identifier i + 1
  std::map<std::uint32_t, VLine*> lines;

  // Whether the line is not there now: gone itself, or a source of a destination gone.
  bool Gone(std::uint32_t lineId) const {
    for (const VLine& d : destinations) {
      if (d.lineId == lineId) return d.gone;
      for (const VLine& s : d.sources)
        if (s.lineId == lineId) return d.gone || s.gone;
    }
    return true;
  }

  // The destinations there now, in order.
  std::vector<VLine*> Present() {
    std::vector<VLine*> out;
    for (VLine& d : destinations)
      if (!d.gone) out.push_back(&d);
    return out;
  }
};

// One file: its document and the mixers read from it. Writes go through here.
struct VFile {
  std::mutex mutex;
  std::string path;
  Json doc;
  std::vector<VMixer> mixers;

  std::uint32_t Save() {
    std::string tmp = path + ".tmp" + std::to_string(::getpid());
    {
      std::ofstream out(tmp, std::ios::trunc);
      out << doc.dump(2) << '\n';
      if (!out.flush()) {
        std::remove(tmp.c_str());
        return MixerErrError;
      }
    }
    if (std::rename(tmp.c_str(), path.c_str()) != 0) {
      std::remove(tmp.c_str());
      return MixerErrError;
    }
    return MixerOk;
  }
};

const std::vector<std::pair<std::string, std::uint32_t>> kClasses = {
    {"custom", kMixerClassCustom}, {"meter", kMixerClassMeter}, {"switch", kMixerClassSwitch},
    {"number", kMixerClassNumber}, {"slider", kMixerClassSlider}, {"fader", kMixerClassFader},
    {"time", kMixerClassTime},     {"list", kMixerClassList}};
const std::vector<std::pair<std::string, std::uint32_t>> kUnits = {
    {"custom", kMixerUnitsCustom},     {"boolean", kMixerUnitsBoolean},
    {"signed", kMixerUnitsSigned},     {"unsigned", kMixerUnitsUnsigned},
    {"decibels", kMixerUnitsDecibels}, {"percent", kMixerUnitsPercent}};

struct BadFile {
  std::string message;
};

std::string Where(const std::string& where, const std::string& what) { return where + ": " + what; }

std::string Text(const Json& j, const char* key, const std::string& where) {
  if (!j.contains(key)) throw BadFile{Where(where, std::string("falta \"") + key + "\"")};
  if (!j[key].is_string()) throw BadFile{Where(where, std::string("\"") + key + "\" deve ser texto")};
  return Utf8ToCp1252(j[key].get<std::string>());
}

std::int32_t Integer(const Json& j, const char* key, std::int32_t fallback, const std::string& where) {
  if (!j.contains(key)) return fallback;
  const Json& v = j[key];
  if (!v.is_number_integer() || v.get<std::int64_t>() < INT32_MIN || v.get<std::int64_t>() > INT32_MAX)
    throw BadFile{Where(where, std::string("\"") + key + "\" deve ser um número inteiro")};
  return v.get<std::int32_t>();
}

std::set<std::string> Fail(const Json& j, const std::set<std::string>& allowed, const std::string& where) {
  std::set<std::string> out;
  if (!j.contains("fail")) return out;
  if (!j["fail"].is_array()) throw BadFile{Where(where, "\"fail\" deve ser uma lista")};
  for (const Json& f : j["fail"]) {
    if (!f.is_string() || !allowed.count(f.get<std::string>()))
      throw BadFile{Where(where, "falha desconhecida em \"fail\": " + f.dump())};
    out.insert(f.get<std::string>());
  }
  return out;
}

const Json& Array(const Json& j, const char* key, const std::string& where) {
  static const Json empty = Json::array();
  if (!j.contains(key)) return empty;
  if (!j[key].is_array()) throw BadFile{Where(where, std::string("\"") + key + "\" deve ser uma lista")};
  return j[key];
}

std::uint32_t Lookup(const std::vector<std::pair<std::string, std::uint32_t>>& table, const Json& j,
                     const char* key, const std::string& where) {
  if (!j.contains(key) || !j[key].is_string()) throw BadFile{Where(where, std::string("falta \"") + key + "\"")};
  for (const auto& [name, bits] : table)
    if (name == j[key].get<std::string>()) return bits;
  throw BadFile{Where(where, std::string("\"") + key + "\" desconhecido: " + j[key].get<std::string>())};
}

void ReadControl(Json& j, VMixer& mixer, VLine& line, const std::string& where) {
  if (!j.is_object()) throw BadFile{Where(where, "um controle deve ser um objeto")};
  VControl c;
  c.node = &j;
  c.info.controlId = static_cast<std::uint32_t>(mixer.controls.size() + 1);
  c.lineId = line.lineId;
  c.info.name = Text(j, "name", where);
  std::string at = where + " / " + Cp1252ToUtf8(c.info.name);
  c.info.type = Lookup(kClasses, j, "class", at) | Lookup(kUnits, j, "units", at);
  c.info.minimum = Integer(j, "min", 0, at);
  c.info.maximum = Integer(j, "max", 0, at);
  c.fail = Fail(j, {"read", "read-multichannel", "write", "list-names", "list-values"}, at);
  for (const Json& v : Array(j, "values", at)) {
    if (!v.is_number_integer()) throw BadFile{Where(at, "\"values\" deve ter números inteiros")};
    c.values.push_back(v.get<std::int32_t>());
  }
  if (j.contains("group")) {
    if (c.info.Class() != kMixerClassSwitch) throw BadFile{Where(at, "\"group\" é só para chaveadores")};
    c.group = Text(j, "group", at);
  }
  if (j.contains("single")) {
    if (!j["single"].is_boolean() || c.info.Class() != kMixerClassList)
      throw BadFile{Where(at, "\"single\" deve ser true ou false, numa lista")};
    c.single = j["single"].get<bool>();
  }
  if (c.info.Class() == kMixerClassList) {
    for (const Json& item : Array(j, "items", at)) {
      if (!item.is_string()) throw BadFile{Where(at, "\"items\" deve ter textos")};
      c.items.push_back(Utf8ToCp1252(item.get<std::string>()));
    }
    if (c.values.empty()) c.values.assign(c.items.size(), 0);
    if (c.values.size() != c.items.size())
      throw BadFile{Where(at, "\"values\" deve ter um valor por item")};
    c.info.multipleItems = static_cast<std::uint32_t>(c.items.size());
  } else if (c.values.empty()) {
    c.values.push_back(0);
  }
  line.controls.push_back(static_cast<std::uint32_t>(mixer.controls.size()));
  mixer.controls.push_back(std::move(c));
}

void ReadLine(Json& j, VMixer& mixer, VLine& line, bool destination, std::uint32_t& nextLineId,
              const std::string& where) {
  if (!j.is_object()) throw BadFile{Where(where, "uma linha deve ser um objeto")};
  line.name = Text(j, "name", where);
  std::string at = where + " / " + Cp1252ToUtf8(line.name);
  std::int32_t channels = Integer(j, "channels", 1, at);
  if (channels < 1) throw BadFile{Where(at, "\"channels\" deve ser 1 ou mais")};
  line.channels = static_cast<std::uint32_t>(channels);
  line.fail = destination ? Fail(j, {"read", "end", "late"}, at) : Fail(j, {"read", "end"}, at);
  line.gone = line.fail.count("late") > 0;
  line.lineId = nextLineId++;
  if (j.contains("controls")) {
    if (!j["controls"].is_array()) throw BadFile{Where(at, "\"controls\" deve ser uma lista")};
    for (Json& c : j["controls"]) ReadControl(c, mixer, line, at);
  }
  if (destination && j.contains("sources")) {
    if (!j["sources"].is_array()) throw BadFile{Where(at, "\"sources\" deve ser uma lista")};
    for (Json& s : j["sources"]) {
      line.sources.emplace_back();
      ReadLine(s, mixer, line.sources.back(), false, nextLineId, at);
    }
  }
}

void IndexLines(VMixer& mixer) {
  for (VLine& d : mixer.destinations) {
    mixer.lines[d.lineId] = &d;
    for (VLine& s : d.sources) mixer.lines[s.lineId] = &s;
  }
}

std::shared_ptr<VFile> LoadFile(const std::string& path, std::string& error) {
  auto file = std::make_shared<VFile>();
  file->path = path;
  std::ifstream in(path);
  if (!in) {
    error = "não consegui ler o mixer virtual " + path;
    return nullptr;
  }
  try {
    file->doc = Json::parse(in);
    if (!file->doc.is_object() || !file->doc.contains("mixers") || !file->doc["mixers"].is_array())
      throw BadFile{"falta a lista \"mixers\""};
    for (Json& m : file->doc["mixers"]) {
      if (!m.is_object()) throw BadFile{"um mixer deve ser um objeto"};
      VMixer mixer;
      mixer.name = Text(m, "name", "mixer");
      std::string at = Cp1252ToUtf8(mixer.name);
      mixer.fail = Fail(m, {"open"}, at);
      std::uint32_t nextLineId = 1;
      if (m.contains("destinations")) {
        if (!m["destinations"].is_array()) throw BadFile{Where(at, "\"destinations\" deve ser uma lista")};
        for (Json& d : m["destinations"]) {
          mixer.destinations.emplace_back();
          ReadLine(d, mixer, mixer.destinations.back(), true, nextLineId, at);
        }
      }
      file->mixers.push_back(std::move(mixer));
    }
  } catch (const BadFile& bad) {
    error = "mixer virtual " + path + ": " + bad.message;
    return nullptr;
  } catch (const Json::exception& e) {
    error = "mixer virtual " + path + ": " + e.what();
    return nullptr;
  }
  for (VMixer& m : file->mixers) IndexLines(m);
  return file;
}

void FillLine(const VLine& l, std::uint32_t destination, std::uint32_t source, MixerLine& line) {
  line.destination = destination;
  line.source = source;
  line.lineId = l.lineId;
  line.name = l.name;
  line.channels = l.channels;
  line.connections = static_cast<std::uint32_t>(std::count_if(l.sources.begin(), l.sources.end(),
                                                               [](const VLine& s) { return !s.gone; }));
  line.controls = static_cast<std::uint32_t>(l.controls.size());
}

class VirtualMixer : public MixerDevice {
 public:
  VirtualMixer(std::shared_ptr<VFile> file, std::size_t index) : file_(std::move(file)), index_(index) {}

  std::uint32_t GetDestination(std::uint32_t destination, MixerLine& line) override {
    std::lock_guard lock(file_->mutex);
    std::vector<VLine*> present = Mixer().Present();
    if (destination >= present.size()) return MixerErrInvalLine;
    // The last destination listed: those that end are gone, those that come late are there.
    if (destination + 1 == present.size())
      for (VLine& d : Mixer().destinations) {
        if (d.fail.count("end")) d.gone = true;
        if (d.fail.count("late")) d.gone = false;
      }
    const VLine& d = *present[destination];
    if (d.fail.count("read")) return MixerErrInvalLine;
    FillLine(d, destination, 0, line);
    return MixerOk;
  }

  std::uint32_t GetSource(std::uint32_t destination, std::uint32_t source, MixerLine& line) override {
    std::lock_guard lock(file_->mutex);
    std::vector<VLine*> destinations = Mixer().Present();
    if (destination >= destinations.size()) return MixerErrInvalLine;
    VLine& d = *destinations[destination];
    std::vector<VLine*> present = d.Present();
    if (source >= present.size() || present[source]->fail.count("read")) return MixerErrInvalLine;
    FillLine(*present[source], destination, source, line);
    // The last source listed: the sources that end are gone from now on.
    if (source + 1 == present.size())
      for (VLine* s : present)
        if (s->fail.count("end")) s->gone = true;
    return MixerOk;
  }

  std::uint32_t GetLineControls(std::uint32_t lineId, std::vector<MixerControl>& controls) override {
    std::lock_guard lock(file_->mutex);
    const VMixer& m = Mixer();
    auto it = m.lines.find(lineId);
    if (it == m.lines.end() || m.Gone(lineId) || it->second->fail.count("read")) return MixerErrInvalLine;
    controls.clear();
    for (std::uint32_t c : it->second->controls) controls.push_back(m.controls[c].info);
    return MixerOk;
  }

  std::uint32_t GetControlDetails(MixerControlDetails& details, MixerDetails what) override {
    std::lock_guard lock(file_->mutex);
    VControl* c = Control(details.controlId);
    if (!c) return MixerErrInvalControl;
    if (c->fail.count("read")) return MixerErrError;
    bool list = c->info.Class() == kMixerClassList;
    if (what == MixerDetails::ListText) {
      if (!list) return MixerErrNotSupported;
      if (c->fail.count("list-names")) return MixerErrError;
      if (details.multipleItems != c->items.size()) return MixerErrInvalParam;
      details.listTexts = c->items;
      return MixerOk;
    }
    if (list) {
      if (c->fail.count("list-values")) return MixerErrError;
      if (details.channels != 1 || details.multipleItems != c->items.size()) return MixerErrInvalParam;
      details.values = c->values;
      return MixerOk;
    }
    if (details.multipleItems != 0) return MixerErrInvalParam;
    if (details.channels == 1) {
      details.values = {*std::max_element(c->values.begin(), c->values.end())};
      return MixerOk;
    }
    if (details.channels != c->values.size()) return MixerErrInvalParam;
    if (c->fail.count("read-multichannel")) return MixerErrError;
    details.values = c->values;
    return MixerOk;
  }

  std::uint32_t SetControlDetails(const MixerControlDetails& details) override {
    std::lock_guard lock(file_->mutex);
    VControl* c = Control(details.controlId);
    if (!c) return MixerErrInvalControl;
    if (c->fail.count("write")) return MixerErrError;
    std::vector<std::int32_t> next = c->values;
    if (c->info.Class() == kMixerClassList) {
      if (details.channels != 1 || details.multipleItems != c->items.size() ||
          details.values.size() != c->items.size())
        return MixerErrInvalParam;
      for (std::int32_t v : details.values)
        if (v != 0 && v != 1) return MixerErrInvalValue;
      next = details.values;
      if (c->single) {
        int current = static_cast<int>(std::find(c->values.begin(), c->values.end(), 1) - c->values.begin());
        int chosen = SelectedListItem(details.values, current);
        if (chosen < 0) return MixerErrInvalValue;
        std::fill(next.begin(), next.end(), 0);
        next[static_cast<std::size_t>(chosen)] = 1;
      }
    } else {
      if (details.multipleItems != 0 || details.values.size() != details.channels) return MixerErrInvalParam;
      for (std::int32_t v : details.values)
        if (v < c->info.minimum || v > c->info.maximum) return MixerErrInvalValue;
      if (details.channels == 1)
        std::fill(next.begin(), next.end(), details.values[0]);
      else if (details.channels == next.size())
        next = details.values;
      else
        return MixerErrInvalParam;
    }
    // An exclusive switch set clears the others of its group; the one set stays so.
    std::vector<VControl*> cleared;
    if (!c->group.empty()) {
      bool set = std::any_of(c->values.begin(), c->values.end(), [](std::int32_t v) { return v != 0; });
      bool setting = std::any_of(next.begin(), next.end(), [](std::int32_t v) { return v != 0; });
      if (set && !setting) return MixerErrInvalValue;
      if (setting)
        for (VControl& other : Mixer().controls)
          if (&other != c && other.group == c->group) cleared.push_back(&other);
    }
    std::vector<std::pair<VControl*, std::vector<std::int32_t>>> changes{{c, next}};
    for (VControl* other : cleared) changes.push_back({other, std::vector<std::int32_t>(other->values.size(), 0)});
    std::vector<Json> saved;
    for (auto& [control, values] : changes) {
      saved.push_back((*control->node)["values"]);
      (*control->node)["values"] = values;
    }
    if (std::uint32_t r = file_->Save(); r != MixerOk) {
      for (std::size_t i = 0; i < changes.size(); ++i) (*changes[i].first->node)["values"] = saved[i];
      return r;
    }
    for (auto& [control, values] : changes) control->values = values;
    return MixerOk;
  }

 private:
  VMixer& Mixer() { return file_->mixers[index_]; }
  // The control, unless it or its line is not there.
  VControl* Control(std::uint32_t id) {
    VMixer& m = Mixer();
    if (id < 1 || id > m.controls.size()) return nullptr;
    VControl* c = &m.controls[id - 1];
    return m.Gone(c->lineId) ? nullptr : c;
  }

  std::shared_ptr<VFile> file_;
  std::size_t index_;
};

class VirtualEntry : public MixerEntry {
 public:
  VirtualEntry(std::shared_ptr<VFile> file, std::size_t index) : file_(std::move(file)), index_(index) {}
  std::uint32_t GetCaps(MixerCaps& caps) override {
    std::lock_guard lock(file_->mutex);
    const VMixer& m = file_->mixers[index_];
    caps.name = m.name;
    caps.destinations = static_cast<std::uint32_t>(
        std::count_if(m.destinations.begin(), m.destinations.end(), [](const VLine& d) { return !d.gone; }));
    return MixerOk;
  }
  std::uint32_t Open(std::unique_ptr<MixerDevice>& mixer) override {
    {
      std::lock_guard lock(file_->mutex);
      if (file_->mixers[index_].fail.count("open")) return MixerErrNoDriver;
    }
    mixer = std::make_unique<VirtualMixer>(file_, index_);
    return MixerOk;
  }

 private:
  std::shared_ptr<VFile> file_;
  std::size_t index_;
};

}  // namespace

MixerList ListVirtualMixers(const std::string& path, std::string* error) {
  std::string message;
  std::shared_ptr<VFile> file = LoadFile(path, message);
  MixerList list;
  if (!file) {
    if (error) *error = message;
    return list;
  }
  for (std::size_t i = 0; i < file->mixers.size(); ++i)
    list.push_back(std::make_shared<VirtualEntry>(file, i));
  return list;
}

}  // namespace falare::platform
