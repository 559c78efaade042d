// The own voice as the speech front-end sees it: the diphone synthesizer with its translator.
// The front-end hands it each run of words of a text it speaks itself; it starts it when speech
// starts, ends it when speech ends and passes on the tuning of the chosen speed level.
//
// Until the diphone synthesizer is built, the voice installed is the speech-log voice: it
// speaks nothing and writes each run of words to the speech log as "text: ...". The real voice
// replaces it with SetWordVoice at program start.
#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace falare {

class WordVoice {
 public:
  virtual ~WordVoice() = default;
  // Starts the voice (opens its database, loads its rules): 0 ready; 1 a directory, the index
  // or the sound data cannot be opened; 2 the rules or the exceptions cannot be loaded.
  // Sets LettersDirectory.
  virtual std::int32_t Start() = 0;
  // Frees what Start took; harmless when Start failed or never ran.
  virtual void End() = 0;
  // Cut, minimum length kept and gap between words (bytes of 8-bit sound at 11025 Hz).
  virtual void SetTuning(std::int32_t cut, std::int32_t minimum, std::int32_t wordGap) = 0;
  // Speaks a run of words (letters, blanks, codes 128..255; at most 999 characters) through the
  // translator and the synthesizer, with punctuation pauses. `phraseEnds`: nothing but a
  // punctuation mark or the end of the text follows, so the run ends its phrase (false before a
  // number or the second half of a hyphenated word). Returns when the sound has been played or a
  // waiting key has stopped it.
  virtual void SpeakWords(std::string_view words, bool phraseEnds) = 0;
};

// The directory of recorded letters, digits, number and signal words as the own voice holds it
// ([TRADUTOR] "dirLetras", read when the voice starts), always ending in "\". Character files,
// number words and touch tones are taken from here.
extern std::string LettersDirectory;
// File stem of the own voice's unit database, at most 8 characters; "DIFONES2" at start, replaced
// by the speech configuration before the voice starts.
extern std::string DiphoneDatabase;

// Reads LettersDirectory the way the own voice does when it starts: [TRADUTOR] "dirLetras" of
// FALARE.INI by its bare name, at most 79 characters, default "c:\falwin\som\letras", with a
// trailing "\" added (a trailing "/" counts as one).
void ReadLettersDirectory();

// The voice SpeakText uses; the speech-log voice unless another was installed.
WordVoice& OwnVoice();
// Installs a voice (nullptr: back to the speech-log voice).
void SetWordVoice(std::unique_ptr<WordVoice> voice);
// The speech-log voice: speaks nothing, logs each run of words (blanks around it removed) as
// "text: ...".
std::unique_ptr<WordVoice> MakeSpeechLogVoice();

// A recorded word of the letters directory: its file stem ("_tres", without ".wav") and what the
// recording says, written so that the Portuguese engine reads it that way (Windows-1252): the
// file "_tres" says "três", the joining "_e" says the vowel "i", not the letter's name.
struct RecordedWord {
  std::string file;
  std::string text;
};
// Every number, time, date and signal word, the phonetic words of the letters and the name of
// a character without one of its own ("_1", what the own voice says for it).
const std::vector<RecordedWord>& RecordedWords();

// What the recording of a character ("_" + its code) says: its Portuguese name, except where the
// engine that records it would read the name as something else (the letter "é" alone is read
// "é agudo"). Empty for a character without a name.
std::string CharacterRecordingText(unsigned char c);

// Back to the start-up state: speech-log voice, "DIFONES2", no letters directory (tests).
void ResetWordVoiceForTests();

}  // namespace falare
