#include "console/review.h"

#include "../menus/ui_fixture.h"
#include "speech/frontend/external_engine.h"

namespace falare::testing {
namespace {

class ReviewTest : public UiTest {
 protected:
  // Runs a review from (column, row) with the keys of the script (ending in Esc); returns what
  // was spoken between the opening beep and the two closing beeps.
  std::vector<std::string> Review(int column, int row) {
    MoveCursor(column, row);
    Mark();
    ReviewScreen();
    auto spoken = Spoken();
    EXPECT_GE(spoken.size(), 3u);
    if (spoken.size() < 3) return spoken;
    EXPECT_EQ(spoken.front(), "beep");
    EXPECT_EQ(spoken[spoken.size() - 2], "beep");
    EXPECT_EQ(spoken.back(), "beep");
    return {spoken.begin() + 1, spoken.end() - 2};
  }
  static std::string File(int code) { return "file: _" + std::to_string(code) + ".wav"; }
  // An external engine that takes whole texts, so that a word reaches the log in one piece
  // (the own voice reads digits with number words).
  void UseEngine() {
    struct Engine : EngineBackend {
      bool Start(std::int32_t, std::int32_t, std::int32_t) override { return true; }
      void End() override {}
      void Speak(std::string_view) override {}
      bool Busy(bool) override { return false; }
      void Stop() override {}
    };
    SetEngineBackendMaker([](std::int32_t) { return std::make_unique<Engine>(); });
    EngineActive = EngineStart(0, 0, 0, 54);
  }
};

TEST_F(ReviewTest, EscReturnsTheCursorWithTwoBeeps) {
  Start("Right Down Esc");
  WriteAt(1, 8, "linha");
  EXPECT_EQ(Review(5, 7), (std::vector<std::string>{File(' '), "click", "text: linha"}));
  EXPECT_EQ(CursorColumn(), 5);
  EXPECT_EQ(CursorRow(), 7);
}

TEST_F(ReviewTest, WordReading) {
  struct Case {
    const char* row;
    const char* script;
    std::vector<std::string> spoken;
  } cases[] = {
      // F1 speaks abc123 and stops on the comma; F1 again speaks the comma alone.
      {"abc123, x", "F1 F1 Esc", {"engine: abc123", "engine: ,"}},
      // Twenty equals signs are spoken as three and consumed whole.
      {"==================== fim", "F1 F1 Esc", {"engine: ===", "engine: fim"}},
      // A word of consonants only is spelled.
      {"PDF PDF2", "F1 F1 Esc", {File('P'), File('D'), File('F'), "engine: PDF2"}},
      {"   a\xE7\xE3o.", "F1 Esc", {"engine: a\xE7\xE3o"}},
  };
  for (const auto& c : cases) {
    Start(c.script);
    UseEngine();
    WriteAt(1, 3, c.row);
    EXPECT_EQ(Review(1, 3), c.spoken) << c.row;
  }
}

TEST_F(ReviewTest, PositionAfterMoves) {
  // Row 4 holds "um:dois tres"; the review starts on its first column.
  struct Case {
    const char* script;
    std::vector<std::string> spoken;
  } cases[] = {
      // The ":" takes the word characters after it: ":dois" is one word.
      {"F1 F1 F1 Esc", {"text: um", File(':'), "text: dois", "text: tres"}},
      {"Ctrl+Right Ctrl+Right F1 Esc", {"click", "beep", "click"}},  // past the last word
      {"End Ctrl+Left F1 Esc", {"click", "text: tres"}},
      {"Ctrl+Right Ctrl+Left Ctrl+Left Esc", {"click", "beep", "beep"}},  // the word starts on column 1
      {"Tab F1 Esc", {"click", "text: dois"}},                    // fields end at the ":"
      {"Ctrl+F1 Esc", {"text: um"}},
      {"T C Esc", {"text: um"}},
      {"F L Esc", {"text: um", File(':'), "text: dois", "text: tres"}},
      {"I L Esc", {"beep"}},  // nothing before column 1
      {"L X Esc", {"beep", "click", "beep"}},
      {"Q Esc", {"beep", "click", "beep"}},
      {"Left Esc", {"beep", "beep"}},  // the move and the correction
  };
  for (const auto& c : cases) {
    Start(c.script);
    WriteAt(1, 4, "um:dois tres");
    EXPECT_EQ(Review(1, 4), c.spoken) << c.script;
  }
}

TEST_F(ReviewTest, RightAtTheLastColumns) {
  Start("Right Right Left Esc");
  WriteAt(80, 6, "z");
  // Right on column 80 speaks it and moves to 81; again a blank, 82 beeps back to 80.
  EXPECT_EQ(Review(80, 6), (std::vector<std::string>{File('z'), File(' '), "beep", File(' ')}));
}

TEST_F(ReviewTest, GoToRowAndColumn) {
  struct Case {
    const char* script;
    std::vector<std::string> spoken;
  } cases[] = {
      {"F6 \"9999\" Left Esc", {"text: Entre linha e coluna", File('9'), File('9'), File('9'), File('9'), "beep", "beep", File('y')}},
      {"F6 \"0312\" Left Esc", {"text: Entre linha e coluna", File('0'), File('3'), File('1'), File('2'), File('b')}},
      {"F6 \"03x\" Left Esc", {"text: Entre linha e coluna", File('0'), File('3'), "beep", "beep", "beep", "beep"}},
  };
  for (const auto& c : cases) {
    Start(c.script);
    WriteAt(79, 25, "y");
    WriteAt(11, 3, "b");
    EXPECT_EQ(Review(1, 1), c.spoken) << c.script;
  }
}

TEST_F(ReviewTest, SearchFindsTextAfterThePosition) {
  Start("F5 \"ab\" Enter Right Ctrl+F5 Right F5 \"zz\" Enter Esc");
  WriteAt(10, 3, "xab");
  WriteAt(40, 9, "ab!");
  auto spoken = Review(2, 3);
  std::vector<std::string> expected = {"text: Qual texto", File('a'), File('b'), "click", File('a'),  // row 3, column 11
                                       "click", File('a'),                                            // row 9, column 40
                                       "text: Qual texto", File('z'), File('z'), "beep", "beep"};
  EXPECT_EQ(spoken, expected);
  EXPECT_EQ(ReviewSearchText, "zz");
}

TEST_F(ReviewTest, PositionSpokenWithCtrlK) {
  struct Case {
    const char* script;
    const char* position;
  } cases[] = {
      {"F5 \"ab\" Enter Ctrl+K Esc", "engine: 3 11"},  // x, a, b on columns 10 to 12
      {"F6 \"9999\" Ctrl+L Esc", "engine: 25 80"},
      {"Enter Enter Ctrl+K Esc", "engine: 5 1"},
      {"End Ctrl+K Esc", "engine: 3 18"},
      {"End Home Ctrl+K Esc", "engine: 3 1"},
      {"Tab Ctrl+K Esc", "engine: 3 14"},  // the attribute changes after "xab": a field ends there
  };
  for (const auto& c : cases) {
    Start(c.script);
    UseEngine();
    WriteAt(10, 3, "xab");
    SetBackgroundColour(2);
    WriteAt(13, 3, "verde");
    auto spoken = Review(2, 3);
    ASSERT_FALSE(spoken.empty()) << c.script;
    EXPECT_EQ(spoken.back(), c.position) << c.script;
  }
}

TEST_F(ReviewTest, SearchTypingAndEsc) {
  Start("F5 \"abx\" Backspace Esc Ctrl+F5 Right Esc");
  WriteAt(30, 2, "ab");
  auto spoken = Review(1, 1);
  EXPECT_EQ(spoken, (std::vector<std::string>{"text: Qual texto", File('a'), File('b'), File('x'), "file: _DEL.wav",
                                              File('x'), "click", File('a')}));
}

TEST_F(ReviewTest, RowsAndScreen) {
  Start("Down Up Up PgUp Ctrl+PgDn Ctrl+PgUp Space Esc");
  WriteAt(1, 1, "topo");
  WriteAt(5, 2, "meio");
  WriteAt(3, 24, "fundo");
  EXPECT_EQ(Review(1, 1), (std::vector<std::string>{"click", "text: meio", "text: topo", "beep", "text: topo",
                                                        "text: fundo", "text: topo", "text: topo"}));
}

TEST_F(ReviewTest, ReadingTheWholeScreenAndCopyingIt) {
  Start("T T Ctrl+C Esc");
  WriteAt(1, 1, "um");
  WriteAt(1, 3, "dois");
  auto spoken = Review(1, 1);
  std::vector<std::string> words;
  int clicks = 0;
  for (const auto& s : spoken) {
    if (s == "click") ++clicks;
    else words.push_back(s);
  }
  EXPECT_EQ(words, (std::vector<std::string>{"text: um", "text: dois"}));
  EXPECT_EQ(clicks, ScreenRows - 1);
  std::string clip = Clipboard();
  ASSERT_EQ(clip.size(), static_cast<std::size_t>(ScreenRows * (ScreenColumns + 2)));
  EXPECT_EQ(clip.substr(0, 4), "um  ");
  EXPECT_EQ(clip.substr(80, 2), "\r\n");
  EXPECT_EQ(clip.substr(2 * 82, 4), "dois");
}

}  // namespace
}  // namespace falare::testing
