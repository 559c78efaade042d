/*
 * Provides two spoken, keyboard-driven widgets that keep their state in globals. A menu is opened
 * with OpenMenu, which saves the screen rectangle it will cover and clears the item list, and
 * AddMenuItem then numbers the items. WalkMenu highlights and announces items, returns the chosen
 * number and clears the items; RunMenu does the same and then restores the saved rectangle and
 * cursor. A form starts with BeginForm at the cursor row and gets fields bound to caller variables
 * through the Add*Field calls, plus an optional key handler. RunForm edits each field with
 * EditLine and scrolls the rows, then writes every value back through its typed pointer and clears
 * the form.
 */
#include "speech/frontend/menus.h"

#include <algorithm>
#include <charconv>
#include <cstdlib>

#include "console/console.h"
#include "console/keyboard.h"
#include "speech/frontend/line_editor.h"
#include "platform/text.h"
#include "speech/frontend/speech.h"

namespace falare {

std::vector<TOpcoes> MenuItems;
int MenuItemCount = 0;
int MenuLeft = 1, MenuTop = 1, MenuWidth = 1, MenuFirstVisible = 1;
std::string ChosenMenuText;

std::vector<TCampo> FormFields;
int FormFieldCount = 0;
int FormTop = 1;

namespace {

// What the menu saved when it opened.
struct SavedScreen {
  // chars and attrs hold the rectangle row by row, with right-left+1 cells per row.
  int left = 1, top = 1, right = 0, bottom = 0;
  std::vector<std::uint8_t> chars, attrs;
  int cursorColumn = 1, cursorRow = 1;
  std::uint8_t attribute = 0x0F;
};
SavedScreen Saved;
bool FormRefused = false;
FormKeyHandler FormKeys;

// The menu's last row: items stay inside the rectangle restored afterwards.
int MenuBottom() { return std::max(Saved.bottom, MenuTop); }

// A key as read: a character, or an extended code after the byte 0.
struct Key {
  int code = -1;
  bool extended = false;
};

Key ReadMenuKey() {
  Key k;
  std::uint8_t b = GetKey();
  StopSpeech();
  if (b == 0) {
    k.code = GetKey();
    k.extended = true;
  } else {
    k.code = b;
  }
  return k;
}

// Cuts or pads to exactly width characters; a negative width gives an empty string.
std::string Fit(std::string_view text, int width) {
  std::string s(text.substr(0, static_cast<std::size_t>(std::max(width, 0))));
  s.resize(static_cast<std::size_t>(std::max(width, 0)), ' ');
  return s;
}

// With MenuTop 5 and MenuFirstVisible 3, item 4 is drawn on row 6.
int ItemRow(int number) { return MenuTop + number - MenuFirstVisible; }

void DrawItem(int number, std::uint8_t colour) {
  if (number < 1 || number > MenuItemCount) return;
  int row = ItemRow(number);
  if (row < MenuTop || row > MenuBottom()) return;
  SetTextColour(colour);
  MoveCursor(MenuLeft, row);
  ConsoleWrite(Fit(MenuItems[number - 1].text, std::min(MenuWidth, ScreenColumns - MenuLeft + 1)));
}

void DrawVisibleItems() {
  for (int i = MenuFirstVisible; i <= MenuItemCount && ItemRow(i) <= MenuBottom(); ++i) DrawItem(i, 15);
}

void ScrollMenuTo(int current) {
  if (current < 1 || current > MenuItemCount) return;
  int before = MenuFirstVisible;
  if (current < MenuFirstVisible) MenuFirstVisible = current;
  else if (ItemRow(current) > MenuBottom()) MenuFirstVisible = current - (MenuBottom() - MenuTop);
  if (MenuFirstVisible != before) DrawVisibleItems();
}

bool IsSearchKey(int c) {
  // Control codes 1..26 also start a search.
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '*' ||
         c == '+' || c == '-' || c == '/' || (c >= 1 && c <= 26);
}

char Upper(char c) { return UpperCaseLatin1(std::string_view(&c, 1))[0]; }

// The plain capital an initial is found by: an accented letter (Windows-1252) counts as its
// base letter, so "a" finds "Áudio".
char SearchLetter(char c) {
  static constexpr char kBase[64 + 1] =
      "AAAAAAACEEEEIIII"      // C0..CF
      "DNOOOOO\x7fOUUUUYTS"   // D0..DF (D7 is the multiplication sign)
      "AAAAAAACEEEEIIII"      // E0..EF
      "DNOOOOO\x7fOUUUUYTY";  // F0..FF (F7 is the division sign)
  auto u = static_cast<unsigned char>(c);
  // Bytes from 0xC0 up are looked up in the table; all others go through UpperCaseLatin1.
  if (u >= 0xC0) return kBase[u - 0xC0];
  return Upper(c);
}

int SearchInitial(int current, int c) {
  // The search starts after the current item, or at the top when the position is past the end. It
  // does not wrap, and no match returns count+1, which WalkMenu treats as the place below the
  // list. Each item is matched by its first non-blank character.
  int from = current > MenuItemCount ? 1 : current + 1;
  char wanted = SearchLetter(static_cast<char>(c));
  for (int i = std::max(from, 1); i <= MenuItemCount; ++i) {
    const std::string& t = MenuItems[i - 1].text;
    std::size_t p = t.find_first_not_of(' ');
    if (p != std::string::npos && SearchLetter(t[p]) == wanted) return i;
  }
  return MenuItemCount + 1;
}

void AnnounceItem(const TOpcoes& item, bool spell) {
  // Spelling is requested by extended key 77. Otherwise a recorded message named by the item's key
  // plays when it exists, and failing that the text is spoken.
  if (spell) SpellText(item.text);
  else if (!item.key.empty() && MessageFileExists(item.key)) PlayMessageFile(item.key);
  else SpeakText(item.text);
}

}  // namespace

void OpenMenu(int x, int y, int width, int height, int background) {
  Saved = {};
  Saved.cursorColumn = CursorColumn();
  Saved.cursorRow = CursorRow();
  width = std::clamp(width, 1, ScreenColumns);
  height = std::max(height, 1);
  // Keeps the rectangle on screen: x 70 with width 20 on 80 columns moves to 60, and a menu too
  // tall for the rows below y is moved up.
  if (x + width > ScreenColumns) x = ScreenColumns - width;
  x = std::clamp(x, 1, ScreenColumns);
  if (ScreenRows < y + height) y = ScreenRows - height + 1;
  y = std::clamp(y, 1, ScreenRows);
  Saved.attribute = TextAttribute;
  SetBackgroundColour(static_cast<std::uint8_t>(background & 15));
  MenuLeft = x;
  MenuTop = y;
  MenuWidth = width;
  MenuFirstVisible = 1;
  // Items added before OpenMenu are discarded here, so they must be added after it.
  MenuItems.clear();
  MenuItemCount = 0;
  Saved.left = x;
  Saved.top = y;
  Saved.right = std::min(x + width - 1, ScreenColumns);
  Saved.bottom = std::min(y + height - 1, ScreenRows);
  for (int row = Saved.top; row <= Saved.bottom; ++row)
    for (int col = Saved.left; col <= Saved.right; ++col) {
      Saved.chars.push_back(ScreenCharAt(col, row));
      Saved.attrs.push_back(ScreenAttributeAt(col, row));
    }
}

void AddMenuItem(std::string_view key, std::string_view text) {
  // Grows the capacity in steps of 100 items.
  if (MenuItems.size() == MenuItems.capacity()) MenuItems.reserve(MenuItems.size() + 100);
  ++MenuItemCount;
  MenuItems.push_back({MenuItemCount, std::string(key), std::string(text)});
}

int WalkMenu(int start) {
  ChosenMenuText.clear();
  const int count = MenuItemCount;
  // With start 0, a key is read before anything is announced. Any other start announces that item
  // first, because the default key matches no branch.
  int current = std::clamp(start, 0, count + 1);
  SetTextColour(15);
  DrawVisibleItems();
  ScrollMenuTo(current);
  Key key;
  if (current == 0) key = ReadMenuKey();
  bool finish = false;
  for (;;) {
    // Repaints the previous item in the normal colour before the key moves the highlight.
    DrawItem(current, 15);
    if (key.extended) {
      switch (key.code) {
        case 71: case 132: current = 1; break;
        case 79: case 118: current = count; break;
        case 72: current -= 1; break;
        case 80: current += 1; break;
        case 73: current -= 10; break;
        case 81: current += 10; break;
        default: break;
      }
    } else if (key.code == 27) {
      finish = true;
    } else if (key.code == 13) {
      // Enter on the empty place above or below the list (after a stray letter, or Up on the
      // first item) beeps and stays: only Esc gives up.
      finish = (current >= 1 && current <= count) || count == 0;
    } else if (IsSearchKey(key.code)) {
      current = SearchInitial(current, key.code);
    }
    // Positions 0 and count+1 stand for the places above and below the list. Paging up 10 from
    // item 3 lands on 0 with a beep, not on item 1.
    current = std::clamp(current, 0, count + 1);
    if (current == 0 || current == count + 1) {
      PlayBeep();
    } else if (!finish) {
      ScrollMenuTo(current);
      DrawItem(current, 14);
      MoveCursor(MenuLeft, ItemRow(current));
      AnnounceItem(MenuItems[current - 1], key.extended && key.code == 77);
    }
    if (finish) break;
    key = ReadMenuKey();
  }
  int result = 0;
  // Esc gives 0 even when an item is highlighted. Otherwise the chosen item's number is returned
  // and its text stored in ChosenMenuText.
  if (current >= 1 && current <= count && key.code != 27) {
    DrawItem(current, 14);
    SetTextColour(15);
    result = current;
    ChosenMenuText = MenuItems[current - 1].text;
  }
  MoveCursor(1, std::min(MenuTop + count, ScreenRows));
  // The item list is emptied here, but the saved rectangle stays for RunMenu.
  MenuItems.clear();
  MenuItemCount = 0;
  return result;
}

int RunMenu() {
  int result = WalkMenu(1);
  const int width = Saved.right - Saved.left + 1;
  // Restores the rectangle saved by the latest OpenMenu, which must therefore come before each
  // RunMenu. Cells of equal attribute are written as one run, with the low nibble as text colour
  // and the high nibble as background.
  for (int row = Saved.top; row <= Saved.bottom && width > 0; ++row) {
    std::size_t base = static_cast<std::size_t>((row - Saved.top) * width);
    MoveCursor(Saved.left, row);
    int col = 0;
    while (col < width) {
      std::uint8_t attr = Saved.attrs[base + col];
      int end = col;
      while (end < width && Saved.attrs[base + end] == attr) ++end;
      SetTextColour(attr & 15);
      SetBackgroundColour(attr >> 4);
      ConsoleWrite(reinterpret_cast<const char*>(&Saved.chars[base + col]), static_cast<std::uint16_t>(end - col));
      col = end;
    }
  }
  Saved.chars.clear();
  Saved.attrs.clear();
  TextAttribute = Saved.attribute;
  MoveCursor(Saved.cursorColumn, Saved.cursorRow);
  return result;
}

// ---- Forms ----

namespace {

int DisplayWidth(const TCampo& f) {
  int w = std::max(f.width, 1);
  // Caps the value so that label plus value stops short of the last screen column.
  if (w + LabelWidth >= ScreenColumns) w = ScreenColumns - 1 - LabelWidth;
  return w;
}

void DrawCaption(const TCampo& f, int row) {
  std::uint8_t saved = TextAttribute;
  // The label, cut to LabelWidth-1 characters and followed by a blank, is right-aligned in
  // LabelWidth columns on background 4.
  std::string label = f.label.substr(0, LabelWidth - 1) + " ";
  std::string caption(static_cast<std::size_t>(LabelWidth) - label.size(), ' ');
  caption += label;
  MoveCursor(1, row);
  SetBackgroundColour(4);
  ConsoleWrite(caption);
  TextAttribute = saved;
}

void DrawValue(const TCampo& f, int row) {
  std::uint8_t saved = TextAttribute;
  MoveCursor(LabelWidth + 1, row);
  SetBackgroundColour(0);
  ConsoleWrite(Fit(f.value, DisplayWidth(f)));
  ClearToLineEnd();
  TextAttribute = saved;
}

// With FormTop 3 and offset 2, field 5 sits on row 5.
int FieldRow(int i, int offset) { return FormTop + i - 1 - offset; }

void DrawFields(int offset) {
  for (int i = 1; i <= FormFieldCount; ++i) {
    int row = FieldRow(i, offset);
    // Rows above FormTop or below the screen are not drawn.
    if (row < FormTop || row > ScreenRows) continue;
    DrawCaption(FormFields[i - 1], row);
    DrawValue(FormFields[i - 1], row);
  }
}

std::string Trim(const std::string& s) {
  std::size_t a = s.find_first_not_of(' ');
  if (a == std::string::npos) return {};
  std::size_t b = s.find_last_not_of(' ');
  return s.substr(a, b - a + 1);
}

// Digits read until the first character that does not belong to the number; 0 when none.
std::int32_t LeadingInteger(const std::string& s) {
  long long v = 0;
  std::size_t i = 0;
  bool negative = false;
  if (i < s.size() && (s[i] == '-' || s[i] == '+')) negative = s[i++] == '-';
  for (; i < s.size() && s[i] >= '0' && s[i] <= '9'; ++i) {
    v = v * 10 + (s[i] - '0');
    // Saturating at 2^31 lets a negative value reach INT32_MIN, while positive values clamp to
    // INT32_MAX. Examples: "12ab" gives 12, "abc" gives 0 and "-99999999999" gives -2147483648.
    if (v > 2147483648LL) v = 2147483648LL;
  }
  if (negative) v = -v;
  return static_cast<std::int32_t>(std::clamp<long long>(v, INT32_MIN, INT32_MAX));
}

double LeadingDecimal(std::string s) {
  // A comma decimal mark is accepted, so "3,5" gives 3.5. A leading '+' is skipped because
  // from_chars does not accept it, and text that does not parse leaves 0.
  if (auto comma = s.find(','); comma != std::string::npos) s[comma] = '.';
  double v = 0;
  const char* b = s.data();
  if (!s.empty() && s[0] == '+') ++b;
  std::from_chars(b, s.data() + s.size(), v);
  return v;
}

void StoreField(TCampo& f) {
  // Non-text fields are trimmed first, so leading blanks do not stop the number parsers.
  if (f.kind != FieldText) f.value = Trim(f.value);
  if (auto p = std::get_if<std::string*>(&f.target)) {
    **p = f.value;
  } else if (auto p = std::get_if<std::int32_t*>(&f.target)) {
    **p = LeadingInteger(f.value);
  } else if (auto p = std::get_if<bool*>(&f.target)) {
    // An answer starting with any letter other than N or n means yes, so "Não" gives false and
    // "Sim" true. An empty answer leaves the variable unchanged.
    if (!f.value.empty()) **p = Upper(f.value[0]) != 'N';
  } else if (auto p = std::get_if<double*>(&f.target)) {
    **p = LeadingDecimal(f.value);
  }
}

bool AddField(TCampo field) {
  if (FormFieldCount >= MaxFormFields) {
    // A refusal sticks until RunForm or BeginForm, and RunForm then drops the whole form and
    // returns 27.
    FormRefused = true;
    return false;
  }
  FormFields.push_back(std::move(field));
  ++FormFieldCount;
  return true;
}

}  // namespace

void BeginForm() {
  FormFields.clear();
  FormFieldCount = 0;
  FormRefused = false;
  // The form is drawn from the cursor's current row downwards.
  FormTop = CursorRow();
}

bool AddFormField(std::string_view key, std::string_view label, std::string& target, int lengthLimit, int width) {
  TCampo f;
  f.key = key;
  f.label = label;
  // The value is copied now and written back to target only when RunForm ends.
  f.value = target;
  f.width = std::clamp(width, 1, MaxEditLength);
  f.kind = FieldText;
  f.target = &target;
  return AddField(std::move(f));
}

bool AddIntegerField(std::string_view key, std::string_view label, std::int32_t& value) {
  // Integer fields take up to 10 characters, and yes/no fields 3.
  TCampo f{std::string(key), std::string(label), std::to_string(value), {}, 10, FieldInteger, &value};
  return AddField(std::move(f));
}

bool AddYesNoField(std::string_view key, std::string_view label, bool& value) {
  TCampo f{std::string(key), std::string(label), std::string(value ? "Sim"_w : "Não"_w), {}, 3, FieldYesNo, &value};
  return AddField(std::move(f));
}

bool AddDecimalField(std::string_view key, std::string_view label, double& value, int width) {
  // std::to_string writes six decimals, which are trimmed here: 2.5 becomes "2.5", 3.0 becomes "3"
  // and 0.0 becomes "0".
  std::string text = std::to_string(value);
  while (text.size() > 1 && text.back() == '0') text.pop_back();
  if (!text.empty() && text.back() == '.') text.pop_back();
  TCampo f{std::string(key), std::string(label), text, {}, std::clamp(width, 1, MaxEditLength), FieldDecimal, &value};
  return AddField(std::move(f));
}

// The handler gets the extended codes RunForm does not use, together with the field number, and
// returning true redraws all fields. RunForm clears the handler on exit.
void SetFormKeyHandler(FormKeyHandler handler) { FormKeys = std::move(handler); }

std::uint8_t RunForm(bool editable) {
  if (FormRefused) {
    FormRefused = false;
    FormKeys = nullptr;
    FormFields.clear();
    FormFieldCount = 0;
    WriteLineAndSpeak("Formulário recusado: mais de 200 campos."_w);
    return 27;
  }
  const int count = FormFieldCount;
  int current = 1;
  int offset = 0;
  // This is the furthest the form ever scrolls. With 25 rows, FormTop 20 and 10 fields it is 4,
  // which puts field 10 on row 25.
  const int largestOffset = count - (ScreenRows - FormTop) - 1;
  DrawFields(offset);
  // Keys already waiting were typed for this form (a user who knows the dialogue types
  // ahead): they are kept for its first field.
  Key key;
  std::uint8_t last = 0;
  for (;;) {
    if (current == 0 || current == count + 1) {
      // Positions 0 and count+1 are the places above the first field and below the last; they beep
      // and read a key directly. An empty form starts there.
      MoveCursor(1, current == 0 ? FormTop : std::max(FieldRow(count, offset), 1));
      PlayBeep();
      key = ReadMenuKey();
    } else {
      TCampo& f = FormFields[current - 1];
      int row = FieldRow(current, offset);
      DrawCaption(f, row);
      std::uint8_t saved = TextAttribute;
      SetBackgroundColour(0);
      SetTextColour(14);
      MoveCursor(LabelWidth + 1, row);
      ConsoleWrite(Fit(f.value, DisplayWidth(f)));
      // Announces the label, as a recorded message when one exists, waits for it to finish, then
      // speaks the current value before editing.
      if (!f.key.empty() && MessageFileExists(f.key)) PlayMessageFile(f.key);
      else SpeakText(f.label);
      while (SpeechActive()) WaitMessage();
      SpeakText(f.value);
      std::uint8_t k = EditLine(f.value, LabelWidth + 1, row, f.width, DisplayWidth(f), editable);
      key.code = k;
      // EditLine returns either a plain ending character (9, 10, 13 or 27) or an extended code, so
      // anything else is treated as extended.
      key.extended = !(k == 9 || k == 10 || k == 13 || k == 27);
      TextAttribute = saved;
      DrawValue(f, row);
    }
    last = static_cast<std::uint8_t>(key.code);
    bool finish = false;
    if (!key.extended) {
      // 10 leaves the position unchanged, so the same field is edited again.
      if (key.code == 9 || key.code == 13) current += 1;
      else if (key.code == 27) finish = true;
    } else {
      switch (key.code) {
        case 80: current += 1; break;
        case 72: current -= 1; break;
        case 113: current = 1; break;
        case 114: current = count; break;
        case 73: case 81: finish = true; break;
        default:
          if (FormKeys && current >= 1 && current <= count && FormKeys(key.code, current)) DrawFields(offset);
          break;
      }
    }
    if (finish) break;
    current = std::clamp(current, 0, count + 1);
    bool redraw = false;
    // Adjusts offset so the current row lies between FormTop and the last screen row.
    while (FieldRow(current, offset) > ScreenRows && offset < largestOffset) {
      ++offset;
      redraw = true;
    }
    while (FieldRow(current, offset) < FormTop && offset > 0) {
      --offset;
      redraw = true;
    }
    if (redraw) DrawFields(offset);
  }
  FormKeys = nullptr;
  // Every way out, Esc included, writes all fields back; the returned key lets the caller tell
  // them apart.
  for (TCampo& f : FormFields) StoreField(f);
  MoveCursor(1, std::clamp(FormTop + count - offset, 1, ScreenRows));
  FormFields.clear();
  FormFieldCount = 0;
  return last;
}

void MakeRoom(int lines) {
  if (lines < 1) return;
  int column = CursorColumn();
  // When the newlines scroll the screen, the cursor goes back up by lines rows in its own column
  // onto the freed rows. On row 10 of 25 it simply returns to row 10, while on row 25 with 3 lines
  // it ends on row 22.
  for (int i = 0; i < lines; ++i) ConsoleWrite("\n", 1);
  MoveCursor(column, CursorRow() - lines);
}

}  // namespace falare
