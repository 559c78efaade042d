// The console's keyboard: key messages become bytes in a 64-byte queue, read one at a time
// like a text-mode keyboard (extended keys as 0 and a code). Every wait of the program is
// built on KeyWaiting, GetKey and ConsoleDelay, which also dispatch the console's messages.
#pragma once
#include <cstdint>

namespace falare {

struct KeyQueueState {
  std::uint8_t bytes[64] = {};
  std::int32_t count = 0;
};
extern KeyQueueState KeyQueue;

bool KeyWaiting();
// The modifier keys (platform::Modifier bits) that were held when the key whose byte GetKey
// returned last was pressed (Shift for selection, Alt for the editor's Alt variants).
std::int64_t LastKeyModifiers();
std::uint8_t GetKey();
std::uint16_t ReadConsoleLine(char* buffer, std::uint16_t size);
void ConsoleDelay(std::uint16_t milliseconds);
void PumpMessages();
void PumpConsoleMessages();
// Blocks until some message arrives (a key, a finished sound block, a wake-up).
void WaitMessage();
void SetBrailleMode(std::int32_t mode);
std::int32_t BrailleMode();
void PlayTone(std::uint16_t frequency);
void StopTone();

// The window procedure's handling of one message (dispatch); exposed for tests.
void DispatchConsoleMessage(std::uint32_t id, std::uint64_t wparam, std::int64_t lparam);
// Back to a fresh queue and Braille state (tests).
void ResetKeyboardForTests();

}  // namespace falare
