/*
 * Translates SDL keyboard events into the console's virtual key numbers, modifier bits and control
 * characters. VirtualKeyFor tries the key's typed symbol first, then falls back to its physical
 * scancode, so keys on layouts that type non-ASCII characters still get a number. The private
 * keypad and punctuation tables return 0 for "no match", which lets callers chain them.
 * CharacterFor and ControlCharacterFor turn a virtual key or symbol plus the bits from
 * ModifierBits into a character code or -1. TextAllowed decides, for an SDL modifier state,
 * whether text input should be accepted.
 */
#include "platform/linux/sdl_console_keys.h"

#include "platform/console_device.h"
#include "platform/message_queue.h"

namespace falare::platform::sdlkeys {

namespace {

// Virtual keys the console tables do not name but that still report presses and releases
// (a release of any key other than a letter or the space bar matters to Braille typing).
enum : std::uint32_t {
  VK_CLEAR = 12, VK_CAPITAL = 20, VK_SNAPSHOT = 44, VK_LWIN = 91, VK_RWIN = 92, VK_APPS = 93,
  VK_NUMPAD0 = 96, VK_MULTIPLY = 106, VK_ADD = 107, VK_SUBTRACT = 109, VK_DECIMAL = 110,
  VK_DIVIDE = 111, VK_F13 = 124, VK_NUMLOCK = 144, VK_SCROLL = 145, VK_OEM_1 = 186,
  VK_OEM_PLUS = 187, VK_OEM_COMMA = 188, VK_OEM_MINUS = 189, VK_OEM_PERIOD = 190,
  VK_OEM_2 = 191, VK_OEM_3 = 192, VK_ABNT_C1 = 193, VK_ABNT_C2 = 194, VK_OEM_4 = 219,
  VK_OEM_5 = 220, VK_OEM_6 = 221, VK_OEM_7 = 222, VK_OEM_102 = 226,
};

// Punctuation keys by the character they type on the layout.
std::uint32_t PunctuationKey(SDL_Keycode sym) {
  // Returns 0 for every other symbol, which VirtualKeyFor reads as no match and then tries the
  // key's position.
  switch (sym) {
    case ';': return VK_OEM_1;
    case '=': return VK_OEM_PLUS;
    case ',': return VK_OEM_COMMA;
    case '-': return VK_OEM_MINUS;
    case '.': return VK_OEM_PERIOD;
    case '/': return VK_OEM_2;
    case '`': return VK_OEM_3;
    case '[': return VK_OEM_4;
    case '\\': return VK_OEM_5;
    case ']': return VK_OEM_6;
    case '\'': return VK_OEM_7;
    default: return 0;
  }
}

// Punctuation keys by position, for layouts whose characters are not ASCII (ç on ABNT2).
std::uint32_t PunctuationPosition(SDL_Scancode sc) {
  // Both the backslash and non-US hash positions give VK_OEM_5, and 0 again means the position is
  // not punctuation.
  switch (sc) {
    case SDL_SCANCODE_SEMICOLON: return VK_OEM_1;
    case SDL_SCANCODE_EQUALS: return VK_OEM_PLUS;
    case SDL_SCANCODE_COMMA: return VK_OEM_COMMA;
    case SDL_SCANCODE_MINUS: return VK_OEM_MINUS;
    case SDL_SCANCODE_PERIOD: return VK_OEM_PERIOD;
    case SDL_SCANCODE_SLASH: return VK_OEM_2;
    case SDL_SCANCODE_GRAVE: return VK_OEM_3;
    case SDL_SCANCODE_LEFTBRACKET: return VK_OEM_4;
    case SDL_SCANCODE_BACKSLASH: return VK_OEM_5;
    case SDL_SCANCODE_RIGHTBRACKET: return VK_OEM_6;
    case SDL_SCANCODE_APOSTROPHE: return VK_OEM_7;
    case SDL_SCANCODE_NONUSBACKSLASH: return VK_OEM_102;
    case SDL_SCANCODE_NONUSHASH: return VK_OEM_5;
    case SDL_SCANCODE_INTERNATIONAL1: return VK_ABNT_C1;
    case SDL_SCANCODE_KP_COMMA: return VK_ABNT_C2;
    default: return 0;
  }
}

// Keypad keys: digits with Num Lock on, cursor keys with it off.
std::uint32_t KeypadKey(SDL_Keycode sym, bool numLock) {
  static constexpr SDL_Keycode kDigits[10] = {SDLK_KP_0, SDLK_KP_1, SDLK_KP_2, SDLK_KP_3,
                                              SDLK_KP_4, SDLK_KP_5, SDLK_KP_6, SDLK_KP_7,
                                              SDLK_KP_8, SDLK_KP_9};
  static constexpr std::uint32_t kCursor[10] = {VK_INSERT, VK_END,  VK_DOWN,  VK_NEXT,
                                                VK_LEFT,   VK_CLEAR, VK_RIGHT, VK_HOME,
                                                VK_UP,     VK_PRIOR};
  // The index is the digit itself, so keypad 4 gives VK_NUMPAD0 + 4 = 100 with Num Lock on, and
  // kCursor[4], VK_LEFT, with it off.
  for (int d = 0; d < 10; ++d)
    if (sym == kDigits[d]) return numLock ? static_cast<std::uint32_t>(VK_NUMPAD0 + d) : kCursor[d];
  switch (sym) {
    // The keypad period follows Num Lock the same way: decimal point when on, Delete when off.
    case SDLK_KP_PERIOD: return numLock ? std::uint32_t{VK_DECIMAL} : std::uint32_t{VK_DELETE};
    case SDLK_KP_ENTER: return VK_RETURN;
    case SDLK_KP_DIVIDE: return VK_DIVIDE;
    case SDLK_KP_MULTIPLY: return VK_MULTIPLY;
    case SDLK_KP_MINUS: return VK_SUBTRACT;
    case SDLK_KP_PLUS: return VK_ADD;
    default: return 0;
  }
}

}  // namespace

// KMOD_SHIFT, KMOD_CTRL and KMOD_ALT each cover both left and right keys, and lock keys add no
// bits.
std::int64_t ModifierBits(Uint16 mod) {
  std::int64_t bits = 0;
  if (mod & KMOD_SHIFT) bits |= ModShift;
  if (mod & KMOD_CTRL) bits |= ModCtrl;
  if (mod & KMOD_ALT) bits |= ModAlt;
  return bits;
}

std::uint32_t VirtualKeyFor(const SDL_Keysym& key, std::int64_t modifiers) {
  const SDL_Keycode sym = key.sym;
  const SDL_Scancode sc = key.scancode;
  // SDL reports letter keys as lower-case symbols whatever Shift does, so 'c' gives VK_A + 2.
  if (sym >= 'a' && sym <= 'z') return VK_A + static_cast<std::uint32_t>(sym - 'a');
  if (sym >= '0' && sym <= '9') return VK_0 + static_cast<std::uint32_t>(sym - '0');
  // Two ranges are needed because SDL's F13 to F24 keycodes do not follow on from F12.
  if (sym >= SDLK_F1 && sym <= SDLK_F12) return VK_F1 + static_cast<std::uint32_t>(sym - SDLK_F1);
  if (sym >= SDLK_F13 && sym <= SDLK_F24) return VK_F13 + static_cast<std::uint32_t>(sym - SDLK_F13);
  // Keypad keys are resolved before the switch. Num Lock is read from the key's own mod field, not
  // from the modifiers argument.
  if (std::uint32_t k = KeypadKey(sym, (key.mod & KMOD_NUM) != 0)) return k;
  switch (sym) {
    case SDLK_RETURN: case SDLK_RETURN2: return VK_RETURN;
    case SDLK_ESCAPE: return VK_ESCAPE;
    case SDLK_BACKSPACE: return VK_BACK;
    case SDLK_TAB: return VK_TAB;
    case SDLK_SPACE: return VK_SPACE;
    case SDLK_UP: return VK_UP;
    case SDLK_DOWN: return VK_DOWN;
    case SDLK_LEFT: return VK_LEFT;
    case SDLK_RIGHT: return VK_RIGHT;
    case SDLK_HOME: return VK_HOME;
    case SDLK_END: return VK_END;
    case SDLK_PAGEUP: return VK_PRIOR;
    case SDLK_PAGEDOWN: return VK_NEXT;
    case SDLK_INSERT: return VK_INSERT;
    case SDLK_DELETE: return VK_DELETE;
    case SDLK_LSHIFT: case SDLK_RSHIFT: return VK_SHIFT;
    case SDLK_LCTRL: case SDLK_RCTRL: return VK_CONTROL;
    case SDLK_LALT: case SDLK_RALT: return VK_MENU;
    // Ctrl+Break is the break key; Pause alone is the pause key.
    case SDLK_PAUSE: return (modifiers & ModCtrl) ? VK_CANCEL : VK_PAUSE;
    case SDLK_CANCEL: return VK_CANCEL;
    case SDLK_CAPSLOCK: return VK_CAPITAL;
    case SDLK_NUMLOCKCLEAR: return VK_NUMLOCK;
    case SDLK_SCROLLLOCK: return VK_SCROLL;
    case SDLK_PRINTSCREEN: return VK_SNAPSHOT;
    case SDLK_LGUI: return VK_LWIN;
    case SDLK_RGUI: return VK_RWIN;
    case SDLK_APPLICATION: return VK_APPS;
    default: break;
  }
  // Letter and digit keys of layouts whose keys type other characters keep their positions'
  // numbers, as Windows gives the digit row its digit keys on every layout.
  const bool asciiSym = sym > 32 && sym < 127;
  // A letter position that types a non-ASCII character, such as é, keeps that position's letter. A
  // position that types ASCII punctuation is instead left to PunctuationKey below.
  if (sc >= SDL_SCANCODE_A && sc <= SDL_SCANCODE_Z && !asciiSym)
    return VK_A + static_cast<std::uint32_t>(sc - SDL_SCANCODE_A);
  // SDL numbers the digit row 1 to 9 and then 0, so 0 is handled apart. SDL_SCANCODE_3 gives VK_0
  // + 3 whatever the key types.
  if (sc >= SDL_SCANCODE_1 && sc <= SDL_SCANCODE_9)
    return VK_0 + 1 + static_cast<std::uint32_t>(sc - SDL_SCANCODE_1);
  if (sc == SDL_SCANCODE_0) return VK_0;
  // The typed character wins over the position. The result is 0 when neither table knows the key.
  if (std::uint32_t k = PunctuationKey(sym)) return k;
  return PunctuationPosition(sc);
}

// Alt without Ctrl yields no character, while Ctrl with Alt (the AltGr combination) still reaches
// the table.
int CharacterFor(std::uint32_t virtualKey, std::int64_t modifiers) {
  const bool ctrl = modifiers & ModCtrl;
  const bool alt = modifiers & ModAlt;
  if (alt && !ctrl) return -1;
  switch (virtualKey) {
    case VK_RETURN: return 13;
    case VK_BACK: return 8;
    case VK_ESCAPE: return 27;
    // Ctrl+Tab gives no character.
    case VK_TAB: return ctrl ? -1 : 9;
    case VK_SPACE: return ctrl && !alt ? 32 : -1;  // text input gives the plain blank
    default: break;
  }
  // Ctrl with a letter gives a control code from 1 to 26, so Ctrl+C gives 3. With Ctrl and Alt
  // both held, letters give -1.
  if (ctrl && !alt && virtualKey >= VK_A && virtualKey <= VK_Z)
    return static_cast<int>(virtualKey - VK_A + 1);
  return -1;
}

int ControlCharacterFor(SDL_Keycode sym, std::int64_t modifiers) {
  if (!(modifiers & ModCtrl) || (modifiers & ModAlt)) return -1;
  switch (sym) {
    case '\\': return 28;
    case ']': return 29;
    default: return -1;
  }
}

// Text is refused while left Alt is held unless Ctrl is held too. Right Alt alone still allows
// text.
bool TextAllowed(Uint16 mod) { return !(mod & KMOD_LALT) || (mod & KMOD_CTRL); }

}  // namespace falare::platform::sdlkeys
