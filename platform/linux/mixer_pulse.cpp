// The sound server's mixer (PulseAudio, or PipeWire through its PulseAudio server): one mixer
// device per server. Its destination lines are the output devices (sinks) followed by the input
// devices (sources, monitors left out), each named by its description followed by "saída" or
// "entrada" and, for the server's default, "padrão" (a card's output and input usually share a
// description). The source lines of an output device are the streams playing on it (sink
// inputs) and the recorders of its monitor (source outputs, marked "gravação"); those of an
// input device are the streams recording from it. Every line has "Volume" (a fader, 0..65536
// per channel) and "Mudo" (a switch). A device also has "Padrão" (a switch: 1 makes it the
// default output or input), "Porta" when it has more than one port (a list; a port unplugged
// says so) and "Perfil" when its card has more than one profile (a list); a stream has
// "Dispositivo" (a list of the devices it can move to, the one it uses selected).
//
// The server is reached with our own main loop, run only while a call waits, and every wait has
// a deadline and ends as soon as the connection leaves the good states: a dead or stuck server
// is an error code, never a hang. A lost connection is made again on the next call.
#include <pulse/pulseaudio.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <mutex>

#include "platform/mixer.h"
#include "platform/text.h"

namespace falare::platform {

namespace {

using Clock = std::chrono::steady_clock;

enum class Kind { Sink, Source, SinkInput, SourceOutput };

// A port of a device or a profile of a card: one item of a list control.
struct Choice {
  std::string name;
  std::string label;  // Windows-1252, as listed
};

// A device a stream can move to.
struct Target {
  std::uint32_t index = PA_INVALID_INDEX;
  std::string label;  // Windows-1252
};

// What the mixer needs of a sink, source or stream.
struct Node {
  Kind kind = Kind::Sink;
  std::uint32_t index = PA_INVALID_INDEX;
  std::uint32_t owner = PA_INVALID_INDEX;  // streams: their sink or source
  std::string name;                        // devices: the server's name (stable)
  std::string description;                 // Windows-1252
  pa_cvolume volume{};
  bool hasVolume = true;
  bool volumeWritable = true;
  bool mute = false;
  std::uint32_t channels = 1;
  std::vector<Choice> ports;
  std::string activePort;
  // Devices:
  bool isDefault = false;
  std::uint32_t card = PA_INVALID_INDEX;
  std::uint32_t monitor = PA_INVALID_INDEX;  // sinks: their monitor source
  std::vector<Choice> profiles;              // of the card, when it has one
  std::string activeProfile;
  // Streams:
  bool recordsMonitor = false;               // a recorder of an output device's monitor
  std::vector<Target> targets;               // the devices it can move to
};

std::string StreamName(pa_proplist* props, const char* name) {
  const char* app = props ? pa_proplist_gets(props, PA_PROP_APPLICATION_NAME) : nullptr;
  std::string media = name ? name : "";
  std::string out;
  if (app && *app) out = app;
  if (!media.empty() && media != out) out += out.empty() ? media : " - " + media;
  return Utf8ToCp1252(out.empty() ? "?" : out);
}

template <class Info>
void FillPorts(Node& n, const Info* i) {
  for (std::uint32_t p = 0; p < i->n_ports; ++p)
    n.ports.push_back({i->ports[p]->name,
                       PulseChoiceLabel(Utf8ToCp1252(i->ports[p]->description ? i->ports[p]->description
                                                                               : i->ports[p]->name),
                                        i->ports[p]->available != PA_PORT_AVAILABLE_NO, true)});
  if (i->active_port) n.activePort = i->active_port->name;
}

Node FromSink(const pa_sink_info* i) {
  Node n;
  n.kind = Kind::Sink;
  n.index = i->index;
  n.name = i->name;
  n.description = Utf8ToCp1252(i->description ? i->description : i->name);
  n.volume = i->volume;
  n.mute = i->mute;
  n.channels = std::max<std::uint32_t>(1, i->volume.channels);
  n.card = i->card;
  n.monitor = i->monitor_source;
  FillPorts(n, i);
  return n;
}

Node FromSource(const pa_source_info* i) {
  Node n;
  n.kind = Kind::Source;
  n.index = i->index;
  n.owner = i->monitor_of_sink;
  n.name = i->name;
  n.description = Utf8ToCp1252(i->description ? i->description : i->name);
  n.volume = i->volume;
  n.mute = i->mute;
  n.channels = std::max<std::uint32_t>(1, i->volume.channels);
  n.card = i->card;
  FillPorts(n, i);
  return n;
}

template <class Info>
Node FromStream(const Info* i, Kind kind, std::uint32_t owner) {
  Node n;
  n.kind = kind;
  n.index = i->index;
  n.owner = owner;
  n.description = StreamName(i->proplist, i->name);
  n.volume = i->volume;
  n.hasVolume = i->has_volume;
  n.volumeWritable = i->volume_writable;
  n.mute = i->mute;
  n.channels = std::max<std::uint32_t>(1, i->has_volume ? i->volume.channels : i->channel_map.channels);
  return n;
}

// One connection to a server, made on demand. Calls are serialized.
class PulseConnection {
 public:
  PulseConnection(std::string server, int timeoutMs) : server_(std::move(server)), timeoutMs_(timeoutMs) {}
  ~PulseConnection() { Disconnect(); }

  std::mutex& Mutex() { return mutex_; }

  // Connected, or connects now: MixerOk or MixerErrNoDriver.
  std::uint32_t Ensure() {
    if (context_ && pa_context_get_state(context_) == PA_CONTEXT_READY) return MixerOk;
    Disconnect();
    loop_ = pa_mainloop_new();
    if (!loop_) return MixerErrNoMem;
    context_ = pa_context_new(pa_mainloop_get_api(loop_), "mixerfal");
    if (!context_) {
      Disconnect();
      return MixerErrNoMem;
    }
    if (pa_context_connect(context_, server_.empty() ? nullptr : server_.c_str(), PA_CONTEXT_NOAUTOSPAWN,
                           nullptr) < 0) {
      Disconnect();
      return MixerErrNoDriver;
    }
    auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs_);
    for (;;) {
      pa_context_state_t s = pa_context_get_state(context_);
      if (s == PA_CONTEXT_READY) return MixerOk;
      if (!PA_CONTEXT_IS_GOOD(s) || !Iterate(deadline)) {
        Disconnect();
        return MixerErrNoDriver;
      }
    }
  }

  // Waits for an operation to end: MixerOk, MixerErrNoDriver when the connection was lost,
  // MixerErrError when the server did not answer in time (the connection is then dropped, so
  // that a late answer cannot be taken for the answer to a later request).
  std::uint32_t Wait(pa_operation* op) {
    if (!op) return Good() ? MixerErrError : Lost();
    auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs_);
    std::uint32_t result = MixerOk;
    while (pa_operation_get_state(op) == PA_OPERATION_RUNNING) {
      if (!Good()) {
        result = MixerErrNoDriver;
        break;
      }
      if (!Iterate(deadline)) {
        result = MixerErrError;
        break;
      }
    }
    if (result != MixerOk) pa_operation_cancel(op);
    pa_operation_unref(op);
    if (result == MixerOk && !Good()) result = MixerErrNoDriver;
    if (result != MixerOk) Disconnect();
    return result;
  }

  pa_context* Context() { return context_; }

  // Last error of the context (PA_ERR_NOENTITY when an object is gone).
  int Errno() { return context_ ? pa_context_errno(context_) : PA_ERR_CONNECTIONTERMINATED; }

 private:
  bool Good() { return context_ && PA_CONTEXT_IS_GOOD(pa_context_get_state(context_)); }
  std::uint32_t Lost() {
    Disconnect();
    return MixerErrNoDriver;
  }

  // Runs the loop once, waiting no later than the deadline; false when the time is up.
  bool Iterate(Clock::time_point deadline) {
    auto left = std::chrono::duration_cast<std::chrono::microseconds>(deadline - Clock::now()).count();
    if (left <= 0) return false;
    if (pa_mainloop_prepare(loop_, static_cast<int>(std::min<long long>(left, 1000000))) < 0) return false;
    if (pa_mainloop_poll(loop_) < 0) return false;
    pa_mainloop_dispatch(loop_);
    return true;
  }

  void Disconnect() {
    if (context_) {
      pa_context_set_state_callback(context_, nullptr, nullptr);
      pa_context_disconnect(context_);
      pa_context_unref(context_);
      context_ = nullptr;
    }
    if (loop_) {
      pa_mainloop_free(loop_);
      loop_ = nullptr;
    }
  }

  std::mutex mutex_;
  std::string server_;
  int timeoutMs_;
  pa_mainloop* loop_ = nullptr;
  pa_context* context_ = nullptr;
};

// Collects the answers of one list or lookup request.
struct Collect {
  std::vector<Node> nodes;
  bool failed = false;
  Kind kind;
};

template <class Info>
void OnInfo(pa_context*, const Info* info, int eol, void* data) {
  auto* c = static_cast<Collect*>(data);
  if (eol < 0) c->failed = true;
  if (eol != 0 || !info) return;
  if constexpr (std::is_same_v<Info, pa_sink_info>)
    c->nodes.push_back(FromSink(info));
  else if constexpr (std::is_same_v<Info, pa_source_info>)
    c->nodes.push_back(FromSource(info));
  else if constexpr (std::is_same_v<Info, pa_sink_input_info>)
    c->nodes.push_back(FromStream(info, Kind::SinkInput, info->sink));
  else
    c->nodes.push_back(FromStream(info, Kind::SourceOutput, info->source));
}

void OnSuccess(pa_context*, int success, void* data) { *static_cast<int*>(data) = success; }

// The server's name and version, as it reports them, and its default devices.
struct ServerStrings {
  std::string name, version;
  std::string defaultSink, defaultSource;
};

void OnServerInfo(pa_context*, const pa_server_info* info, void* data) {
  auto* s = static_cast<ServerStrings*>(data);
  if (info && info->server_name) s->name = info->server_name;
  if (info && info->server_version) s->version = info->server_version;
  if (info && info->default_sink_name) s->defaultSink = info->default_sink_name;
  if (info && info->default_source_name) s->defaultSource = info->default_source_name;
}

// A card's profiles.
struct Card {
  std::uint32_t index = PA_INVALID_INDEX;
  std::vector<Choice> profiles;
  std::string active;
};

struct CollectCards {
  std::vector<Card> cards;
  bool failed = false;
};

void OnCard(pa_context*, const pa_card_info* info, int eol, void* data) {
  auto* c = static_cast<CollectCards*>(data);
  if (eol < 0) c->failed = true;
  if (eol != 0 || !info) return;
  Card card;
  card.index = info->index;
  for (std::uint32_t p = 0; info->profiles2 && p < info->n_profiles; ++p) {
    const pa_card_profile_info2* profile = info->profiles2[p];
    card.profiles.push_back({profile->name,
                             PulseChoiceLabel(Utf8ToCp1252(profile->description ? profile->description : profile->name),
                                              profile->available != 0, false)});
  }
  if (info->active_profile2) card.active = info->active_profile2->name;
  c->cards.push_back(std::move(card));
}

bool ByIndex(const Node& a, const Node& b) { return a.index < b.index; }

// The requests, on a connected, locked connection.
class PulseRequests {
 public:
  explicit PulseRequests(PulseConnection& c) : c_(c) {}

  // Every node of a kind, in index order (monitors left out of the sources).
  std::uint32_t List(Kind kind, std::vector<Node>& out) {
    if (std::uint32_t r = c_.Ensure(); r != MixerOk) return r;
    Collect col{{}, false, kind};
    pa_context* ctx = c_.Context();
    pa_operation* op = nullptr;
    switch (kind) {
      case Kind::Sink: op = pa_context_get_sink_info_list(ctx, OnInfo<pa_sink_info>, &col); break;
      case Kind::Source: op = pa_context_get_source_info_list(ctx, OnInfo<pa_source_info>, &col); break;
      case Kind::SinkInput: op = pa_context_get_sink_input_info_list(ctx, OnInfo<pa_sink_input_info>, &col); break;
      case Kind::SourceOutput:
        op = pa_context_get_source_output_info_list(ctx, OnInfo<pa_source_output_info>, &col);
        break;
    }
    if (std::uint32_t r = c_.Wait(op); r != MixerOk) return r;
    if (col.failed) return MixerErrError;
    if (kind == Kind::Source)
      std::erase_if(col.nodes, [](const Node& n) { return n.owner != PA_INVALID_INDEX; });
    std::sort(col.nodes.begin(), col.nodes.end(), ByIndex);
    out = std::move(col.nodes);
    return MixerOk;
  }

  // The output devices, then the input devices, each with whether it is the default and its
  // card's profiles.
  std::uint32_t Destinations(std::vector<Node>& out) {
    std::vector<Node> sources;
    if (std::uint32_t r = List(Kind::Sink, out); r != MixerOk) return r;
    if (std::uint32_t r = List(Kind::Source, sources); r != MixerOk) return r;
    out.insert(out.end(), sources.begin(), sources.end());
    return Complete(out);
  }

  // Marks the default devices and gives each device its card's profiles.
  std::uint32_t Complete(std::vector<Node>& devices) {
    ServerStrings server;
    if (std::uint32_t r = ServerInfo(server); r != MixerOk) return r;
    CollectCards cards;
    if (std::uint32_t r = c_.Wait(pa_context_get_card_info_list(c_.Context(), OnCard, &cards)); r != MixerOk)
      return r;
    for (Node& n : devices) {
      n.isDefault = n.name == (n.kind == Kind::Sink ? server.defaultSink : server.defaultSource);
      for (const Card& card : cards.cards)
        if (card.index == n.card && n.card != PA_INVALID_INDEX) {
          n.profiles = card.profiles;
          n.activeProfile = card.active;
        }
    }
    return MixerOk;
  }

  // The streams of a device, in index order: for an output device, those playing on it, then
  // the recorders of its monitor.
  std::uint32_t Streams(const Node& device, std::vector<Node>& out) {
    std::vector<Node> all;
    Kind kind = device.kind == Kind::Sink ? Kind::SinkInput : Kind::SourceOutput;
    if (std::uint32_t r = List(kind, all); r != MixerOk) return r;
    out.clear();
    for (Node& n : all)
      if (n.owner == device.index) out.push_back(std::move(n));
    if (device.kind == Kind::Sink && device.monitor != PA_INVALID_INDEX) {
      if (std::uint32_t r = List(Kind::SourceOutput, all); r != MixerOk) return r;
      for (Node& n : all)
        if (n.owner == device.monitor) out.push_back(std::move(n));
    }
    for (Node& n : out) Mark(n);
    return MixerOk;
  }

  // The devices a stream can move to, in the order its list shows them: for a playing stream
  // the output devices; for a recorder the input devices, then the monitors of the outputs.
  // Also marks a recorder of a monitor.
  std::uint32_t Targets(Node& stream) {
    std::vector<Node> sinks, sources;
    if (std::uint32_t r = List(Kind::Sink, sinks); r != MixerOk) return r;
    stream.targets.clear();
    if (stream.kind == Kind::SinkInput) {
      for (const Node& s : sinks) stream.targets.push_back({s.index, s.description});
      return MixerOk;
    }
    if (std::uint32_t r = List(Kind::Source, sources); r != MixerOk) return r;
    for (const Node& s : sources) stream.targets.push_back({s.index, s.description});
    for (const Node& s : sinks)
      if (s.monitor != PA_INVALID_INDEX) stream.targets.push_back({s.monitor, "Monitor de " + s.description});
    Mark(stream, &sinks);
    return MixerOk;
  }

  // Whether a recorder records an output device's monitor (its name then says so). `sinks`
  // when already listed.
  std::uint32_t Mark(Node& stream, const std::vector<Node>* sinks = nullptr) {
    if (stream.kind != Kind::SourceOutput || stream.recordsMonitor) return MixerOk;
    std::vector<Node> listed;
    if (!sinks) {
      if (std::uint32_t r = List(Kind::Sink, listed); r != MixerOk) return r;
      sinks = &listed;
    }
    for (const Node& s : *sinks)
      if (s.monitor == stream.owner && s.monitor != PA_INVALID_INDEX) {
        stream.recordsMonitor = true;
        stream.description += std::string(" gravação"_w);
      }
    return MixerOk;
  }

  // One node afresh: devices by name, streams by index. MixerErrInvalLine when it is gone.
  // A device comes with whether it is the default and its card's profiles, a stream with the
  // devices it can move to.
  std::uint32_t Fetch(Kind kind, const std::string& name, std::uint32_t index, Node& out) {
    if (std::uint32_t r = FetchPlain(kind, name, index, out); r != MixerOk) return r;
    if (kind == Kind::Sink || kind == Kind::Source) {
      std::vector<Node> one{std::move(out)};
      std::uint32_t r = Complete(one);
      out = std::move(one.front());
      return r;
    }
    return Targets(out);
  }

  std::uint32_t FetchPlain(Kind kind, const std::string& name, std::uint32_t index, Node& out) {
    if (std::uint32_t r = c_.Ensure(); r != MixerOk) return r;
    Collect col{{}, false, kind};
    pa_context* ctx = c_.Context();
    pa_operation* op = nullptr;
    switch (kind) {
      case Kind::Sink: op = pa_context_get_sink_info_by_name(ctx, name.c_str(), OnInfo<pa_sink_info>, &col); break;
      case Kind::Source:
        op = pa_context_get_source_info_by_name(ctx, name.c_str(), OnInfo<pa_source_info>, &col);
        break;
      case Kind::SinkInput: op = pa_context_get_sink_input_info(ctx, index, OnInfo<pa_sink_input_info>, &col); break;
      case Kind::SourceOutput:
        op = pa_context_get_source_output_info(ctx, index, OnInfo<pa_source_output_info>, &col);
        break;
    }
    if (std::uint32_t r = c_.Wait(op); r != MixerOk) return r;
    if (col.nodes.empty()) return MixerErrInvalLine;
    out = std::move(col.nodes.front());
    return MixerOk;
  }

  std::uint32_t SetVolume(const Node& n, const pa_cvolume& v) {
    pa_context* ctx = c_.Context();
    int ok = 0;
    pa_operation* op = nullptr;
    switch (n.kind) {
      case Kind::Sink: op = pa_context_set_sink_volume_by_name(ctx, n.name.c_str(), &v, OnSuccess, &ok); break;
      case Kind::Source: op = pa_context_set_source_volume_by_name(ctx, n.name.c_str(), &v, OnSuccess, &ok); break;
      case Kind::SinkInput: op = pa_context_set_sink_input_volume(ctx, n.index, &v, OnSuccess, &ok); break;
      case Kind::SourceOutput: op = pa_context_set_source_output_volume(ctx, n.index, &v, OnSuccess, &ok); break;
    }
    return Done(op, ok);
  }

  std::uint32_t SetMute(const Node& n, bool mute) {
    pa_context* ctx = c_.Context();
    int ok = 0;
    pa_operation* op = nullptr;
    switch (n.kind) {
      case Kind::Sink: op = pa_context_set_sink_mute_by_name(ctx, n.name.c_str(), mute, OnSuccess, &ok); break;
      case Kind::Source: op = pa_context_set_source_mute_by_name(ctx, n.name.c_str(), mute, OnSuccess, &ok); break;
      case Kind::SinkInput: op = pa_context_set_sink_input_mute(ctx, n.index, mute, OnSuccess, &ok); break;
      case Kind::SourceOutput: op = pa_context_set_source_output_mute(ctx, n.index, mute, OnSuccess, &ok); break;
    }
    return Done(op, ok);
  }

  std::uint32_t SetPort(const Node& n, const std::string& port) {
    pa_context* ctx = c_.Context();
    int ok = 0;
    pa_operation* op = nullptr;
    if (n.kind == Kind::Sink)
      op = pa_context_set_sink_port_by_name(ctx, n.name.c_str(), port.c_str(), OnSuccess, &ok);
    else if (n.kind == Kind::Source)
      op = pa_context_set_source_port_by_name(ctx, n.name.c_str(), port.c_str(), OnSuccess, &ok);
    else
      return MixerErrNotSupported;
    return Done(op, ok);
  }

  std::uint32_t SetDefault(const Node& n) {
    pa_context* ctx = c_.Context();
    int ok = 0;
    pa_operation* op = n.kind == Kind::Sink ? pa_context_set_default_sink(ctx, n.name.c_str(), OnSuccess, &ok)
                                            : pa_context_set_default_source(ctx, n.name.c_str(), OnSuccess, &ok);
    return Done(op, ok);
  }

  std::uint32_t SetProfile(const Node& n, const std::string& profile) {
    int ok = 0;
    return Done(pa_context_set_card_profile_by_index(c_.Context(), n.card, profile.c_str(), OnSuccess, &ok), ok);
  }

  std::uint32_t Move(const Node& n, std::uint32_t device) {
    pa_context* ctx = c_.Context();
    int ok = 0;
    pa_operation* op = n.kind == Kind::SinkInput ? pa_context_move_sink_input_by_index(ctx, n.index, device, OnSuccess, &ok)
                                                 : pa_context_move_source_output_by_index(ctx, n.index, device, OnSuccess, &ok);
    return Done(op, ok);
  }

  std::uint32_t ServerInfo(ServerStrings& server) {
    if (std::uint32_t r = c_.Ensure(); r != MixerOk) return r;
    return c_.Wait(pa_context_get_server_info(c_.Context(), OnServerInfo, &server));
  }

 private:
  std::uint32_t Done(pa_operation* op, const int& ok) {
    if (std::uint32_t r = c_.Wait(op); r != MixerOk) return r;
    return ok ? MixerOk : MixerErrInvalValue;
  }

  PulseConnection& c_;
};

// A line as the program knows it: which node it stands for.
struct LineRef {
  Kind kind;
  std::string name;     // devices
  std::uint32_t index;  // streams
  bool operator==(const LineRef&) const = default;
};

enum Which : std::uint32_t { kVolume = 0, kMute = 1, kPort = 2, kDefault = 3, kProfile = 4, kDevice = 5 };
constexpr std::uint32_t kControlsPerLine = 8;

bool IsDevice(const Node& n) { return n.kind == Kind::Sink || n.kind == Kind::Source; }

// The controls a node has, in the order of its control menu.
std::vector<MixerControl> ControlsOf(const Node& n, std::uint32_t lineId) {
  std::vector<MixerControl> out;
  std::uint32_t base = lineId * kControlsPerLine;
  auto list = [&](std::uint32_t which, std::size_t items, const char* name) {
    out.push_back({base + which, kMixerClassList | kMixerUnitsBoolean, static_cast<std::uint32_t>(items), name, 0, 1});
  };
  if (n.hasVolume)
    out.push_back({base + kVolume, kMixerClassFader | kMixerUnitsUnsigned, 0, "Volume", 0,
                   static_cast<std::int32_t>(PA_VOLUME_NORM)});
  out.push_back({base + kMute, kMixerClassSwitch | kMixerUnitsBoolean, 0, "Mudo", 0, 1});
  if (IsDevice(n)) {
    out.push_back({base + kDefault, kMixerClassSwitch | kMixerUnitsBoolean, 0, std::string("Padrão"_w), 0, 1});
    if (n.ports.size() > 1) list(kPort, n.ports.size(), "Porta");
    if (n.profiles.size() > 1) list(kProfile, n.profiles.size(), "Perfil");
  } else {
    list(kDevice, n.targets.size(), "Dispositivo");
  }
  return out;
}

// The items of a list control and the name of the one selected (streams: the device's index).
struct ListOf {
  std::vector<std::string> labels;
  std::vector<std::string> names;
  std::string selected;
};

ListOf Items(const Node& n, std::uint32_t which) {
  ListOf l;
  auto add = [&](const std::vector<Choice>& choices, const std::string& active) {
    for (const Choice& c : choices) {
      l.labels.push_back(c.label);
      l.names.push_back(c.name);
    }
    l.selected = active;
  };
  if (which == kPort) add(n.ports, n.activePort);
  else if (which == kProfile) add(n.profiles, n.activeProfile);
  else if (which == kDevice) {
    for (const Target& t : n.targets) {
      l.labels.push_back(t.label);
      l.names.push_back(std::to_string(t.index));
    }
    l.selected = std::to_string(n.owner);
  }
  return l;
}

class PulseMixer : public MixerDevice {
 public:
  explicit PulseMixer(std::shared_ptr<PulseConnection> c) : c_(std::move(c)) {}

  std::uint32_t GetDestination(std::uint32_t destination, MixerLine& line) override {
    std::lock_guard lock(c_->Mutex());
    PulseRequests q(*c_);
    std::vector<Node> devices, streams;
    if (std::uint32_t r = q.Destinations(devices); r != MixerOk) return r;
    if (destination >= devices.size()) return MixerErrInvalLine;
    const Node& d = devices[destination];
    if (std::uint32_t r = q.Streams(d, streams); r != MixerOk) return r;
    Fill(d, destination, 0, static_cast<std::uint32_t>(streams.size()), line);
    line.name = PulseDeviceLabel(d.description, d.kind == Kind::Sink, d.isDefault);
    return MixerOk;
  }

  std::uint32_t GetSource(std::uint32_t destination, std::uint32_t source, MixerLine& line) override {
    std::lock_guard lock(c_->Mutex());
    PulseRequests q(*c_);
    std::vector<Node> devices, streams;
    if (std::uint32_t r = q.Destinations(devices); r != MixerOk) return r;
    if (destination >= devices.size()) return MixerErrInvalLine;
    if (std::uint32_t r = q.Streams(devices[destination], streams); r != MixerOk) return r;
    if (source >= streams.size()) return MixerErrInvalLine;
    Fill(streams[source], destination, source, 0, line);
    return MixerOk;
  }

  std::uint32_t GetLineControls(std::uint32_t lineId, std::vector<MixerControl>& controls) override {
    std::lock_guard lock(c_->Mutex());
    Node n;
    if (std::uint32_t r = Fetch(lineId, n); r != MixerOk) return r;
    controls = ControlsOf(n, lineId);
    return MixerOk;
  }

  std::uint32_t GetControlDetails(MixerControlDetails& d, MixerDetails what) override {
    std::lock_guard lock(c_->Mutex());
    Node n;
    std::uint32_t which = d.controlId % kControlsPerLine;
    if (std::uint32_t r = FetchControl(d.controlId, n); r != MixerOk) return r;
    bool isList = which == kPort || which == kProfile || which == kDevice;
    if (what == MixerDetails::ListText) {
      if (!isList) return MixerErrNotSupported;
      ListOf l = Items(n, which);
      if (d.multipleItems != l.labels.size()) return MixerErrInvalParam;
      d.listTexts = l.labels;
      return MixerOk;
    }
    if (isList) {
      ListOf l = Items(n, which);
      if (d.channels != 1 || d.multipleItems != l.names.size()) return MixerErrInvalParam;
      d.values.clear();
      for (const std::string& name : l.names) d.values.push_back(name == l.selected ? 1 : 0);
      return MixerOk;
    }
    switch (which) {
      case kVolume:
        if (d.multipleItems != 0) return MixerErrInvalParam;
        if (d.channels == 1) {
          d.values = {static_cast<std::int32_t>(pa_cvolume_max(&n.volume))};
        } else if (d.channels == n.volume.channels) {
          d.values.assign(n.volume.values, n.volume.values + n.volume.channels);
        } else {
          return MixerErrInvalParam;
        }
        return MixerOk;
      default:  // the switches: one value
        if (d.multipleItems != 0 || d.channels != 1) return MixerErrInvalParam;
        d.values = {(which == kMute ? n.mute : n.isDefault) ? 1 : 0};
        return MixerOk;
    }
  }

  std::uint32_t SetControlDetails(const MixerControlDetails& d) override {
    std::lock_guard lock(c_->Mutex());
    Node n;
    std::uint32_t which = d.controlId % kControlsPerLine;
    if (std::uint32_t r = FetchControl(d.controlId, n); r != MixerOk) return r;
    PulseRequests q(*c_);
    switch (which) {
      case kVolume: {
        if (d.multipleItems != 0 || d.values.size() != d.channels) return MixerErrInvalParam;
        if (!n.volumeWritable) return MixerErrNotSupported;
        // Within the control's bounds, as on the other mixers: above 100 % is refused, unless
        // it is what the channel has now (a volume raised elsewhere, written back unchanged).
        for (std::uint32_t i = 0; i < d.values.size(); ++i) {
          std::int32_t v = d.values[i];
          bool asNow = d.channels == n.volume.channels && static_cast<pa_volume_t>(v) == n.volume.values[i];
          if (v < 0 || (static_cast<std::uint32_t>(v) > PA_VOLUME_NORM && !asNow)) return MixerErrInvalValue;
        }
        pa_cvolume v = n.volume;
        if (d.channels == 1)
          pa_cvolume_set(&v, n.volume.channels, static_cast<pa_volume_t>(d.values[0]));
        else if (d.channels == n.volume.channels)
          for (std::uint32_t i = 0; i < d.channels; ++i) v.values[i] = static_cast<pa_volume_t>(d.values[i]);
        else
          return MixerErrInvalParam;
        return q.SetVolume(n, v);
      }
      case kMute:
      case kDefault:
        if (d.multipleItems != 0 || d.channels != 1 || d.values.size() != 1) return MixerErrInvalParam;
        if (d.values[0] != 0 && d.values[0] != 1) return MixerErrInvalValue;
        if (which == kMute) return q.SetMute(n, d.values[0] == 1);
        // Another device becomes the default by its own switch: this one cannot stop being it.
        if (d.values[0] == 0) return n.isDefault ? MixerErrInvalValue : MixerOk;
        return n.isDefault ? MixerOk : q.SetDefault(n);
      default: {
        ListOf l = Items(n, which);
        if (d.channels != 1 || d.multipleItems != l.names.size() || d.values.size() != l.names.size())
          return MixerErrInvalParam;
        int current = -1;
        for (std::size_t i = 0; i < l.names.size(); ++i)
          if (l.names[i] == l.selected) current = static_cast<int>(i);
        int chosen = SelectedListItem(d.values, current);
        if (chosen < 0) return MixerErrInvalValue;
        if (chosen == current) return MixerOk;
        const std::string& name = l.names[static_cast<std::size_t>(chosen)];
        if (which == kPort) return q.SetPort(n, name);
        if (which == kProfile) return q.SetProfile(n, name);
        return q.Move(n, static_cast<std::uint32_t>(std::stoul(name)));
      }
    }
  }

 private:
  void Fill(const Node& n, std::uint32_t destination, std::uint32_t source, std::uint32_t connections,
            MixerLine& line) {
    LineRef ref{n.kind, IsDevice(n) ? n.name : std::string(), IsDevice(n) ? PA_INVALID_INDEX : n.index};
    auto it = std::find(lines_.begin(), lines_.end(), ref);
    if (it == lines_.end()) it = lines_.insert(lines_.end(), ref);
    line.destination = destination;
    line.source = source;
    line.lineId = static_cast<std::uint32_t>(it - lines_.begin()) + 1;
    line.name = n.description;
    line.channels = n.channels;
    line.connections = connections;
    line.controls = static_cast<std::uint32_t>(ControlsOf(n, line.lineId).size());
  }

  std::uint32_t Fetch(std::uint32_t lineId, Node& n) {
    if (lineId < 1 || lineId > lines_.size()) return MixerErrInvalLine;
    const LineRef& ref = lines_[lineId - 1];
    return PulseRequests(*c_).Fetch(ref.kind, ref.name, ref.index, n);
  }

  // The node behind a control, which must still have that control.
  std::uint32_t FetchControl(std::uint32_t controlId, Node& n) {
    std::uint32_t r = Fetch(controlId / kControlsPerLine, n);
    if (r == MixerErrInvalLine) return MixerErrInvalControl;
    if (r != MixerOk) return r;
    std::uint32_t which = controlId % kControlsPerLine;
    for (const MixerControl& c : ControlsOf(n, controlId / kControlsPerLine))
      if (c.controlId % kControlsPerLine == which) return MixerOk;
    return MixerErrInvalControl;
  }

  std::shared_ptr<PulseConnection> c_;
  std::vector<LineRef> lines_;  // line identifier k names lines_[k - 1]
};

class PulseEntry : public MixerEntry {
 public:
  PulseEntry(std::shared_ptr<PulseConnection> c, std::string serverName)
      : c_(std::move(c)), serverName_(std::move(serverName)) {}

  std::uint32_t GetCaps(MixerCaps& caps) override {
    std::lock_guard lock(c_->Mutex());
    std::vector<Node> devices;
    caps.name = serverName_;
    caps.destinations = 0;
    if (std::uint32_t r = PulseRequests(*c_).Destinations(devices); r != MixerOk) return r;
    caps.destinations = static_cast<std::uint32_t>(devices.size());
    return MixerOk;
  }

  std::uint32_t Open(std::unique_ptr<MixerDevice>& mixer) override {
    {
      std::lock_guard lock(c_->Mutex());
      if (std::uint32_t r = c_->Ensure(); r != MixerOk) return r;
    }
    mixer = std::make_unique<PulseMixer>(c_);
    return MixerOk;
  }

 private:
  std::shared_ptr<PulseConnection> c_;
  std::string serverName_;
};

}  // namespace

MixerList ListPulseMixers(const std::string& server, int timeoutMs) {
  auto c = std::make_shared<PulseConnection>(server, timeoutMs);
  ServerStrings info;
  {
    std::lock_guard lock(c->Mutex());
    if (PulseRequests(*c).ServerInfo(info) != MixerOk) return {};
  }
  return {std::make_shared<PulseEntry>(c, PulseServerLabel(info.name, info.version))};
}

std::string PulseDeviceLabel(std::string_view description, bool output, bool isDefault) {
  std::string label(description);
  label += output ? std::string(" saída"_w) : std::string(" entrada");
  if (isDefault) label += std::string(" padrão"_w);
  return label;
}

std::string PulseChoiceLabel(std::string_view description, bool available, bool port) {
  std::string label(description);
  if (!available) label += port ? " desconectado" : std::string(" indisponível"_w);
  return label;
}

std::string PulseServerLabel(std::string_view serverName, std::string_view serverVersion) {
  auto names = [](std::string_view s) {
    std::string lower(s);
    for (char& ch : lower) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
    return lower.find("pipewire") != std::string::npos;
  };
  return names(serverName) || names(serverVersion) ? "Servidor de som PipeWire" : "Servidor de som PulseAudio";
}

}  // namespace falare::platform
