// The speech front-end: the one layer through which the program speaks. It chooses, for each
// piece of text, between an external engine and the own means (recorded words and letters,
// numbers read with recorded words, the diphone voice); it owns the rule that turns a message
// key into a recorded file, the beep and the click, and the rule that a waiting key stops speech.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>

namespace falare {

extern std::string MessageDirectory;
extern std::string LetterKeysDirectory;
extern bool EngineActive;
extern bool UtterancePending;
extern bool StopRequested;
extern std::int32_t PausePeriod, PauseComma, PauseColon;

void InitSpeech(int speedLevel, std::string_view messageDirectory);
void EndSpeech();
void SpeakText(std::string_view text);
void WriteAndSpeak(std::string_view text);
void WriteLineAndSpeak(std::string_view text);
void SpeakCharacter(std::uint8_t code);
void SpellText(std::string_view text);
void PlayMessageFile(std::string_view key);
bool MessageFileExists(std::string_view key);
// The recorded file a message key names (local path).
std::string MessageFileName(std::string_view key);
bool SpeechActive();
void WaitSpeechIdle();
void StopSpeech();
void PlaySoundImage(const std::uint8_t* image);
void InitWaveHeader(std::uint8_t* image, std::int32_t dataBytes, std::int32_t sampleRate,
                    std::int32_t bitsPerSample, std::int32_t channels);
void PlayBeep();
void PlayClick();
void PauseUnlessKey(int milliseconds);
std::uint8_t ReadKeyAndEcho();
std::string UpperCaseLatin1(std::string_view text);

}  // namespace falare
