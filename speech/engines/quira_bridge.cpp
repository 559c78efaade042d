/*
 * Drives the Quira engine as an EngineBackend, using settings read once when the bridge is made.
 * Start opens the database and its rule files and sets pitch and duration factors even when
 * opening fails. Busy polls the engine and stops speech when a key waits. Speak, Busy and Stop
 * each post the engine wake message to the console.
 */
#include "speech/engines/quira_bridge.h"

#include "console/console.h"
#include "console/keyboard.h"
#include "platform/paths.h"
#include "platform/registry.h"
#include "speech/frontend/speech_config.h"
#include "speech/quira/quira.h"

namespace falare {
namespace {

bool EndsWithSeparator(const std::string& s) { return !s.empty() && (s.back() == '\\' || s.back() == '/'); }

class QuiraBridge : public EngineBackend {
 public:
  explicit QuiraBridge(QuiraBridgeSettings s) : settings_(std::move(s)) {}

  bool Start(std::int32_t, std::int32_t speed, std::int32_t pitch) override {
    QuiraSetOutputFile("");
    bool ok = QuiraOpen(settings_.database, settings_.File(".nrl"), settings_.File(".exc"),
                        settings_.File(".abr"), settings_.File(".pro"), settings_.File(".dfn"));
    QuiraSetFactors(QuiraPitchFactor(pitch), QuiraDurationFactor(speed));
    return ok;
  }

  // Waits in 500 ms steps; a key pressed meanwhile makes Busy stop speech and return false, ending
  // the wait.
  void End() override {
    while (Busy(false)) ConsoleDelay(500);
    Stop();
    QuiraClose();
  }

  void Speak(std::string_view text) override {
    QuiraSpeak(text);
    PostToConsole(kEngineWakeMessage);
  }

  bool Busy(bool) override {
    bool busy = QuiraSpeaking();
    if (KeyWaiting()) {
      Stop();
      busy = false;
    }
    PostToConsole(kEngineWakeMessage);
    return busy;
  }

  void Stop() override {
    QuiraStop();
    PostToConsole(kEngineWakeMessage);
  }

  std::string VoiceName() const override { return settings_.database; }

 private:
  QuiraBridgeSettings settings_;
};

}  // namespace

// The directory comes from the DIR setting, otherwise from the registry when its .nrl file exists
// there, otherwise from the data root. A trailing separator is added before MapPath.
QuiraBridgeSettings ReadQuiraBridgeSettings() {
  QuiraBridgeSettings s;
  s.database = ReadSuiteSetting("QUIRATTS", "MBROLA_DB");
  if (s.database.empty()) s.database = "br4";
  s.directory = ReadSuiteSetting("QUIRATTS", "DIR");
  if (s.directory.empty()) {
    // The registry names the br4 database file; without its last three characters it is the
    // voice's directory, where the suite's installer put the engine's files. A voice directory
    // of the system's (Debian's /usr/share/mbrola/br4) holds only the voice, so it counts only
    // when the data files are really there.
    std::string value;
    if (platform::ReadRegistryString(platform::RegistryRoot::LocalMachine,
                                     "SOFTWARE\\TCTS\\Mbrola\\databases\\BR4\\", value) &&
        value.size() > 3) {
      std::string dir = value.substr(0, value.size() - 3);
      std::string base = ReadSuiteSetting("QUIRATTS", "BASE");
      if (platform::FileExists(platform::MapPath(dir + (base.empty() ? "portug" : base) + ".nrl")))
        s.directory = dir;
    }
  }
  if (s.directory.empty()) s.directory = platform::DataRoot() + "/quira/";
  if (!EndsWithSeparator(s.directory)) s.directory += '\\';
  s.directory = platform::MapPath(s.directory);
  s.base = ReadSuiteSetting("QUIRATTS", "BASE");
  if (s.base.empty()) s.base = "portug";
  return s;
}

// Pitch 0 gives factor 1.0, 11 gives 2.0 and -11 gives 0.
double QuiraPitchFactor(std::int32_t pitch) { return (pitch + 11) / 11.0; }
// Speed 0 gives 0.8 and speed 3 gives 0.6, so higher speeds shorten durations.
double QuiraDurationFactor(std::int32_t speed) { return 0.8 - speed / 15.0; }

std::unique_ptr<EngineBackend> MakeQuiraBridge() {
  return std::make_unique<QuiraBridge>(ReadQuiraBridgeSettings());
}

}  // namespace falare
