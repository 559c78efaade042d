/*
 * Turns the daemon's input lines into actions. Line either runs a command or, while a block is
 * open, gathers that block's lines until the lone dot; EndBlock then applies settings, opens audio
 * or builds a SpeechRequest. The voice settings live in this object and are copied into each
 * request, so a SET only affects messages that come after it. INIT must succeed before AUDIO is
 * accepted, and both before anything is spoken. Every reply goes through the same writer the Synth
 * uses for its events.
 */
#include "tools/sd_quira/module_protocol.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <fstream>

namespace falare::sdquira {
namespace {

// Lower-cases byte by byte; in the default C locale only A-Z change, and UTF-8 bytes pass through,
// so "MALE1" and "male1" become the same key.
std::string Lower(std::string_view s) {
  std::string out(s);
  for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return out;
}

// A setting's number: the daemon's scale is -100..100; anything else is refused, not wrapped.
bool ParseSetting(std::string_view s, int& value) {
  // The length cap keeps strtol's text within an int's digits; *end rejects trailing characters.
  // "50" gives 50, while "50%" and "150" are refused.
  std::string text(s);
  if (text.empty() || text.size() > 11) return false;
  char* end = nullptr;
  long v = std::strtol(text.c_str(), &end, 10);
  if (*end || v < -100 || v > 100) return false;
  value = static_cast<int>(v);
  return true;
}

// The quoted words of a configuration line.
std::vector<std::string> QuotedWords(std::string_view line) {
  // Quotes pair off left to right with no escapes, and an unmatched final quote is dropped.
  // `AddVoice "pt-BR" "MALE1" "br3"` yields three words.
  std::vector<std::string> words;
  std::size_t i = 0;
  while ((i = line.find('"', i)) != std::string_view::npos) {
    std::size_t end = line.find('"', i + 1);
    if (end == std::string_view::npos) break;
    words.emplace_back(line.substr(i + 1, end - i - 1));
    i = end + 1;
  }
  return words;
}

}  // namespace

// The keyword must start the line after any blanks, and the quoted-word count must match, or the
// line is ignored. Later lines override earlier ones. AddVoice's first word, the language, is not
// kept. The result is true even when no line matched.
bool ReadModuleConfig(const std::string& path, ModuleConfig& config) {
  std::ifstream in(path);
  if (!in) return false;
  std::string line;
  while (std::getline(in, line)) {
    std::size_t start = line.find_first_not_of(" \t");
    if (start == std::string::npos || line[start] == '#') continue;
    std::string_view rest = std::string_view(line).substr(start);
    std::vector<std::string> words = QuotedWords(rest);
    if (rest.rfind("AddVoice", 0) == 0 && words.size() == 3)
      config.symbolicVoices[Lower(words[1])] = words[2];
    else if (rest.rfind("DefaultVoice", 0) == 0 && words.size() == 1)
      config.defaultVoice = words[0];
    else if (rest.rfind("QuiraDataRoot", 0) == 0 && words.size() == 1)
      config.dataRoot = words[0];
  }
  return true;
}

// The Synth is held by reference and must outlive this object.
ModuleProtocol::ModuleProtocol(Synth& synth, ModuleConfig config,
                               std::function<void(std::string_view)> write)
    : synth_(synth), config_(std::move(config)), write_(std::move(write)) {}

// The final line feed is added here; multi-line replies carry their inner line feeds. The whole
// reply goes out in one write, so a Synth event cannot land inside it.
void ModuleProtocol::Reply(std::string_view text) {
  std::string out(text);
  out.push_back('\n');
  write_(out);
}

bool ModuleProtocol::Line(std::string_view line) {
  // Accepts CR LF line ends as well as bare LF.
  if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
  if (block_ == Block::None) {
    // QUIT counts only outside a block; inside one it is text. Shutdown waits for the speaking
    // thread first, so no event follows the 210 reply.
    if (line == "QUIT") {
      synth_.Shutdown();
      Reply("210 OK QUIT");
      return false;
    }
    Command(line);
    return true;
  }
  // A lone dot closes the block; the doubled dot just below undoes the daemon's dot-stuffing.
  if (line == ".") {
    EndBlock();
    return true;
  }
  // A line of the text that is a single dot comes with one more dot.
  if (line == "..") line = ".";
  lines_.emplace_back(line);
  return true;
}

void ModuleProtocol::Command(std::string_view line) {
  // Each command starts a fresh collection, so a block holds only its own lines.
  lines_.clear();
  if (line == "INIT") {
    std::string error;
    // A repeated INIT after success answers OK without loading again.
    if (initialized_ || synth_.Init(error)) {
      initialized_ = true;
      Reply("299-quira: Quira pronta\n299 OK LOADED SUCCESSFULLY");
    } else {
      // ProtocolText keeps the reason on one line so it cannot break the two-line reply.
      Reply("399-quira: " + ProtocolText(error) + "\n399 ERR CANT INIT MODULE");
    }
  } else if (line == "AUDIO") {
    block_ = Block::Audio;
    Reply("207 OK RECEIVING AUDIO SETTINGS");
  } else if (line == "SET") {
    block_ = Block::Set;
    Reply("203 OK RECEIVING SETTINGS");
  } else if (line == "LOGLEVEL") {
    block_ = Block::Loglevel;
    Reply("207 OK RECEIVING LOGLEVEL SETTINGS");
  } else if (line == "DEBUG") {
    block_ = Block::Debug;
    Reply("207 OK RECEIVING DEBUG SETTINGS");
  } else if (line == "SPEAK" || line == "CHAR" || line == "KEY" || line == "SOUND_ICON") {
    block_ = line == "SPEAK"  ? Block::Speak
             : line == "CHAR" ? Block::Char
             : line == "KEY"  ? Block::Key
                              : Block::Icon;
    Reply("202 OK RECEIVING MESSAGE");
  } else if (line == "STOP") {
    // STOP and PAUSE get no reply here; their outcome arrives as the Synth's 703 or 704 event.
    synth_.Stop();  // asynchronous: no reply
  } else if (line == "PAUSE") {
    synth_.Pause();
  } else if (line == "LIST VOICES") {
    std::string out;
    // Before INIT the list is empty but still ends with the 200 line.
    if (initialized_)
      for (const Voice& v : synth_.Voices())
        out += "200-" + ProtocolText(v.name) + "\t" + ProtocolText(v.language) + "\t" +
               ProtocolText(v.variant) + "\n";
    Reply(out + "200 OK VOICE LIST SENT");
  } else {
    Reply("300 ERR UNKNOWN COMMAND");
  }
}

// Every line is applied even after a bad one, so valid settings in the block take effect; one 303
// covers the whole block.
std::string ModuleProtocol::ApplySettings() {
  bool bad = false;
  for (const std::string& l : lines_) {
    std::size_t eq = l.find('=');
    // A line with no name, such as "=5" or "rate", is bad.
    if (eq == std::string::npos || eq == 0) {
      bad = true;
      continue;
    }
    const std::string name = l.substr(0, eq);
    const std::string value = l.substr(eq + 1);
    // NULL: not set, keep what we have.
    if (value == "NULL") continue;
    int number = 0;
    if (name == "rate" || name == "pitch" || name == "volume" || name == "pitch_range") {
      // A number outside -100..100 leaves the previous value in place.
      if (!ParseSetting(value, number)) {
        bad = true;
        continue;
      }
      if (name == "rate") rate_ = number;
      if (name == "pitch") pitch_ = number;
      if (name == "volume") volume_ = number;
    } else if (name == "punctuation_mode") {
      if (!ParsePunctuation(value, punctuation_)) bad = true;
    } else if (name == "spelling_mode") {
      if (value != "on" && value != "off") bad = true;
      else spelling_ = value == "on";
    } else if (name == "cap_let_recogn") {
      // "spell" and "icon" both just make capitals spoken.
      if (value != "none" && value != "spell" && value != "icon") bad = true;
      else sayCapitals_ = value != "none";
    } else if (name == "synthesis_voice") {
      // Kept as sent; StartSpeaking uses it only if it names a listed voice.
      synthesisVoice_ = value;
    } else if (name == "voice") {
      symbolicVoice_ = Lower(value);
    }
    // language: only Brazilian Portuguese is spoken, whatever is asked; other names
    // (punctuation_some, ...) do not concern this module.
  }
  return bad ? "303 ERR INVALID PARAMETER" : "203 OK SETTINGS RECEIVED";
}

void ModuleProtocol::EndBlock() {
  // The block is reset before handling, while lines_ stays readable until the clear at the end.
  const Block block = block_;
  block_ = Block::None;
  switch (block) {
    case Block::Set:
      Reply(ApplySettings());
      break;
    case Block::Loglevel:
    case Block::Debug:
      Reply("203 OK SETTINGS RECEIVED");
      break;
    case Block::Audio: {
      // A repeated key keeps its last value; lines without "=" are dropped.
      std::map<std::string, std::string> settings;
      for (const std::string& l : lines_) {
        std::size_t eq = l.find('=');
        if (eq != std::string::npos) settings[l.substr(0, eq)] = l.substr(eq + 1);
      }
      std::string error;
      if (!initialized_) {
        Reply("300-quira: o módulo não foi iniciado (INIT)\n300 ERR NOT INITIALIZED");
      } else if (synth_.OpenAudio(settings, error)) {
        audioOpen_ = true;
        Reply("203 OK AUDIO INITIALIZED");
      } else {
        // After a failed open, speaking stays allowed only if the Synth still has an earlier
        // output open.
        audioOpen_ = audioOpen_ && synth_.AudioReady();
        Reply("300-quira: " + ProtocolText(error) + "\n300 ERR CANT INIT AUDIO");
      }
      break;
    }
    case Block::Speak:
    case Block::Char:
    case Block::Key:
    case Block::Icon:
      StartSpeaking(block);
      break;
    case Block::None:
      break;
  }
  lines_.clear();
}

void ModuleProtocol::StartSpeaking(Block block) {
  // A message is refused before INIT and AUDIO, and also while one is still playing, since the
  // Synth speaks one message at a time.
  if (!initialized_ || !audioOpen_) {
    Reply("401 ERR NOT READY");
    return;
  }
  if (synth_.Busy()) {
    Reply("401 ERR ALREADY SPEAKING");
    return;
  }
  SpeechRequest request;
  request.rate = rate_;
  request.pitch = pitch_;
  request.volume = volume_;
  // Voice choice: a listed synthesis_voice first, then the symbolic voice via AddVoice, then
  // DefaultVoice. For example, voice=MALE1 is lowered to male1, which maps to "br3". An empty
  // result leaves the Synth's default voice.
  if (!synthesisVoice_.empty()) {
    const std::vector<Voice> voices = synth_.Voices();
    if (std::any_of(voices.begin(), voices.end(),
                    [&](const Voice& v) { return v.name == synthesisVoice_; }))
      request.voice = synthesisVoice_;
  }
  if (request.voice.empty()) {
    auto it = config_.symbolicVoices.find(symbolicVoice_);
    request.voice = it != config_.symbolicVoices.end() ? it->second : config_.defaultVoice;
  }

  if (block == Block::Speak) {
    std::string text;
    // The lines are rejoined with line feeds, restoring the message's own breaks.
    for (const std::string& l : lines_) text += (text.empty() ? "" : "\n") + l;
    // Only text segments are spelled or have their punctuation expanded; marks and breaks pass
    // through unchanged.
    for (Segment& s : ParseSsml(text)) {
      if (s.kind == Segment::Text)
        s.value = spelling_ ? SpellOut(s.value, sayCapitals_)
                            : ExpandPunctuation(s.value, punctuation_);
      request.segments.push_back(std::move(s));
    }
  } else {
    // One line of one item.
    if (lines_.size() != 1 || lines_[0].empty()) {
      // Exactly one non-empty line is required for CHAR, KEY and SOUND_ICON.
      Reply("305 ERR BAD MESSAGE");
      return;
    }
    // The item may come with its entities (&lt;).
    std::vector<Segment> parsed = ParseSsml(lines_[0]);
    // Entities are decoded only when the whole line parses as one text segment: "&lt;" becomes
    // "<". Otherwise the raw line is used.
    std::string item = parsed.size() == 1 && parsed[0].kind == Segment::Text ? parsed[0].value
                                                                             : lines_[0];
    std::string spoken;
    if (block == Block::Char) {
      // The daemon names the space character "space"; turning it into " " lets CharacterName say
      // "espaço".
      if (item == "space") item = " ";
      spoken = CharacterName(item, sayCapitals_);
    } else if (block == Block::Key) {
      spoken = KeyName(item);
    } else {
      // A sound icon is said by its name.
      spoken = item;
      // "message-new_mail" is spoken as "message new mail".
      std::replace(spoken.begin(), spoken.end(), '_', ' ');
      std::replace(spoken.begin(), spoken.end(), '-', ' ');
    }
    request.segments.push_back({Segment::Text, spoken});
  }
  // The reply precedes Speak, and the Synth sends no event before Speak returns, so 200 OK
  // SPEAKING always comes before 701 BEGIN.
  Reply("200 OK SPEAKING");
  synth_.Speak(std::move(request));
}

}  // namespace falare::sdquira
