#include "speech/frontend/menus.h"
#include "platform/headless/key_script.h"
#include "ui_fixture.h"

namespace falare::testing {
namespace {

using FormTest = UiTest;

TEST_F(FormTest, EnterOnTheLastFieldBeepsAndEscStoresTypedValues) {
  // Field 1: type 7 over 50; Enter; field 2: Enter moves below the last field (a beep); Up
  // comes back to field 2 where 33 replaces 10; Esc ends.
  Start("\"7\" Enter Enter Up \"33\" Esc");
  std::int32_t a = 50, b = 10;
  MoveCursor(1, 4);
  BeginForm();
  AddIntegerField("", "Esquerdo", a);
  AddIntegerField("", "Direito", b);
  Mark();
  EXPECT_EQ(RunForm(true), 27);
  EXPECT_EQ(a, 7);
  EXPECT_EQ(b, 33);
  auto spoken = Spoken();
  // Announced by its label, then its value (a number, read with number words).
  EXPECT_EQ(spoken[0], "text: Esquerdo");
  EXPECT_EQ(Count("beep"), 1);
  // Captions right-aligned in 28 columns, values from column 29; the cursor ends below.
  EXPECT_EQ(Row(4), std::string(19, ' ') + "Esquerdo 7");
  EXPECT_EQ(Row(5), std::string(20, ' ') + "Direito 33");
  EXPECT_EQ(ScreenAttributeAt(1, 4) >> 4, 4);
  EXPECT_EQ(CursorRow(), 6);
}

// Keys typed before the form starts (typed ahead while the program was still speaking) are
// the form's: none is thrown away. `ahead` is queued before RunForm, `script` comes after.
TEST_F(FormTest, KeysTypedAheadAreKept) {
  struct Case {
    const char* ahead;
    const char* script;
    std::int32_t a, b;
  } cases[] = {
      {"\"50\"", "Esc", 50, 10},
      {"\"7\" Tab \"33\"", "Esc", 7, 33},
      {"Down \"4\"", "Esc", 1, 4},
      {"\"8\" Esc", "", 8, 10},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.ahead);
    Start(c.script);
    auto parsed = platform::ParseKeyScript(c.ahead);
    ASSERT_EQ(parsed.error, "");
    for (const auto& step : parsed.steps)
      for (const auto& m : step.messages) DispatchConsoleMessage(m.id, m.wparam, m.lparam);
    std::int32_t a = 1, b = 10;
    BeginForm();
    AddIntegerField("", "Esquerdo", a);
    AddIntegerField("", "Direito", b);
    EXPECT_EQ(RunForm(true), 27);
    EXPECT_EQ(a, c.a);
    EXPECT_EQ(b, c.b);
  }
}

TEST_F(FormTest, ValuesAreStoredByKind) {
  Start("\"  12abc\" Tab \"texto novo\" Tab \"n\" Tab \"2,5\" Tab \"  \" PgDn");
  std::int32_t number = 1;
  std::string text = "velho";
  bool yes = true, kept = true;
  double decimal = 0;
  BeginForm();
  AddIntegerField("", "Numero", number);
  AddFormField("", "Texto", text, 30, 20);
  AddYesNoField("", "Sim ou nao", yes);
  AddDecimalField("", "Decimal", decimal, 8);
  AddYesNoField("", "Vazio", kept);
  EXPECT_EQ(RunForm(true), 81);
  EXPECT_EQ(number, 12);
  EXPECT_EQ(text, "texto novo");
  EXPECT_FALSE(yes);
  EXPECT_DOUBLE_EQ(decimal, 2.5);
  EXPECT_TRUE(kept);  // an empty yes/no value leaves the variable alone
}

TEST_F(FormTest, UpAboveTheFirstFieldBeepsAndMovesOn) {
  Start("Up Down Ctrl+Down \"9\" Ctrl+Up \"8\" PgUp");
  std::int32_t v[3] = {1, 2, 3};
  BeginForm();
  for (auto& x : v) AddIntegerField("", "Campo", x);
  Mark();
  EXPECT_EQ(RunForm(true), 73);
  EXPECT_EQ(v[0], 8);
  EXPECT_EQ(v[1], 2);
  EXPECT_EQ(v[2], 9);
  EXPECT_EQ(Count("beep"), 1);
}

TEST_F(FormTest, LongFormScrolls) {
  // 30 fields from row 1: the 26th field brings the form up by one row.
  std::string script;
  for (int i = 0; i < 25; ++i) script += "Down ";
  script += "\"99\" Esc";
  Start(script);
  std::vector<std::int32_t> v(30);
  for (int i = 0; i < 30; ++i) v[static_cast<std::size_t>(i)] = i;
  MoveCursor(1, 1);
  BeginForm();
  for (int i = 0; i < 30; ++i) AddIntegerField("", "F" + std::to_string(i + 1), v[static_cast<std::size_t>(i)]);
  EXPECT_EQ(RunForm(true), 27);
  EXPECT_EQ(v[25], 99);
  EXPECT_EQ(Row(25), std::string(24, ' ') + "F26 99");
  EXPECT_EQ(Row(1), std::string(25, ' ') + "F2 1");
  EXPECT_EQ(CursorRow(), 25);
}

TEST_F(FormTest, MoreThanTwoHundredFieldsAreRefused) {
  Start("");
  std::vector<std::int32_t> v(201, 5);
  BeginForm();
  for (int i = 0; i < 200; ++i) EXPECT_TRUE(AddIntegerField("", "x", v[static_cast<std::size_t>(i)]));
  EXPECT_FALSE(AddIntegerField("", "x", v[200]));
  Mark();
  EXPECT_EQ(RunForm(true), 27);
  EXPECT_NE(Row(1).find("200"), std::string::npos);
  for (auto x : v) EXPECT_EQ(x, 5);
}

}  // namespace
}  // namespace falare::testing
