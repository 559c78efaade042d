// The terminal's byte stream decoded into console key messages.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/linux/terminal_console.h"

namespace falare::platform::terminal {
namespace {

Message Ch(unsigned c, std::int64_t mods = 0) { return {MsgChar, c, mods}; }
Message Kd(std::uint32_t vk, std::int64_t mods = 0) { return {MsgKeyDown, vk, mods}; }
Message Focus(unsigned in) { return {MsgFocus, in, 0}; }

std::string Show(const std::vector<Message>& ms) {
  std::string s;
  for (const Message& m : ms) {
    s += m.id == MsgChar ? "char " : m.id == MsgKeyDown ? "down " : m.id == MsgFocus ? "focus " : "? ";
    s += std::to_string(m.wparam) + "/" + std::to_string(m.lparam) + " ";
  }
  return s;
}

struct Case {
  std::string bytes;
  std::vector<Message> expected;
  DecoderSettings settings = {};
};

const std::int64_t S = ModShift, C = ModCtrl, A = ModAlt;
const DecoderSettings kEraseDel{127, false}, kEraseCtrlH{8, false}, kApplicationCursor{0, true};

const std::vector<Case>& Cases() {
  static const std::vector<Case> cases = {
      // Text and control bytes.
      {"a", {Ch('a')}},
      {"Z", {Ch('Z')}},
      {" ", {Ch(' ')}},
      {"\r", {Ch(13)}},
      {"\n", {Ch(13, C)}},  // Ctrl+Enter
      {"\t", {Ch(9)}},
      {"\x7f", {Ch(8)}},
      {"\x08", {Ch(8)}},
      // The erase character is Backspace; the other of ^H and DEL is Ctrl+Backspace.
      {"\x7f", {Ch(8)}, kEraseDel},
      {"\x08", {Ch(8, C)}, kEraseDel},
      {"\x08", {Ch(8)}, kEraseCtrlH},
      {"\x7f", {Ch(8, C)}, kEraseCtrlH},
      {"a\x08\x7f", {Ch('a'), Ch(8, C), Ch(8)}, kEraseDel},
      {"\x1b\x7f", {}, kEraseDel},  // Alt+Backspace still types nothing
      {"\x03", {Ch(3, C)}},  // Ctrl+C arrives as a key, not as a signal
      {"\x01", {Ch(1, C)}},
      {"\x1a", {Ch(26, C)}},
      {std::string(1, '\0'), {Ch(' ', C)}},
      {"\x1c", {Ch(28, C)}},  // Ctrl+\ types byte 28, the line editor's touch tones key
      {"\x1d", {Ch(29, C)}},
      {"\xc3\xa7\xc3\x83", {Ch(0xE7), Ch(0xC3)}},  // ç Ã
      {"\xe2\x82\xac", {Ch(0x80)}},                // €
      {"\xe2\x80\x94", {Ch(0x97)}},                // em dash
      {"\xe6\x97\xa5", {}},                        // no Windows-1252 form
      {"\xc2\x85", {}},                            // a C1 control
      {"\xe7" "a", {Ch(0xE7), Ch('a')}},           // a Latin-1 terminal's ç
      {"?", {Ch('?')}},
      // Esc alone, twice, and before keys.
      {"\x1b", {Ch(27)}},
      {"\x1b\x1b", {Ch(27), Ch(27)}},
      {"\x1b" "a", {Kd('A', A)}},
      {"\x1b" "A", {Kd('A', A | S)}},
      {"\x1b" "1", {Kd('1', A)}},
      {"\x1b" "0", {Kd('0', A)}},
      {"\x1b\x01", {Kd('A', C | A)}},
      {"\x1b\x1a", {Kd('Z', C | A)}},
      {"\x1b\x7f", {}},  // Alt+Backspace
      {"\x1b-", {}},
      {"\x1b\xc3\xa7", {}},
      // Cursor keys, CSI and SS3, with modifiers.
      {"\x1b[A", {Kd(VK_UP)}},
      {"\x1b[B", {Kd(VK_DOWN)}},
      {"\x1b[C", {Kd(VK_RIGHT)}},
      {"\x1b[D", {Kd(VK_LEFT)}},
      // ESC O A..D: PuTTY's Ctrl+arrows in normal cursor mode (the program's), plain arrows in
      // application cursor mode.
      {"\x1bOA", {Kd(VK_UP, C)}},
      {"\x1bOB", {Kd(VK_DOWN, C)}},
      {"\x1bOC", {Kd(VK_RIGHT, C)}},
      {"\x1bOD", {Kd(VK_LEFT, C)}},
      {"\x1b\x1bOD", {Kd(VK_LEFT, C | A)}},
      {"\x1bOA", {Kd(VK_UP)}, kApplicationCursor},
      {"\x1bOD", {Kd(VK_LEFT)}, kApplicationCursor},
      {"\x1bO2C", {Kd(VK_RIGHT, S)}},  // an explicit modifier stays what it says
      {"\x1bO5C", {Kd(VK_RIGHT, C)}, kApplicationCursor},
      {"\x1b[1;5A", {Kd(VK_UP, C)}},
      {"\x1b[1;2C", {Kd(VK_RIGHT, S)}},
      {"\x1b[1;3D", {Kd(VK_LEFT, A)}},
      {"\x1b[1;6B", {Kd(VK_DOWN, C | S)}},
      {"\x1b[1;7A", {Kd(VK_UP, C | A)}},
      {"\x1b[1;9A", {Kd(VK_UP, A)}},  // Meta
      {"\x1b[H", {Kd(VK_HOME)}},
      {"\x1b[F", {Kd(VK_END)}},
      {"\x1bOH", {Kd(VK_HOME)}},
      {"\x1bOF", {Kd(VK_END)}},
      {"\x1b[1;5H", {Kd(VK_HOME, C)}},
      {"\x1b[1~", {Kd(VK_HOME)}},
      {"\x1b[4~", {Kd(VK_END)}},
      {"\x1b[7~", {Kd(VK_HOME)}},
      {"\x1b[8~", {Kd(VK_END)}},
      {"\x1b[2~", {Kd(VK_INSERT)}},
      {"\x1b[2;2~", {Kd(VK_INSERT, S)}},
      {"\x1b[2;5~", {Kd(VK_INSERT, C)}},
      {"\x1b[3~", {Kd(VK_DELETE)}},
      {"\x1b[3;2~", {Kd(VK_DELETE, S)}},
      {"\x1b[5~", {Kd(VK_PRIOR)}},
      {"\x1b[6~", {Kd(VK_NEXT)}},
      {"\x1b[5;5~", {Kd(VK_PRIOR, C)}},
      // Function keys in their several spellings.
      {"\x1bOP", {Kd(VK_F1)}},
      {"\x1bOQ", {Kd(VK_F1 + 1)}},
      {"\x1bOR", {Kd(VK_F1 + 2)}},
      {"\x1bOS", {Kd(VK_F4)}},
      {"\x1b[1;5P", {Kd(VK_F1, C)}},
      {"\x1b[1;2Q", {Kd(VK_F1 + 1, S)}},
      {"\x1b[1;3S", {Kd(VK_F4, A)}},
      {"\x1bO5P", {Kd(VK_F1, C)}},
      {"\x1b[11~", {Kd(VK_F1)}},
      {"\x1b[14~", {Kd(VK_F4)}},
      {"\x1b[15~", {Kd(VK_F1 + 4)}},
      {"\x1b[17~", {Kd(VK_F1 + 5)}},
      {"\x1b[18~", {Kd(VK_F1 + 6)}},
      {"\x1b[19~", {Kd(VK_F1 + 7)}},
      {"\x1b[20~", {Kd(VK_F1 + 8)}},
      {"\x1b[20;7~", {Kd(VK_F1 + 8, C | A)}},
      {"\x1b[21~", {Kd(VK_F10)}},
      {"\x1b[23~", {Kd(VK_F11)}},
      {"\x1b[24~", {Kd(VK_F12)}},
      {"\x1b[24;5~", {Kd(VK_F12, C)}},
      // Ctrl+Shift+F9, F11, F12: screen review and Braille where Ctrl+Alt+Fn switch consoles.
      {"\x1b[20;6~", {Kd(VK_F1 + 8, C | S)}},
      {"\x1b[23;6~", {Kd(VK_F11, C | S)}},
      {"\x1b[24;6~", {Kd(VK_F12, C | S)}},
      {"\x1b[20@", {Kd(VK_F1 + 8, C | S)}},  // rxvt
      {"\x1b[[A", {Kd(VK_F1)}},  // Linux console
      {"\x1b[[E", {Kd(VK_F1 + 4)}},
      // rxvt's spellings.
      {"\x1b[2$", {Kd(VK_INSERT, S)}},
      {"\x1b[2^", {Kd(VK_INSERT, C)}},
      {"\x1b[11^", {Kd(VK_F1, C)}},
      {"\x1b[a", {Kd(VK_UP, S)}},
      {"\x1bOd", {Kd(VK_LEFT, C)}},
      {"\x1b\x1b[A", {Kd(VK_UP, A)}},
      {"\x1b\x1b[11~", {Kd(VK_F1, A)}},
      // Shift+Tab, focus, keypad, extended key reports.
      {"\x1b[Z", {Ch(9, S)}},
      {"\x1b[I", {Focus(1)}},
      {"\x1b[O", {Focus(0)}},
      {"\x1bOM", {Ch(13)}},
      {"\x1bOp", {Ch('0')}},
      {"\x1bOk", {Ch('+')}},
      {"\x1b[13;5u", {Ch(13, C)}},
      {"\x1b[99;5u", {Ch(3, C)}},
      {"\x1b[97;7u", {Kd('A', C | A)}},
      {"\x1b[13;3u", {}},  // Alt+Enter types nothing
      {"\x1b[27;5;13~", {Ch(13, C)}},
      {"\x1b[27;5;127~", {Ch(8, C)}},
      // Sequences that are no keys are swallowed whole.
      {"\x1b[?1;2c", {}},
      {"\x1b[200~", {}},
      {"\x1b[E", {}},
      {"\x1b[1 q", {}},
      {"\x1b[<0;3;4M", {}},
      // Mixtures.
      {"ab\x1b[Bc", {Ch('a'), Ch('b'), Kd(VK_DOWN), Ch('c')}},
      {"\x1b[1;5Ax", {Kd(VK_UP, C), Ch('x')}},
      {"\x1b[\x03", {Ch(3, C)}},  // a broken sequence gives way to the byte that broke it
      {"\x1bO\r", {Kd('O', A | S), Ch(13)}},
  };
  return cases;
}

TEST(TerminalKeyDecoder, DecodesEachSequence) {
  for (const Case& c : Cases()) {
    KeyDecodeResult r = DecodeTerminalInput(c.bytes, true, c.settings);
    EXPECT_EQ(Show(r.messages), Show(c.expected)) << "input: " << testing::PrintToString(c.bytes);
    EXPECT_EQ(r.consumed, c.bytes.size()) << testing::PrintToString(c.bytes);
  }
}

// Bytes arrive in pieces: whatever the cut, nothing is decided before the sequence is whole.
TEST(TerminalKeyDecoder, ResultDoesNotDependOnHowBytesArrive) {
  for (const Case& c : Cases()) {
    std::string expected = Show(DecodeTerminalInput(c.bytes, true, c.settings).messages);
    for (std::size_t cut = 0; cut <= c.bytes.size(); ++cut) {
      KeyDecodeResult first = DecodeTerminalInput(c.bytes.substr(0, cut), false, c.settings);
      ASSERT_LE(first.consumed, cut);
      KeyDecodeResult rest = DecodeTerminalInput(c.bytes.substr(first.consumed), true, c.settings);
      EXPECT_EQ(Show(first.messages) + Show(rest.messages), expected)
          << "input: " << testing::PrintToString(c.bytes) << " cut at " << cut;
    }
  }
}

TEST(TerminalKeyDecoder, WaitsForTheRestOfASequence) {
  struct Pending {
    std::string bytes;
    std::size_t consumed;
    std::vector<Message> messages;
  };
  const std::vector<Pending> cases = {
      {"\x1b", 0, {}},
      {"a\x1b[1;", 1, {Ch('a')}},
      {"\x1bO", 0, {}},
      {"\x1b\x1b", 0, {}},
      {"\xc3", 0, {}},
      {"x\xe2\x82", 1, {Ch('x')}},
  };
  for (const Pending& p : cases) {
    KeyDecodeResult r = DecodeTerminalInput(p.bytes, false);
    EXPECT_EQ(r.consumed, p.consumed) << testing::PrintToString(p.bytes);
    EXPECT_EQ(Show(r.messages), Show(p.messages)) << testing::PrintToString(p.bytes);
  }
}

TEST(TerminalKeyDecoder, TimedOutPrefixesAreDecidedAsTheyStand) {
  EXPECT_EQ(Show(DecodeTerminalInput("\x1bO", true).messages), Show({Kd('O', A | S)}));
  EXPECT_EQ(Show(DecodeTerminalInput("\x1b[", true).messages), "");  // Alt+[ types nothing
  EXPECT_EQ(Show(DecodeTerminalInput("\x1b[1;5", true).messages), "");
  EXPECT_EQ(Show(DecodeTerminalInput("\xc3", true).messages), Show({Ch(0xC3)}));
}

TEST(TerminalKeyDecoder, EscTimeoutComesFromTheSetting) {
  struct Row {
    const char* setting;
    int ms;
  };
  const Row rows[] = {{nullptr, kDefaultEscTimeoutMs}, {"", kDefaultEscTimeoutMs}, {"300", 300},
                      {"25", 25}, {"0", 1}, {"-5", 1}, {"99999", 5000}, {"abc", kDefaultEscTimeoutMs},
                      {"100ms", kDefaultEscTimeoutMs}};
  for (const Row& r : rows) EXPECT_EQ(EscTimeoutMs(r.setting), r.ms) << (r.setting ? r.setting : "(none)");
  // Long enough for an arrow key split over a slow link, short enough for Esc to feel prompt.
  EXPECT_GE(kDefaultEscTimeoutMs, 100);
  EXPECT_LE(kDefaultEscTimeoutMs, 300);
}

TEST(TerminalKeyDecoder, OverlongSequenceIsDroppedNotHeldForever) {
  std::string noise = "\x1b[" + std::string(100, '1');
  KeyDecodeResult r = DecodeTerminalInput(noise + "x", false);
  EXPECT_EQ(r.consumed, noise.size() + 1);
  // Whatever the noise became, the key after it is not lost.
  ASSERT_FALSE(r.messages.empty());
  EXPECT_EQ(Show({r.messages.back()}), Show({Ch('x')}));
}

}  // namespace
}  // namespace falare::platform::terminal
