// Spoken choice menus and screen forms drawn in the talking console. A menu is a list of items
// walked with the arrow keys and initials, each item announced when reached; the screen under
// it comes back exactly when it closes. A form is a column of labelled fields, each edited with
// the spoken line editor; the values go to their variables when the form ends.
#pragma once
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace falare {

// A menu item.
struct TOpcoes {
  std::int32_t number = 0;  // 1-based position at which it was added; returned when chosen
  std::string key;          // message key of a recording announcing it (may be empty)
  std::string text;         // shown and spoken
};

// Field kinds.
enum FieldKind : std::uint8_t { FieldText = 0, FieldInteger = 1, FieldYesNo = 3, FieldDecimal = 4 };

// The variable a field's value goes to when the form ends.
using FieldTarget = std::variant<std::monostate, std::string*, std::int32_t*, bool*, double*>;

// A form field.
struct TCampo {
  std::string key;      // recording announcing the field (empty: the label is spoken)
  std::string label;    // caption left of the value
  std::string value;    // the value as edited
  std::string options;  // choices separated by "|" (unused here)
  std::int32_t width = 0;
  std::uint8_t kind = FieldText;
  FieldTarget target;
};

inline constexpr int LabelWidth = 28;
inline constexpr int MaxFormFields = 200;

// Menu state (one menu at a time).
extern std::vector<TOpcoes> MenuItems;
extern int MenuItemCount;
extern int MenuLeft, MenuTop, MenuWidth, MenuFirstVisible;
extern std::string ChosenMenuText;

// Form state.
extern std::vector<TCampo> FormFields;
extern int FormFieldCount;
extern int FormTop;

void OpenMenu(int x, int y, int width, int height, int background);
void AddMenuItem(std::string_view key, std::string_view text);
// The chosen item's number, 0 after Esc or when the user left the list; the screen under the
// menu, the attribute and the cursor are restored.
int RunMenu();
// The key loop of a menu, starting on item `start` (0: above the first, waiting for a key).
int WalkMenu(int start);

void BeginForm();
// False (and the form is marked as refused) when the form already holds MaxFormFields fields.
bool AddFormField(std::string_view key, std::string_view label, std::string& target, int lengthLimit,
                  int width);
bool AddIntegerField(std::string_view key, std::string_view label, std::int32_t& value);
bool AddYesNoField(std::string_view key, std::string_view label, bool& value);
bool AddDecimalField(std::string_view key, std::string_view label, double& value, int width);
// A form's own keys: while a field has the cursor, an extended key that neither the line editor
// nor the form uses goes to this handler with the field's 1-based number; it may change the
// fields' values (FormFields) and answers whether it took the key (the values are then shown
// again). Set before RunForm, which clears it when the form ends.
using FormKeyHandler = std::function<bool(int code, int field)>;
void SetFormKeyHandler(FormKeyHandler handler);
// Lets the user move through the fields and edit them; stores the values; returns the last
// key (character code or extended code). A refused form says so and returns Esc (27).
std::uint8_t RunForm(bool editable);
// Makes `lines` rows of room below the cursor (scrolling at the bottom), cursor column kept.
void MakeRoom(int lines);

}  // namespace falare
