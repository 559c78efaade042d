// ALSA sound cards through libasound's simple mixer: one mixer device per card. Two destination
// lines, "Reprodução" (playback) and "Gravação" (capture). The playback and capture elements are
// the lines: the element called "Master" (playback) or "Capture" (capture) is the destination
// line itself, every other element of that direction is one of its source lines. An element's
// controls: "Volume" (a fader in unsigned units, one value per channel: 0..100 on alsamixer's
// perceptual scale when the element knows its decibels, else the element's own raw range), "Mudo" (a switch, 1 = silenced, the inverse of ALSA's on/off switch) and, for an
// enumerated element, "Seletor" (a list of its items, the current one selected).
//
// Elements are found again by name and index at every call, after the mixer's pending events
// are taken in, so values are fresh and an element or card that disappears is an error code.
#include <alsa/asoundlib.h>

#include <algorithm>
#include <chrono>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>

#include "platform/linux/alsa_volume_scale.h"
#include "platform/mixer.h"
#include "platform/text.h"

namespace falare::platform {

namespace {

enum Direction : std::uint32_t { kPlayback = 0, kCapture = 1 };
enum Which : std::uint32_t { kVolume = 0, kSwitch = 1, kEnum = 2 };
constexpr std::uint32_t kControlsPerLine = 4;

// An open simple mixer on one ALSA device.
struct AlsaHandle {
  snd_mixer_t* mixer = nullptr;
  ~AlsaHandle() {
    if (mixer) snd_mixer_close(mixer);
  }
};

// libasound reports failures on standard error, which the terminal console owns; the error
// codes say enough.
void SilentErrors(const char*, int, const char*, int, const char*, ...) {}

int OpenHandle(const std::string& device, std::unique_ptr<AlsaHandle>& out) {
  static std::once_flag silenced;
  std::call_once(silenced, [] { snd_lib_error_set_handler(SilentErrors); });
  auto h = std::make_unique<AlsaHandle>();
  int r = snd_mixer_open(&h->mixer, 0);
  if (r < 0) {
    h->mixer = nullptr;
    return r;
  }
  if ((r = snd_mixer_attach(h->mixer, device.c_str())) < 0) return r;
  if ((r = snd_mixer_selem_register(h->mixer, nullptr, nullptr)) < 0) return r;
  if ((r = snd_mixer_load(h->mixer)) < 0) return r;
  out = std::move(h);
  return 0;
}

bool IsEnum(snd_mixer_elem_t* e) { return snd_mixer_selem_is_enumerated(e); }

bool InDirection(snd_mixer_elem_t* e, Direction dir) {
  if (dir == kPlayback)
    return snd_mixer_selem_has_playback_volume(e) || snd_mixer_selem_has_playback_switch(e) ||
           (IsEnum(e) && !snd_mixer_selem_is_enum_capture(e));
  return snd_mixer_selem_has_capture_volume(e) || snd_mixer_selem_has_capture_switch(e) ||
         (IsEnum(e) && snd_mixer_selem_is_enum_capture(e));
}

bool HasVolume(snd_mixer_elem_t* e, Direction dir) {
  return dir == kPlayback ? snd_mixer_selem_has_playback_volume(e) : snd_mixer_selem_has_capture_volume(e);
}
bool HasSwitch(snd_mixer_elem_t* e, Direction dir) {
  return dir == kPlayback ? snd_mixer_selem_has_playback_switch(e) : snd_mixer_selem_has_capture_switch(e);
}
bool HasEnum(snd_mixer_elem_t* e, Direction dir) {
  return IsEnum(e) && (dir == kCapture) == static_cast<bool>(snd_mixer_selem_is_enum_capture(e));
}

// The element's channels in this direction (at least one).
std::vector<snd_mixer_selem_channel_id_t> Channels(snd_mixer_elem_t* e, Direction dir) {
  std::vector<snd_mixer_selem_channel_id_t> out;
  bool mono = dir == kPlayback ? snd_mixer_selem_is_playback_mono(e) : snd_mixer_selem_is_capture_mono(e);
  if (!mono)
    for (int c = 0; c <= SND_MIXER_SCHN_LAST; ++c) {
      auto ch = static_cast<snd_mixer_selem_channel_id_t>(c);
      if (dir == kPlayback ? snd_mixer_selem_has_playback_channel(e, ch) : snd_mixer_selem_has_capture_channel(e, ch))
        out.push_back(ch);
    }
  if (out.empty()) out.push_back(SND_MIXER_SCHN_MONO);
  return out;
}

std::uint32_t VolumeChannels(snd_mixer_elem_t* e, Direction dir) {
  bool joined = dir == kPlayback ? snd_mixer_selem_has_playback_volume_joined(e)
                                 : snd_mixer_selem_has_capture_volume_joined(e);
  return joined ? 1 : static_cast<std::uint32_t>(Channels(e, dir).size());
}
std::uint32_t SwitchChannels(snd_mixer_elem_t* e, Direction dir) {
  bool joined = dir == kPlayback ? snd_mixer_selem_has_playback_switch_joined(e)
                                 : snd_mixer_selem_has_capture_switch_joined(e);
  return joined ? 1 : static_cast<std::uint32_t>(Channels(e, dir).size());
}

std::int32_t Clamp(long v) { return static_cast<std::int32_t>(std::clamp<long>(v, INT32_MIN, INT32_MAX)); }

void RawRange(snd_mixer_elem_t* e, Direction dir, long& lo, long& hi) {
  lo = 0, hi = 0;
  if (dir == kPlayback)
    snd_mixer_selem_get_playback_volume_range(e, &lo, &hi);
  else
    snd_mixer_selem_get_capture_volume_range(e, &lo, &hi);
}

// The element's decibel range, when it has one wide enough for the perceptual scale.
bool PerceptualRange(snd_mixer_elem_t* e, Direction dir, long& minDb, long& maxDb) {
  int r = dir == kPlayback ? snd_mixer_selem_get_playback_dB_range(e, &minDb, &maxDb)
                           : snd_mixer_selem_get_capture_dB_range(e, &minDb, &maxDb);
  return r == 0 && UsesPerceptualScale(minDb, maxDb);
}

int GetRaw(snd_mixer_elem_t* e, Direction dir, snd_mixer_selem_channel_id_t ch, long& v) {
  return dir == kPlayback ? snd_mixer_selem_get_playback_volume(e, ch, &v)
                          : snd_mixer_selem_get_capture_volume(e, ch, &v);
}
int SetRaw(snd_mixer_elem_t* e, Direction dir, snd_mixer_selem_channel_id_t ch, long v) {
  return dir == kPlayback ? snd_mixer_selem_set_playback_volume(e, ch, v)
                          : snd_mixer_selem_set_capture_volume(e, ch, v);
}
int RawToDb(snd_mixer_elem_t* e, Direction dir, long raw, long& db) {
  return dir == kPlayback ? snd_mixer_selem_ask_playback_vol_dB(e, raw, &db)
                          : snd_mixer_selem_ask_capture_vol_dB(e, raw, &db);
}
int DbToRaw(snd_mixer_elem_t* e, Direction dir, long db, int round, long& raw) {
  return dir == kPlayback ? snd_mixer_selem_ask_playback_dB_vol(e, db, round, &raw)
                          : snd_mixer_selem_ask_capture_dB_vol(e, db, round, &raw);
}

// A raw volume as the percentage shown.
std::int32_t PercentOfRaw(snd_mixer_elem_t* e, Direction dir, long raw, long minDb, long maxDb) {
  long db = minDb;
  if (RawToDb(e, dir, raw, db) < 0) return 0;
  return static_cast<std::int32_t>(std::lround(PercentFromDb(db, minDb, maxDb)));
}

// The raw step that shows as `percent`, or the nearest: the card's steps are coarser than 1 %,
// so the steps on either side of the percentage's decibels are compared.
long RawOfPercent(snd_mixer_elem_t* e, Direction dir, std::int32_t percent, long minDb, long maxDb) {
  long lo, hi;
  RawRange(e, dir, lo, hi);
  if (percent <= 0) return lo;
  long db = DbFromPercent(percent, minDb, maxDb);
  long best = hi;
  long bestMiss = LONG_MAX;
  for (int round : {-1, 1}) {
    long raw;
    if (DbToRaw(e, dir, db, round, raw) < 0) continue;
    long miss = std::labs(PercentOfRaw(e, dir, raw, minDb, maxDb) - percent);
    if (miss < bestMiss) best = raw, bestMiss = miss;
  }
  return std::clamp(best, lo, hi);
}

std::vector<MixerControl> ControlsOf(snd_mixer_elem_t* e, Direction dir, std::uint32_t lineId) {
  std::vector<MixerControl> out;
  if (!e) return out;
  std::uint32_t base = lineId * kControlsPerLine;
  if (HasVolume(e, dir)) {
    long lo = 0, hi = 0, minDb, maxDb;
    if (PerceptualRange(e, dir, minDb, maxDb))
      hi = 100;
    else
      RawRange(e, dir, lo, hi);
    out.push_back({base + kVolume, kMixerClassFader | kMixerUnitsUnsigned, 0, "Volume", Clamp(lo), Clamp(hi)});
  }
  if (HasSwitch(e, dir)) out.push_back({base + kSwitch, kMixerClassSwitch | kMixerUnitsBoolean, 0, "Mudo", 0, 1});
  if (HasEnum(e, dir)) {
    int items = snd_mixer_selem_get_enum_items(e);
    if (items > 0)
      out.push_back({base + kEnum, kMixerClassList | kMixerUnitsBoolean, static_cast<std::uint32_t>(items),
                     "Seletor", 0, 1});
  }
  return out;
}

std::uint32_t LineChannels(snd_mixer_elem_t* e, Direction dir) {
  if (!e) return 1;
  std::uint32_t n = 1;
  if (HasVolume(e, dir)) n = std::max(n, VolumeChannels(e, dir));
  if (HasSwitch(e, dir)) n = std::max(n, SwitchChannels(e, dir));
  return n;
}

// A line as the program knows it: a destination, or an element found by name and index.
struct LineRef {
  Direction dir;
  bool destination;
  std::string name;
  unsigned index;
  bool operator==(const LineRef&) const = default;
};

// Line identifiers, kept across reopenings of the device: identifier k names lines[k - 1].
struct LineTable {
  std::mutex mutex;
  std::vector<LineRef> lines;
  std::uint32_t Id(const LineRef& ref) {
    std::lock_guard lock(mutex);
    auto it = std::find(lines.begin(), lines.end(), ref);
    if (it == lines.end()) it = lines.insert(lines.end(), ref);
    return static_cast<std::uint32_t>(it - lines.begin()) + 1;
  }
  bool Get(std::uint32_t id, LineRef& ref) {
    std::lock_guard lock(mutex);
    if (id < 1 || id > lines.size()) return false;
    ref = lines[id - 1];
    return true;
  }
};

const char* MasterName(Direction dir) { return dir == kPlayback ? "Master" : "Capture"; }

// The mixer's work on one open handle. Its calls may block inside libasound (a plugin waiting
// on a sound server), so GuardedAlsaMixer runs them on threads of their own.
class AlsaMixer : public MixerDevice {
 public:
  AlsaMixer(std::unique_ptr<AlsaHandle> h, std::shared_ptr<LineTable> lines)
      : h_(std::move(h)), lines_(std::move(lines)) {}

  std::uint32_t GetDestination(std::uint32_t destination, MixerLine& line) override {
    std::lock_guard lock(mutex_);
    if (std::uint32_t r = Refresh(); r != MixerOk) return r;
    if (destination > kCapture) return MixerErrInvalLine;
    auto dir = static_cast<Direction>(destination);
    snd_mixer_elem_t* master = Master(dir);
    line.destination = destination;
    line.source = 0;
    line.lineId = Id({dir, true, {}, 0});
    line.name = std::string(dir == kPlayback ? "Reprodução"_w : "Gravação"_w);
    line.channels = LineChannels(master, dir);
    line.connections = static_cast<std::uint32_t>(Sources(dir).size());
    line.controls = static_cast<std::uint32_t>(ControlsOf(master, dir, line.lineId).size());
    return MixerOk;
  }

  std::uint32_t GetSource(std::uint32_t destination, std::uint32_t source, MixerLine& line) override {
    std::lock_guard lock(mutex_);
    if (std::uint32_t r = Refresh(); r != MixerOk) return r;
    if (destination > kCapture) return MixerErrInvalLine;
    auto dir = static_cast<Direction>(destination);
    std::vector<snd_mixer_elem_t*> sources = Sources(dir);
    if (source >= sources.size()) return MixerErrInvalLine;
    snd_mixer_elem_t* e = sources[source];
    line.destination = destination;
    line.source = source;
    line.lineId = Id({dir, false, snd_mixer_selem_get_name(e), snd_mixer_selem_get_index(e)});
    line.name = Utf8ToCp1252(snd_mixer_selem_get_name(e));
    if (snd_mixer_selem_get_index(e) > 0) line.name += " " + std::to_string(snd_mixer_selem_get_index(e));
    line.channels = LineChannels(e, dir);
    line.connections = 0;
    line.controls = static_cast<std::uint32_t>(ControlsOf(e, dir, line.lineId).size());
    return MixerOk;
  }

  std::uint32_t GetLineControls(std::uint32_t lineId, std::vector<MixerControl>& controls) override {
    std::lock_guard lock(mutex_);
    if (std::uint32_t r = Refresh(); r != MixerOk) return r;
    LineRef ref;
    if (!lines_->Get(lineId, ref)) return MixerErrInvalLine;
    snd_mixer_elem_t* e = Element(ref);
    if (!e && !ref.destination) return MixerErrInvalLine;
    controls = ControlsOf(e, ref.dir, lineId);
    return MixerOk;
  }

  std::uint32_t GetControlDetails(MixerControlDetails& d, MixerDetails what) override {
    std::lock_guard lock(mutex_);
    snd_mixer_elem_t* e = nullptr;
    Direction dir;
    std::uint32_t which = d.controlId % kControlsPerLine;
    if (std::uint32_t r = FindControl(d.controlId, e, dir); r != MixerOk) return r;
    if (what == MixerDetails::ListText) {
      if (which != kEnum) return MixerErrNotSupported;
      int items = snd_mixer_selem_get_enum_items(e);
      if (items < 0 || d.multipleItems != static_cast<std::uint32_t>(items)) return MixerErrInvalParam;
      d.listTexts.clear();
      for (int i = 0; i < items; ++i) {
        char name[256] = {};
        if (snd_mixer_selem_get_enum_item_name(e, i, sizeof name - 1, name) < 0) return MixerErrError;
        d.listTexts.push_back(Utf8ToCp1252(name));
      }
      return MixerOk;
    }
    if (which == kEnum) {
      int items = snd_mixer_selem_get_enum_items(e);
      unsigned current = 0;
      if (d.channels != 1 || items < 0 || d.multipleItems != static_cast<std::uint32_t>(items))
        return MixerErrInvalParam;
      if (snd_mixer_selem_get_enum_item(e, SND_MIXER_SCHN_MONO, &current) < 0) return MixerErrError;
      d.values.assign(static_cast<std::size_t>(items), 0);
      if (current < d.values.size()) d.values[current] = 1;
      return MixerOk;
    }
    if (d.multipleItems != 0) return MixerErrInvalParam;
    std::vector<snd_mixer_selem_channel_id_t> channels = Channels(e, dir);
    std::uint32_t count = which == kVolume ? VolumeChannels(e, dir) : SwitchChannels(e, dir);
    if (d.channels != 1 && d.channels != count) return MixerErrInvalParam;
    long minDb, maxDb;
    const bool perceptual = which == kVolume && PerceptualRange(e, dir, minDb, maxDb);
    std::vector<std::int32_t> values;
    for (std::uint32_t i = 0; i < count; ++i) {
      long v = 0;
      int sw = 0, r;
      if (which == kVolume)
        r = GetRaw(e, dir, channels[i], v);
      else
        r = dir == kPlayback ? snd_mixer_selem_get_playback_switch(e, channels[i], &sw)
                             : snd_mixer_selem_get_capture_switch(e, channels[i], &sw);
      if (r < 0) return MixerErrError;
      if (which != kVolume)
        values.push_back(sw ? 0 : 1);
      else
        values.push_back(perceptual ? PercentOfRaw(e, dir, v, minDb, maxDb) : Clamp(v));
    }
    if (d.channels == 1)
      d.values = {*std::max_element(values.begin(), values.end())};
    else
      d.values = values;
    return MixerOk;
  }

  std::uint32_t SetControlDetails(const MixerControlDetails& d) override {
    std::lock_guard lock(mutex_);
    snd_mixer_elem_t* e = nullptr;
    Direction dir;
    std::uint32_t which = d.controlId % kControlsPerLine;
    if (std::uint32_t r = FindControl(d.controlId, e, dir); r != MixerOk) return r;
    if (which == kEnum) {
      int items = snd_mixer_selem_get_enum_items(e);
      if (d.channels != 1 || items < 0 || d.multipleItems != static_cast<std::uint32_t>(items) ||
          d.values.size() != d.multipleItems)
        return MixerErrInvalParam;
      unsigned current = 0;
      snd_mixer_selem_get_enum_item(e, SND_MIXER_SCHN_MONO, &current);
      int chosen = SelectedListItem(d.values, static_cast<int>(current));
      if (chosen < 0) return MixerErrInvalValue;
      for (snd_mixer_selem_channel_id_t ch : Channels(e, dir))
        if (snd_mixer_selem_set_enum_item(e, ch, static_cast<unsigned>(chosen)) < 0) return MixerErrError;
      return MixerOk;
    }
    if (d.multipleItems != 0 || d.values.size() != d.channels) return MixerErrInvalParam;
    std::vector<snd_mixer_selem_channel_id_t> channels = Channels(e, dir);
    std::uint32_t count = which == kVolume ? VolumeChannels(e, dir) : SwitchChannels(e, dir);
    if (d.channels != 1 && d.channels != count) return MixerErrInvalParam;
    long lo = 0, hi = 1, minDb, maxDb;
    const bool perceptual = which == kVolume && PerceptualRange(e, dir, minDb, maxDb);
    if (perceptual)
      hi = 100;
    else if (which == kVolume)
      RawRange(e, dir, lo, hi);
    // A raw volume beyond the range (a sound server's volume above 100 % through its plugin)
    // may be written back as it is: that channel is left alone.
    std::vector<bool> unchanged(count, false);
    for (std::uint32_t i = 0; i < count; ++i) {
      std::int32_t v = d.values[d.channels == 1 ? 0 : i];
      if (v >= lo && v <= hi) continue;
      long now = 0;
      if (which != kVolume || perceptual || GetRaw(e, dir, channels[i], now) < 0 || now != v) return MixerErrInvalValue;
      unchanged[i] = true;
    }
    for (std::uint32_t i = 0; i < count; ++i) {
      std::int32_t v = d.values[d.channels == 1 ? 0 : i];
      int r;
      if (unchanged[i]) continue;
      if (which == kVolume)
        r = SetRaw(e, dir, channels[i], perceptual ? RawOfPercent(e, dir, v, minDb, maxDb) : v);
      else
        r = dir == kPlayback ? snd_mixer_selem_set_playback_switch(e, channels[i], v ? 0 : 1)
                             : snd_mixer_selem_set_capture_switch(e, channels[i], v ? 0 : 1);
      if (r < 0) return r == -ENODEV ? MixerErrNoDriver : MixerErrError;
    }
    return MixerOk;
  }

 private:
  // Takes in what changed on the device since the last call.
  std::uint32_t Refresh() {
    if (!h_) return MixerErrInvalHandle;
    int r = snd_mixer_handle_events(h_->mixer);
    if (r < 0) return r == -ENODEV ? MixerErrNoDriver : MixerErrError;
    return MixerOk;
  }

  snd_mixer_elem_t* Find(const std::string& name, unsigned index) {
    snd_mixer_selem_id_t* sid;
    snd_mixer_selem_id_alloca(&sid);
    snd_mixer_selem_id_set_name(sid, name.c_str());
    snd_mixer_selem_id_set_index(sid, index);
    return snd_mixer_find_selem(h_->mixer, sid);
  }

  snd_mixer_elem_t* Master(Direction dir) {
    snd_mixer_elem_t* e = Find(MasterName(dir), 0);
    return e && InDirection(e, dir) ? e : nullptr;
  }

  std::vector<snd_mixer_elem_t*> Sources(Direction dir) {
    std::vector<snd_mixer_elem_t*> out;
    snd_mixer_elem_t* master = Master(dir);
    for (snd_mixer_elem_t* e = snd_mixer_first_elem(h_->mixer); e; e = snd_mixer_elem_next(e))
      if (e != master && snd_mixer_selem_is_active(e) && InDirection(e, dir)) out.push_back(e);
    return out;
  }

  snd_mixer_elem_t* Element(const LineRef& ref) {
    if (ref.destination) return Master(ref.dir);
    snd_mixer_elem_t* e = Find(ref.name, ref.index);
    return e && InDirection(e, ref.dir) ? e : nullptr;
  }

  std::uint32_t Id(const LineRef& ref) { return lines_->Id(ref); }

  // The element behind a control, which must still have that control.
  std::uint32_t FindControl(std::uint32_t controlId, snd_mixer_elem_t*& e, Direction& dir) {
    if (std::uint32_t r = Refresh(); r != MixerOk) return r;
    std::uint32_t lineId = controlId / kControlsPerLine, which = controlId % kControlsPerLine;
    LineRef ref;
    if (!lines_->Get(lineId, ref)) return MixerErrInvalControl;
    dir = ref.dir;
    e = Element(ref);
    if (!e) return MixerErrInvalControl;
    bool has = which == kVolume ? HasVolume(e, dir) : which == kSwitch ? HasSwitch(e, dir) : which == kEnum && HasEnum(e, dir);
    return has ? MixerOk : MixerErrInvalControl;
  }

  std::mutex mutex_;
  std::unique_ptr<AlsaHandle> h_;
  std::shared_ptr<LineTable> lines_;
};

// Runs `job` on a thread of its own and waits for it up to `timeoutMs`: true when it ended.
// A job that does not end is left behind; it holds shared copies of all it touches.
bool RunBounded(std::function<void()> job, int timeoutMs) {
  struct Pending {
    std::mutex mutex;
    std::condition_variable cv;
    bool done = false;
  };
  auto pending = std::make_shared<Pending>();
  std::thread worker([pending, job = std::move(job)] {
    job();
    std::lock_guard lock(pending->mutex);
    pending->done = true;
    pending->cv.notify_all();
  });
  std::unique_lock lock(pending->mutex);
  if (pending->cv.wait_for(lock, std::chrono::milliseconds(timeoutMs), [&] { return pending->done; })) {
    lock.unlock();
    worker.join();
    return true;
  }
  worker.detach();
  return false;
}

// Opens a handle within the time limit: 0, or a negative error code (-ETIMEDOUT).
int OpenBounded(const std::string& device, int timeoutMs, std::unique_ptr<AlsaHandle>& out) {
  auto result = std::make_shared<std::pair<int, std::unique_ptr<AlsaHandle>>>(-ETIMEDOUT, nullptr);
  if (!RunBounded([result, device] { result->first = OpenHandle(device, result->second); }, timeoutMs))
    return -ETIMEDOUT;
  out = std::move(result->second);
  return result->first;
}

// The open mixer as the program sees it: every call has a deadline. A call that does not end
// in time abandons the handle (its thread keeps it) and answers MixerErrError; the next call
// opens the device again. Line identifiers survive the reopening.
class GuardedAlsaMixer : public MixerDevice {
 public:
  GuardedAlsaMixer(std::string device, int timeoutMs, std::unique_ptr<AlsaHandle> h)
      : device_(std::move(device)), timeoutMs_(timeoutMs), lines_(std::make_shared<LineTable>()) {
    core_ = std::make_shared<AlsaMixer>(std::move(h), lines_);
  }

  std::uint32_t GetDestination(std::uint32_t destination, MixerLine& line) override {
    return Run(line, [destination](AlsaMixer& m, MixerLine& out) { return m.GetDestination(destination, out); });
  }
  std::uint32_t GetSource(std::uint32_t destination, std::uint32_t source, MixerLine& line) override {
    return Run(line, [destination, source](AlsaMixer& m, MixerLine& out) {
      return m.GetSource(destination, source, out);
    });
  }
  std::uint32_t GetLineControls(std::uint32_t lineId, std::vector<MixerControl>& controls) override {
    return Run(controls, [lineId](AlsaMixer& m, std::vector<MixerControl>& out) {
      return m.GetLineControls(lineId, out);
    });
  }
  std::uint32_t GetControlDetails(MixerControlDetails& details, MixerDetails what) override {
    return Run(details, [what](AlsaMixer& m, MixerControlDetails& d) { return m.GetControlDetails(d, what); });
  }
  std::uint32_t SetControlDetails(const MixerControlDetails& details) override {
    MixerControlDetails copy = details;
    return Run(copy, [](AlsaMixer& m, MixerControlDetails& d) { return m.SetControlDetails(d); });
  }

 private:
  // Runs f(core, copy of out) within the deadline; copies the result back when it ended.
  template <class Out, class F>
  std::uint32_t Run(Out& out, F f) {
    std::lock_guard lock(mutex_);
    if (!core_) {
      std::unique_ptr<AlsaHandle> h;
      int r = OpenBounded(device_, timeoutMs_, h);
      if (r == -ETIMEDOUT) return MixerErrError;
      if (r < 0) return MixerErrNoDriver;
      core_ = std::make_shared<AlsaMixer>(std::move(h), lines_);
    }
    auto core = core_;
    auto data = std::make_shared<Out>(out);
    auto result = std::make_shared<std::uint32_t>(MixerErrError);
    if (!RunBounded([core, data, result, f] { *result = f(*core, *data); }, timeoutMs_)) {
      core_.reset();
      return MixerErrError;
    }
    out = std::move(*data);
    if (*result == MixerErrNoDriver) core_.reset();  // the device went away: open it afresh next time
    return *result;
  }

  std::mutex mutex_;
  std::string device_;
  int timeoutMs_;
  std::shared_ptr<LineTable> lines_;
  std::shared_ptr<AlsaMixer> core_;  // null after a loss
};

class AlsaEntry : public MixerEntry {
 public:
  AlsaEntry(std::string device, std::string name, int timeoutMs)
      : device_(std::move(device)), name_(std::move(name)), timeoutMs_(timeoutMs) {}
  std::uint32_t GetCaps(MixerCaps& caps) override {
    caps.name = name_;
    caps.destinations = 2;
    return MixerOk;
  }
  std::uint32_t Open(std::unique_ptr<MixerDevice>& mixer) override {
    std::unique_ptr<AlsaHandle> h;
    int r = OpenBounded(device_, timeoutMs_, h);
    if (r == -ETIMEDOUT) return MixerErrError;
    if (r < 0) return r == -ENOMEM ? MixerErrNoMem : MixerErrNoDriver;
    mixer = std::make_unique<GuardedAlsaMixer>(device_, timeoutMs_, std::move(h));
    return MixerOk;
  }

 private:
  std::string device_;
  std::string name_;
  int timeoutMs_;
};

// A device whose mixer opens in time and has at least one element.
bool HasControls(const std::string& device, int timeoutMs) {
  std::unique_ptr<AlsaHandle> h;
  return OpenBounded(device, timeoutMs, h) == 0 && snd_mixer_get_count(h->mixer) > 0;
}

}  // namespace

MixerList ListAlsaMixers(bool defaultWhenNoCard, int timeoutMs) {
  MixerList list;
  int card = -1;
  while (snd_card_next(&card) == 0 && card >= 0) {
    char* name = nullptr;
    std::string label = "Placa " + std::to_string(card);
    if (snd_card_get_name(card, &name) == 0 && name) {
      label = Utf8ToCp1252(name);
      std::free(name);
    }
    list.push_back(std::make_shared<AlsaEntry>("hw:" + std::to_string(card), label, timeoutMs));
  }
  if (list.empty() && defaultWhenNoCard && HasControls("default", timeoutMs))
    list.push_back(std::make_shared<AlsaEntry>("default", std::string("Dispositivo padrão do ALSA"_w), timeoutMs));
  return list;
}

MixerList ListAlsaMixerNamed(const std::string& device, int timeoutMs) {
  if (!HasControls(device, timeoutMs)) return {};
  return {std::make_shared<AlsaEntry>(device, "ALSA " + Utf8ToCp1252(device), timeoutMs)};
}

}  // namespace falare::platform
