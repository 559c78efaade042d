#include "tools/sd_quira/quira_synth.h"

#include <malloc.h>

#include <algorithm>
#include <cmath>
#include <deque>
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
#include "speech/quira/timing.h"
#include "tools/sd_quira/speech_plan.h"

namespace falare::sdquira {
namespace {

namespace fs = std::filesystem;
constexpr std::uint32_t kRate = kPlanRate;
// Samples taken from MBROLA at a time, at most: each becomes a block of the device (64 ms).
constexpr int kReadSamples = 1024;
// How far the sound written may run ahead of the sound played: enough for a busy machine to
// keep the speech whole, little enough to hold.
constexpr std::uint64_t kAheadBytes = 2 * kRate / 2;  // half a second

bool BrazilianVoiceName(const std::string& name) {
  return name.size() >= 3 && name.rfind("br", 0) == 0 &&
         std::all_of(name.begin() + 2, name.end(), [](char c) { return c >= '0' && c <= '9'; });
}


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

void QuiraSynth::LogOnce(const std::string& text) {
  static std::mutex logMutex;
  std::lock_guard lock(logMutex);
  if (!logged_.insert(text).second) return;
  std::fprintf(stderr, "sd_quira: %s\n", text.c_str());
  std::fflush(stderr);
}

bool QuiraSynth::UseVoice(const std::string& wanted) {
  std::string name = wanted.empty() ? defaultVoice_ : wanted;
  auto voices = InstalledBrazilianVoices();
  auto it = std::find_if(voices.begin(), voices.end(), [&](const auto& v) { return v.first == name; });
  if (it == voices.end()) it = std::find_if(voices.begin(), voices.end(), [](const auto& v) { return v.first == "br4"; });
  if (it == voices.end()) it = voices.begin();
  if (it == voices.end()) return false;
  if (!name.empty() && it->first != name)
    LogOnce("a voz " + name + " do MBROLA não está instalada; fala a voz " + it->first);
  if (it->first == currentVoice_) return true;
  const std::string q = dataRoot_ + "/quira/";
  if (!QuiraOpen(it->second, q + "portug.nrl", q + "portug.exc", q + "portug.abr",
                 q + "portug.pro", q + "portug.dfn"))
    return false;
  currentVoice_ = it->first;
  return true;
}

bool QuiraSynth::Init(std::string& error) {
  // MBROLA makes a second of sound in well under a millisecond: one that says nothing for two
  // seconds has stopped, and a screen reader's next words should not wait longer for a new one.
  platform::SetMbrolaStallTimeout(2000);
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
  // Each block says all that counts: what an earlier one set and this one leaves out goes back
  // to what the module was started with, so a bad block is forgotten once a good one comes.
  static const std::map<std::string, std::optional<std::string>> started = [] {
    std::map<std::string, std::optional<std::string>> m;
    for (const char* v : {"PULSE_SERVER", "PULSE_SINK", "AUDIODEV", "SDL_AUDIODRIVER"})
      if (const char* e = std::getenv(v)) m[v] = e;
      else m[v] = std::nullopt;
    return m;
  }();
  auto restore = [&](const char* variable) {
    const std::optional<std::string>& v = started.at(variable);
    if (v) setenv(variable, v->c_str(), 1);
    else unsetenv(variable);
  };
  auto use = [&](const char* variable, const std::string& v) {
    if (v.empty() || v == "default") restore(variable);
    else setenv(variable, v.c_str(), 1);
  };
  if (method == "pulse") {
    use("PULSE_SERVER", value("audio_pulse_server"));
    use("PULSE_SINK", value("audio_pulse_device"));
    restore("AUDIODEV");
    setenv("SDL_AUDIODRIVER", "pulseaudio", 1);
  } else if (method == "alsa") {
    restore("PULSE_SERVER");
    restore("PULSE_SINK");
    use("AUDIODEV", value("audio_alsa_device"));
    setenv("SDL_AUDIODRIVER", "alsa", 1);
  } else if (method.empty()) {
    for (const auto& [variable, value] : started) restore(variable.c_str());
  } else {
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
  // A stream kept from the last settings would play where they pointed.
  platform::CloseIdleStreams();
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
  written_ = device_->BytesPlayed();
  return true;
}

bool QuiraSynth::AudioReady() {
  std::lock_guard lock(mutex_);
  return device_ != nullptr;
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
    // A long message's text and pieces go back to the system, not only to the allocator.
    request = SpeechRequest{};
    malloc_trim(0);
    // The last event goes out after `busy_` is cleared: the daemon may answer it at once.
    {
      std::lock_guard lock(mutex_);
      busy_ = false;
    }
    Event(outcome == Outcome::End       ? "702 END"
          : outcome == Outcome::Stopped ? "703 STOP"
                                        : "704 PAUSE");
    // A cut message's rest is dropped from MBROLA now, while nothing waits for it.
    if (mbrolaPending_) {
      SettleSynthesizer();
      malloc_trim(0);
    }
  }
}

void QuiraSynth::SettleSynthesizer() {
  if (!mbrolaPending_) return;
  // What a cut message left in MBROLA goes; a synthesizer that stopped answering is started
  // again (the wait for it is bounded).
  const int before = platform::MbrolaChildPid();
  platform::reset_MBR();
  if (before != 0 && platform::MbrolaChildPid() != before)
    LogOnce("o sintetizador MBROLA não respondia e foi iniciado de novo");
  mbrolaPending_ = false;
}

QuiraSynth::Outcome QuiraSynth::SpeakOne(const SpeechRequest& request) {
  using namespace platform;
  // A mark is reported once the device has played the bytes up to its place.
  struct Heard {
    std::uint64_t at;
    std::string name;
  };
  const std::int64_t firstTag = nextTag_;
  std::int64_t lastWritten = firstTag - 1, done = firstTag - 1;
  std::deque<Heard> marks;
  bool begun = false;
  const std::uint64_t serial = device_ ? device_->Serial() : 0;

  auto begin = [&] {
    if (!begun) Event("701 BEGIN");
    begun = true;
  };
  // Notices of blocks that finished; waits up to `ms` for the first one (or a wake).
  auto collect = [&](int ms) {
    MessageQueue& q = ConsoleQueue();
    if (ms > 0) q.Wait(ms);
    Message m;
    while (q.Take(m))
      if (m.id == MsgWaveDone && m.wparam == serial && m.lparam >= firstTag &&
          m.lparam <= lastWritten)
        done = std::max(done, m.lparam);
  };
  // Marks whose sound has been played; true when a pause found its place.
  auto fire = [&] {
    const std::uint64_t played = device_->BytesPlayed();
    while (!marks.empty() && marks.front().at <= played) {
      begin();
      const std::string name = std::move(marks.front().name);
      marks.pop_front();
      Event("700-" + name + "\n700 INDEX MARK");
      if (pause_ && name.rfind("__spd_", 0) == 0) return true;
    }
    return false;
  };
  std::optional<SpeechPlan> plan;
  // A pause with no mark of the daemon's ahead to stop at stops at once.
  auto pauseNow = [&] {
    if (!pause_) return false;
    if (plan && plan->DaemonMarkAhead()) return false;
    return std::none_of(marks.begin(), marks.end(),
                        [](const Heard& h) { return h.name.rfind("__spd_", 0) == 0; });
  };
  // How long to wait for the playing: short while a mark is near, so it is told on time.
  auto waitMs = [&] {
    if (marks.empty()) return 50;
    const std::uint64_t played = device_->BytesPlayed();
    const std::uint64_t left = marks.front().at > played ? marks.front().at - played : 0;
    return static_cast<int>(std::clamp<std::uint64_t>(left / (2 * kRate / 1000), 2, 20));
  };
  // Follows the playing for up to `ms`; an outcome when the message must end here.
  auto follow = [&](int ms) -> std::optional<Outcome> {
    collect(ms);
    if (stop_) return Outcome::Stopped;
    if (fire() || pauseNow()) return Outcome::Paused;
    return std::nullopt;
  };
  // Silences what is queued and tells why.
  auto cut = [&](Outcome why) {
    if (device_) {
      device_->Reset();
      written_ = device_->BytesPlayed();
    }
    collect(0);
    nextTag_ = lastWritten + 1;
    begin();
    return why;
  };

  if (!device_) return cut(Outcome::Stopped);
  if (!UseVoice(request.voice))
    LogOnce("a voz " + request.voice + " não pôde ser aberta; a voz " + currentVoice_ + " continua");
  QuiraSetFactors(PitchToFactor(request.pitch), RateToDurationFactor(request.rate));
  const double gain = VolumeToGain(request.volume);
  SettleSynthesizer();

  std::int16_t samples[kReadSamples];
  std::vector<std::uint8_t> block;
  auto play = [&](const std::int16_t* s, int n) {
    block.resize(static_cast<std::size_t>(n) * 2);
    for (int i = 0; i < n; ++i) {
      const long v = s ? std::lround(s[i] * gain) : 0;
      const auto u = static_cast<std::uint16_t>(static_cast<std::int16_t>(std::clamp(v, -32768L, 32767L)));
      block[2 * i] = static_cast<std::uint8_t>(u & 0xFF);
      block[2 * i + 1] = static_cast<std::uint8_t>(u >> 8);
    }
    begin();
    device_->Write(block.data(), static_cast<std::uint32_t>(block.size()), ++lastWritten);
    written_ += block.size();
  };
  // Waits until the device holds no more than the bounded stretch ahead of what is heard.
  auto room = [&]() -> std::optional<Outcome> {
    while (written_ > device_->BytesPlayed() + kAheadBytes)
      if (auto o = follow(waitMs())) return o;
    return follow(0);
  };
  // Sends a piece's lines and plays its samples as MBROLA makes them. False when MBROLA failed
  // before giving any sound (the caller may try once more).
  auto speakLines = [&](const Piece& piece, std::optional<Outcome>& outcome) {
    const std::uint64_t start = written_;
    mbrolaPending_ = true;
    for (const std::string& l : piece.lines) {
      write_MBR(l.c_str());
      if (lastError_MBR() != 0) break;
    }
    if (lastError_MBR() == 0) {
      flush_MBR();
      for (;;) {
        if ((outcome = room())) return true;
        const int got = read_MBR(samples, kReadSamples);
        if (got <= 0) break;
        play(samples, got);
      }
    }
    if (lastError_MBR() != 0) {
      LogOnce("o sintetizador MBROLA falhou: " + Cp1252ToUtf8(lastErrorStr_MBR()));
      reset_MBR();
      return written_ != start;
    }
    mbrolaPending_ = false;
    return true;
  };

  plan.emplace(request.segments);
  Piece piece;
  while (plan->Next(piece)) {
    if (auto o = follow(0)) return cut(*o);
    const std::uint64_t start = written_;
    for (const PlannedMark& m : piece.marks) marks.push_back({start + 2 * m.sample, m.name});
    const bool silent = std::all_of(piece.lines.begin(), piece.lines.end(),
                                    [](const std::string& l) { return IsSilenceLine(l); });
    std::optional<Outcome> outcome;
    if (silent) {
      // Only a pause (or nothing): silence of that length, without MBROLA.
      for (std::uint64_t left = piece.samples; left > 0 && !outcome;) {
        if ((outcome = room())) break;
        const auto n = static_cast<int>(std::min<std::uint64_t>(left, kReadSamples));
        play(nullptr, n);
        left -= static_cast<std::uint64_t>(n);
      }
    } else if (!speakLines(piece, outcome) && !outcome) {
      speakLines(piece, outcome);
    }
    if (outcome) return cut(*outcome);
    // A mark planned past the sound MBROLA really made is reached where that sound ends.
    for (Heard& h : marks) h.at = std::min(h.at, written_);
  }
  plan.reset();
  // Everything is queued: follow the playing until the last block and the last mark are heard.
  while (done < lastWritten || !marks.empty()) {
    if (auto o = follow(waitMs())) return cut(*o);
    if (done < lastWritten && device_->BytesPlayed() >= written_) done = lastWritten;
  }
  begin();
  nextTag_ = lastWritten + 1;
  return Outcome::End;
}

}  // namespace falare::sdquira
