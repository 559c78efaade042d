/*
 * Turns a key-script text into KeySteps, each holding the messages one key press makes.
 * ParseKeyScript scans the text token by token. Quoted text and key tokens go through KeyFromName
 * or Press, which build key-down, character and key-up messages from the Names table and
 * VirtualKeyOf. Wait tokens add up and are attached to the next step made. The first error stops
 * the parse with a line number and leaves no steps.
 */
#include "platform/headless/key_script.h"

#include <cctype>
#include <charconv>
#include <limits>
#include <map>

#include "platform/console_device.h"
#include "platform/text.h"

namespace falare::platform {
namespace {

struct KeyName {
  std::uint32_t vk;
  // A -1 here makes Press send no MsgChar for the key.
  int character;  // the character the key types, -1 for none
};

const std::map<std::string, KeyName>& Names() {
  // The table is built once, on the first call, and then shared.
  static const std::map<std::string, KeyName> names = [] {
    std::map<std::string, KeyName> m = {
        {"ENTER", {VK_RETURN, 13}}, {"ESC", {VK_ESCAPE, 27}},    {"ESCAPE", {VK_ESCAPE, 27}},
        {"TAB", {VK_TAB, 9}},       {"BACKSPACE", {VK_BACK, 8}}, {"SPACE", {VK_SPACE, ' '}},
        {"UP", {VK_UP, -1}},        {"DOWN", {VK_DOWN, -1}},     {"LEFT", {VK_LEFT, -1}},
        {"RIGHT", {VK_RIGHT, -1}},  {"HOME", {VK_HOME, -1}},     {"END", {VK_END, -1}},
        {"PGUP", {VK_PRIOR, -1}},   {"PGDN", {VK_NEXT, -1}},     {"INS", {VK_INSERT, -1}},
        {"INSERT", {VK_INSERT, -1}}, {"DEL", {VK_DELETE, -1}},   {"DELETE", {VK_DELETE, -1}},
        {"BREAK", {VK_CANCEL, -1}}, {"PAUSE", {VK_PAUSE, -1}}};
    // Maps "F1".."F12" onto consecutive codes, so "F10" gives VK_F1 + 9, which is VK_F10.
    for (int f = 1; f <= 12; ++f) m["F" + std::to_string(f)] = {static_cast<std::uint32_t>(VK_F1 + f - 1), -1};
    return m;
  }();
  return names;
}

std::string Upper(std::string_view s) {
  std::string u(s);
  for (char& c : u) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return u;
}

// The virtual key of a typed character (letters, digits, blank; a few punctuation keys).
std::uint32_t VirtualKeyOf(unsigned char c) {
  // A letter's key is its upper-case code, in line with VK_A..VK_Z: 'q' gives 81. Digits and the
  // blank keep their own codes.
  if (std::isalpha(c)) return static_cast<std::uint32_t>(std::toupper(c));
  if (std::isdigit(c) || c == ' ') return c;
  if (c == '\\') return 220;
  // A character with no key gets 0, and Press then sends only its MsgChar, with no down or up.
  return 0;
}

// The messages of one key press: down, the character it types (as the keyboard would give
// it with these modifiers), up.
void Press(std::vector<Message>& out, std::uint32_t vk, int character, std::int64_t mods) {
  bool ctrl = mods & ModCtrl, alt = mods & ModAlt;
  if (vk) out.push_back({MsgKeyDown, vk, mods});
  // With Alt but no Ctrl, no character is sent.
  if (character >= 0 && (!alt || ctrl)) {
    int c = character;
    // Ctrl+letter turns into its control code: 'c' becomes 67 & 31 = 3.
    if (ctrl && std::isalpha(c)) c = std::toupper(c) & 31;
    else if (ctrl && c == '\\') c = 28;
    // Ctrl+Alt with a printable key types nothing (no AltGr characters here).
    if (!(ctrl && alt && character >= 32)) out.push_back({MsgChar, static_cast<std::uint64_t>(c & 0xFF), mods});
  }
  if (vk) out.push_back({MsgKeyUp, vk, mods});
}

bool KeyFromName(std::string_view name, std::int64_t mods, std::vector<Message>& out) {
  if (name.size() == 1) {
    unsigned char c = static_cast<unsigned char>(name[0]);
    // A lone upper-case character implies Shift, except with Ctrl, where the letter is lowered so
    // Ctrl+C and Ctrl+c both type 3.
    if (std::isupper(c) && !(mods & ModCtrl)) mods |= ModShift;
    Press(out, VirtualKeyOf(c), (mods & ModCtrl) && std::isalpha(c) ? std::tolower(c) : c, mods);
    return true;
  }
  // Names are looked up upper-cased, so "enter" and "Enter" match.
  auto it = Names().find(Upper(name));
  if (it == Names().end()) return false;
  Press(out, it->second.vk, it->second.character, mods);
  return true;
}

std::uint32_t SingleKey(std::string_view name) {
  // Used for down: and up: tokens. A character without a key gives 0, which the caller reports as
  // an unknown key.
  if (name.size() == 1) return VirtualKeyOf(static_cast<unsigned char>(name[0]));
  auto it = Names().find(Upper(name));
  return it == Names().end() ? 0 : it->second.vk;
}

}  // namespace

KeyScriptResult ParseKeyScript(std::string_view s) {
  KeyScriptResult r;
  int line = 1;
  int pendingWait = 0;
  // Clearing the steps means a caller gets either the whole script or only an error.
  auto fail = [&](const std::string& why) {
    r.error = "line " + std::to_string(line) + ": " + why;
    r.steps.clear();
    return r;
  };
  // Each new step takes the waits gathered before it, and the count then starts again from zero.
  auto add = [&](std::vector<Message> messages) {
    r.steps.push_back({pendingWait, std::move(messages)});
    pendingWait = 0;
  };
  std::size_t i = 0;
  while (i < s.size()) {
    char c = s[i];
    if (c == '\n') ++line;
    if (std::isspace(static_cast<unsigned char>(c))) {
      ++i;
      continue;
    }
    // Skips up to the newline but not past it, so the newline is still counted as a line.
    if (c == '#') {
      while (i < s.size() && s[i] != '\n') ++i;
      continue;
    }
    if (c == '"') {
      // The text ends at the next quote, so it cannot contain one.
      std::size_t end = s.find('"', i + 1);
      if (end == std::string_view::npos) return fail("unterminated \"text\"");
      std::string text = Utf8ToCp1252(s.substr(i + 1, end - i - 1));
      for (unsigned char ch : text) {
        std::vector<Message> m;
        // Each character becomes its own step, and upper-case ones get Shift.
        std::int64_t mods = std::isupper(ch) ? ModShift : 0;
        Press(m, VirtualKeyOf(ch), ch, mods);
        add(std::move(m));
      }
      i = end + 1;
      continue;
    }
    std::size_t end = i;
    while (end < s.size() && !std::isspace(static_cast<unsigned char>(s[end]))) ++end;
    std::string_view token = s.substr(i, end - i);
    i = end;
    std::string upper = Upper(token);
    // The prefix is tested on the upper-case copy, so "wait:" and "WAIT:" both match. The number
    // is read from the token as written.
    if (upper.rfind("WAIT:", 0) == 0) {
      int ms = 0;
      auto v = token.substr(5);
      auto [p, ec] = std::from_chars(v.data(), v.data() + v.size(), ms);
      // from_chars must consume everything after the colon, so "wait:10ms" and "wait:" both fail.
      if (ec != std::errc() || p != v.data() + v.size() || ms < 0) return fail("bad wait: " + std::string(token));
      // Waits in a row add up; a sum past what a wait can hold is a mistake in the script.
      if (ms > std::numeric_limits<int>::max() - pendingWait) return fail("wait too long: " + std::string(token));
      // For example, "wait:100 wait:50" delays the next step by 150 ms.
      pendingWait += ms;
      continue;
    }
    // A bare "Down" has no colon and goes on to the key path as the arrow key.
    if (upper.rfind("DOWN:", 0) == 0 || upper.rfind("UP:", 0) == 0) {
      bool down = upper[0] == 'D';
      std::string_view name = token.substr(down ? 5 : 3);
      std::uint32_t vk = SingleKey(name);
      if (!vk) return fail("unknown key: " + std::string(token));
      // This single transition carries no modifiers and no character.
      add({{down ? MsgKeyDown : MsgKeyUp, vk, 0}});
      continue;
    }
    std::int64_t mods = 0;
    std::string_view rest = token;
    for (;;) {
      std::size_t plus = rest.find('+');
      // A plus at the very end belongs to the key name. "Ctrl++" reads modifier CTRL and then the
      // key "+", which has no virtual key and so sends only its character.
      if (plus == std::string_view::npos || plus + 1 >= rest.size()) break;
      std::string mod = Upper(rest.substr(0, plus));
      if (mod == "CTRL") mods |= ModCtrl;
      else if (mod == "ALT") mods |= ModAlt;
      else if (mod == "SHIFT") mods |= ModShift;
      else return fail("unknown modifier: " + std::string(token));
      rest.remove_prefix(plus + 1);
    }
    std::vector<Message> m;
    if (!KeyFromName(rest, mods, m)) return fail("unknown key: " + std::string(token));
    add(std::move(m));
  }
  // A wait at the end of the script gets a step of its own with a MsgWake, so it is still waited
  // out before the script runs dry.
  if (pendingWait > 0) r.steps.push_back({pendingWait, {{MsgWake, 0, 0}}});
  return r;
}

}  // namespace falare::platform
