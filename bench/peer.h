// What every benchmark shares: medians, the line that gives a figure with its peer's figure from
// the same run, the espeak-ng library as a peer, and child processes with their resource use.
#pragma once
#include <benchmark/benchmark.h>
#include <espeak-ng/espeak_ng.h>
#include <espeak-ng/speak_lib.h>
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "platform/paths.h"

extern char** environ;

namespace falare::bench {

using Clock = std::chrono::steady_clock;

inline double Seconds(Clock::duration d) { return std::chrono::duration<double>(d).count(); }

inline double Median(std::vector<double> v) {
  if (v.empty()) return NAN;
  std::sort(v.begin(), v.end());
  const std::size_t n = v.size();
  return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

// A figure and its peer's: both as counters of the benchmark, and one summary line on standard
// error ("== ...") that bench/run collects. `ratio` is ours / peer (NAN when the peer is zero).
// A benchmark that gives several figures names each with its own `key`, which prefixes its
// counters, so that no figure overwrites another's. With a `target`, the line says whether the
// ratio is within it.
inline double ReportPair(benchmark::State& state, const std::string& figure, double ours, double peer,
                         const std::string& unit, const std::string& peerName, std::size_t rounds,
                         const std::string& note = "", const std::string& key = "", double target = NAN) {
  const double ratio = peer != 0 ? ours / peer : ours == 0 ? 1.0 : NAN;
  const std::string prefix = key.empty() ? "" : key + "_";
  state.counters[prefix + "ours_" + unit] = ours;
  state.counters[prefix + "peer_" + unit] = peer;
  state.counters[prefix + "ratio"] = ratio;
  state.counters[prefix + "rounds"] = static_cast<double>(rounds);
  std::string verdict;
  if (!std::isnan(target)) {
    char text[64];
    std::snprintf(text, sizeof text, "; target %.3g: %s", target,
                  !std::isnan(ratio) && ratio <= target ? "met" : "NOT met");
    verdict = text;
  }
  std::fprintf(stderr, "== %s: ours %.4g %s, %s %.4g %s, ratio %s (median of %zu)%s%s%s\n", figure.c_str(),
               ours, unit.c_str(), peerName.c_str(), peer, unit.c_str(),
               std::isnan(ratio) ? "n/a (peer is zero)" : (std::to_string(ratio).substr(0, 6)).c_str(),
               rounds, note.empty() ? "" : "; ", note.c_str(), verdict.c_str());
  return ratio;
}

// Non-silent: a sample at least 1/64 of full scale away from silence.
inline bool NonSilent8(const std::uint8_t* p, std::size_t n) {
  for (std::size_t i = 0; i < n; ++i)
    if (std::abs(static_cast<int>(p[i]) - 128) >= 2) return true;
  return false;
}
inline bool NonSilent16(const std::int16_t* p, std::size_t n) {
  for (std::size_t i = 0; i < n; ++i)
    if (std::abs(static_cast<int>(p[i])) >= 512) return true;
  return false;
}

// espeak-ng's library in its synchronous mode, every sample handed to a callback. One voice at a
// time; use it from one thread.
class EspeakPeer {
 public:
  // False when the library or the voice cannot be started.
  bool Start(const char* voice) {
    static const bool started =
        espeak_Initialize(AUDIO_OUTPUT_SYNCHRONOUS, 100, nullptr, espeakINITIALIZE_DONT_EXIT) > 0;
    if (!started) return false;
    espeak_SetSynthCallback(&EspeakPeer::OnSamples);
    // The voice is chosen only when it changes: leaving an MBROLA voice makes espeak-ng wait
    // for its synthesizer process, which never ends while a process started later (the
    // program's own MBROLA) holds its pipe.
    static std::string chosen;
    if (chosen != voice) {
      if (espeak_SetVoiceByName(voice) != EE_OK) return false;
      chosen = voice;
    }
    rate_ = espeak_ng_GetSampleRate();  // asked after the voice: MBROLA voices differ
    return rate_ > 0;
  }
  int Rate() const { return rate_; }

  // Seconds from the call to the first non-silent sample reaching the callback (the synthesis
  // is stopped there); negative when no sound came.
  double FirstAudio(const std::string& utf8) {
    Current() = this;
    stopAtSound_ = true;
    first_ = {};
    samples_ = 0;
    const auto start = Clock::now();
    espeak_Synth(utf8.c_str(), utf8.size() + 1, 0, POS_CHARACTER, 0, espeakCHARS_UTF8, nullptr, nullptr);
    return first_ == Clock::time_point{} ? -1 : Seconds(first_ - start);
  }

  // Synthesizes the whole text: seconds it took; `soundSeconds` gets the length of the sound.
  double Whole(const std::string& utf8, double& soundSeconds) {
    Current() = this;
    stopAtSound_ = false;
    samples_ = 0;
    const auto start = Clock::now();
    espeak_Synth(utf8.c_str(), utf8.size() + 1, 0, POS_CHARACTER, 0, espeakCHARS_UTF8, nullptr, nullptr);
    const double took = Seconds(Clock::now() - start);
    soundSeconds = static_cast<double>(samples_) / rate_;
    return took;
  }

 private:
  static EspeakPeer*& Current() {
    static EspeakPeer* current = nullptr;
    return current;
  }
  static int OnSamples(short* wav, int count, espeak_EVENT*) {
    EspeakPeer* self = Current();
    if (!self || !wav || count <= 0) return 0;
    self->samples_ += static_cast<std::uint64_t>(count);
    if (self->first_ == Clock::time_point{} && NonSilent16(wav, static_cast<std::size_t>(count))) {
      self->first_ = Clock::now();
      if (self->stopAtSound_) return 1;
    }
    return 0;
  }
  int rate_ = 0;
  bool stopAtSound_ = false;
  Clock::time_point first_{};
  std::uint64_t samples_ = 0;
};

// A child process: started with an argument vector (no shell), optionally with standard input,
// output and error sent to /dev/null.
struct Child {
  pid_t pid = -1;
  bool Start(const std::vector<std::string>& args, bool quiet = true) {
    std::vector<char*> argv;
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    if (quiet) {
      posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
      posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
      posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    }
    const int r = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (r != 0) pid = -1;
    return r == 0;
  }
  // Waits for the end: the exit status (-1 when killed) and the process's own resource use.
  int Wait(rusage* usage = nullptr) {
    if (pid < 0) return -1;
    int status = 0;
    rusage u{};
    if (wait4(pid, &status, 0, &u) < 0) return -1;
    pid = -1;
    if (usage) *usage = u;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }
};

// Starts a command with its standard output on a pipe (input and errors on /dev/null): the
// child's pid, and in `out` the pipe's reading end; -1 when it could not start.
inline pid_t SpawnReadingOutput(const std::vector<std::string>& args, int& out) {
  int fds[2];
  if (pipe(fds) != 0) return -1;
  std::vector<char*> argv;
  for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_adddup2(&actions, fds[1], 1);
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addclose(&actions, fds[0]);
  pid_t pid = -1;
  const int r = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  close(fds[1]);
  if (r != 0) {
    close(fds[0]);
    return -1;
  }
  out = fds[0];
  return pid;
}

// Runs a command to its end and returns what it wrote on standard output (empty on failure).
inline std::string Capture(const std::vector<std::string>& args) {
  int fd = -1;
  const pid_t pid = SpawnReadingOutput(args, fd);
  if (pid < 0) return "";
  std::string out;
  char buffer[4096];
  for (ssize_t n; (n = read(fd, buffer, sizeof buffer)) > 0;) out.append(buffer, static_cast<std::size_t>(n));
  int status = 0;
  waitpid(pid, &status, 0);
  close(fd);
  return out;
}

// Runs a command to its end: exit status, wall seconds and peak resident memory (KiB) of the
// process itself.
struct RunResult {
  int status = -1;
  double seconds = 0;
  long peakKiB = 0;
};
inline RunResult RunCommand(const std::vector<std::string>& args) {
  RunResult r;
  Child c;
  const auto start = Clock::now();
  if (!c.Start(args)) return r;
  rusage u{};
  r.status = c.Wait(&u);
  r.seconds = Seconds(Clock::now() - start);
  r.peakKiB = u.ru_maxrss;
  return r;
}

// A sound card for the virtual mixer (--mixer=virtual:FILE): two outputs and an input, each
// with a volume and a mute switch, and one program playing through the speakers.
inline void WriteVirtualMixer(const std::string& path) {
  std::ofstream(path) << R"({"mixers": [
  {"name": "Placa de som", "fail": [],
   "destinations": [
     {"name": "Alto-falantes", "channels": 2, "fail": [],
      "controls": [
        {"name": "Volume", "class": "fader", "units": "unsigned", "min": 0, "max": 65535, "values": [40000, 40000]},
        {"name": "Mudo", "class": "switch", "units": "boolean", "min": 0, "max": 1, "values": [0]}],
      "sources": [
        {"name": "Reprodutor de música", "channels": 2, "fail": [],
         "controls": [
           {"name": "Volume", "class": "fader", "units": "unsigned", "min": 0, "max": 65535, "values": [30000, 30000]}]}]},
     {"name": "Fones de ouvido", "channels": 2, "fail": [],
      "controls": [
        {"name": "Volume", "class": "fader", "units": "unsigned", "min": 0, "max": 65535, "values": [20000, 20000]},
        {"name": "Mudo", "class": "switch", "units": "boolean", "min": 0, "max": 1, "values": [1]}],
      "sources": []},
     {"name": "Microfone", "channels": 1, "fail": [],
      "controls": [
        {"name": "Volume", "class": "fader", "units": "unsigned", "min": 0, "max": 65535, "values": [50000]}],
      "sources": []}]}]}
)";
}

// A long Portuguese text (UTF-8): twelve times a paragraph of about 50 words.
inline std::string LongPortugueseText() {
  const char* paragraph =
      "O volume da música está em cinquenta por cento, e o microfone está desligado. "
      "Você quer aumentar o som das caixas? Escolha a linha de saída e pressione Enter. "
      "Os controles mostram o nome, o valor atual e os limites de cada canal; use as setas "
      "para mudar o valor e confirme no fim. Obrigado por usar o programa! ";
  std::string t;
  for (int i = 0; i < 12; ++i) t += paragraph;
  return t;
}

// Where the project's programs are: beside the benchmark.
inline std::string BinDirectory() {
  const std::string program = platform::ProgramPath();
  return program.substr(0, program.rfind('/'));
}

}  // namespace falare::bench
