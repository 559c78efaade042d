// How the window console turns SDL key events into the console's key messages: virtual keys
// numbered as the keyboard tables expect, modifier bits, and the characters a key types when
// SDL gives no text for it (Enter, Backspace, Tab, Esc, Ctrl+letter).
#pragma once
#include <SDL.h>

#include <cstdint>

namespace falare::platform::sdlkeys {

// Modifier bits (ModShift, ModCtrl, ModAlt) of an SDL modifier state. AltGr is not Ctrl+Alt:
// the characters it types arrive as plain text.
std::int64_t ModifierBits(Uint16 mod);

// Virtual key of an SDL key; 0 when the key has none the console could use.
std::uint32_t VirtualKeyFor(const SDL_Keysym& key, std::int64_t modifiers);

// The character a key press types that SDL's text input never delivers; -1 when none
// (the ordinary characters come as text input).
int CharacterFor(std::uint32_t virtualKey, std::int64_t modifiers);

// The control character Ctrl with a punctuation key types, as Windows gives it: Ctrl+\ is 28
// (the line editor's touch tones), Ctrl+] 29; decided by the character the key types on the
// layout (ABNT2's backslash key is beside Z). -1 for other keys. SDL's text input drops these.
int ControlCharacterFor(SDL_Keycode sym, std::int64_t modifiers);

// Whether text typed with this SDL modifier state becomes characters: not with the left Alt
// without Ctrl. The right Alt is AltGr on most layouts (ABNT2: AltGr+Q types "/"), and SDL
// reports it as an Alt, so the characters it types are kept.
bool TextAllowed(Uint16 mod);

}  // namespace falare::platform::sdlkeys
