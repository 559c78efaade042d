// The console's message queue: the one road by which events reach the program's thread.
// Library threads (audio callback, sound server, voice callbacks) only Post; the program's
// thread peeks and blocks here, so an idle program uses no processor time.
#pragma once
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>

namespace falare::platform {

// Message identifiers keep the numbers of the messages the console's window procedure handles.
enum MessageId : std::uint32_t {
  MsgClose = 0x0010,       // the user closed the window
  MsgQuit = 0x0012,        // the program must end at once (exit code 255)
  MsgKeyDown = 0x0100,     // wparam: virtual key; lparam: modifier bits
  MsgKeyUp = 0x0101,       // wparam: virtual key; lparam: modifier bits
  MsgChar = 0x0102,        // wparam: Windows-1252 byte; lparam: modifier bits
  MsgFocus = 0x0007,       // wparam: 1 gained, 0 lost
  MsgWaveDone = 0x03BD,    // a wave block finished; wparam/lparam as the wave device says
  MsgWake = 0x0463,        // wakes a waiting reader; carries nothing
  MsgUser = 0x0400,        // first identifier free for other subsystems
};

// Modifier bits of key messages, taken when the key event happened.
enum Modifier : std::int64_t { ModShift = 1, ModCtrl = 2, ModAlt = 4 };

struct Message {
  std::uint32_t id = 0;
  std::uint64_t wparam = 0;
  std::int64_t lparam = 0;
};

class MessageQueue {
 public:
  // Thread-safe; wakes a blocked Wait and calls the waker (which wakes a native event wait).
  void Post(const Message& m);
  // Takes the oldest message; false when none.
  bool Take(Message& out);
  bool Empty() const;
  // Blocks until a message is queued or timeoutMs passes (negative: no limit). True when one is queued.
  bool Wait(int timeoutMs);
  // Called after every Post, from the posting thread (e.g. to push an SDL user event).
  void SetWaker(std::function<void()> waker);
  void Clear();

 private:
  mutable std::mutex mutex_;
  std::condition_variable cond_;
  std::deque<Message> queue_;
  std::function<void()> waker_;
};

// The queue of the console window.
MessageQueue& ConsoleQueue();

}  // namespace falare::platform
