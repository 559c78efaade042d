/*
 * Implements EditLine with a per-call Editor. The Editor keeps the field as a string padded with
 * blanks to exactly the length limit, a 1-based cursor that may sit one past the limit, and view_,
 * the first text position shown. Run loops: it scrolls the view to the cursor, redraws, reads a
 * key, silences speech, then dispatches to ExtendedKey (after a 0 byte) or CharacterKey, and
 * either one returns false to end editing. Shift with extended keys anchors and extends a
 * selection that copy, paste and delete use. On exit the caller's string gets the text without
 * trailing blanks, and the key that ended editing is returned.
 */
#include "speech/frontend/line_editor.h"

#include <algorithm>
#include <vector>

#include "console/console.h"
#include "console/keyboard.h"
#include "console/review.h"
#include "console/time_reading.h"
#include "platform/message_queue.h"
#include "platform/text.h"
#include "speech/frontend/launch.h"
#include "speech/frontend/speech.h"
#include "speech/frontend/touch_tones.h"

namespace falare {

bool EchoTyping = true;

namespace {

bool IsBlank(char c) { return c == ' '; }
bool IsDigit(char c) { return c >= '0' && c <= '9'; }
// Letters of the word movements: A..Z, a..z and every code from 128 up.
bool IsLetter(char c) {
  auto u = static_cast<unsigned char>(c);
  return (u >= 'A' && u <= 'Z') || (u >= 'a' && u <= 'z') || u >= 128;
}

// One call of the editor: the padded text, the cursor and the view, all 1-based.
class Editor {
 public:
  Editor(std::string& text, int x, int y, int limit, int width, bool editable)
      : out_(text), x_(x), y_(y), limit_(limit), width_(width), editable_(editable) {
    // Longer text is cut and shorter text padded, so every position 1..limit_ can be indexed.
    // entry_ keeps this starting text for the restore key (21).
    text_ = text.substr(0, static_cast<std::size_t>(limit_));
    text_.resize(static_cast<std::size_t>(limit_), ' ');
    entry_ = text_;
  }

  std::uint8_t Run() {
    for (;;) {
      Scroll();
      Draw();
      MoveCursor(x_ + cursor_ - view_, y_);
      std::uint8_t key = GetKey();
      // Each key silences whatever the previous key was still saying before it is handled.
      StopSpeech();
      std::int64_t mods = LastKeyModifiers();
      shift_ = (mods & platform::ModShift) != 0;
      alt_ = (mods & platform::ModAlt) != 0;
      bool extended = key == 0;
      int code = key;
      if (extended) {
        code = GetKey();
        last_ = static_cast<std::uint8_t>(code);
        // After an extended 16, 17 or 18, one more byte decides. A non-zero byte is handled as an
        // ordinary character, while 0 means the real extended code follows.
        if (code == 16 || code == 17 || code == 18) {
          std::uint8_t next = GetKey();
          if (next != 0) {
            extended = false;
            code = next;
          } else {
            code = GetKey();
            last_ = static_cast<std::uint8_t>(code);
          }
        }
      }
      bool goOn = extended ? ExtendedKey(code) : CharacterKey(static_cast<std::uint8_t>(code));
      // Only the very first key of a call can trigger FirstKeyRule or the first-key clearing in
      // Paste.
      firstKey_ = false;
      if (!goOn) break;
    }
    // The field is redrawn from its first character, so a scrolled view is not left on screen.
    MoveCursor(x_, y_);
    ConsoleWrite(text_.substr(0, static_cast<std::size_t>(width_)));
    MoveCursor(x_, y_);
    std::size_t end = text_.find_last_not_of(' ');
    out_ = end == std::string::npos ? std::string() : text_.substr(0, end + 1);
    return last_;
  }

 private:
  // Positions outside 1..limit_ read as a blank, which lets the word scans run up to limit_+1
  // without extra checks.
  char At(int pos) const { return pos >= 1 && pos <= limit_ ? text_[static_cast<std::size_t>(pos - 1)] : ' '; }
  int LastNonBlank() const {
    std::size_t p = text_.find_last_not_of(' ');
    return p == std::string::npos ? 0 : static_cast<int>(p) + 1;
  }
  bool HasSelection() const { return selStart_ > 0 && selEnd_ > 0 && selStart_ != selEnd_; }
  int SelLow() const { return std::min(selStart_, selEnd_); }
  int SelHigh() const { return std::max(selStart_, selEnd_); }
  void ClearSelection() { selStart_ = selEnd_ = 0; }

  void Scroll() {
    // Keeps view_ <= cursor_ <= view_ + width_, so the cursor may stand just past the last shown
    // column. With width 10, cursor 11 keeps view 1, and cursor 12 moves the view to 2.
    if (cursor_ < view_) view_ = cursor_;
    if (view_ + width_ < cursor_) view_ = cursor_ - width_;
  }

  void Draw() {
    MoveCursor(x_, y_);
    // n counts the characters shown from view_. The selection [a, b) is clipped to them and drawn
    // on background 8, and the attribute is restored afterwards.
    int n = std::max(0, std::min(width_, limit_ - view_ + 1));
    std::string visible = text_.substr(static_cast<std::size_t>(view_ - 1), static_cast<std::size_t>(n));
    int a = HasSelection() ? std::max(SelLow(), view_) : 0;
    int b = HasSelection() ? std::min(SelHigh(), view_ + n) : 0;  // exclusive
    if (a < b) {
      std::uint8_t saved = TextAttribute;
      ConsoleWrite(visible.substr(0, static_cast<std::size_t>(a - view_)));
      SetBackgroundColour(8);
      ConsoleWrite(visible.substr(static_cast<std::size_t>(a - view_), static_cast<std::size_t>(b - a)));
      TextAttribute = saved;
      ConsoleWrite(visible.substr(static_cast<std::size_t>(b - view_)));
    } else {
      ConsoleWrite(visible);
    }
    // Clears the rest of the screen row whenever the shown part is narrower than the screen.
    if (n < ScreenColumns) ClearToLineEnd();
  }

  // Removes the character at the cursor, the text keeping its length.
  void DeleteAtCursor(bool announced) {
    if (!editable_) return;
    if (cursor_ > limit_) {
      PlayBeep();
      return;
    }
    char c = At(cursor_);
    // Erasing and then appending a blank keeps text_ at limit_ characters. The removed character
    // is spoken afterwards, preceded by "_DEL" when announced.
    text_.erase(static_cast<std::size_t>(cursor_ - 1), 1);
    text_.push_back(' ');
    Scroll();
    Draw();
    if (announced) PlayMessageFile("_DEL");
    SpeakCharacter(static_cast<std::uint8_t>(c));
  }

  void Insert(std::uint8_t c) {
    if (!editable_) return;
    if (cursor_ > limit_) {
      PlayBeep();
      return;
    }
    // Inserting and then dropping the last character keeps the length at limit_, so a character in
    // the final position is pushed out.
    text_.insert(static_cast<std::size_t>(cursor_ - 1), 1, static_cast<char>(c));
    text_.pop_back();
    ++cursor_;
    Scroll();
    Draw();
    MoveCursor(x_ + cursor_ - view_, y_);
    if (EchoTyping) SpeakCharacter(c);
  }

  void FirstKeyRule(std::uint8_t key) {
    if (!firstKey_) return;
    // Acts only on the first key, and only when the field already holds text at or after the
    // cursor. Two clicks warn, and a printable key in an editable field blanks the field so that
    // typing replaces the old value.
    bool nonBlankAhead = cursor_ <= limit_ && text_.find_first_not_of(' ', static_cast<std::size_t>(cursor_ - 1)) != std::string::npos;
    if (!nonBlankAhead) return;
    PlayClick();
    PlayClick();
    if (key >= 32 && editable_) text_.assign(static_cast<std::size_t>(limit_), ' ');
  }

  // Start of the word after the one at `pos` (silent); -1 when only blanks follow.
  int NextWordStart(int pos) const {
    // Skips the run the position starts in (digits, letters, or a single other character), then
    // the blanks. For "ab 12" from 1: a and b are skipped, the blank at 3 is skipped, and the
    // result is 4.
    int p = pos;
    if (p <= limit_ && !IsBlank(At(p))) {
      if (IsDigit(At(p))) {
        while (p <= limit_ && IsDigit(At(p))) ++p;
      } else if (IsLetter(At(p))) {
        while (p <= limit_ && IsLetter(At(p))) ++p;
      } else {
        ++p;
      }
    }
    while (p <= limit_ && IsBlank(At(p))) ++p;
    return p > limit_ ? -1 : p;
  }

  // Start of the word before `pos` (silent); 0 when there is none.
  int PreviousWordStart(int pos) const {
    // Steps back over blanks, then over a digit or letter run; any other character is a word of
    // its own. For "ab 12" from 4: the blank at 3 is skipped, the letter at 2 is found, and the
    // scan goes back to 1.
    int p = std::min(pos, limit_ + 1) - 1;
    while (p >= 1 && IsBlank(At(p))) --p;
    if (p < 1) return 0;
    if (IsDigit(At(p))) {
      while (p > 1 && IsDigit(At(p - 1))) --p;
    } else if (IsLetter(At(p))) {
      while (p > 1 && IsLetter(At(p - 1))) --p;
    }
    return p;
  }

  void NextWord() {
    int p = NextWordStart(cursor_);
    if (p < 0) {
      // When no word follows, the cursor lands just after the last non-blank character and a beep
      // sounds.
      cursor_ = LastNonBlank() + 1;
      PlayBeep();
    } else {
      cursor_ = p;
      PlayClick();
    }
  }

  void PreviousWord() {
    int p = PreviousWordStart(cursor_);
    if (p == 0) {
      cursor_ = 1;
      PlayBeep();
    } else {
      cursor_ = p;
      PlayClick();
    }
  }

  void DeleteWord() {
    if (!editable_) return;
    // From inside a word, the cursor first goes back to the word's start so the whole word goes.
    // The blanks up to the next word go too, and on the last word everything to the end of the
    // text. Only the first deletion plays "_DEL", though each removed character is spoken.
    if (cursor_ > 1 && !IsBlank(At(cursor_ - 1))) {
      int p = PreviousWordStart(cursor_);
      if (p > 0) cursor_ = p;
    }
    int a = cursor_;
    int b = NextWordStart(a);
    if (b < 0) b = std::max(LastNonBlank() + 1, a);
    for (int i = 0; i < b - a; ++i) DeleteAtCursor(i == 0);
  }

  void ReadToken() {
    int p = cursor_;
    while (p <= limit_ && IsBlank(At(p))) ++p;
    if (p > limit_) {
      PlayBeep();
      return;
    }
    char c = At(p);
    std::string token(1, c);
    int q = p + 1;
    // A '-' starts a number, so "-12" is read as one token. A letter run is spelled only when it
    // holds nothing but the listed consonants, so "BCD" is spelled and "BOX" is spoken. The cursor
    // ends just after the token.
    if (IsDigit(c) || c == '-') {
      while (q <= limit_ && IsDigit(At(q))) token += At(q++);
      SpeakText(token);
    } else if (IsLetter(c)) {
      while (q <= limit_ && IsLetter(At(q))) token += At(q++);
      std::string upper = UpperCaseLatin1(token);
      bool consonantsOnly = upper.find_first_not_of("BCDFGHJKLMNPQRSTVXZ") == std::string::npos;
      if (consonantsOnly) SpellText(token);
      else SpeakText(token);
    } else {
      SpellText(token);
    }
    cursor_ = q;
  }

  void OpenWordAtCursor() {
    int a = std::min(cursor_, limit_ + 1), b = a;  // [a, b)
    // On a blank straight after a word, that word is taken. The word is the blank-delimited run
    // around a.
    if (IsBlank(At(a)) && a > 1 && !IsBlank(At(a - 1))) a = b = a - 1;
    if (!IsBlank(At(a))) {
      while (a > 1 && !IsBlank(At(a - 1))) --a;
      while (b <= limit_ && !IsBlank(At(b))) ++b;
    }
    std::string word = a < b ? text_.substr(static_cast<std::size_t>(a - 1), static_cast<std::size_t>(b - a)) : "";
    const std::string_view trim = "\"(*-.<=>[_{";
    std::size_t s = word.find_first_not_of(trim);
    // Only the listed characters are stripped, from both ends, so *notes.txt. opens notes.txt.
    word = s == std::string::npos ? std::string() : word.substr(s, word.find_last_not_of(trim) - s + 1);
    if (word.empty()) PlayBeep();
    else OpenDocument(word);
  }

  void ChangeSpeed() {
    PlayMessageFile("_VELOC");
    std::uint8_t k;
    // Keys already waiting are drained, and the last one read is the choice; Esc or Enter cancels.
    // A digit key passes its value 0..9 to ChangeSpeechSpeed, and on failure the name it reports
    // as missing is spoken.
    do k = ReadKeyAndEcho();
    while (KeyWaiting());
    if (k == 27 || k == 13) return;
    if (std::string missing; !ChangeSpeechSpeed(k - 48, missing)) {
      PlayBeep();
      SpeakText(std::string("Velocidade mantida: falta o banco de dados de voz "_w) + missing);
    }
  }

  void Copy() {
    std::string s;
    if (HasSelection()) {
      s = text_.substr(static_cast<std::size_t>(SelLow() - 1), static_cast<std::size_t>(SelHigh() - SelLow()));
    } else {
      int end = LastNonBlank();
      // Without a selection, the whole text up to the last non-blank character is copied, with a
      // CRLF line end.
      s = text_.substr(0, static_cast<std::size_t>(end)) + "\r\n";
    }
    CopyToClipboard(s.c_str());
  }

  void Paste() {
    if (!editable_) return;
    // The zeroed buffer of limit_+1 bytes leaves room for limit_ characters plus the terminator.
    std::vector<char> buffer(static_cast<std::size_t>(limit_) + 1, '\0');
    PasteFromClipboard(buffer.data(), static_cast<int>(buffer.size()));
    std::string clip(buffer.data());
    // Only the first line of the clipboard is used.
    if (auto cut = clip.find_first_of("\r\n"); cut != std::string::npos) clip.resize(cut);
    // Control characters would be stored but never shown: a tab becomes a blank, the others go.
    std::string clean;
    for (char c : clip) {
      auto u = static_cast<unsigned char>(c);
      if (c == '\t') clean.push_back(' ');
      else if (u >= 32 && u != 127) clean.push_back(c);
    }
    clip = std::move(clean);
    if (clip.empty()) {
      PlayBeep();
      return;
    }
    if (firstKey_) {
      PlayClick();
      PlayClick();
      text_.assign(static_cast<std::size_t>(limit_), ' ');
    }
    if (HasSelection()) {
      cursor_ = SelLow();
      text_.erase(static_cast<std::size_t>(SelLow() - 1), static_cast<std::size_t>(SelHigh() - SelLow()));
    }
    // Worked case: limit 10, text "abc", cursor 4, clip "defghijkl". The insert and resize give
    // "abcdefghij", the selection covers 4..11 and the cursor ends at 11.
    cursor_ = std::min(cursor_, limit_ + 1);
    text_.insert(static_cast<std::size_t>(cursor_ - 1), clip);
    text_.resize(static_cast<std::size_t>(limit_), ' ');
    int end = std::min(cursor_ + static_cast<int>(clip.size()), limit_ + 1);
    selStart_ = cursor_;
    selEnd_ = end;
    cursor_ = end;
  }

  // The extended key table; false ends editing.
  bool ExtendedKey(int code) {
    // Shift anchors a selection at the cursor if none exists. Any other key except paste (254) and
    // copy (255) drops the selection.
    if (shift_) {
      if (selStart_ == 0) selStart_ = cursor_;
    } else if (code != 254 && code != 255) {
      ClearSelection();
    }
    last_ = static_cast<std::uint8_t>(code);
    bool goOn = true;
    switch (code) {
      case 59:
        if (alt_) {
          // With Alt, 59 ends editing and reports 104 instead.
          last_ = 104;
          goOn = false;
        } else {
          ReadToken();
        }
        break;
      case 62:
        EchoTyping = !EchoTyping;
        PlayMessageFile(EchoTyping ? "_FALACI" : "_FALDLG");
        break;
      case 66: SpeakCurrentTime(); break;
      case 70: OpenWordAtCursor(); break;
      case 71: cursor_ = 1; break;
      case 75:
        if (cursor_ <= 1) {
          PlayBeep();
        } else {
          --cursor_;
          SpeakCharacter(static_cast<std::uint8_t>(At(cursor_)));
        }
        break;
      case 77:
        if (cursor_ > limit_) {
          PlayBeep();
        } else {
          char c = At(cursor_);
          bool asciiLetter = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
          // With Alt on an ASCII letter, a recorded file named by the letter's code plays, so 'a'
          // plays "_FON97".
          if (alt_ && asciiLetter) PlayMessageFile("_FON" + std::to_string(static_cast<unsigned char>(c)));
          else SpeakCharacter(static_cast<std::uint8_t>(c));
          ++cursor_;
        }
        break;
      case 79: cursor_ = LastNonBlank() + 1; break;
      case 83:
        if (!HasSelection()) {
          DeleteAtCursor(true);
        } else if (editable_) {
          // Deleting a selection moves the cursor to its low end and removes its characters one at
          // a time, after a single "_DEL".
          int n = SelHigh() - SelLow();
          cursor_ = SelLow();
          ClearSelection();
          PlayMessageFile("_DEL");
          for (int i = 0; i < n; ++i) DeleteAtCursor(false);
        }
        break;
      case 94: {
        std::size_t end = text_.find_last_not_of(' ');
        SpeakText(end == std::string::npos ? std::string() : text_.substr(0, end + 1));
        break;
      }
      case 97: ChangeSpeed(); break;
      case 101: SpeakCurrentDate(); break;
      case 102:
        if (alt_) ReviewScreen();
        else goOn = false;
        break;
      case 115: PreviousWord(); break;
      case 116: NextWord(); break;
      case 254: Paste(); break;
      case 255: Copy(); break;
      default:
        // Codes 120..129 are ignored. Any other unknown extended code ends editing and is returned
        // to the caller.
        if (code >= 120 && code <= 129) break;
        goOn = false;
    }
    // With Shift held, the cursor's new place becomes the moving end of the selection.
    if (goOn && shift_) selEnd_ = cursor_;
    return goOn;
  }

  // The character key table; false ends editing.
  bool CharacterKey(std::uint8_t key) {
    // Copy (3) and paste (22) keep the selection; every other character key drops it.
    if (key != 3 && key != 22) ClearSelection();
    last_ = key;
    switch (key) {
      case 3: Copy(); break;
      case 22: Paste(); break;
      case 4:
        if (editable_ && cursor_ <= limit_) {
          std::fill(text_.begin() + (cursor_ - 1), text_.end(), ' ');
          PlayMessageFile("_APFCPO");
        } else if (editable_) {
          PlayBeep();  // past the end of a full field there is nothing to erase
        }
        break;
      case 8:
        if (cursor_ <= 1) {
          PlayBeep();
        } else {
          --cursor_;
          DeleteAtCursor(true);
        }
        break;
      case 9: case 10: case 13: case 27: return false;
      case 11: SpeakText(std::to_string(cursor_)); break;
      case 19:
        if (editable_) {
          // Text before the cursor is removed, and the rest slides to the start of the field.
          int n = std::min(cursor_ - 1, limit_);
          text_.erase(0, static_cast<std::size_t>(n));
          text_.resize(static_cast<std::size_t>(limit_), ' ');
          cursor_ = 1;
          PlayMessageFile("_APICPO");
        }
        break;
      case 21:
        if (editable_) {
          // Brings back the text as it was when this call began.
          text_ = entry_;
          cursor_ = 1;
          PlayBeep();
          PlayBeep();
          PlayBeep();
        }
        break;
      case 25:
        if (editable_) {
          text_.assign(static_cast<std::size_t>(limit_), ' ');
          PlayMessageFile("_CPOAPA");
          cursor_ = 1;
        }
        break;
      case 28:
        // The whole padded field is passed, trailing blanks included.
        PlayDtmf(text_);
        break;
      case 127: DeleteWord(); break;
      default:
        // Control codes not listed here are ignored, apart from the first-key clicks.
        FirstKeyRule(key);
        if (key >= 32) Insert(key);
    }
    return true;
  }

  std::string& out_;
  std::string text_, entry_;
  int x_, y_, limit_, width_;
  bool editable_;
  int cursor_ = 1, view_ = 1;
  bool firstKey_ = true;
  std::uint8_t last_ = ' ';
  int selStart_ = 0, selEnd_ = 0;
  bool shift_ = false, alt_ = false;
};

}  // namespace

std::uint8_t EditLine(std::string& text, int x, int y, int lengthLimit, int width, bool editable) {
  // Clamps every argument, so the width never exceeds the length limit or the columns left on the
  // row. Example: x 70 on 80 columns with width 20 gives width 11. On the row just below the text
  // window, a field that would reach past the window's width loses one column.
  int limit = std::clamp(lengthLimit, 1, MaxEditLength);
  x = std::clamp(x, 1, ScreenColumns);
  y = std::clamp(y, 1, ScreenRows);
  width = std::clamp(width, 1, limit);
  const int windowWidth = TextWindow.right - TextWindow.left + 1;
  if (y == TextWindow.bottom + 1 && x + width > windowWidth) --width;
  width = std::clamp(width, 1, ScreenColumns - x + 1);  // never wraps onto the next row
  Editor editor(text, x, y, limit, width, editable);
  return editor.Run();
}

}  // namespace falare
