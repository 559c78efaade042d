// Speech Dispatcher's output-module protocol: the daemon writes commands on our standard input
// (one per line, blocks of data ended by a line with a single dot) and reads replies and
// events from our standard output. This part reads the lines, keeps the voice settings and
// answers; the speaking is done by a Synth, which reports its events through the same writer.
#pragma once
#include <functional>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "tools/sd_quira/module_text.h"

namespace falare::sdquira {

struct Voice {
  std::string name;      // what the daemon shows and sends back as synthesis_voice
  std::string language;  // "pt-BR"
  std::string variant;   // "none"
};

// One message to speak, with the settings in force when it came.
struct SpeechRequest {
  std::vector<Segment> segments;
  int rate = 0, pitch = 0, volume = 0;
  std::string voice;  // a name from Voices(); empty: the default voice
};

// What speaks. Speak starts at once and returns; the events 701 BEGIN, 700 marks, then one of
// 702 END, 703 STOP or 704 PAUSE follow through the writer, never before Speak returns.
class Synth {
 public:
  virtual ~Synth() = default;
  // Loads the engine; false with a reason (Portuguese, one line).
  virtual bool Init(std::string& error) = 0;
  // Opens the sound output with the daemon's audio settings; false with a reason.
  virtual bool OpenAudio(const std::map<std::string, std::string>& settings,
                         std::string& error) = 0;
  // Whether a sound output is open: a failed OpenAudio may have closed the one before.
  virtual bool AudioReady() = 0;
  virtual std::vector<Voice> Voices() = 0;
  // True while a message is still being spoken (its last event not sent yet).
  virtual bool Busy() = 0;
  virtual void Speak(SpeechRequest request) = 0;
  virtual void Stop() = 0;
  virtual void Pause() = 0;
  // Stops everything and waits for the speaking thread to end.
  virtual void Shutdown() = 0;
};

// Symbolic voice names (male1, female2, ...) mapped onto voices of the list, from the
// configuration file's AddVoice lines; DefaultVoice names the voice used otherwise.
struct ModuleConfig {
  std::map<std::string, std::string> symbolicVoices;  // lower-case symbolic name -> voice
  std::string defaultVoice;
  std::string dataRoot;  // QuiraDataRoot: where quira/portug.* are (empty: beside the program)
};

// Reads a configuration file: `AddVoice "pt-BR" "MALE1" "br3"`, `DefaultVoice "br4"`,
// `QuiraDataRoot "/usr/share/falare"`, comments
// after #. Unknown lines are ignored. False when the file cannot be read.
bool ReadModuleConfig(const std::string& path, ModuleConfig& config);

class ModuleProtocol {
 public:
  // `write` sends one reply or event (its lines, each ended by a line feed) in one piece.
  ModuleProtocol(Synth& synth, ModuleConfig config, std::function<void(std::string_view)> write);
  // Takes one input line without its line end; false once QUIT was answered.
  bool Line(std::string_view line);

 private:
  enum class Block { None, Set, Audio, Loglevel, Debug, Speak, Char, Key, Icon };
  void Command(std::string_view line);
  void EndBlock();
  std::string ApplySettings();
  void StartSpeaking(Block block);
  void Reply(std::string_view text);

  Synth& synth_;
  ModuleConfig config_;
  std::function<void(std::string_view)> write_;
  bool initialized_ = false;
  bool audioOpen_ = false;
  Block block_ = Block::None;
  std::vector<std::string> lines_;

  int rate_ = 0, pitch_ = 0, volume_ = 0;
  Punctuation punctuation_ = Punctuation::None;
  bool spelling_ = false;
  bool sayCapitals_ = false;
  std::string synthesisVoice_, symbolicVoice_;
};

}  // namespace falare::sdquira
