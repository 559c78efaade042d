// SPDX-License-Identifier: GPL-3.0-or-later
// The Speech Dispatcher module's protocol reader: the input's first byte chooses how the synth
// answers (INIT and AUDIO succeed or fail, speaking or idle), the rest is what the daemon (or
// any local program) writes on the module's standard input, cut into lines as the module does.
// The synth here only records each request and answers with the events a real one sends.
// Checked: everything written back is whole protocol lines ("NNN-..." or "NNN ..."), with no
// control character from the input (the voice list's two tab separators aside), and every
// request carries settings on the daemon's scale and safe marks and pauses.
#include <cstdio>
#include <cstdlib>

#include "tests/fuzz/fuzz_support.h"
#include "tools/sd_quira/module_protocol.h"

namespace {

using namespace falare::sdquira;

[[noreturn]] void Fail(const char* what, std::string_view text) {
  std::fprintf(stderr, "fuzz.sd_quira_protocol: %s: [%.*s]\n", what,
               static_cast<int>(std::min<std::size_t>(text.size(), 300)), text.data());
  std::abort();
}

// A control character (C0, DEL, C1, line or paragraph separator) at text[i]; its length or 0.
std::size_t ControlAt(std::string_view text, std::size_t i) {
  const auto c = static_cast<unsigned char>(text[i]);
  if (c < 0x20 || c == 0x7F) return 1;
  const auto next = i + 1 < text.size() ? static_cast<unsigned char>(text[i + 1]) : 0;
  if (c == 0xC2 && next >= 0x80 && next <= 0x9F) return 2;
  if (c == 0xE2 && next == 0x80 && i + 2 < text.size() &&
      (text[i + 2] == '\xA8' || text[i + 2] == '\xA9'))
    return 3;
  return 0;
}

void CheckWritten(std::string_view out) {
  if (out.empty() || out.back() != '\n') Fail("a reply that is not whole lines", out);
  out.remove_suffix(1);
  for (;;) {
    const std::size_t nl = out.find('\n');
    const std::string_view line = out.substr(0, nl);
    if (line.size() < 4 || line[0] < '2' || line[0] > '7' || line[1] < '0' || line[1] > '9' ||
        line[2] < '0' || line[2] > '9' || (line[3] != ' ' && line[3] != '-'))
      Fail("a line that is no reply", line);
    std::size_t tabs = 0;
    for (std::size_t i = 0; i < line.size(); ++i) {
      if (line[i] == '\t') ++tabs;
      else if (ControlAt(line, i)) Fail("a control character in a reply", line);
    }
    // Voice list lines are "200-name<TAB>language<TAB>variant".
    if (tabs != 0 && !(tabs == 2 && line.substr(0, 4) == "200-"))
      Fail("a tab in a reply", line);
    if (nl == std::string_view::npos) break;
    out.remove_prefix(nl + 1);
  }
}

class RecordingSynth final : public Synth {
 public:
  RecordingSynth(std::function<void(std::string_view)> write) : write_(std::move(write)) {}
  bool initOk = true, audioOk = true, audioOpened = false, busy = false;
  std::string echo;  // outside text the failures repeat, as real error messages do
  std::vector<SpeechRequest> requests;

  bool Init(std::string& error) override {
    if (!initOk) error = "dados da Quira não encontrados em " + echo;
    return initOk;
  }
  bool OpenAudio(const std::map<std::string, std::string>& settings, std::string& error) override {
    if (audioOk) return audioOpened = true;
    auto it = settings.find("audio_output_method");
    error = "saída de som não suportada: " + (it != settings.end() ? it->second : echo);
    return false;
  }
  bool AudioReady() override { return audioOpened; }
  std::vector<Voice> Voices() override {
    return {{"br4", "pt-BR", "none"}, {"br5\n702 END\r\t", "pt-BR\x01", "none\xC2\x85"}};
  }
  bool Busy() override { return busy; }
  void Speak(SpeechRequest request) override { requests.push_back(std::move(request)); }
  void Stop() override {}
  void Pause() override {}
  void Shutdown() override {}

  // Checks the requests and plays them: begin, their marks in order, end.
  void Play() {
    for (const SpeechRequest& r : requests) {
      for (int v : {r.rate, r.pitch, r.volume})
        if (v < -100 || v > 100) Fail("a setting off the daemon's scale", std::to_string(v));
      write_("701 BEGIN\n");
      for (const Segment& s : r.segments) {
        if (s.kind == Segment::Mark) {
          // A line end here would forge a line that the checks of the replies cannot tell.
          if (s.value.size() > kLongestMarkName) Fail("a mark name too long", s.value);
          for (std::size_t i = 0; i < s.value.size(); ++i)
            if (ControlAt(s.value, i)) Fail("a control character in a mark name", s.value);
          write_("700-" + s.value + "\n700 INDEX MARK\n");
        } else if (s.kind == Segment::Break) {
          const bool digits = !s.value.empty() && s.value.size() <= 5 &&
                              s.value.find_first_not_of("0123456789") == std::string::npos;
          if (!digits || s.value[0] == '0' || std::atoi(s.value.c_str()) > kLongestBreakMs)
            Fail("a pause that is no length in milliseconds", s.value);
        }
      }
      write_("702 END\n");
    }
    requests.clear();
  }

 private:
  std::function<void(std::string_view)> write_;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string_view input = falare::fuzz::AsText(data, size);
  if (input.empty()) return 0;
  const auto flags = static_cast<unsigned char>(input[0]);
  input.remove_prefix(1);

  auto write = [](std::string_view out) { CheckWritten(out); };
  RecordingSynth synth(write);
  synth.initOk = !(flags & 1);
  synth.audioOk = !(flags & 2);
  synth.busy = flags & 4;
  ModuleConfig config;
  config.symbolicVoices["male1"] = "br4";
  config.defaultVoice = "br4";
  ModuleProtocol protocol(synth, config, write);
  // Lines as std::getline gives them: split at line feeds, the last one even without one.
  while (!input.empty()) {
    const std::size_t nl = input.find('\n');
    const std::string_view line = input.substr(0, nl);
    synth.echo = line;
    const bool more = protocol.Line(line);
    synth.Play();
    if (!more || nl == std::string_view::npos) break;
    input.remove_prefix(nl + 1);
  }
  return 0;
}
