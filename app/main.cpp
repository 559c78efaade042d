// mixerfal: the talking volume mixer. Reads the command line, chooses the console device,
// binds the standard text channels to the console and runs the program.
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>

#include "app/program.h"
#include "console/console.h"
#include "platform/console_device.h"
#include "console/keyboard.h"
#include "platform/message_box.h"
#include "platform/mixer.h"
#include "platform/paths.h"
#include "platform/text.h"
#include "platform/wave_device.h"
#include "speech/engines/engine_backends.h"
#include "speech/engines/own_voice.h"
#include "speech/frontend/speech.h"
#include "speech/frontend/speech_log.h"

namespace {

// A printf format: its single %s takes the list from MixerChoicesForHelp, so any other percent
// sign added to this text would be read as a conversion.
constexpr const char* kUsage =
    "Uso: mixerfal [opções]\n"
    "Programa falado de ajuste de volume (FALARE).\n\n"
    "  --console=auto|window|terminal|headless  onde mostrar a tela (auto: janela quando há\n"
    "                                         monitor gráfico, senão o terminal)\n"
    "  --keys=ARQUIVO        teclas de um roteiro (console headless)\n"
    "  --screen-dump=ARQUIVO grava as 25 linhas da tela ao terminar\n"
    "  --speech-log=ARQUIVO  registra cada coisa falada, uma por linha\n"
    "  --audio=auto|null|file:ARQUIVO   saída de som\n"
    "  --mixer=%s   mixers oferecidos\n"
    "  --config=ARQUIVO      usa este FALARE.INI\n"
    "  --notice=TEXTO        mostra e fala TEXTO depois do título (um aviso de quem o chamou)\n"
    "  --help                mostra esta ajuda\n"
    "  --version             mostra a versão\n\n"
    "Teclas: Ctrl+Alt+F9 ou Ctrl+Shift+F9 revê a tela; Ctrl+Alt+F11 ou Ctrl+Shift+F11 liga o\n"
    "Braille e troca o modo, Ctrl+Alt+F12 ou Ctrl+Shift+F12 o desliga (no Linux, Ctrl+Alt+F1..F12\n"
    "trocam de terminal virtual: use Ctrl+Shift). Ctrl+\\ toca o texto em tons de telefone.\n"
    "No terminal, FALARE_ESC_DELAY=MS: quanto Esc espera pelo resto de uma tecla (150 ms).\n";

// Accepts only "name=value" with a non-empty value: for name "--keys" and arg "--keys=a.txt" the
// size 12 exceeds 7, the prefix matches and arg[6] is '=', so out becomes "a.txt". "--keys=" or
// "--keysx=1" answer false and leave out untouched, so main's default stays and the argument ends
// as an unknown option.
bool TakeValue(std::string_view arg, std::string_view name, std::string& out) {
  if (arg.size() <= name.size() + 1 || arg.substr(0, name.size()) != name || arg[name.size()] != '=')
    return false;
  out = std::string(arg.substr(name.size() + 1));
  return true;
}

// Exits with status 2, the status of every command-line or set-up error here.
[[noreturn]] void Fail(const std::string& message) {
  std::fprintf(stderr, "mixerfal: %s\nUse --help para ver as opções.\n", message.c_str());
  std::exit(2);
}

}  // namespace

// Arguments are taken in order: an unknown one stops the program even when --help comes later, and
// a repeated option keeps its last value since TakeValue overwrites.
int main(int argc, char** argv) {
  using namespace falare;
  std::string console = "auto", keys, dump, speechLog, audio = "auto", mixer = "auto", config, notice;
  for (int i = 1; i < argc; ++i) {
    std::string_view a = argv[i];
    if (a == "--help" || a == "-h") {
      std::printf(kUsage, falare::platform::MixerChoicesForHelp());
      return 0;
    }
    if (a == "--version") {
      std::puts("mixerfal 3.0");
      return 0;
    }
    if (TakeValue(a, "--console", console) || TakeValue(a, "--keys", keys) ||
        TakeValue(a, "--screen-dump", dump) || TakeValue(a, "--speech-log", speechLog) ||
        TakeValue(a, "--audio", audio) || TakeValue(a, "--mixer", mixer) || TakeValue(a, "--config", config) ||
        TakeValue(a, "--notice", notice))
      continue;
    Fail("opção desconhecida: " + std::string(a));
  }
  // The file must exist before it is named as the override, so a wrong path ends the run before
  // any device is made.
  if (!config.empty()) {
    if (!platform::FileExists(config)) Fail("arquivo de configuração não encontrado: " + config);
    platform::SetConfigFileOverride(config);
  }
  // The setter may give its own error text; when it leaves it empty, a generic message naming the
  // value is used.
  if (std::string error; !platform::SetWaveDeviceChoice(audio, &error))
    Fail(error.empty() ? "saída de som desconhecida: " + audio : error);
  if (std::string error; !platform::SetMixerChoice(mixer, &error))
    Fail(error.empty() ? "mixer desconhecido: " + mixer : error);
  // With "auto" the choice depends only on whether a graphical display is available.
  if (console == "auto") console = platform::DisplayAvailable() ? "window" : "terminal";
  std::unique_ptr<platform::ConsoleDevice> device;
  if (console == "window") {
    if (!platform::DisplayAvailable()) Fail("não há monitor gráfico (DISPLAY) para a janela");
    device = platform::MakeWindowConsole();
  } else if (console == "terminal") {
    // Both standard input and output must be terminals; piped input or redirected output is
    // refused.
    if (!isatty(STDIN_FILENO) || !isatty(STDOUT_FILENO)) Fail("o console de terminal precisa de um terminal");
    device = platform::MakeTerminalConsole();
  } else if (console == "headless") {
    device = platform::MakeHeadlessConsole({keys, dump});
  } else {
    Fail("console desconhecido: " + console);
  }
  // Checked after the device is made, so an unknown console name is reported first; only the
  // headless console takes the key script.
  if (!keys.empty() && console != "headless") Fail("--keys só vale com --console=headless");
  if (!speechLog.empty()) {
    OpenSpeechLog(speechLog);
    // A log that cannot be created is an error, not silently skipped.
    if (!SpeechLogOpen()) Fail("não consegui criar o registro de fala " + speechLog);
  }
  InstallEngineBackends();
  InstallOwnVoice();
  // A message box of the engines (a faulty prosody file) is shown and spoken on the console,
  // and waits for a key like a modal box; then the screen is as it was before the box.
  platform::SetMessageBoxHandler([](std::string_view text, std::string_view) {
    OpenConsole();
    std::string chars, attrs;
    // The screen is saved row by row, 1-based, at index (row-1)*ScreenColumns+(column-1), the same
    // layout the restore loop reads with its 0-based r and c.
    for (int row = 1; row <= ScreenRows; ++row)
      for (int column = 1; column <= ScreenColumns; ++column) {
        chars.push_back(static_cast<char>(ScreenCharAt(column, row)));
        attrs.push_back(static_cast<char>(ScreenAttributeAt(column, row)));
      }
    const int column = CursorColumn(), row = CursorRow();
    const std::uint8_t attribute = TextAttribute;
    WriteLineAndSpeak(text);
    // Blocks until a key, so the box behaves as modal.
    GetKey();
    for (int r = 0; r < ScreenRows; ++r) {
      MoveCursor(1, r + 1);
      for (int c = 0; c < ScreenColumns; ++c) {
        TextAttribute = static_cast<std::uint8_t>(attrs[static_cast<std::size_t>(r * ScreenColumns + c)]);
        ConsoleWrite(&chars[static_cast<std::size_t>(r * ScreenColumns + c)], 1);
      }
    }
    // The attribute and cursor are put back only after the redraw, since the redraw changes both.
    TextAttribute = attribute;
    MoveCursor(column, row);
  });
  // The notice arrives from the command line as UTF-8 and is kept in Windows-1252, as
  // StartupNotice expects.
  StartupNotice = Utf8ToCp1252(notice);
  // The device is set before the standard text channels are bound to it; RunMixerProgram ends the
  // process and does not return.
  SetConsoleDevice(std::move(device));
  BindStandardText();
  RunMixerProgram();
}
