// Terminal input decoding: text, control bytes and the escape sequences of xterm, tmux, rxvt and
// the Linux console become the key messages a console window would give (see console_device.h).
#include <algorithm>
#include <charconv>

#include "platform/linux/terminal_console.h"
#include "platform/text.h"

namespace falare::platform::terminal {
namespace {

constexpr unsigned char kEsc = 0x1B;
constexpr std::size_t kIncomplete = 0;
// A control sequence longer than this is noise; it is dropped.
constexpr std::size_t kMaxSequence = 64;

Message CharMsg(unsigned c, std::int64_t mods) { return {MsgChar, c & 0xFFu, mods}; }
Message KeyMsg(std::uint32_t vk, std::int64_t mods) { return {MsgKeyDown, vk, mods}; }

// The modifier parameter of xterm's sequences: 1 + (Shift 1 | Alt 2 | Ctrl 4 | Meta 8).
std::int64_t XtermModifiers(int param) {
  if (param < 2) return 0;
  int m = param - 1;
  std::int64_t mods = 0;
  if (m & 1) mods |= ModShift;
  if (m & 2) mods |= ModAlt;
  if (m & 4) mods |= ModCtrl;
  if (m & 8) mods |= ModAlt;  // Meta is the PC keyboard's Alt
  return mods;
}

// Length of the UTF-8 sequence a lead byte starts (1 for ASCII and for bytes that start none).
std::size_t Utf8Length(unsigned char c) {
  if (c >= 0xC2 && c < 0xE0) return 2;
  if (c >= 0xE0 && c < 0xF0) return 3;
  if (c >= 0xF0 && c < 0xF5) return 4;
  return 1;
}

// Reads one character at s[0]: a UTF-8 sequence, or a lone byte taken as Latin-1 (terminals
// not set to UTF-8). Returns the bytes used, kIncomplete when the sequence is cut short and
// more may come.
std::size_t ReadCharacter(std::string_view s, bool flush, char32_t& cp) {
  unsigned char c = static_cast<unsigned char>(s[0]);
  std::size_t n = Utf8Length(c);
  cp = c;
  if (n == 1) return 1;
  std::size_t have = 1;
  while (have < n && have < s.size() && (static_cast<unsigned char>(s[have]) & 0xC0) == 0x80) ++have;
  if (have < n) {
    if (have == s.size() && !flush) return kIncomplete;
    return 1;  // a broken sequence: the lead byte alone, as Latin-1
  }
  std::size_t i = 0;
  cp = DecodeUtf8(s.substr(0, n), i);
  return n;
}

// The key the terminal reports as character `cp` with modifiers `mods`. `escPrefix`: Alt came
// from an Esc before the character, so a control code there means Ctrl+Alt and a letter.
void TypedKey(char32_t cp, std::int64_t mods, bool escPrefix, std::vector<Message>& out) {
  const bool alt = mods & ModAlt, ctrl = mods & ModCtrl;
  switch (cp) {
    case 27:  // Esc; Alt+Esc belongs to the desktop
      if (!alt) out.push_back(CharMsg(27, mods));
      return;
    case 127:  // Backspace; Alt+Backspace types nothing
      if (!alt) out.push_back(CharMsg(8, mods));
      return;
    case 8:
    case 9:
    case 13:
      if (!alt) {
        out.push_back(CharMsg(static_cast<unsigned>(cp), mods));
        return;
      }
      if (!escPrefix) return;  // Alt+Backspace, Alt+Tab, Alt+Enter type nothing
      break;                   // Esc + ^H, ^I, ^M: Ctrl+Alt+H, I, M, as below
    case 10:  // Ctrl+Enter (Ctrl+J)
      if (!alt) {
        out.push_back(CharMsg(13, mods | ModCtrl));
        return;
      }
      if (!escPrefix) return;
      break;
    case 0:  // Ctrl+Space (Ctrl+@)
      if (!alt) out.push_back(CharMsg(' ', mods | ModCtrl));
      return;
    default:
      break;
  }
  if (cp >= 1 && cp <= 26) {  // Ctrl+letter
    if (alt) out.push_back(KeyMsg(static_cast<std::uint32_t>('A' + cp - 1), mods | ModCtrl));
    else out.push_back(CharMsg(static_cast<unsigned>(cp), mods | ModCtrl));
    return;
  }
  if (cp < 32) {  // Ctrl+\ ] ^ _
    if (!alt) out.push_back(CharMsg(static_cast<unsigned>(cp), mods | ModCtrl));
    return;
  }
  const bool lower = cp >= 'a' && cp <= 'z', upper = cp >= 'A' && cp <= 'Z';
  const bool digit = cp >= '0' && cp <= '9';
  if (alt) {  // Alt (with or without Ctrl) and a letter or digit: a key, no character
    if (lower || upper)
      out.push_back(KeyMsg(static_cast<std::uint32_t>(upper ? cp : cp - 32), mods | (upper ? std::int64_t{ModShift} : 0)));
    else if (digit)
      out.push_back(KeyMsg(static_cast<std::uint32_t>(cp), mods));
    return;
  }
  if (ctrl) {  // reported by CSI u / modifyOtherKeys: Ctrl+letter is its control code
    if (lower || upper) out.push_back(CharMsg(static_cast<unsigned>(cp & 31), mods));
    else if (cp == ' ') out.push_back(CharMsg(' ', mods));
    return;
  }
  if (cp >= 0x80 && cp < 0xA0) return;  // C1 controls type nothing
  unsigned char b = CodePointToCp1252(cp);
  if (b == '?' && cp != '?') return;  // no Windows-1252 form
  out.push_back(CharMsg(b, mods & ModShift));
}

std::uint32_t TildeKey(int code) {
  switch (code) {
    case 1: case 7: return VK_HOME;
    case 2: return VK_INSERT;
    case 3: return VK_DELETE;
    case 4: case 8: return VK_END;
    case 5: return VK_PRIOR;
    case 6: return VK_NEXT;
    case 11: case 12: case 13: case 14: case 15: return static_cast<std::uint32_t>(VK_F1 + code - 11);
    case 17: case 18: case 19: case 20: case 21: return static_cast<std::uint32_t>(VK_F1 + 5 + code - 17);
    case 23: return VK_F11;
    case 24: return VK_F12;
    default: return 0;
  }
}

// Cursor and function keys named by a final byte (CSI and SS3 share them).
std::uint32_t LetterKey(unsigned char f) {
  switch (f) {
    case 'A': return VK_UP;
    case 'B': return VK_DOWN;
    case 'C': return VK_RIGHT;
    case 'D': return VK_LEFT;
    case 'H': return VK_HOME;
    case 'F': return VK_END;
    case 'P': return VK_F1;
    case 'Q': return VK_F1 + 1;
    case 'R': return VK_F1 + 2;
    case 'S': return VK_F1 + 3;
    default: return 0;
  }
}

// rxvt's lower-case arrows: with Shift after CSI, with Ctrl after SS3.
std::uint32_t RxvtArrow(unsigned char f) {
  switch (f) {
    case 'a': return VK_UP;
    case 'b': return VK_DOWN;
    case 'c': return VK_RIGHT;
    case 'd': return VK_LEFT;
    default: return 0;
  }
}

// Numbers of a parameter string "1;5" or "27;5;99"; sub-parameters after ':' are skipped.
std::vector<int> Parameters(std::string_view p) {
  std::vector<int> values;
  std::size_t start = 0;
  while (start <= p.size()) {
    std::size_t end = p.find(';', start);
    if (end == std::string_view::npos) end = p.size();
    std::string_view field = p.substr(start, end - start);
    field = field.substr(0, field.find(':'));
    int v = 0;
    std::from_chars(field.data(), field.data() + field.size(), v);
    values.push_back(v);
    start = end + 1;
  }
  return values;
}

int Param(const std::vector<int>& ps, std::size_t i) { return i < ps.size() ? ps[i] : 0; }

// Interprets a complete CSI sequence: its parameter bytes and final byte.
void CsiKey(std::string_view params, unsigned char final, std::int64_t extraMods, std::vector<Message>& out) {
  if (!params.empty() && params[0] >= '<' && params[0] <= '?') return;  // replies, mouse: not keys
  std::vector<int> ps = Parameters(params);
  std::int64_t mods = XtermModifiers(Param(ps, 1)) | extraMods;
  if (std::uint32_t vk = LetterKey(final)) {
    out.push_back(KeyMsg(vk, mods));
    return;
  }
  if (std::uint32_t vk = RxvtArrow(final)) {
    out.push_back(KeyMsg(vk, ModShift | extraMods));
    return;
  }
  switch (final) {
    case 'Z':  // Shift+Tab
      out.push_back(CharMsg(9, ModShift | (mods & ~ModAlt)));
      return;
    case 'I':
    case 'O':
      if (params.empty()) out.push_back({MsgFocus, final == 'I' ? 1u : 0u, 0});
      return;
    case '~':
      if (Param(ps, 0) == 27) {  // xterm modifyOtherKeys: 27; modifiers; character
        TypedKey(static_cast<char32_t>(Param(ps, 2)), XtermModifiers(Param(ps, 1)) | extraMods, false, out);
        return;
      }
      if (std::uint32_t vk = TildeKey(Param(ps, 0))) out.push_back(KeyMsg(vk, mods));
      return;
    case '$':
    case '^':
    case '@':  // rxvt: the final byte carries Shift, Ctrl or both
      if (std::uint32_t vk = TildeKey(Param(ps, 0))) {
        std::int64_t m = final == '$' ? ModShift : final == '^' ? ModCtrl : ModShift | ModCtrl;
        out.push_back(KeyMsg(vk, m | extraMods));
      }
      return;
    case 'u':  // CSI u: character; modifiers
      TypedKey(static_cast<char32_t>(Param(ps, 0)), XtermModifiers(Param(ps, 1)) | extraMods, false, out);
      return;
    default:
      return;  // keypad centre (E) and sequences that are no keys
  }
}

// ESC [ ...: returns the bytes used (from the ESC), kIncomplete to wait for more.
std::size_t DecodeCsi(std::string_view s, bool flush, std::int64_t extraMods, std::vector<Message>& out) {
  std::size_t p = 2;
  if (p < s.size() && s[p] == '[') {  // Linux console: ESC [ [ A..E are F1..F5
    if (p + 1 >= s.size()) return flush ? s.size() : kIncomplete;
    unsigned char f = static_cast<unsigned char>(s[p + 1]);
    if (f >= 'A' && f <= 'E') out.push_back(KeyMsg(VK_F1 + (f - 'A'), extraMods));
    return p + 2;
  }
  std::size_t paramsEnd = std::string_view::npos;
  bool onlyDigits = true;
  for (; p < s.size() && p < kMaxSequence; ++p) {
    unsigned char c = static_cast<unsigned char>(s[p]);
    if (c >= 0x30 && c <= 0x3F && paramsEnd == std::string_view::npos) {
      if (!(c >= '0' && c <= '9') && c != ';') onlyDigits = false;
      continue;
    }
    if (c == '$' && paramsEnd == std::string_view::npos && onlyDigits && p > 2) {  // rxvt Shift
      CsiKey(s.substr(2, p - 2), c, extraMods, out);
      return p + 1;
    }
    if (c >= 0x20 && c <= 0x2F) {  // intermediate bytes
      if (paramsEnd == std::string_view::npos) paramsEnd = p;
      continue;
    }
    if (c >= 0x40 && c <= 0x7E) {
      if (paramsEnd == std::string_view::npos) CsiKey(s.substr(2, p - 2), c, extraMods, out);
      return p + 1;  // sequences with intermediate bytes are no keys
    }
    return p;  // a byte that cannot be inside a sequence: drop what came before it
  }
  if (p >= kMaxSequence) return p;
  return flush ? s.size() : kIncomplete;
}

// ESC O ...: returns the bytes used, kIncomplete to wait for more.
std::size_t DecodeSs3(std::string_view s, bool flush, std::int64_t extraMods, const DecoderSettings& settings,
                      std::vector<Message>& out) {
  std::size_t p = 2;
  int modParam = 0;
  while (p < s.size() && s[p] >= '0' && s[p] <= '9' && p < 8) modParam = modParam * 10 + (s[p++] - '0');
  if (p >= s.size()) {
    if (!flush) return kIncomplete;
    if (p == 2) out.push_back(KeyMsg('O', ModAlt | ModShift | extraMods));  // Alt+Shift+O
    return s.size();
  }
  unsigned char f = static_cast<unsigned char>(s[p]);
  std::int64_t mods = XtermModifiers(modParam) | extraMods;
  if (std::uint32_t vk = LetterKey(f)) {
    // Outside application cursor mode an unmodified ESC O A..D is PuTTY's Ctrl+arrow.
    if (f >= 'A' && f <= 'D' && modParam == 0 && !settings.applicationCursor) mods |= ModCtrl;
    out.push_back(KeyMsg(vk, mods));
    return p + 1;
  }
  if (std::uint32_t vk = RxvtArrow(f)) {
    out.push_back(KeyMsg(vk, ModCtrl | extraMods));
    return p + 1;
  }
  static constexpr std::string_view kKeypad = "*+,-./0123456789";  // SS3 j..y
  if (f == 'M') {
    out.push_back(CharMsg(13, mods & ~ModAlt));
    return p + 1;
  }
  if (f >= 'j' && f <= 'y') {
    if (!(mods & ModAlt)) out.push_back(CharMsg(static_cast<unsigned char>(kKeypad[f - 'j']), 0));
    return p + 1;
  }
  if (f == 'X' || f == ' ' || f == 'I') {
    if (!(mods & ModAlt)) out.push_back(CharMsg(f == 'X' ? '=' : f == ' ' ? ' ' : 9, 0));
    return p + 1;
  }
  if (p == 2) {  // not a sequence after all: Alt+Shift+O, then the byte on its own
    out.push_back(KeyMsg('O', ModAlt | ModShift | extraMods));
    return 2;
  }
  return p + 1;
}

// Everything that starts with ESC.
std::size_t DecodeEscape(std::string_view s, bool flush, const DecoderSettings& settings, std::vector<Message>& out) {
  if (s.size() == 1) {
    if (!flush) return kIncomplete;
    out.push_back(CharMsg(27, 0));
    return 1;
  }
  unsigned char c1 = static_cast<unsigned char>(s[1]);
  if (c1 == '[') return DecodeCsi(s, flush, 0, out);
  if (c1 == 'O') return DecodeSs3(s, flush, 0, settings, out);
  if (c1 == kEsc) {
    // ESC ESC [ ... is Alt with a key sequence (rxvt, PuTTY); otherwise Esc pressed twice.
    if (s.size() == 2 && !flush) return kIncomplete;
    if (s.size() > 2 && (s[2] == '[' || s[2] == 'O')) {
      std::string_view rest = s.substr(1);
      std::size_t n = rest[1] == '[' ? DecodeCsi(rest, flush, ModAlt, out) : DecodeSs3(rest, flush, ModAlt, settings, out);
      return n == kIncomplete ? kIncomplete : n + 1;
    }
    out.push_back(CharMsg(27, 0));
    return 1;
  }
  // Alt + a character: ESC then the character (a control code for Ctrl+Alt).
  char32_t cp = 0;
  std::size_t n = ReadCharacter(s.substr(1), flush, cp);
  if (n == kIncomplete) return kIncomplete;
  TypedKey(cp, ModAlt, true, out);
  return 1 + n;
}

std::size_t DecodeOne(std::string_view s, bool flush, const DecoderSettings& settings, std::vector<Message>& out) {
  unsigned char c = static_cast<unsigned char>(s[0]);
  if (c == kEsc) return DecodeEscape(s, flush, settings, out);
  // Backspace sends the erase character; the other of ^H and DEL is Ctrl+Backspace.
  const bool eraseKnown = settings.erase == 8 || settings.erase == 127;
  if ((c == 8 || c == 127) && eraseKnown) {
    out.push_back(CharMsg(8, c == settings.erase ? std::int64_t{0} : std::int64_t{ModCtrl}));
    return 1;
  }
  char32_t cp = 0;
  std::size_t n = ReadCharacter(s, flush, cp);
  if (n == kIncomplete) return kIncomplete;
  TypedKey(cp, 0, false, out);
  return n;
}

}  // namespace

int EscTimeoutMs(const char* setting) {
  if (!setting || !*setting) return kDefaultEscTimeoutMs;
  std::string_view text(setting);
  long value = 0;
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (ec != std::errc() || end != text.data() + text.size()) return kDefaultEscTimeoutMs;
  return static_cast<int>(std::clamp(value, 1L, 5000L));
}

KeyDecodeResult DecodeTerminalInput(std::string_view bytes, bool flush, const DecoderSettings& settings) {
  KeyDecodeResult result;
  std::size_t i = 0;
  while (i < bytes.size()) {
    std::size_t used = DecodeOne(bytes.substr(i), flush, settings, result.messages);
    if (used == kIncomplete) break;
    i += used;
  }
  result.consumed = i;
  return result;
}

}  // namespace falare::platform::terminal
