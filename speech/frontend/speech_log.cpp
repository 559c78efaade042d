/*
 * Writes the speech log to the file that OpenSpeechLog opens; until one is open, LogSpeech does
 * nothing. Each line's time is counted in milliseconds from Start, which is taken when this file's
 * statics are initialized.
 */
#include "speech/frontend/speech_log.h"

#include <chrono>
#include <cstdio>

#include "platform/text.h"

namespace falare {
namespace {
std::FILE* LogFile = nullptr;
const auto Start = std::chrono::steady_clock::now();
}  // namespace

void OpenSpeechLog(const std::string& path) {
  if (LogFile) std::fclose(LogFile);
  // A failed open leaves LogFile null, which quietly turns logging off.
  LogFile = std::fopen(path.c_str(), "w");
}

bool SpeechLogOpen() { return LogFile != nullptr; }

void LogSpeech(std::string_view kind, std::string_view what) {
  if (!LogFile) return;
  auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - Start).count();
  std::string line = std::to_string(ms) + " " + std::string(kind);
  if (!what.empty()) line += ": " + Cp1252ToUtf8(what);
  line += '\n';
  std::fwrite(line.data(), 1, line.size(), LogFile);
  std::fflush(LogFile);  // kept whole even when the program ends abruptly
}

}  // namespace falare
