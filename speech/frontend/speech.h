// The speech front-end: the one layer through which the program speaks. It chooses, for each
// piece of text, between an external engine and the own means (recorded words and letters,
// numbers read with recorded words, the diphone voice); it owns the rule that turns a message
// key into a recorded file, the beep and the click, and the rule that a waiting key stops speech.
//
// Recorded files: a message key not beginning with "_" is MessageDirectory + key + ".wav"; one
// beginning with "_" is LetterKeysDirectory + key + ".wav"; a single character c is
// LettersDirectory (the own voice's copy) + "_" + decimal code of c + ".wav".
#pragma once
#include <array>
#include <cstdint>
#include <string>
#include <string_view>

namespace falare {

// The application's recorded messages; ends in "\" unless empty.
extern std::string MessageDirectory;
// The front-end's copy of the letters directory ([TRADUTOR] "DIRLETRAS"), ends in "\".
extern std::string LetterKeysDirectory;
// An external engine was started by InitSpeech; all text goes to it.
extern bool EngineActive;
// Text was handed to the external engine and WaitSpeechIdle has not yet waited for it.
extern bool UtterancePending;
// Set by StopSpeech; ends the own-voice loop of SpeakText.
extern bool StopRequested;
// Milliseconds of silence after ".", after "," or "-", and after "(", ")", ":" and ";".
extern std::int32_t PausePeriod, PauseComma, PauseColon;
// The click: a 44-byte header and 256 samples of 8-bit mono at 11025 Hz, 65 random samples
// (128 + 0..59) then silence; built once at start-up.
extern std::array<std::uint8_t, 300> ClickSound;

// Starts speech: settings of the speed level (below 1: [TRADUTOR] "VELOCIDADE"; outside 1..5:
// 3), the own voice (a failure is reported and ends the program after Enter), the directories,
// and the external engine when [TRADUTOR] "SAPI" asks for one.
void InitSpeech(int speedLevel, std::string_view messageDirectory);
// Restarts speech at another speed level (as InitSpeech takes it). When that level's voice
// database cannot start, the old level stays, `missing` names what is missing and the result
// is false.
bool ChangeSpeechSpeed(int speedLevel, std::string& missing);
// Waits for the end of speech, stops everything, ends the engine and the own voice.
void EndSpeech();
// Speaks a text: to the external engine unchanged, or with the own means (zeros one by one,
// numbers of up to six digits in words, longer digit runs and runs with "-" spelled, words
// through the own voice, "WWW" spelled, punctuation spoken with pauses, a fifth repeated mark
// replaced by a click). A waiting key ends it.
void SpeakText(std::string_view text);
void WriteAndSpeak(std::string_view text);
void WriteLineAndSpeak(std::string_view text);
// Plays the character's recording to its end.
void SpeakCharacter(std::uint8_t code);
// Speaks each character until a key is waiting.
void SpellText(std::string_view text);
// Speaks the punctuation mark at the start of `rest` and pauses after it (unless a key waits).
void SpeakPunctuation(std::string_view rest);
void PlayMessageFile(std::string_view key);
bool MessageFileExists(std::string_view key);
// The recorded file a message key names (local path, UTF-8).
std::string MessageFileName(std::string_view key);
// A waiting key stops all speech and gives false; else whether sound or the engine still plays.
bool SpeechActive();
void WaitSpeechIdle();
void StopSpeech();
// Plays a RIFF/WAVE image in memory and waits for its end (or a key).
void PlaySoundImage(const std::uint8_t* image);
// Writes a canonical 44-byte PCM header (block align fixed at 1).
void InitWaveHeader(std::uint8_t* image, std::int32_t dataBytes, std::int32_t sampleRate,
                    std::int32_t bitsPerSample, std::int32_t channels);
// The signal for "nothing there" or "not possible"; discards waiting keys first.
void PlayBeep();
// The signal for word movement, a repeated character or a field about to be replaced.
void PlayClick();
// Waits in 50 ms steps, skipping the steps that find a key waiting.
void PauseUnlessKey(int milliseconds);
// Reads a key, stops speech and speaks the key's character.
std::uint8_t ReadKeyAndEcho();
// "a".."z" upper-cased, every code above 223 lowered by 32.
std::string UpperCaseLatin1(std::string_view text);

// Reads the [SINTETIZADOR] keys of a speed level and hands them to the own voice (database
// name, tuning), the wave output (CORTAFALA, RAPIDINHO) and the pause lengths.
void LoadSynthesizerSettings(int level);

// Back to the start-up state of the front-end, the own voice and the engine door (tests).
void ResetSpeechForTests();

}  // namespace falare
