// The speech log (--speech-log=FILE): one line per spoken item, "<ms> <kind>: <what>", where
// ms counts from the program's start and kind is text, file, missing (a recording asked for
// that does not exist), beep, click, engine, key, or voice (the voice an external engine
// started with: "voice: kind 54: Portuguese (Brazil)").
#pragma once
#include <string>
#include <string_view>

namespace falare {

void OpenSpeechLog(const std::string& path);
bool SpeechLogOpen();
// `what` is Windows-1252; it is written as UTF-8.
void LogSpeech(std::string_view kind, std::string_view what = {});

}  // namespace falare
