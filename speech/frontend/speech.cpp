// Front-end core: SpeakText and its rules for digits, words and punctuation, recorded files,
// the signal sounds and the waits. Every wait polls SpeechActive, which dispatches the
// console's messages, and blocks in WaitMessage between polls.
#include "speech/frontend/speech.h"

#include <cstring>
#include <iostream>
#include <random>

#include "console/console.h"
#include "console/keyboard.h"
#include "console/numbers.h"
#include "platform/message_queue.h"
#include "platform/paths.h"
#include "platform/profile.h"
#include "platform/text.h"
#include "speech/engines/diphone_synth.h"
#include "speech/engines/wave_output.h"
#include "speech/frontend/external_engine.h"
#include "speech/frontend/speech_config.h"
#include "speech/frontend/speech_log.h"
#include "speech/frontend/word_voice.h"

namespace falare {

std::string MessageDirectory;
std::string LetterKeysDirectory;
bool EngineActive = false;
bool UtterancePending = true;
bool StopRequested = false;
std::int32_t PausePeriod = 250, PauseComma = 150, PauseColon = 200;

namespace {

constexpr std::size_t kHeaderBytes = 44;
// Words longer than this are cut before they reach the own voice.
constexpr std::size_t kMaxWordRun = 999;
// Number runs of this many digits or more are spelled.
constexpr std::size_t kSpelledDigits = 7;

// Builds the 300-byte click image: the 44-byte header, then 256 samples where the first 65 are 128
// plus a random 0..59 and the remaining 191 sit at the 128 midpoint (silence for 8-bit PCM); the
// generator is seeded from std::random_device, so each run's click differs slightly.
std::array<std::uint8_t, 300> MakeClickSound() {
  std::array<std::uint8_t, 300> click{};
  InitWaveHeader(click.data(), 256, 11025, 8, 1);
  std::minstd_rand random(std::random_device{}());
  std::uniform_int_distribution<int> spread(0, 59);
  for (std::size_t i = 0; i < 256; ++i)
    click[kHeaderBytes + i] = static_cast<std::uint8_t>(i < 65 ? 128 + spread(random) : 128);
  return click;
}

// A blank counts as a word character, so a word run may span several words and their blanks and
// reaches the own voice as one phrase; every byte of 128 or more (Latin-1 letters and signs alike)
// also counts.
bool IsWordCharacter(unsigned char c) {
  return c == ' ' || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c >= 128;
}
bool IsLetter(unsigned char c) { return c != ' ' && IsWordCharacter(c); }
bool IsDigit(unsigned char c) { return c >= '0' && c <= '9'; }

// Appends a backslash unless the path already ends in "\" or "/"; an empty path becomes "\".
void EndsWithSeparator(std::string& directory) {
  if (directory.empty() || (directory.back() != '\\' && directory.back() != '/')) directory += '\\';
}

// The key's file as the suite names it (mapped to a local path when opened).
std::string SuiteFileName(std::string_view key) {
  // Keys starting with "_" (letters, "_zero", "_MENOS") come from the letters directory, all
  // others from the application's messages, e.g. "ajuda" gives MessageDirectory + "ajuda.wav".
  const std::string& dir = !key.empty() && key[0] == '_' ? LetterKeysDirectory : MessageDirectory;
  return dir + std::string(key) + ".wav";
}

bool SuiteFileExists(const std::string& suitePath) {
  return platform::FileExists(Cp1252ToUtf8(platform::MapPath(suitePath)));
}

// Plays a recorded file and logs it by its name; a missing file plays nothing and is logged as
// missing, so that a session's log tells which recordings it lacked.
void PlayRecording(const std::string& suitePath, std::string_view name) {
  if (!SuiteFileExists(suitePath)) {
    LogSpeech("missing", name);
    return;
  }
  LogSpeech("file", name);
  PlayWaveFile(suitePath);
}

void WaitWhileSpeechActive() {
  while (SpeechActive()) WaitMessage();
}

// Plays a sound image to its end (or a key); the image is already complete.
void PlayAndWait(const std::uint8_t* image) {
  PlayWaveImage(image);
  WaitWhileSpeechActive();
}

}  // namespace

std::array<std::uint8_t, 300> ClickSound = MakeClickSound();

void LoadSynthesizerSettings(int level) {
  const SynthesizerSettings s = ReadSynthesizerSettings(level);
  DiphoneDatabase = s.database;
  WaveCutPeriods = s.cutPeriods;
  WaveFaster = s.faster;
  OwnVoice().SetTuning(s.cut, s.surplus, s.wordGap);
  PausePeriod = s.pausePeriod;
  PauseComma = s.pauseComma;
  PauseColon = s.pauseColon;
}

namespace {
int SpeedLevelOf(int speedLevel) {
  int level = speedLevel;
  if (level < 1) level = SettingNumber(ReadSuiteSetting("TRADUTOR", "VELOCIDADE"));
  if (level < 1 || level > 5) level = 3;
  return level;
}
int CurrentSpeedLevel = 0;
}  // namespace

// The message directory is captured before EndSpeech so that the same one is passed again to
// whichever InitSpeech call follows. The own voice is started once as a trial and ended at once;
// InitSpeech then starts it for real. If no level was ever initialised, `old` is 0 and the
// fallback reads VELOCIDADE again.
bool ChangeSpeechSpeed(int speedLevel, std::string& missing) {
  const int level = SpeedLevelOf(speedLevel);
  const std::string directory = MessageDirectory;
  // The new level's database is tried first, with the old voice ended; when it cannot start,
  // the old level comes back and nothing else changes.
  const int old = CurrentSpeedLevel;
  EndSpeech();
  LoadSynthesizerSettings(level);
  if (OwnVoice().Start() != 0) {
    // With no DIFONES setting for the level, the missing item is named as the key, e.g.
    // "DIFONES4"; otherwise it is the database name.
    missing = DiphoneDatabase.empty() ? "DIFONES" + std::to_string(level) : DiphoneDatabase;
    OwnVoice().End();
    InitSpeech(old, directory);
    return false;
  }
  OwnVoice().End();
  InitSpeech(level, directory);
  return true;
}

void InitSpeech(int speedLevel, std::string_view messageDirectory) {
  const int level = SpeedLevelOf(speedLevel);
  CurrentSpeedLevel = level;
  LoadSynthesizerSettings(level);
  if (std::int32_t code = OwnVoice().Start(); code != 0) {
    std::cout << "Erro de inicialização: "_w << code << '\n' << std::flush;
    std::cout << "Banco de dados de voz: " << DiphoneDatabase << '\n' << std::flush;
    // Name what is missing: the setting itself, the database it names (code 1), or the
    // translator's rules and exceptions beside it (code 2).
    if (DiphoneDatabase.empty())
      std::cout << "Falta a chave DIFONES"_w << level << " da seção [SINTETIZADOR] em "_w
                << Utf8ToCp1252(SuiteSettingsFile()) << '\n' << std::flush;
    else if (code == 2)
      std::cout << "Não consegui ler as regras da voz (regras.rgr e portug.exc) em "_w << DiphoneDirectory << '\n'
                << std::flush;
    else
      std::cout << "O banco de dados de voz "_w << DiphoneDatabase << " não foi encontrado."_w << '\n' << std::flush;
    // The failure is printed, the exit code set to 1 and one input line read, so the message stays
    // on screen until Enter before the console is closed.
    SetConsoleExitCode(1);
    OwnVoice().End();
    std::string line;
    std::getline(std::cin, line);
    CloseConsole();
  }
  MessageDirectory = std::string(messageDirectory);
  // An empty message directory stays empty instead of becoming "\".
  if (!MessageDirectory.empty()) EndsWithSeparator(MessageDirectory);
  LetterKeysDirectory = platform::ReadProfileString(platform::BareIniPath(), "TRADUTOR", "DIRLETRAS",
                                                    "c:\\falwin\\som\\letras\\", 255);
  EndsWithSeparator(LetterKeysDirectory);
  LoadSynthesizerSettings(level);
  EngineActive = false;
  if (SettingYes(ReadSuiteSetting("TRADUTOR", "SAPI"))) {
    const std::int32_t voice = SettingNumber(ReadSuiteSetting("SERVFALA", "VOZ"));
    std::int32_t speed = SettingNumber(ReadSuiteSetting("SERVFALA", "VELOCIDADE"));
    const std::int32_t pitch = SettingNumber(ReadSuiteSetting("SERVFALA", "TOM"));
    const std::int32_t kind = SettingNumber(ReadSuiteSetting("SERVFALA", "TIPOSAPI"));
    if (kind != 4 && speed > 10) speed = 0;
    EngineActive = EngineStart(voice, speed, pitch, kind);
    // The user chose another voice: say once why this one speaks instead.
    static bool told = false;
    if (!EngineActive && !told) {
      told = true;
      SpeakText("A voz externa não começou e fala a voz própria"_w);
    }
  }
}

void EndSpeech() {
  // Waits for speech already playing to end (a waiting key ends the wait) before stopping and
  // tearing down.
  WaitWhileSpeechActive();
  StopSpeech();
  if (EngineActive) {
    EngineEnd();
    EngineActive = false;
  }
  OwnVoice().End();
}

void SpeakText(std::string_view text) {
  if (EngineActive) {
    // The engine path waits for the previous utterance, drops the text when a key is waiting, and
    // sets UtterancePending so that the next WaitSpeechIdle waits for this text.
    WaitWhileSpeechActive();
    if (!KeyWaiting()) {
      EngineSpeak(text);
      UtterancePending = true;
    }
    return;
  }
  std::string t(text);
  // The appended blank gives every look-ahead a following character: a final "." sees ". " and
  // gets its pause, and the `end + 1` tests below never run past the text.
  t += ' ';
  StopRequested = false;
  int repeated = 0;
  unsigned char last = ' ';
  std::size_t pos = 0;  // the text still to speak is t[pos..]
  auto at = [&](std::size_t i) { return static_cast<unsigned char>(t[i]); };
  while (!StopRequested && pos < t.size()) {
    if (KeyWaiting()) {
      StopSpeech();
      break;
    }
    // Zeros before a number are spoken one by one, so "007" is "zero", "zero", then seven in
    // words.
    while (pos < t.size() && t[pos] == '0') {
      PlayMessageFile("_zero");
      ++pos;
    }
    if (pos >= t.size()) break;
    const unsigned char ch = at(pos);
    if (ch >= '1' && ch <= '9') {
      std::size_t end = pos;
      bool dash = false;
      while (end < t.size() && (IsDigit(at(end)) || t[end] == '-')) dash |= t[end++] == '-';
      const std::string_view run(t.data() + pos, end - pos);
      if (dash || run.size() >= kSpelledDigits) SpellText(run);
      else SpeakNumberWords(NumberToWords(std::stoi(std::string(run))), false);
      pos = end;
    } else if (IsWordCharacter(ch)) {
      std::size_t end = pos;
      while (end < t.size() && IsWordCharacter(at(end))) ++end;
      const std::string_view run(t.data() + pos, end - pos);
      // The blanks around the run are not part of the word: the blank that ends every text
      // would otherwise keep a final "www" from being spelled.
      const std::size_t first = run.find_first_not_of(' ');
      const std::string_view word =
          first == std::string_view::npos ? std::string_view() : run.substr(first, run.find_last_not_of(' ') + 1 - first);
      if (UpperCaseLatin1(word) == "WWW") {
        SpellText(word);
      } else {
        if (!word.empty()) LogSpeech("text", word.substr(0, kMaxWordRun));
        // The phrase goes on into a number ("Volume 50", "de -5") or past a hyphen between
        // words ("alto-falante").
        const bool phraseEnds =
            !(end + 1 < t.size() &&
              (IsDigit(at(end)) || (t[end] == '-' && (IsLetter(at(end + 1)) || IsDigit(at(end + 1))))));
        OwnVoice().SpeakWords(run.substr(0, kMaxWordRun), phraseEnds);
      }
      pos = end;
      // A hyphen between letters is skipped here, so "alto-falante" goes on as the next word
      // without "-" being spoken.
      if (pos + 1 < t.size() && t[pos] == '-' && IsLetter(at(pos + 1))) ++pos;
    } else {
      unsigned char chosen = ch;
      // `repeated` counts repeats of the same mark: the first occurrence is 0 and the fifth pushes
      // it past 3, so from then on a click replaces it and `chosen` becomes a blank. The dash and
      // "://" branches do not look at `chosen`.
      if (ch != last) {
        repeated = 0;
        last = ch;
      } else if (++repeated > 3) {
        PlayClick();
        chosen = ' ';
      }
      const std::string_view rest(t.data() + pos, t.size() - pos);
      if (ch == '-') {
        // A dash near the end sees a blank: for "- " the rest is 2 bytes, so it is spoken as
        // punctuation; "-5" plays "_MENOS", and "-x" speaks the dash itself.
        const unsigned char next = rest.size() <= 2 ? ' ' : static_cast<unsigned char>(rest[1]);
        if (next == ' ' || next == '-') SpeakPunctuation(rest);
        else if (IsDigit(next)) PlayMessageFile("_MENOS");
        else SpeakCharacter('-');
      } else if (rest.substr(0, 3) == "://") {
        // Only the colon of "://" is spelled here; the slashes come on the next steps as plain
        // characters.
        SpellText(":");
      } else {
        switch (chosen) {
          case ' ':
          case '\t': break;
          case '(': case ')': case ',': case '.': case ':': case ';':
            SpeakPunctuation(rest);
            break;
          default:
            if (!KeyWaiting()) SpeakCharacter(chosen);
        }
      }
      ++pos;
    }
  }
}

void SpeakPunctuation(std::string_view rest) {
  if (rest.empty() || KeyWaiting()) return;
  WaitWhileSpeechActive();
  const char mark = rest[0];
  SpeakCharacter(static_cast<std::uint8_t>(mark));
  const bool blankFollows = rest.size() > 1 && rest[1] == ' ';
  switch (mark) {
    case '(':
    case ')':
    case ':':
    case ';': PauseUnlessKey(PauseColon); break;
    case ',':
    case '-':
      if (blankFollows) PauseUnlessKey(PauseComma);
      break;
    case '.':
      if (blankFollows) PauseUnlessKey(PausePeriod);
      break;
    default: break;
  }
}

void WriteAndSpeak(std::string_view text) {
  std::cout << text << std::flush;
  SpeakText(text);
}

void WriteLineAndSpeak(std::string_view text) {
  WriteAndSpeak(text);
  std::cout << '\n' << std::flush;
}

void SpeakCharacter(std::uint8_t code) {
  // Example: 'A' (65) plays LettersDirectory + "_65.wav" and is logged as "_65.wav".
  WaitSpeechIdle();
  const std::string name = "_" + std::to_string(code) + ".wav";
  PlayRecording(LettersDirectory + name, name);
}

void SpellText(std::string_view text) {
  for (char c : text) {
    if (KeyWaiting()) return;
    SpeakCharacter(static_cast<std::uint8_t>(c));
  }
}

std::string MessageFileName(std::string_view key) {
  // The suite-style path is mapped to a local one and converted from CP1252 to UTF-8 for the file
  // system.
  return Cp1252ToUtf8(platform::MapPath(SuiteFileName(key)));
}

bool MessageFileExists(std::string_view key) { return platform::FileExists(MessageFileName(key)); }

void PlayMessageFile(std::string_view key) {
  WaitSpeechIdle();
  PlayRecording(SuiteFileName(key), std::string(key) + ".wav");
}

bool SpeechActive() {
  // Polling has a side effect: a waiting key stops all speech, so every loop built on this ends as
  // soon as the user types.
  if (KeyWaiting()) {
    StopSpeech();
    return false;
  }
  const bool playing = WavePlaying();
  return EngineActive ? playing || EngineBusy(false) : playing;
}

void WaitSpeechIdle() {
  // Returns at once unless UtterancePending is set; the flag starts true, so the first call always
  // waits.
  if (!UtterancePending) return;
  WaitWhileSpeechActive();
  UtterancePending = false;
}

void StopSpeech() {
  StopWave();
  StopRequested = true;
  if (EngineActive && (EngineBusy(false) || EngineKind == 3)) EngineStop();
  // Posting the wake message lets a loop blocked in WaitMessage return and poll SpeechActive
  // again.
  PostToConsole(platform::MsgWake);
}

void PlaySoundImage(const std::uint8_t* image) {
  WaitSpeechIdle();
  PlayAndWait(image);
}

void InitWaveHeader(std::uint8_t* image, std::int32_t dataBytes, std::int32_t sampleRate,
                    std::int32_t bitsPerSample, std::int32_t channels) {
  // Fields are little-endian. Example for 256 data bytes at 11025 Hz, 8-bit mono: RIFF size 292
  // and byte rate 11025.
  auto put32 = [&](int at, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) image[at + i] = static_cast<std::uint8_t>(v >> (8 * i));
  };
  auto put16 = [&](int at, std::uint32_t v) {
    image[at] = static_cast<std::uint8_t>(v);
    image[at + 1] = static_cast<std::uint8_t>(v >> 8);
  };
  std::memcpy(image, "RIFF", 4);
  put32(4, static_cast<std::uint32_t>(dataBytes) + 36);
  std::memcpy(image + 8, "WAVEfmt ", 8);
  put32(16, 16);
  put16(20, 1);
  put16(22, static_cast<std::uint32_t>(channels));
  put32(24, static_cast<std::uint32_t>(sampleRate));
  put32(28, static_cast<std::uint32_t>(sampleRate * channels * (bitsPerSample / 8)));
  put16(32, 1);
  put16(34, static_cast<std::uint32_t>(bitsPerSample));
  std::memcpy(image + 36, "data", 4);
  put32(40, static_cast<std::uint32_t>(dataBytes));
}

void PlayBeep() {
  WaitSpeechIdle();
  while (KeyWaiting()) GetKey();
  static constexpr std::uint8_t kWave[8] = {128, 112, 96, 80, 64, 80, 96, 112};
  std::array<std::uint8_t, kHeaderBytes + 512> beep{};
  InitWaveHeader(beep.data(), 512, 11025, 8, 1);
  // An 8-sample period at 11025 Hz gives a tone of about 1378 Hz; 512 samples last about 46 ms,
  // and the final sample is set to the 128 midpoint.
  for (std::size_t i = 0; i < 512; ++i) beep[kHeaderBytes + i] = kWave[i % 8];
  beep.back() = 128;
  LogSpeech("beep");
  PlayAndWait(beep.data());
}

void PlayClick() {
  WaitSpeechIdle();
  // WaveCutPeriods is off while the click plays and is restored afterwards, so the setting's value
  // is unchanged for later speech.
  const bool cut = WaveCutPeriods;
  WaveCutPeriods = false;
  LogSpeech("click");
  PlayAndWait(ClickSound.data());
  WaveCutPeriods = cut;
}

void PauseUnlessKey(int milliseconds) {
  // The length is counted in whole 50 ms steps: 250 gives 5 steps, and 120 gives 2 steps (100 ms).
  // A step that finds a key waiting passes with no delay, so the loop ends at once.
  for (int n = milliseconds / 50; n > 0; --n)
    if (!KeyWaiting()) ConsoleDelay(50);
}

std::uint8_t ReadKeyAndEcho() {
  std::uint8_t key = GetKey();
  // Speech still playing is cut before the key's own character is spoken.
  StopSpeech();
  SpeakCharacter(key);
  return key;
}

std::string UpperCaseLatin1(std::string_view text) {
  std::string out(text);
  for (char& c : out) {
    auto u = static_cast<unsigned char>(c);
    if (u >= 'a' && u <= 'z') c = static_cast<char>(u - 32);
    else if (u > 223) c = static_cast<char>(u - 32);
  }
  return out;
}

// These values match the start-up values of the globals.
void ResetSpeechForTests() {
  MessageDirectory.clear();
  LetterKeysDirectory.clear();
  EngineActive = false;
  UtterancePending = true;
  StopRequested = false;
  PausePeriod = 250;
  PauseComma = 150;
  PauseColon = 200;
  ResetWordVoiceForTests();
  ResetEngineForTests();
}

}  // namespace falare
