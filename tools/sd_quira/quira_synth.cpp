#include "tools/sd_quira/quira_synth.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>

#include "platform/mbrola.h"
#include "platform/message_queue.h"
#include "platform/paths.h"
#include "platform/registry.h"
#include "platform/text.h"
#include "speech/quira/preprocess.h"
#include "speech/quira/quira.h"

namespace falare::sdquira {
namespace {

namespace fs = std::filesystem;
constexpr std::uint32_t kRate = 16000;  // MBROLA's Brazilian voices

bool BrazilianVoiceName(const std::string& name) {
  return name.size() >= 3 && name.rfind("br", 0) == 0 &&
         std::all_of(name.begin() + 2, name.end(), [](char c) { return c >= '0' && c <= '9'; });
}

void Log(const std::string& text) { std::fprintf(stderr, "sd_quira: %s\n", text.c_str()); }

}  // namespace

std::vector<std::pair<std::string, std::string>> InstalledBrazilianVoices() {
  std::vector<std::pair<std::string, std::string>> found;
  for (const std::string& dir : platform::MbrolaVoiceDirectories()) {
    std::error_code ec;
    for (const fs::directory_entry& e : fs::directory_iterator(dir, ec)) {
      const std::string name = e.path().filename().string();
      if (!BrazilianVoiceName(name)) continue;
      const fs::path db = e.path() / name;
      if (!fs::is_regular_file(db, ec)) continue;
      if (std::none_of(found.begin(), found.end(), [&](const auto& v) { return v.first == name; }))
        found.emplace_back(name, db.string());
    }
  }
  std::sort(found.begin(), found.end());
  return found;
}

QuiraSynth::QuiraSynth(std::string dataRoot, std::string defaultVoice,
                       std::function<void(std::string_view)> write)
    : dataRoot_(std::move(dataRoot)), defaultVoice_(std::move(defaultVoice)),
      write_(std::move(write)) {}

QuiraSynth::~QuiraSynth() { Shutdown(); }

void QuiraSynth::Event(std::string_view text) {
  std::string out(text);
  out.push_back('\n');
  write_(out);
}

std::vector<Voice> QuiraSynth::Voices() { return voices_; }

bool QuiraSynth::UseVoice(const std::string& wanted) {
  std::string name = wanted.empty() ? defaultVoice_ : wanted;
  auto voices = InstalledBrazilianVoices();
  auto it = std::find_if(voices.begin(), voices.end(), [&](const auto& v) { return v.first == name; });
  if (it == voices.end()) it = std::find_if(voices.begin(), voices.end(), [](const auto& v) { return v.first == "br4"; });
  if (it == voices.end()) it = voices.begin();
  if (it == voices.end()) return false;
  if (it->first == currentVoice_) return true;
  const std::string q = dataRoot_ + "/quira/";
  if (!QuiraOpen(it->second, q + "portug.nrl", q + "portug.exc", q + "portug.abr",
                 q + "portug.pro", q + "portug.dfn"))
    return false;
  currentVoice_ = it->first;
  return true;
}

bool QuiraSynth::Init(std::string& error) {
  const std::string q = dataRoot_ + "/quira/";
  for (const char* f : {"portug.nrl", "portug.exc", "portug.abr", "portug.pro", "portug.dfn"})
    if (!platform::FileExists(q + f)) {
      error = "arquivo de dados ausente: " + q + f;
      return false;
    }
  voices_.clear();
  for (const auto& v : InstalledBrazilianVoices()) voices_.push_back({v.first, "pt-BR", "none"});
  if (voices_.empty()) {
    error = "nenhuma voz brasileira do MBROLA instalada (instale o pacote mbrola-br4)";
    return false;
  }
  if (!UseVoice("")) {
    switch (QuiraLastFailure()) {
      case QuiraFailure::NoSynthesizer:
        error = "o sintetizador MBROLA não foi encontrado (instale o pacote mbrola)";
        break;
      case QuiraFailure::VoiceDatabase:
        error = "a voz do MBROLA não pôde ser aberta: " + QuiraDatabasePath();
        break;
      default:
        error = "os dados da Quira não puderam ser lidos: " + Cp1252ToUtf8(QuiraLastError());
        break;
    }
    return false;
  }
  worker_ = std::thread([this] { Worker(); });
  return true;
}

bool QuiraSynth::OpenAudio(const std::map<std::string, std::string>& settings,
                           std::string& error) {
  auto value = [&](const char* name) {
    auto it = settings.find(name);
    return it == settings.end() ? std::string() : it->second;
  };
  const std::string method = value("audio_output_method");
  // The daemon's own audio ("server") would need the samples sent back through the pipe;
  // refusing it makes the daemon offer its sound server settings instead.
  if (method == "pulse") {
    const std::string server = value("audio_pulse_server");
    if (!server.empty() && server != "default") setenv("PULSE_SERVER", server.c_str(), 1);
    const std::string sink = value("audio_pulse_device");
    if (!sink.empty() && sink != "default") setenv("PULSE_SINK", sink.c_str(), 1);
    setenv("SDL_AUDIODRIVER", "pulseaudio", 1);
  } else if (method == "alsa") {
    const std::string device = value("audio_alsa_device");
    if (!device.empty()) setenv("AUDIODEV", device.c_str(), 1);
    setenv("SDL_AUDIODRIVER", "alsa", 1);
  } else if (!method.empty()) {
    error = "saída de som não suportada: " + method;
    return false;
  }
  std::lock_guard lock(mutex_);
  if (busy_) {
    error = "a fala está em curso";
    return false;
  }
  if (device_) device_->Close();
  device_.reset();
  platform::WaveFormat format;
  format.rate = kRate;
  format.bits = 16;
  format.channels = 1;
  std::string why;
  if (platform::OpenSdlWaveDevice(format, device_, why) != platform::WaveOk) {
    device_.reset();
    error = "o dispositivo de som não pôde ser aberto: " + why;
    return false;
  }
  return true;
}

bool QuiraSynth::Busy() {
  std::lock_guard lock(mutex_);
  return busy_;
}

void QuiraSynth::Speak(SpeechRequest request) {
  {
    std::lock_guard lock(mutex_);
    stop_ = false;
    pause_ = false;
    pending_ = std::move(request);
    busy_ = true;
  }
  wake_.notify_all();
}

void QuiraSynth::Stop() {
  stop_ = true;
  platform::ConsoleQueue().Post({platform::MsgWake, 0, 0});
}

void QuiraSynth::Pause() {
  pause_ = true;
  platform::ConsoleQueue().Post({platform::MsgWake, 0, 0});
}

void QuiraSynth::Shutdown() {
  {
    std::lock_guard lock(mutex_);
    quit_ = true;
  }
  Stop();
  wake_.notify_all();
  if (worker_.joinable()) worker_.join();
  if (device_) device_->Close();
  device_.reset();
  if (!currentVoice_.empty()) QuiraClose();
  currentVoice_.clear();
}

void QuiraSynth::Worker() {
  for (;;) {
    SpeechRequest request;
    {
      std::unique_lock lock(mutex_);
      wake_.wait(lock, [&] { return quit_ || pending_.has_value(); });
      if (quit_) return;
      request = std::move(*pending_);
      pending_.reset();
    }
    const Outcome outcome = SpeakOne(request);
    // The last event goes out after `busy_` is cleared: the daemon may answer it at once.
    {
      std::lock_guard lock(mutex_);
      busy_ = false;
    }
    Event(outcome == Outcome::End       ? "702 END"
          : outcome == Outcome::Stopped ? "703 STOP"
                                        : "704 PAUSE");
  }
}

bool QuiraSynth::Synthesize(const std::string& sentence, double gain,
                            std::vector<std::uint8_t>& bytes) {
  using namespace platform;
  bytes.clear();
  const std::vector<std::string> lines = QuiraTextToMbrolaLines(QuiraInputText(sentence));
  reset_MBR();
  for (const std::string& l : lines) {
    if (l.empty()) continue;
    write_MBR((l + "\n").c_str());
    if (lastError_MBR() != 0) {
      Log("MBROLA: " + lastErrorStr_MBR());
      reset_MBR();
      return true;
    }
  }
  flush_MBR();
  std::int16_t buffer[4096];
  int got;
  while ((got = read_MBR(buffer, 4096)) > 0) {
    if (stop_) {
      reset_MBR();
      return false;
    }
    for (int i = 0; i < got; ++i) {
      long v = std::lround(buffer[i] * gain);
      const auto s = static_cast<std::uint16_t>(static_cast<std::int16_t>(std::clamp(v, -32768L, 32767L)));
      bytes.push_back(static_cast<std::uint8_t>(s & 0xFF));
      bytes.push_back(static_cast<std::uint8_t>(s >> 8));
    }
  }
  if (lastError_MBR() != 0) {
    Log("MBROLA: " + lastErrorStr_MBR());
    reset_MBR();
  }
  return true;
}

QuiraSynth::Outcome QuiraSynth::SpeakOne(const SpeechRequest& request) {
  using namespace platform;
  struct PendingMark {
    std::int64_t after;  // heard once this block has played (firstTag - 1: at once)
    std::string name;
  };
  const std::int64_t firstTag = nextTag_;
  std::int64_t lastWritten = firstTag - 1, done = firstTag - 1;
  std::vector<PendingMark> marks;
  std::size_t fired = 0;
  bool begun = false;
  const std::uint64_t serial = device_ ? device_->Serial() : 0;

  auto begin = [&] {
    if (!begun) Event("701 BEGIN");
    begun = true;
  };
  // Notices of blocks that finished; waits up to `ms` for the first one.
  auto collect = [&](int ms) {
    MessageQueue& q = ConsoleQueue();
    if (ms > 0) q.Wait(ms);
    Message m;
    while (q.Take(m))
      if (m.id == MsgWaveDone && m.wparam == serial && m.lparam >= firstTag &&
          m.lparam <= lastWritten)
        done = std::max(done, m.lparam);
  };
  // Marks whose sound has been heard; true when a pause found its place.
  auto fire = [&] {
    while (fired < marks.size() && marks[fired].after <= done) {
      begin();
      const std::string& name = marks[fired].name;
      Event("700-" + name + "\n700 INDEX MARK");
      ++fired;
      if (pause_ && name.rfind("__spd_", 0) == 0) return true;
    }
    return false;
  };
  auto spdMarkAhead = [&](std::size_t nextSegment) {
    for (std::size_t i = fired; i < marks.size(); ++i)
      if (marks[i].name.rfind("__spd_", 0) == 0) return true;
    for (std::size_t i = nextSegment; i < request.segments.size(); ++i)
      if (request.segments[i].kind == Segment::Mark &&
          request.segments[i].value.rfind("__spd_", 0) == 0)
        return true;
    return false;
  };
  // Silences what is queued and tells why.
  auto cut = [&](Outcome why) {
    if (device_) device_->Reset();
    collect(0);
    nextTag_ = lastWritten + 1;
    begin();
    return why;
  };

  if (!device_) return cut(Outcome::Stopped);
  if (!UseVoice(request.voice)) Log("a voz " + request.voice + " não pôde ser aberta");
  QuiraSetFactors(PitchToFactor(request.pitch), RateToDurationFactor(request.rate));
  const double gain = VolumeToGain(request.volume);

  std::vector<std::uint8_t> bytes;
  for (std::size_t si = 0; si < request.segments.size(); ++si) {
    const Segment& seg = request.segments[si];
    if (seg.kind == Segment::Mark) {
      marks.push_back({lastWritten, seg.value});
    } else if (seg.kind == Segment::Text) {  // a pause is not played yet, never read as text
      for (const std::string& sentence : SplitSentences(seg.value)) {
        if (stop_) return cut(Outcome::Stopped);
        if (pause_ && !spdMarkAhead(si)) return cut(Outcome::Paused);
        if (!Synthesize(sentence, gain, bytes)) return cut(Outcome::Stopped);
        if (bytes.empty()) continue;
        begin();
        device_->Write(bytes.data(), static_cast<std::uint32_t>(bytes.size()), ++lastWritten);
        collect(0);
        if (fire()) return cut(Outcome::Paused);
      }
    }
    if (stop_) return cut(Outcome::Stopped);
    collect(0);
    if (fire()) return cut(Outcome::Paused);
  }
  // Everything is queued: follow the playing until the last block is heard.
  while (done < lastWritten) {
    if (stop_) return cut(Outcome::Stopped);
    if (pause_ && !spdMarkAhead(request.segments.size())) return cut(Outcome::Paused);
    collect(50);
    if (fire()) return cut(Outcome::Paused);
  }
  begin();
  fire();
  nextTag_ = lastWritten + 1;
  return Outcome::End;
}

}  // namespace falare::sdquira
