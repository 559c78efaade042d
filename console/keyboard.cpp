#include "console/keyboard.h"

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <thread>
#include <vector>

#include "console/console.h"
#include "platform/console_device.h"
#include "platform/loop_sound.h"
#include "platform/message_queue.h"
#include "platform/text.h"
#include "speech/frontend/speech.h"
#include "speech/frontend/speech_log.h"

namespace falare {

KeyQueueState KeyQueue;

namespace {
using namespace platform;

struct ExtendedKey {
  std::uint32_t vk;
  std::uint8_t plain;
  std::uint8_t withCtrl;
};
constexpr ExtendedKey kExtendedKeys[22] = {
    {112, 59, 94},  {113, 60, 95},  {114, 61, 96},   {115, 62, 97},  {116, 63, 98},  {117, 64, 99},
    {118, 65, 100}, {119, 66, 101}, {120, 67, 102},  {121, 68, 103}, {122, 69, 104}, {123, 70, 105},
    {45, 82, 255},  {46, 83, 83},   {36, 71, 119},   {35, 79, 117},  {33, 73, 132},  {34, 81, 118},
    {38, 72, 113},  {40, 80, 114},  {37, 75, 115},   {39, 77, 116}};

// PC scan codes of the letters A..Z, the Alt codes of Alt+letter.
constexpr std::uint8_t kAltLetter[26] = {30, 48, 46, 32, 18, 33, 34, 35, 23, 36, 37, 38, 50,
                                         49, 24, 25, 16, 19, 31, 20, 22, 47, 17, 45, 21, 44};

// Braille six-dot table, indexed by the dot bits 1..6.
constexpr std::uint8_t kBraille[64] = {
    32,  97,  44,  98,  39,  107, 59,  108,  // dots 4-6: none
    94,  99,  105, 102, 237, 109, 115, 112,  // 4
    126, 101, 58,  104, 42,  111, 33,  114,  // 5
    172, 100, 106, 103, 227, 110, 116, 113,  // 4 5
    253, 226, 63,  234, 45,  117, 34,  118,  // 6
    123, 238, 245, 224, 243, 120, 232, 231,  // 4 6
    36,  251, 255, 252, 125, 122, 61,  225,  // 5 6
    95,  244, 119, 239, 35,  121, 250, 233,  // 4 5 6
};
constexpr std::uint8_t kNoCharacter = 254;
constexpr std::uint8_t kCapitalSign = 123;
constexpr std::uint8_t kNumberSign = 35;

struct BrailleState {
  std::int32_t mode = 0;
  std::uint8_t chord = 0;
  std::uint8_t held = 0;
  bool capital = false, capsLock = false, number = false;
};
BrailleState Braille;
bool WaitingForKey = false;
bool HasFocusFlag = true;
std::int64_t Held = 0;            // modifiers as of the last key message
std::int64_t QueuedModifiers[64];  // Held when each queued byte arrived
std::int64_t LastModifiers = 0;    // those of the byte GetKey returned last

// Key messages carry the modifiers of their moment; a modifier key's own press or release
// changes just its bit.
void NoteModifiers(std::uint32_t id, std::uint32_t vk, std::int64_t mods) {
  std::int64_t bit = vk == VK_SHIFT ? ModShift : vk == VK_CONTROL ? ModCtrl : vk == VK_MENU ? ModAlt : Modifier{};
  if (bit && id == MsgKeyDown) Held |= bit;
  else if (bit && id == MsgKeyUp) Held &= ~bit;
  else Held = mods & (ModShift | ModCtrl | ModAlt);
}
std::vector<std::uint8_t> ToneBuffer;
std::vector<std::string> PendingNotices;  // said while the program next waits for a key

// Notices for the user: the device's own and those shown outside the cells, spoken before
// waiting for a key (never in the middle of handling one); one that comes while another is
// said is said after it.
void SpeakPendingNotices() {
  for (;;) {
    if (auto* dev = CurrentConsoleDevice(); dev && ConsoleIsOpen())
      if (std::string n = dev->TakeNotice(); !n.empty()) PendingNotices.push_back(Utf8ToCp1252(n));
    if (PendingNotices.empty()) return;
    std::string n = std::move(PendingNotices.front());
    PendingNotices.erase(PendingNotices.begin());
    SpeakText(n);
  }
}

std::uint8_t DotBit(std::uint32_t vk) {
  switch (vk) {
    case 'F': return 1;
    case 'D': return 2;
    case 'S': return 4;
    case 'J': return 8;
    case 'K': return 16;
    case 'L': return 32;
    case VK_SPACE: return 64;
    default: return 0;
  }
}

void Queue(std::uint8_t b) {
  QueuedModifiers[KeyQueue.count] = Held;
  KeyQueue.bytes[KeyQueue.count++] = b;
}

[[noreturn]] void EndWith255() {
  if (WaitingForKey) ShowWaitCaret(false);
  SetConsoleExitCode(255);
  std::exit(255);
}

void ClearBrailleFlags() { Braille.capital = Braille.capsLock = Braille.number = false; }

void OnKeyDown(std::uint32_t k, std::int64_t mods) {
  bool alt = mods & ModAlt, ctrl = mods & ModCtrl, shift = mods & ModShift;
  // Keys held with Alt alone (and F10) are system keys: only Alt+Left and Alt+Right reach the
  // console; Alt+F4 closes the window, the others do nothing.
  if ((alt && !ctrl) || (k == VK_F10 && !ctrl)) {
    if (alt && k == VK_F4) {
      CloseConsole();
    }
    if (k != VK_LEFT && k != VK_RIGHT) return;
  }
  if (k == VK_CANCEL) EndWith255();
  // Ctrl+Shift+F9, F11 and F12 also do what Ctrl+Alt+F9, F11 and F12 do: Linux desktops and the
  // text console take Ctrl+Alt+Fn to switch virtual terminals, so those never arrive there.
  if (ctrl && shift && !alt) {
    if (k == VK_F12) return SetBrailleMode(0);
    if (k == VK_F11) return SetBrailleMode(Braille.mode + 1);
    if (k == VK_F1 + 8) {  // F9
      if (KeyQueue.count > 62) return;
      const std::int64_t held = Held;
      Held = (Held & ~std::int64_t{ModShift}) | ModAlt;  // read as Ctrl+Alt+F9
      Queue(0);
      Queue(kExtendedKeys[8].withCtrl);
      Held = held;
      return;
    }
  }
  if (alt) {
    if (ctrl && k == VK_F12) return SetBrailleMode(0);
    if (ctrl && k == VK_F11) return SetBrailleMode(Braille.mode + 1);
    if ((k >= VK_0 && k <= VK_9) || (k >= VK_A && k <= VK_Z)) {
      if (KeyQueue.count <= 62) {
        Queue(0);
        Queue(k >= VK_A ? kAltLetter[k - VK_A] : k == VK_0 ? 129 : static_cast<std::uint8_t>(120 + k - '1'));
      }
      return;
    }
  }
  if (!ctrl && Braille.mode != 0 && DotBit(k)) {
    Braille.chord |= DotBit(k);
    Braille.held |= DotBit(k);
    return;
  }
  if (KeyQueue.count > 62) return;
  for (const auto& e : kExtendedKeys) {
    if (e.vk != k) continue;
    Queue(0);
    if (ctrl) Queue(e.withCtrl);
    else if (k == VK_INSERT && shift) Queue(254);
    else Queue(e.plain);
    return;
  }
}

void OnChar(std::uint8_t c, std::int64_t mods) {
  bool ctrl = mods & ModCtrl;
  if (Braille.mode != 0 && (c == ' ' || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'))) return;
  if (KeyQueue.count >= 64) return;
  if (c == 8) Queue(ctrl ? 127 : 8);
  else if (c == 13) Queue(ctrl ? 10 : 13);
  else Queue(c);
}

// The capital and number signs of mode 2.
std::uint8_t ApplySignRules(std::uint8_t ch) {
  if (Braille.number) {
    if (ch == '\'') ch = '.';
    else if (ch >= 'a' && ch <= 'i') ch = static_cast<std::uint8_t>('1' + ch - 'a');
    else if (ch == 'j') ch = '0';
    else if (ch == '~') Braille.number = false;
  }
  if ((Braille.capital || Braille.capsLock) && ch >= 'a' && ch <= 'z') ch = static_cast<std::uint8_t>(ch - 32);
  if (ch == kNumberSign) {
    Braille.number = true;
    return kNoCharacter;
  }
  if (ch == kCapitalSign) {
    if (Braille.capital) Braille.capsLock = true;
    Braille.capital = true;
    return kNoCharacter;
  }
  Braille.capital = false;
  return ch;
}

void OnKeyUp(std::uint32_t k, std::int64_t mods) {
  if (Braille.mode == 0) return;
  bool letter = k >= VK_A && k <= VK_Z;
  // A letter let go with Alt was an Alt key, not a dot of the chord (unless it began one).
  if ((mods & ModAlt) && !(Braille.held & DotBit(k))) return;
  if ((mods & ModCtrl) || (k != VK_SPACE && !letter)) {
    ClearBrailleFlags();
    return;
  }
  Braille.held &= static_cast<std::uint8_t>(~DotBit(k));
  if (Braille.held) return;
  std::uint8_t result = kNoCharacter;
  if (Braille.chord >= 64) {
    ClearBrailleFlags();
    result = Braille.chord == 64 ? 32 : static_cast<std::uint8_t>(kBraille[Braille.chord & 63] & 31);
  } else {
    result = kBraille[Braille.chord];
    if (Braille.mode == 2) result = ApplySignRules(result);
  }
  if (result != kNoCharacter && KeyQueue.count <= 63) Queue(result);
  Braille.chord = 0;
}

void PumpQueue() {
  if (auto* dev = CurrentConsoleDevice()) dev->Poll(ConsoleQueue());
  Message m;
  while (ConsoleQueue().Take(m)) DispatchConsoleMessage(m.id, m.wparam, m.lparam);
}

void SoundTone(std::uint16_t frequency) {
  PlayTone(frequency);
  ConsoleDelay(200);
  StopTone();
}

}  // namespace

void DispatchConsoleMessage(std::uint32_t id, std::uint64_t wparam, std::int64_t lparam) {
  if (id == MsgKeyDown || id == MsgKeyUp || id == MsgChar)
    NoteModifiers(id, id == MsgChar ? 0 : static_cast<std::uint32_t>(wparam), lparam);
  switch (id) {
    case MsgKeyDown: return OnKeyDown(static_cast<std::uint32_t>(wparam), lparam);
    case MsgChar: return OnChar(static_cast<std::uint8_t>(wparam), lparam);
    case MsgKeyUp: return OnKeyUp(static_cast<std::uint32_t>(wparam), lparam);
    case MsgClose: CloseConsole();
    case MsgQuit: EndWith255();
    case MsgFocus:
      HasFocusFlag = wparam != 0;
      if (WaitingForKey) ShowWaitCaret(HasFocusFlag);
      return;
    case MsgWaveDone:
      if (WaveDoneHandlerEnabled && WaveDoneHandler) WaveDoneHandler(wparam, lparam);
      return;
    default: return;  // wake-ups and unknown messages only end a wait
  }
}

std::int64_t LastKeyModifiers() { return LastModifiers; }

bool KeyWaiting() {
  OpenConsole();
  PumpMessages();
  return KeyQueue.count > 0;
}

void WaitMessage() {
  OpenConsole();
  PresentConsole();
  if (!ConsoleIsOpen()) return;
  CurrentConsoleDevice()->Wait(ConsoleQueue(), -1, WaitingForKey);
}

std::uint8_t GetKey() {
  if (!KeyWaiting()) {
    WaitingForKey = true;
    ShowWaitCaret(true);
    while (!KeyWaiting()) {
      SpeakPendingNotices();
      if (!KeyWaiting()) WaitMessage();
    }
    ShowWaitCaret(false);
    WaitingForKey = false;
  }
  std::uint8_t b = KeyQueue.bytes[0];
  LastModifiers = QueuedModifiers[0];
  --KeyQueue.count;
  std::memmove(KeyQueue.bytes, KeyQueue.bytes + 1, static_cast<std::size_t>(KeyQueue.count));
  std::memmove(QueuedModifiers, QueuedModifiers + 1, sizeof(std::int64_t) * static_cast<std::size_t>(KeyQueue.count));
  return b;
}

void PumpMessages() { PumpQueue(); }
void PumpConsoleMessages() { PumpQueue(); }

void ConsoleDelay(std::uint16_t milliseconds) {
  PresentConsole();
  std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds));
  PumpMessages();
  PumpConsoleMessages();
}

std::uint16_t ReadConsoleLine(char* buffer, std::uint16_t size) {
  std::uint16_t n = 0;
  std::uint8_t c;
  do {
    c = GetKey();
    if (c == 8) {
      if (n > 0) {
        --n;
        ConsoleWrite("\b", 1);
      }
    } else if (c >= 32) {
      if (n + 2 < size) {
        buffer[n++] = static_cast<char>(c);
        ConsoleWrite(reinterpret_cast<const char*>(&c), 1);
      }
    }
  } while (c != 13);
  buffer[n] = 13;
  buffer[n + 1] = 10;
  ConsoleWrite("\r\n", 2);
  return static_cast<std::uint16_t>(n + 2);
}

void SetBrailleMode(std::int32_t mode) {
  if (mode > 2) mode = 1;
  auto* dev = CurrentConsoleDevice();
  if (mode != 0 && dev && !dev->SeesKeyReleases()) {
    // Chords need key releases, which a terminal never reports.
    // Said and shown outside the screen's cells, so the rows on the screen stay as they are.
    constexpr std::string_view refusal = "O modo Braille precisa da janela: o terminal não informa as teclas soltas."_w;
    std::string text(refusal);
    dev->Beep();
    dev->ShowNotice(text);
    PendingNotices.push_back(text);
    return;
  }
  if (mode == 0) {
    Braille.chord = Braille.held = 0;
    ClearBrailleFlags();
    if (Braille.mode != 0) SoundTone(100);
  } else {
    SoundTone(800);
    SoundTone(mode == 1 ? 1600 : 400);
  }
  Braille.mode = mode;
}

std::int32_t BrailleMode() { return Braille.mode; }

void PlayTone(std::uint16_t f) {
  if (!ToneBuffer.empty()) StopTone();
  if (f < 1 || f > 11025) return;
  std::vector<std::uint8_t> b(11071, 128);
  int period = 11025 / f;
  int e = 44;
  for (int k = 0;; ++k) {
    int s = 44 + (k * 11025) / f;
    if (s > 11025 - period) {
      e = s;
      break;
    }
    int half = period / 2;
    std::memset(&b[s], 96, half + 1);
    std::memset(&b[s + half], 160, period - half + 1);
  }
  b[e - 1] = 128;
  std::uint32_t len = static_cast<std::uint32_t>(e - 44);
  auto put32 = [&](int at, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) b[at + i] = static_cast<std::uint8_t>(v >> (8 * i));
  };
  auto put16 = [&](int at, std::uint16_t v) {
    b[at] = static_cast<std::uint8_t>(v);
    b[at + 1] = static_cast<std::uint8_t>(v >> 8);
  };
  std::memcpy(&b[0], "RIFF", 4);
  put32(4, len + 36);
  std::memcpy(&b[8], "WAVEfmt ", 8);
  put32(16, 16);
  put16(20, 1);
  put16(22, 1);
  put32(24, 11025);
  put32(28, 11025);
  put16(32, 1);
  put16(34, 8);
  std::memcpy(&b[36], "data", 4);
  put32(40, len);
  b.resize(44 + len);
  ToneBuffer = b;
  platform::PlayLoopingSound(std::move(b));
}

void StopTone() {
  if (ToneBuffer.empty()) return;
  platform::StopLoopingSound();
  ToneBuffer.clear();
}

void ResetKeyboardForTests() {
  KeyQueue = {};
  Braille = {};
  WaitingForKey = false;
  HasFocusFlag = true;
  Held = LastModifiers = 0;
  ToneBuffer.clear();
  PendingNotices.clear();
}

}  // namespace falare
