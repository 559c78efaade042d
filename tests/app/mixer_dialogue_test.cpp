// The mixer dialogue as a user meets it: the whole program runs on the headless console
// against a virtual mixer file, with a key script; the screen it leaves and its speech log
// show each message, the form of a control and the spoken type of every control class and
// unit. The program ends by leaving the process, so each run happens in a child process.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "app/program.h"
#include "console/console.h"
#include "console/keyboard.h"
#include "platform/console_device.h"
#include "platform/mixer.h"
#include "platform/paths.h"
#include "platform/wave_device.h"
#include "speech/frontend/speech_log.h"
#include "tests/mixer_platform/mixer_test_support.h"
#include "tests/support/temp_dir.h"

namespace falare {
namespace {

using Json = nlohmann::json;
using Lines = std::vector<std::string>;

// One device, "Placa Virtual", whose output "Alto-falantes" has two channels, the given
// controls and no sources. Texts are UTF-8, as in the file.
std::string Mixer(const std::string& controls, const std::string& mixerFail = "",
                  const std::string& lineFail = "") {
  return R"({"mixers": [{"name": "Placa Virtual", "fail": [)" + mixerFail +
         R"(], "destinations": [{"name": "Alto-falantes", "channels": 2, "fail": [)" + lineFail +
         R"(], "controls": [)" + controls + "]}]}]}";
}

const std::string kVolume =
    R"({"name": "Volume", "class": "fader", "units": "unsigned", "min": 0, "max": 65535, "values": [65535, 32768]})";
const std::string kMute =
    R"({"name": "Mudo", "class": "switch", "units": "boolean", "min": 0, "max": 1, "values": [1, 0]})";
const std::string kSelector =
    R"({"name": "Seletor", "class": "list", "units": "boolean", "min": 0, "max": 1, "items": ["Microfone", "CD"], "values": [1, 0]})";

// A control with the given "fail" switches.
std::string Failing(std::string control, const std::string& fail) {
  return control.insert(control.size() - 1, R"(, "fail": [")" + fail + R"("])");
}

// A control of a class and units, with its bounds, for its type sentence.
std::string Typed(const char* cls, const char* units, int min, int max) {
  return R"({"name": "Teste", "class": ")" + std::string(cls) + R"(", "units": ")" + units +
         R"(", "min": )" + std::to_string(min) + R"(, "max": )" + std::to_string(max) + R"(, "values": [0, 0]})";
}

// A row of the form: the field's label ends in column 27, its value starts in column 29.
std::string Field(const std::string& label, const std::string& value) {
  return std::string(27 - label.size(), ' ') + label + " " + value;
}

class MixerDialogueTest : public ::testing::Test {
 protected:
  // Writes the files of a run and runs the program on them in a child process, which must end
  // normally (the key script ends either with the dialogue or, when the script runs out, by
  // closing the console, as a user closing the window).
  // `choice` names another mixer than the file's ("pulse").
  void Run(const std::string& mixer, const std::string& keys, const std::string& choice = "") {
    choice_ = choice.empty() ? "virtual:" + (dir_ / "mixer.json").string() : choice;
    // Nothing of the previous run may pass for this run's output.
    std::filesystem::remove(dir_ / "speech.log");
    std::filesystem::remove(dir_ / "screen.txt");
    std::ofstream(dir_ / "mixer.json") << mixer;
    std::ofstream(dir_ / "keys.txt") << keys;
    // No recordings of the messages nor of the letters: every message is spoken as its text.
    std::filesystem::create_directories(dir_ / "vazio");
    std::ofstream(dir_ / "FALARE.INI") << "[TRADUTOR]\nSAPI=N\nDIRLETRAS=" << (dir_ / "vazio").string()
                                       << "\n[MIXERFAL2]\nDIRMIXERFAL=" << (dir_ / "vazio").string() << "\n";
    EXPECT_EXIT(RunProgram(), ::testing::ExitedWithCode(0), "");
  }

  void RunProgram() {
    platform::SetConfigFileOverride((dir_ / "FALARE.INI").string());
    platform::SetWaveDeviceChoice("null");
    std::string error;
    if (!platform::SetMixerChoice(choice_, &error)) {
      std::fprintf(stderr, "virtual mixer refused: %s\n", error.c_str());
      std::_Exit(3);
    }
    OpenSpeechLog((dir_ / "speech.log").string());
    ResetConsoleForTests();
    SetConsoleDevice(platform::MakeHeadlessConsole({(dir_ / "keys.txt").string(), (dir_ / "screen.txt").string()}));
    BindStandardText();
    RunMixerProgram();
  }

  // The 25 rows left on the screen, UTF-8, without trailing blanks.
  Lines Screen() {
    std::ifstream in(dir_ / "screen.txt");
    Lines rows;
    for (std::string row; std::getline(in, row);) rows.push_back(row);
    return rows;
  }

  // The speech log's items ("text: Ok", "beep", ...), UTF-8, without time stamps and keys.
  Lines Spoken() {
    std::ifstream in(dir_ / "speech.log");
    Lines items;
    for (std::string line; std::getline(in, line);) {
      std::string item = line.substr(line.find(' ') + 1);
      if (item.rfind("key:", 0) != 0) items.push_back(item);
    }
    return items;
  }

  Json Saved() { return Json::parse(std::ifstream(dir_ / "mixer.json")); }

  test::TempDir tmp_{"falare-dialogue"};
  std::filesystem::path dir_ = tmp_.path();
  std::string choice_;
};

std::string Join(const Lines& lines) {
  std::string s;
  for (const auto& l : lines) s += "  " + l + "\n";
  return s;
}

// Whether `want` appears in `have` in this order (other items may come between).
bool InOrder(const Lines& have, const Lines& want) {
  auto at = have.begin();
  for (const auto& w : want) {
    at = std::find(at, have.end(), w);
    if (at == have.end()) return false;
    ++at;
  }
  return true;
}

struct DialogueCase {
  const char* what;
  std::string mixer;
  const char* keys;
  Lines screen;  // rows that must be on the screen as the program ends, exactly
  Lines spoken;  // items of the speech log, in this order
};

void Check(const DialogueCase& c, const Lines& screen, const Lines& spoken) {
  for (const auto& row : c.screen)
    EXPECT_TRUE(std::find(screen.begin(), screen.end(), row) != screen.end())
        << "missing row \"" << row << "\"; the screen:\n" << Join(screen);
  EXPECT_TRUE(InOrder(spoken, c.spoken)) << "expected in this order:\n" << Join(c.spoken) << "spoken:\n" << Join(spoken);
}

// Failures of the mixer, of a line and of a control: each has its message. The keys choose
// the output, the output itself and (with several controls) the control; Esc gives up.
TEST_F(MixerDialogueTest, EachFailureSaysItsMessage) {
  const DialogueCase cases[] = {
      {"the mixer cannot be opened", Mixer(kVolume, R"("open")"), "",
       {"Nome do mixer: Placa Virtual", "Não consegui abrir este mixer", "Mixer fechado"},
       {"text: Nome do mixer", "text: Placa Virtual", "text: Não consegui abrir este mixer", "text: Mixer fechado"}},
      {"no mixer at all", R"({"mixers": []})", "Enter",
       {"Essa máquina não tem mixers", "Mixer fechado"},
       {"text: Essa máquina não tem mixers", "text: Mixer fechado"}},
      {"the names of a list cannot be read", Mixer(Failing(kSelector, "list-names")), "Enter Enter Esc Esc Esc",
       {},
       {"text: Seletor", "text: Edite os valores da lista", "text: Não consegui ler os valores da lista",
        "text: Mixer fechado"}},
      {"the values of a list cannot be read", Mixer(Failing(kSelector, "list-values")), "Enter Enter",
       {"Edite os valores da lista", "Não consegui ler os valores booleanos", Field("Microfone", "0"), Field("CD", "0")},
       {"text: Edite os valores da lista", "text: Não consegui ler os valores booleanos"}},
      {"a list cannot be written", Mixer(Failing(kSelector, "write")), "Enter Enter Esc Esc Esc",
       {},
       {"text: Edite os valores da lista", "text: Não consegui escrever os valores da lista", "text: Mixer fechado"}},
      {"the line has no controls", Mixer(""), "Enter Enter Esc Esc",
       {},
       {"text: Escolha a propriedade a controlar", "text: Escolha o dispositivo", "text: Essa linha não tem controles",
        "text: Mixer fechado"}},
      {"a value cannot be written", Mixer(Failing(kVolume, "write")), "Enter Enter \"50\" Esc Esc Esc",
       {},
       {"text: Volume", "text: Não consegui alterar", "text: Mixer fechado"}},
      {"a value cannot be read at all", Mixer(Failing(kVolume, "read")), "Enter Enter",
       {"Tipo: Redutor - Número sem sinal 0 e 100", Field("L", "0")},
       {"text: Volume", "text: Não consegui ler os valores da lista"}},
      {"the output cannot be read", Mixer(kVolume, "", R"("read")"), "Enter Esc",
       {},
       {"text: Linha inacessível", "text: Não existe este dispositivo", "text: Desistiu", "text: Mixer fechado"}},
      {"giving up at the first menu", Mixer(kVolume), "Esc",
       {"Desistiu...", "Mixer fechado"},
       {"text: Escolha a propriedade a controlar", "text: Desistiu", "text: Mixer fechado"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Run(c.mixer, c.keys);
    Check(c, Screen(), Spoken());
  }
}

// The form of a control: its values (volumes as 0 to 100, switches raw) and the range spoken
// before it; what is typed is written back, scaled.
TEST_F(MixerDialogueTest, FormShowsTheValuesAndRange) {
  const DialogueCase cases[] = {
      // 65535 and 32768 of 0..65535 are shown as 100 and 50, after "Todos", the loudest;
      // ":" "-" "0" and "100" are recordings.
      {"a stereo volume", Mixer(kVolume), "Enter Enter",
       {"Volume", "Tipo: Redutor - Número sem sinal 0 e 100", Field("Todos", "100"), Field("L", "100"),
        Field("R", "50")},
       {"text: Volume", "text: Tipo", "missing: _58.wav", "text: Redutor", "missing: _45.wav",
        "text: Número sem sinal", "missing: _zero.wav", "text: e", "missing: _cem.wav", "text: Todos",
        "missing: _cem.wav"}},
      {"a switch", Mixer(kMute), "Enter Enter",
       {"Mudo", "Tipo: Chaveador - Booleano entre 0 e 1", Field("L", "1"), Field("R", "0")},
       {"text: Mudo", "text: Tipo", "missing: _58.wav", "text: Chaveador", "missing: _45.wav",
        "text: Booleano entre", "missing: _zero.wav", "text: e", "missing: _um.wav", "text: L", "missing: _um.wav"}},
      {"one of several controls, chosen in a menu", Mixer(kVolume + "," + kMute), "Enter Enter Down Enter",
       {"Mudo", "Tipo: Chaveador - Booleano entre 0 e 1", Field("L", "1"), Field("R", "0")},
       {"text: Escolha o controle", "text: Volume", "text: Mudo", "text: Tipo", "missing: _58.wav",
        "text: Chaveador"}},
      {"values read one channel at a time", Mixer(Failing(kVolume, "read-multichannel")), "Enter Enter",
       {"Tipo: Redutor - Número sem sinal 0 e 100", Field("L", "100")},
       {"text: Volume", "text: Tipo", "text: L", "missing: _cem.wav"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Run(c.mixer, c.keys);
    Check(c, Screen(), Spoken());
  }
}

// Every class and unit the dialogue names, in the sentence spoken and shown before the form.
TEST_F(MixerDialogueTest, TypeSentenceOfEveryClassAndUnit) {
  struct Case {
    const char* cls;
    const char* units;
    int min, max;
    const char* sentence;  // shown
    Lines words;           // spoken: the class's and the units' words
  } cases[] = {
      {"meter", "signed", -50, 50, "Tipo: Medidor - Número com sinal 0 e 100", {"text: Medidor", "text: Número com sinal"}},
      {"number", "custom", 5, 9, "Tipo: Número - Medida customizada 5 e 9", {"text: Número", "text: Medida customizada"}},
      {"slider", "decibels", -12, 12, "Tipo: Potenciômetro - Decibéis -12 e 12", {"text: Potenciômetro", "text: Decibéis"}},
      {"time", "percent", 0, 250, "Tipo: Tempo - Percentual 0 e 250", {"text: Tempo", "text: Percentual"}},
      {"custom", "unsigned", 0, 10, "Tipo: Fora do padrão - Número sem sinal 0 e 100", {"text: Fora do padrão", "text: Número sem sinal"}},
      {"fader", "boolean", 0, 1, "Tipo: Redutor - Booleano entre 0 e 1", {"text: Redutor", "text: Booleano entre"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.sentence);
    Run(Mixer(Typed(c.cls, c.units, c.min, c.max)), "Enter Enter");
    Lines words = {"text: Teste", "text: Tipo", "missing: _58.wav", c.words[0], "missing: _45.wav", c.words[1]};
    Check({c.cls, "", "", {c.sentence}, words}, Screen(), Spoken());
  }
}

// What is typed in the form is written to the mixer: volumes scaled back from 0..100 (to the
// nearest step, halves to even), other units as typed; a refused write leaves the values.
TEST_F(MixerDialogueTest, TypedValuesAreWrittenBack) {
  struct Case {
    const char* what;
    std::string mixer;
    const char* keys;
    std::vector<int> saved;  // the control's values in the file afterwards
    const char* spoken;      // the last message before "Mixer fechado"
  } cases[] = {
      {"every channel of a volume", Mixer(kVolume), R"(Enter Enter "50" Esc Esc Esc)", {32768, 32768}, "text: Ok"},
      {"both channels of a volume", Mixer(kVolume), R"(Enter Enter Down "0" Down "100" Esc Esc Esc)", {0, 65535},
       "text: Ok"},
      {"a signed volume around zero", Mixer(Typed("meter", "signed", -50, 50)), R"(Enter Enter Down "25" Esc Esc Esc)",
       {-25, 0}, "text: Ok"},
      {"a switch", Mixer(kMute), R"(Enter Enter "0" Down "1" Esc Esc Esc)", {0, 1}, "text: Ok"},
      {"decibels, as typed", Mixer(Typed("slider", "decibels", -12, 12)), R"(Enter Enter "7" Esc Esc Esc)", {7, 0},
       "text: Ok"},
      {"a list's items", Mixer(kSelector), R"(Enter Enter "0" Down "1" Esc Esc Esc)", {0, 1}, "text: Edite os valores da lista"},
      {"a refused write", Mixer(Failing(kVolume, "write")), R"(Enter Enter "10" Esc Esc Esc)", {65535, 32768},
       "text: Não consegui alterar"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Run(c.mixer, c.keys);
    EXPECT_EQ(Saved()["mixers"][0]["destinations"][0]["controls"][0]["values"].get<std::vector<int>>(), c.saved);
    Check({c.what, "", "", {"Mixer fechado"}, {c.spoken, "text: Mixer fechado"}}, Screen(), Spoken());
  }
}

// Keys typed at once after the choice of a control (each "wait:1" makes the next key arrive
// while the program speaks, as a user typing ahead): they stop the type sentence and every one
// reaches the form, none is lost.
TEST_F(MixerDialogueTest, KeysTypedAheadReachTheForm) {
  struct Case {
    const char* what;
    std::string mixer;
    const char* keys;
    std::vector<int> saved;  // the first control's values in the file afterwards
    bool sentence;           // whether the control has a type sentence to stop
  } cases[] = {
      {"50 right after Enter on Volume, chosen in a menu", Mixer(kVolume + "," + kMute),
       "Enter Enter Enter wait:1 5 wait:1 0 Esc Esc Esc Esc", {32768, 32768}, true},
      {"50 right after Enter on the only control", Mixer(kVolume), "Enter Enter wait:1 5 wait:1 0 Esc Esc Esc",
       {32768, 32768}, true},
      {"Down during the type sentence, then 0", Mixer(kVolume), "Enter Enter wait:1 Down 0 Esc Esc Esc",
       {0, 32768}, true},
      // 0 for every channel, 1 for L (1 % of 65535)
      {"all of 0 Down 1 Esc typed ahead", Mixer(kVolume), "Enter Enter wait:1 0 wait:1 Down wait:1 1 wait:1 Esc Esc Esc",
       {655, 0}, true},
      {"a list's flags typed ahead", Mixer(kSelector), "Enter Enter wait:1 0 wait:1 Down wait:1 1 Esc Esc Esc",
       {0, 1}, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Run(c.mixer, c.keys);
    EXPECT_EQ(Saved()["mixers"][0]["destinations"][0]["controls"][0]["values"].get<std::vector<int>>(), c.saved);
    Lines spoken = Spoken();
    if (c.sentence) {
      EXPECT_TRUE(InOrder(spoken, {"text: Ok", "text: Mixer fechado"})) << Join(spoken);
      // The sentence was cut by the first key: its units were never spoken.
      EXPECT_FALSE(InOrder(spoken, {"text: Número sem sinal"})) << Join(spoken);
    } else {
      EXPECT_TRUE(InOrder(spoken, {"text: Edite os valores da lista", "text: Mixer fechado"})) << Join(spoken);
    }
  }
}

// Typed in the first volume field (after the keys that choose the control), refused: what is
// said, and the volume keeps its value. The same table runs on the virtual mixer and on the
// sound server.
struct Refusal {
  const char* what;
  const char* keys;
  const char* said;  // shown and spoken
};
const Refusal kVolumeRefusals[] = {
    {"999 %", R"("999")", "Campo Todos fora dos limites, entre 0 e 100. Nada foi alterado"},
    {"a number beyond every volume", R"("9999999")", "Campo Todos fora dos limites, entre 0 e 100. Nada foi alterado"},
    {"150 % in the second channel", R"(Down Down "150")", "Campo R fora dos limites, entre 0 e 100. Nada foi alterado"},
    {"below zero in the first channel", R"(Down "-1")", "Campo L fora dos limites, entre 0 e 100. Nada foi alterado"},
    {"an emptied field", "Space", "Campo Todos sem número. Nada foi alterado"},
    {"a field erased", "End Backspace Backspace Backspace", "Campo Todos sem número. Nada foi alterado"},
    {"letters", R"("abc")", "Campo Todos sem número. Nada foi alterado"},
    {"a number followed by a letter", R"(Down "5x")", "Campo L sem número. Nada foi alterado"},
    {"a fraction", R"("50,5")", "Campo Todos sem número. Nada foi alterado"},
};

// The refusal was spoken (the screen is cleared by the menu that follows): the field and the
// reason, then that nothing was changed; no "Ok" came after the form.
void CheckRefused(const Refusal& c, const Lines& spoken) {
  std::string said = c.said;
  std::string reason = "text: " + said.substr(0, said.find_first_of(",."));
  EXPECT_TRUE(InOrder(spoken, {reason, "text: Nada foi alterado", "text: Mixer fechado"}))
      << "expected \"" << reason << "\"; spoken:\n" << Join(spoken);
  EXPECT_FALSE(InOrder(spoken, {"text: Ok"})) << Join(spoken);
}

// A value outside the range the type sentence announced, or a field without a whole number:
// nothing is written, and the user hears which field and why.
TEST_F(MixerDialogueTest, ValueOutOfRangeOrWithoutNumberWritesNothing) {
  struct Case {
    Refusal refusal;
    std::string control;
  };
  std::vector<Case> cases;
  for (const Refusal& r : kVolumeRefusals) cases.push_back({r, kVolume});
  const std::string kDecibels = Typed("slider", "decibels", -12, 12);
  for (const Case& c : std::initializer_list<Case>{
           {{"2 in a switch", R"("2")", "Campo L fora dos limites, entre 0 e 1. Nada foi alterado"}, kMute},
           {{"below a decibel control's bounds", R"("-13")", "Campo L fora dos limites, entre -12 e 12. Nada foi alterado"},
            kDecibels},
           {{"2 in a list", R"(Down "2")", "Campo CD fora dos limites, entre 0 e 1. Nada foi alterado"}, kSelector},
           {{"a list item without a number", R"("x")", "Campo Microfone sem número. Nada foi alterado"}, kSelector},
       })
    cases.push_back(c);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.refusal.what);
    Run(Mixer(c.control), std::string("Enter Enter ") + c.refusal.keys + " Esc Esc Esc");
    EXPECT_EQ(Saved()["mixers"][0]["destinations"][0]["controls"][0]["values"], Json::parse(c.control)["values"]);
    CheckRefused(c.refusal, Spoken());
  }
}

// The same refusals on the sound server's output "Falso" (at 100 %), checked with pactl; a
// value in range is written, so the keys do reach the volume's form.
TEST_F(MixerDialogueTest, SoundServerVolumeOutOfRangeOrWithoutNumberWritesNothing) {
  if (!testing::TestPulse()) GTEST_SKIP() << "no test sound server (FALARE_TEST_PULSE)";
  testing::OwnServer server(testing::OwnServer::Check::Pactl);
  ASSERT_TRUE(server.Ready());
  const std::string left = "front-left: 65536 / 100%", right = "front-right: 65536 / 100%";
  auto volume = [] { return testing::Output("pactl get-sink-volume falso"); };
  ASSERT_NE(volume().find(left), std::string::npos) << volume();
  ASSERT_NE(volume().find(right), std::string::npos) << volume();
  // The output, the output itself, its first control (Volume); at the end, Esc leaves the
  // control menu, the device menu and the property menu.
  for (const Refusal& c : kVolumeRefusals) {
    SCOPED_TRACE(c.what);
    Run("", std::string("Enter Enter Enter ") + c.keys + " Esc Esc Esc Esc", "pulse");
    std::string now = volume();
    EXPECT_NE(now.find(left), std::string::npos) << now;
    EXPECT_NE(now.find(right), std::string::npos) << now;
    CheckRefused(c, Spoken());
  }
  Run("", R"(Enter Enter Enter Down "50" Esc Esc Esc Esc)", "pulse");
  std::string now = volume();
  EXPECT_NE(now.find("front-left: 32768 /  50%"), std::string::npos) << now;
  EXPECT_NE(now.find(right), std::string::npos) << now;
  EXPECT_TRUE(InOrder(Spoken(), {"text: Ok", "text: Mixer fechado"})) << Join(Spoken());

  // A channel raised above 100 % elsewhere shows as it is, and is left so when the form ends
  // with it unchanged: a plain Esc, or another channel typed.
  testing::Output("pactl set-sink-volume falso 150% 100%");
  Run("", "Enter Enter Enter Esc Esc Esc Esc", "pulse");
  now = volume();
  EXPECT_NE(now.find("front-left: 98304 / 150%"), std::string::npos) << now;
  EXPECT_TRUE(InOrder(Spoken(), {"missing: _cento.wav", "missing: _cinquen.wav", "text: Ok", "text: Mixer fechado"}))
      << Join(Spoken());
  Run("", R"(Enter Enter Enter Down Down "40" Esc Esc Esc Esc)", "pulse");
  now = volume();
  EXPECT_NE(now.find("front-left: 98304 / 150%"), std::string::npos) << now;
  EXPECT_NE(now.find("front-right: 26214 /  40%"), std::string::npos) << now;
  EXPECT_TRUE(InOrder(Spoken(), {"text: Ok", "text: Mixer fechado"})) << Join(Spoken());
}

// Three streams playing on the output, each with a volume at 100 %; `fail` gives each its
// switches ("end": the stream stops while the device menu is shown).
std::string Streams(const std::vector<std::string>& fail) {
  std::string sources;
  const char* names[] = {"Tocador A", "Tocador B", "Tocador C"};
  for (std::size_t i = 0; i < 3; ++i)
    sources += std::string(i ? ", " : "") + R"({"name": ")" + names[i] + R"(", "channels": 2, "fail": [)" + fail[i] +
               R"(], "controls": [{"name": "Volume", "class": "fader", "units": "unsigned", "min": 0, "max": 65535, "values": [65535, 65535]}]})";
  return R"({"mixers": [{"name": "Placa Virtual", "destinations": [{"name": "Alto-falantes", "channels": 2, "controls": [)" +
         kMute + R"(], "sources": [)" + sources + "]}]}]}";
}

// The line adjusted is the line chosen, even when a stream listed before it stops while the
// menu is shown; a chosen line that has gone, or could not be read, is said not to exist and
// the device menu comes back, nothing written.
TEST_F(MixerDialogueTest, TheLineAdjustedIsTheLineChosen) {
  const std::vector<int> full = {65535, 65535}, half = {32768, 32768};  // 50 typed for every channel
  struct Case {
    const char* what;
    std::string mixer;
    const char* keys;  // at the device menu: the output itself, then A, B, C
    std::vector<std::vector<int>> saved;  // A's, B's and C's volume afterwards
    Lines spoken;
  } cases[] = {
      {"the second, while the first stops", Streams({R"("end")", "", ""}), R"(Down Down Enter "50" Esc Esc Esc)",
       {full, half, full}, {"text: Tocador B", "text: Ok", "text: Escolha o dispositivo", "text: Mixer fechado"}},
      {"the one that stops", Streams({R"("end")", "", ""}), R"(Down Enter "50" Esc Esc Esc)",
       {full, full, full},
       {"text: Tocador A", "text: Não existe este dispositivo", "text: Escolha o dispositivo", "text: Mixer fechado"}},
      {"one that cannot be read", Streams({"", R"("read")", ""}), R"(Down Down Enter "50" Esc Esc Esc)",
       {full, full, full},
       {"text: Linha inacessível", "text: Não existe este dispositivo", "text: Escolha o dispositivo",
        "text: Mixer fechado"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Run(c.mixer, std::string("Enter ") + c.keys);
    Json saved = Saved();
    const Json& sources = saved["mixers"][0]["destinations"][0]["sources"];
    for (std::size_t i = 0; i < 3; ++i)
      EXPECT_EQ(sources[i]["controls"][0]["values"].get<std::vector<int>>(), c.saved[i]) << "stream " << i;
    Check({c.what, "", "", {}, c.spoken}, Screen(), Spoken());
    if (c.saved[1] == full) {
      EXPECT_FALSE(InOrder(Spoken(), {"text: Ok"})) << Join(Spoken());
    }
  }
}

// Two output devices: "Alto-falantes" (a mute switch) and "Fone USB" (a volume at 100 % and
// 50 %), each with its "fail" switches ("late": plugged in after the first listing of the
// property menu; "end": unplugged after it).
std::string Devices(const std::string& speakersFail, const std::string& headsetFail) {
  return R"({"mixers": [{"name": "Placa Virtual", "destinations": [{"name": "Alto-falantes", "channels": 2, "fail": [)" +
         speakersFail + R"(], "controls": [)" + kMute + R"(]}, {"name": "Fone USB", "channels": 2, "fail": [)" +
         headsetFail + R"(], "controls": [)" + kVolume + "]}]}]}";
}

// Devices come and go while the program runs: the property menu lists the devices there each
// time it is shown, and the device adjusted is the one chosen, wherever it has moved.
TEST_F(MixerDialogueTest, DevicesThatComeAndGo) {
  const std::vector<int> untouched = {65535, 32768}, written = {32768, 32768};  // 50 typed for every channel
  struct Case {
    const char* what;
    std::string mixer;
    const char* keys;
    std::vector<int> saved;  // Fone USB's volume afterwards
    Lines spoken;
  } cases[] = {
      {"plugged in while the first menu is shown, chosen when it comes back", Devices("", R"("late")"),
       R"(Enter Esc Down Enter Enter "50" Esc Esc Esc)", written,
       {"text: Escolha a propriedade a controlar", "text: Escolha o dispositivo",
        "text: Escolha a propriedade a controlar", "text: Fone USB", "text: Ok", "text: Mixer fechado"}},
      {"chosen while the one listed before it is unplugged", Devices(R"("end")", ""),
       R"(Down Enter Enter "50" Esc Esc Esc)", written, {"text: Fone USB", "text: Ok", "text: Mixer fechado"}},
      {"unplugged after it was chosen", Devices("", R"("end")"), R"(Down Enter Esc)", untouched,
       {"text: Fone USB", "text: Não existe este dispositivo", "text: Escolha a propriedade a controlar",
        "text: Desistiu", "text: Mixer fechado"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Run(c.mixer, c.keys);
    EXPECT_EQ(Saved()["mixers"][0]["destinations"][1]["controls"][0]["values"].get<std::vector<int>>(), c.saved);
    EXPECT_EQ(Saved()["mixers"][0]["destinations"][0]["controls"][0]["values"], Json::parse(kMute)["values"]);
    Check({c.what, "", "", {}, c.spoken}, Screen(), Spoken());
    if (c.saved == untouched) {
      EXPECT_FALSE(InOrder(Spoken(), {"text: Ok"})) << Join(Spoken());
    }
  }
}

// A volume of several channels: the first field "Todos" (the loudest channel) sets every
// channel whose own field was left as it was; a channel typed keeps its own value.
TEST_F(MixerDialogueTest, TodosSetsEveryChannelLeftAsItWas) {
  struct Case {
    const char* what;
    const char* keys;  // in the form of the volume at 100 and 50
    std::vector<int> saved;
  } cases[] = {
      {"Todos alone", R"("20")", {13107, 13107}},
      {"Todos and the right channel", R"("20" Down Down "10")", {13107, 6554}},
      {"the left channel alone", R"(Down "30")", {19660, 32768}},  // 30 % is 19660.5, halves to even
      {"Todos typed as it was", R"("100" Down Down "10")", {65535, 6554}},
      // A field is compared by its number: typed as it showed, it is left as it was.
      {"Todos, then the left channel typed as it showed", R"("20" Down "100")", {13107, 13107}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Run(Mixer(kVolume), std::string("Enter Enter ") + c.keys + " Esc Esc Esc");
    EXPECT_EQ(Saved()["mixers"][0]["destinations"][0]["controls"][0]["values"].get<std::vector<int>>(), c.saved);
    EXPECT_TRUE(InOrder(Spoken(), {"text: Ok", "text: Mixer fechado"})) << Join(Spoken());
  }
  // One channel, or a control that is not a volume: no "Todos".
  for (const std::string& control : {kMute, Failing(kVolume, "read-multichannel")}) {
    Run(Mixer(control), "Enter Enter");
    Lines screen = Screen();
    EXPECT_TRUE(std::none_of(screen.begin(), screen.end(), [](const std::string& row) {
      return row.find("Todos") != std::string::npos;
    })) << Join(screen);
  }
}

// Ctrl+PgUp or F6 raise the focused volume by 5, Ctrl+PgDn or F5 lower it, and write it at
// once: the keys below end without Esc (the run ends as a closed window, the form never
// finishes), so what the file holds was written by the steps. The field is spoken again with
// its new value.
TEST_F(MixerDialogueTest, StepKeysWriteTheFocusedVolumeAtOnce) {
  const std::vector<int> before = {65535, 32768};  // 100 and 50
  struct Case {
    const char* what;
    const char* keys;  // in the form
    std::vector<int> saved;
    Lines spoken;      // after the keys
  } cases[] = {
      {"Ctrl+PgDn on Todos: every channel at 95", "Ctrl+PgDn", {62258, 62258},
       {"text: Todos", "missing: _noventa.wav", "missing: _e.wav", "missing: _cinco.wav"}},
      {"F6 on the right channel", "Down Down F6", {65535, 36044},
       {"text: R", "missing: _cinquen.wav", "missing: _e.wav", "missing: _cinco.wav"}},
      {"F5 twice on the right channel", "Down Down F5 F5", {65535, 26214}, {"text: R", "missing: _quarent.wav"}},
      {"Ctrl+PgUp on the left channel at 100: nothing", "Down Ctrl+PgUp", before, {"beep"}},
      {"a step on letters: nothing", R"(Down Down "abc" F6)", before, {"beep"}},
      {"a step, then Todos typed: every channel", R"(Down Down F6 Up Up "20" Esc)", {13107, 13107}, {"text: Ok"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Run(Mixer(kVolume), std::string("Enter Enter ") + c.keys);
    EXPECT_EQ(Saved()["mixers"][0]["destinations"][0]["controls"][0]["values"].get<std::vector<int>>(), c.saved);
    EXPECT_TRUE(InOrder(Spoken(), c.spoken)) << Join(Spoken());
  }
  // A write refused during a step says so, and the field keeps its value.
  Run(Mixer(Failing(kVolume, "write")), "Enter Enter Ctrl+PgDn");
  EXPECT_TRUE(InOrder(Spoken(), {"text: Não consegui alterar", "text: Todos", "missing: _cem.wav"})) << Join(Spoken());
}

// Two outputs, each with its default switch "Padrão" (one group: one output is the default),
// the first the default, with a stream "Tocador" whose list "Dispositivo" has the output it
// plays on selected.
std::string DefaultAndDevice() {
  auto padrao = [](int v) {
    return R"({"name": "Padrão", "class": "switch", "units": "boolean", "min": 0, "max": 1, "group": "saída", "values": [)" +
           std::to_string(v) + "]}";
  };
  return R"({"mixers": [{"name": "Placa Virtual", "destinations": [{"name": "Alto-falantes", "controls": [)" + padrao(1) +
         R"(], "sources": [{"name": "Tocador", "controls": [{"name": "Dispositivo", "class": "list", "units": "boolean", "single": true, "items": ["Alto-falantes", "Fone USB"], "values": [1, 0]}]}]}, {"name": "Fone USB", "controls": [)" +
         padrao(0) + "]}]}]}";
}

// The default output and a stream's device are a switch and a list like any other: the
// default moves to the output set to 1; the stream moves to the item typed 1. Setting the
// default to 0, or a stream to no device, is refused.
TEST_F(MixerDialogueTest, DefaultSwitchAndDeviceList) {
  struct Case {
    const char* what;
    const char* keys;
    std::vector<int> speakers, headset, stream;  // the values afterwards
    const char* said;
  } cases[] = {
      {"the headset made the default", R"(Down Enter Enter "1" Esc Esc Esc)", {0}, {1}, {1, 0}, "text: Ok"},
      {"the default set to 0", R"(Enter Enter "0" Esc Esc Esc)", {1}, {0}, {1, 0}, "text: Não consegui alterar"},
      {"the stream moved to the headset", R"(Enter Down Enter Down "1" Esc Esc Esc)", {1}, {0}, {0, 1},
       "text: Edite os valores da lista"},
      {"the stream sent nowhere", R"(Enter Down Enter "0" Esc Esc Esc)", {1}, {0}, {1, 0},
       "text: Não consegui escrever os valores da lista"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Run(DefaultAndDevice(), c.keys);
    Json saved = Saved();
    const Json& d = saved["mixers"][0]["destinations"];
    EXPECT_EQ(d[0]["controls"][0]["values"].get<std::vector<int>>(), c.speakers);
    EXPECT_EQ(d[1]["controls"][0]["values"].get<std::vector<int>>(), c.headset);
    EXPECT_EQ(d[0]["sources"][0]["controls"][0]["values"].get<std::vector<int>>(), c.stream);
    EXPECT_TRUE(InOrder(Spoken(), {c.said, "text: Mixer fechado"})) << Join(Spoken());
  }
}

}  // namespace
}  // namespace falare
