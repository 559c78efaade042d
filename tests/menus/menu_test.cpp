/*
 * Tests speech menus on the headless console. Each test queues a key script, opens a menu at a
 * column and row with a width and item count, adds items, and runs it. RunMenu returns the chosen
 * item's 1-based number, or 0 on Esc, and sets ChosenMenuText. Announcements are read back from
 * the speech log after Mark. Checks cover how items are announced, how the menu box is placed on
 * the screen, how it scrolls, and that the screen, attribute and cursor are restored.
 */
#include "speech/frontend/menus.h"
#include "speech/frontend/speech.h"
#include "platform/text.h"

#include "ui_fixture.h"

namespace falare::testing {
namespace {

using MenuTest = UiTest;

// Items get an empty recording name, so each one is announced as text.
void AddItems(std::initializer_list<const char*> texts) {
  for (const char* t : texts) AddMenuItem("", t);
}

TEST_F(MenuTest, OneItemMenuWaitsForEnterOrEsc) {
  struct Case {
    const char* script;
    int result;
    const char* chosen;
  } cases[] = {{"Enter", 1, "Alfa"}, {"Esc", 0, ""}, {"Down Up Enter", 1, "Alfa"}, {"Up Up Down Esc", 0, ""},
               // Enter off the list beeps and stays; only Esc gives up.
               {"Down Enter Esc", 0, ""}, {"Down Enter Up Enter", 1, "Alfa"}, {"Up Enter Down Enter", 1, "Alfa"},
               {"x Enter Esc", 0, ""}, {"x Enter Up Enter", 1, "Alfa"}};
  // Opening the menu always announces its first item. Down or an unmatched letter such as 'x'
  // leaves the list: Enter there beeps and stays, and Up or Down brings back "Alfa".
  for (const auto& c : cases) {
    Start(c.script);
    Mark();
    OpenMenu(1, 1, 20, 1, 4);
    AddItems({"Alfa"});
    EXPECT_EQ(RunMenu(), c.result) << c.script;
    EXPECT_EQ(ChosenMenuText, c.chosen) << c.script;
    EXPECT_EQ(Spoken().front(), "text: Alfa") << c.script;
  }
}

TEST_F(MenuTest, EnterOffTheListBeepsAndStays) {
  Start("Down Down Down Enter Up Enter");
  Mark();
  OpenMenu(1, 1, 20, 2, 4);
  AddItems({"Alfa", "Beta"});
  EXPECT_EQ(RunMenu(), 2);
  // Down past "Beta" beeps, and Enter off the list beeps again. One Up then lands on "Beta", the
  // item chosen.
  EXPECT_EQ(Spoken(), (std::vector<std::string>{"text: Alfa", "text: Beta", "beep", "beep", "beep", "text: Beta"}));
}

TEST_F(MenuTest, RepeatedInitialsCycleThenBeep) {
  Start("a a a a A Enter");
  Mark();
  OpenMenu(1, 1, 20, 5, 4);
  AddItems({"Alfa", "Beta", "  azul", "Amora", "Cinza"});
  EXPECT_EQ(RunMenu(), 3);
  // Initials skip leading spaces ("  azul") and ignore case. The presses give azul, Amora, then a
  // beep after the last match, after which the search starts over from the top (Alfa, azul). The
  // result is 3, "  azul".
  EXPECT_EQ(Spoken(), (std::vector<std::string>{"text: Alfa", "text: azul", "text: Amora", "beep", "text: Alfa",
                                                "text: azul"}));
}

// An accented initial is found by its plain letter, typed in either case.
TEST_F(MenuTest, PlainLetterFindsAnAccentedInitial) {
  struct Case {
    const char* script;
    int result;
  } cases[] = {{"a Enter", 2}, {"A Enter", 2}, {"e Enter", 3}, {"c Enter", 4}, {"o Enter", 5}, {"a a Enter", 6},
               {"x Enter Esc", 0}};
  for (const auto& c : cases) {
    Start(c.script);
    OpenMenu(1, 1, 20, 6, 4);
    for (std::string_view t : {"Mixer"_w, "Áudio"_w, "  édito"_w, "Çapa"_w, "Ônibus"_w, "àqui"_w}) AddMenuItem("", t);
    // 'a' finds "Áudio" (item 2), and a second 'a' finds the lowercase "àqui" (item 6). 'e' finds
    // "  édito" despite its leading spaces. 'x' matches nothing, so only Esc ends the menu, with
    // 0.
    EXPECT_EQ(RunMenu(), c.result) << c.script;
  }
}

TEST_F(MenuTest, RecordingAnnouncesWhenItExists) {
  std::filesystem::create_directories(dir_ / "msg");
  std::ofstream(dir_ / "msg" / "MXUM.wav") << "x";
  Start("Down Enter");
  // The recording is looked up as MessageDirectory plus the item's name plus ".wav". "MXDOIS" has
  // no file, so it falls back to its text.
  MessageDirectory = (dir_ / "msg").string() + "\\";
  Mark();
  OpenMenu(1, 1, 20, 2, 4);
  AddMenuItem("MXUM", "Um");
  AddMenuItem("MXDOIS", "Dois");
  EXPECT_EQ(RunMenu(), 2);
  EXPECT_EQ(Spoken(), (std::vector<std::string>{"file: MXUM.wav", "text: Dois"}));
}

TEST_F(MenuTest, RightSpellsTheItem) {
  Start("Right Enter");
  OpenMenu(1, 1, 20, 1, 4);
  AddItems({"Ok"});
  Mark();
  EXPECT_EQ(RunMenu(), 1);
  // Right spells the item one character at a time, through the letters directory's recordings
  // named by character code ('O' is 79, 'k' is 107).
  EXPECT_EQ(Spoken(), (std::vector<std::string>{"text: Ok", "file: _79.wav", "file: _107.wav"}));
}

TEST_F(MenuTest, MenuNearTheBottomMovesUpAndTheScreenComesBack) {
  Start("Down Down Enter");
  // A patterned screen with several attributes.
  for (int r = 1; r <= ScreenRows; ++r) {
    SetTextColour(static_cast<std::uint8_t>(r % 16));
    SetBackgroundColour(static_cast<std::uint8_t>(r % 8));
    // Every row gets its own character and attribute, so any cell the menu overwrote or failed to
    // restore shows up.
    WriteAt(1, r, std::string(ScreenColumns, static_cast<char>('A' + r % 26)));
  }
  MoveCursor(5, 24);
  OpenMenu(5, 24, 30, 3, 4);
  // Three rows starting at row 24 would pass row 25, so the menu is moved up to rows 23 to 25.
  EXPECT_EQ(MenuTop, 23);
  AddItems({"Um", "Dois", "Tres"});
  // WalkMenu leaves the menu on screen, so its rows and colours can be checked after the choice.
  EXPECT_EQ(WalkMenu(1), 3);
  EXPECT_EQ(Row(25).substr(4, 4), "Tres");
  // The chosen item is drawn 0x4E and the others 0x4F: the same background nibble, with a
  // different foreground.
  EXPECT_EQ(ScreenAttributeAt(5, 25), 0x4E);  // chosen item: yellow on red
  EXPECT_EQ(ScreenAttributeAt(5, 23), 0x4F);
  EXPECT_EQ(Row(22).substr(4, 4), std::string(4, 'A' + 22 % 26));  // above the menu untouched
}

TEST_F(MenuTest, RunMenuRestoresScreenAttributeAndCursor) {
  Start("End Enter");
  for (int r = 1; r <= ScreenRows; ++r) {
    SetTextColour(static_cast<std::uint8_t>(r % 16));
    SetBackgroundColour(static_cast<std::uint8_t>((r / 3) % 8));
    WriteAt(1, r, std::string(ScreenColumns, static_cast<char>('a' + r % 26)));
  }
  std::vector<std::uint8_t> before;
  for (int r = 1; r <= ScreenRows; ++r)
    for (int c = 1; c <= ScreenColumns; ++c) {
      before.push_back(ScreenCharAt(c, r));
      before.push_back(ScreenAttributeAt(c, r));
    }
  SetTextColour(2);
  SetBackgroundColour(0);
  const std::uint8_t attribute = TextAttribute;
  MoveCursor(60, 20);
  // A width of 30 from column 60 is moved left to 50. Eight rows from row 20 are moved up to 18,
  // so the last item sits on row 25.
  OpenMenu(60, 20, 30, 8, 5);  // too wide and too low: moved left and up
  EXPECT_EQ(MenuLeft, 50);
  EXPECT_EQ(MenuTop, 18);
  AddItems({"um", "dois", "tres", "quatro", "cinco", "seis", "sete", "oito"});
  EXPECT_EQ(RunMenu(), 8);
  std::vector<std::uint8_t> after;
  for (int r = 1; r <= ScreenRows; ++r)
    for (int c = 1; c <= ScreenColumns; ++c) {
      after.push_back(ScreenCharAt(c, r));
      after.push_back(ScreenAttributeAt(c, r));
    }
  // Every character and attribute under the menu is put back.
  EXPECT_EQ(after, before);
  EXPECT_EQ(TextAttribute, attribute);
  EXPECT_EQ(CursorColumn(), 60);
  EXPECT_EQ(CursorRow(), 20);
}

TEST_F(MenuTest, TallMenuStartsOnRowOneAndScrolls) {
  Start("End PgUp Up Home Enter");
  // Forty items cannot fit below row 10, so the menu starts on row 1.
  OpenMenu(1, 10, 20, 40, 4);
  EXPECT_EQ(MenuTop, 1);
  auto name = [](int i) { return std::string("Item ") + static_cast<char>('a' + i / 26) + static_cast<char>('a' + i % 26); };
  for (int i = 1; i <= 40; ++i) AddMenuItem("", name(i));
  Mark();
  // End shows item 40 on the last row; PgUp goes to 30 (still visible); Up to 29; Home to 1.
  EXPECT_EQ(WalkMenu(1), 1);
  EXPECT_EQ(Row(1).substr(0, 7), name(1));
  EXPECT_EQ(Spoken(), (std::vector<std::string>{"text: " + name(1), "text: " + name(40), "text: " + name(30),
                                                "text: " + name(29), "text: " + name(1)}));
}

TEST_F(MenuTest, ScrollingShowsTheItemOnTheLastRow) {
  Start("End Enter");
  OpenMenu(1, 1, 20, 40, 4);
  for (int i = 1; i <= 40; ++i) AddMenuItem("", "Item " + std::to_string(i));
  EXPECT_EQ(WalkMenu(1), 40);
  // End on 40 items with 25 visible rows scrolls to 40 - 25 + 1 = 16 as the first item shown.
  EXPECT_EQ(MenuFirstVisible, 16);
  EXPECT_EQ(Row(25).substr(0, 7), "Item 40");
  EXPECT_EQ(Row(1).substr(0, 7), "Item 16");
}

TEST_F(MenuTest, ManyItemsHaveNoFixedLimit) {
  Start("End Enter");
  OpenMenu(1, 1, 20, 25, 4);
  for (int i = 1; i <= 1000; ++i) AddMenuItem("", "N" + std::to_string(i));
  // The 1000th item can still be reached and chosen.
  EXPECT_EQ(RunMenu(), 1000);
  EXPECT_EQ(ChosenMenuText, "N1000");
}

TEST_F(MenuTest, MakeRoomScrollsAtTheBottom) {
  Start("");
  WriteAt(1, 25, "fim");
  MoveCursor(7, 25);
  MakeRoom(4);
  // From row 25, making 4 rows of room scrolls the screen up by 4. The cursor moves to row 21 and
  // keeps its column, and "fim" moves with the text.
  EXPECT_EQ(CursorRow(), 21);
  EXPECT_EQ(CursorColumn(), 7);
  EXPECT_EQ(Row(21), "fim");
  MoveCursor(3, 5);
  MakeRoom(2);
  // From row 5 there is already room, so nothing scrolls and the cursor stays where it was.
  EXPECT_EQ(CursorRow(), 5);
  EXPECT_EQ(CursorColumn(), 3);
}

}  // namespace
}  // namespace falare::testing
