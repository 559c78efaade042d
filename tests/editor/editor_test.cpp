/*
 * Drives EditLine, the one-line field editor, from key scripts. Each test checks the final text,
 * the key code that ended the edit, and the speech events the UiTest fixture records as "click",
 * "beep", "file: ..." and "text: ..." strings. Spoken and Count cover only the latest edit, as the
 * per-case checks in the loops rely on. Beyond typing, the tests cover selection and the
 * clipboard, the hot keys that speak, the speed switch that restarts speech, touch tones cut short
 * by a key, and F12 starting the program that FALARE.INI names for a file type.
 */
#include <unistd.h>

#include <algorithm>

#include "../menus/ui_fixture.h"
#include "platform/launcher.h"
#include "speech/frontend/line_editor.h"

namespace falare::testing {
namespace {

class EditorTest : public UiTest {
 protected:
  // Edits `text` at column 1 of row 2 (limit 20, width 20) with the keys of the script.
  std::uint8_t Edit(std::string& text, const std::string& script, bool editable = true, int limit = 20, int width = 20) {
    Start(script);
    Mark();
    return EditLine(text, 1, 2, limit, width, editable);
  }
  // The file is named by the character's numeric code, so File('7') is "file: _55.wav".
  static std::string File(int code) { return "file: _" + std::to_string(code) + ".wav"; }
};

TEST_F(EditorTest, TypingEditsAndEndsWithTheKeyThatEndedIt) {
  // A field holds before, keys, after, the returned key and the expected clicks. Ctrl+D deletes
  // from the cursor to the end, Ctrl+S deletes up to the cursor, and Ctrl+Y clears the field.
  // Ctrl+Right stops where letters meet digits, and Ctrl+Backspace removes the word before the
  // cursor.
  struct Case {
    const char* before;
    const char* script;
    const char* after;
    int result;
    int clicks;
  } cases[] = {
      {"50", "\"7\" Enter", "7", 13, 2},             // typing first replaces the value
      {"50", "Right \"7\" Enter", "570", 13, 0},     // moving first keeps it
      {"", "\"ab\" Tab", "ab", 9, 0},                // nothing to replace: no clicks
      {"abc", "End \"d\" Esc", "abcd", 27, 0},
      {"abc", "Up", "abc", 72, 0},
      {"abc", "Ctrl+F9", "abc", 102, 0},
      {"abc", "PgDn", "abc", 81, 0},
      {"abc", "F9", "abc", 67, 0},
      {"abc", "Ctrl+Enter", "abc", 10, 0},
      {"abc", "Ctrl+A Enter", "abc", 13, 2},         // a control key is a first key too
      {"abc   ", "Enter", "abc", 13, 0},             // no trailing blanks come back
      {"   ", "Enter", "", 13, 0},
      {"abcdef", "Right Right Ctrl+D Enter", "ab", 13, 0},
      {"abcdef", "Right Right Ctrl+S Enter", "cdef", 13, 0},
      {"abcdef", "Right Ctrl+Y \"x\" Enter", "x", 13, 0},
      {"abc", "\"xyz\" Ctrl+U Enter", "abc", 13, 2},  // undo brings the entry text back
      {"abc", "Backspace Enter", "abc", 13, 0},
      {"abc", "End Backspace Backspace Enter", "a", 13, 0},
      {"abc", "Del Enter", "bc", 13, 0},
      {"um dois  tres", "Ctrl+Right Ctrl+Right \"X\" Enter", "um dois  Xtres", 13, 2},
      {"um dois", "Ctrl+Right Ctrl+Right \"X\" Enter", "um doisX", 13, 1},
      {"um dois", "End Ctrl+Left Ctrl+Left Ctrl+Left \"X\" Enter", "Xum dois", 13, 2},
      {"ab12cd ef", "Ctrl+Right \"X\" Enter", "abX12cd ef", 13, 1},  // letters and digits are separate words
      {"12ab", "Ctrl+Right \"X\" Enter", "12Xab", 13, 1},
      {"um dois tres", "Ctrl+Right Ctrl+Backspace Enter", "um tres", 13, 1},
      {"um dois tres", "Ctrl+Right Right Right Ctrl+Backspace Enter", "um tres", 13, 1},
  };
  for (const auto& c : cases) {
    std::string text = c.before;
    // Each Edit starts its own script, so nothing carries over from one case to the next.
    EXPECT_EQ(Edit(text, c.script), c.result) << c.script;
    EXPECT_EQ(text, c.after) << c.before << " / " << c.script;
    EXPECT_EQ(Count("click"), c.clicks) << c.before << " / " << c.script;
  }
}

TEST_F(EditorTest, FirstKeyClicksTwiceThenSpeaksTheTypedCharacter) {
  std::string text = "50";
  Edit(text, "\"7\" Enter");
  // Replacing the value costs two clicks, and then the typed character is spoken; row 2 shows the
  // new text.
  EXPECT_EQ(Spoken(), (std::vector<std::string>{"click", "click", File('7')}));
  EXPECT_EQ(Row(2), "7");
}

TEST_F(EditorTest, ReadOnlyFieldsAndEdgesChangeNothing) {
  struct Case {
    const char* script;
    bool editable;
    int beeps;
  } cases[] = {
      {"Backspace Enter", true, 1},
      {"Del \"x\" Ctrl+Y Ctrl+D Ctrl+S Ctrl+U Ctrl+Backspace Enter", false, 0},
      {"Left Enter", true, 1},
  };
  for (const auto& c : cases) {
    std::string text = "abc";
    Edit(text, c.script, c.editable);
    EXPECT_EQ(text, "abc") << c.script;
    EXPECT_EQ(Count("beep"), c.beeps) << c.script;
    EXPECT_EQ(Count("file: _DEL.wav"), 0) << c.script;
  }
}

TEST_F(EditorTest, RightBeepsPastTheEndOfTheField) {
  std::string text = "ab";
  // Limit and width are 2: the first two Rights each speak a character, and the third, past the
  // end, beeps.
  Edit(text, "Right Right Right Enter", true, 2, 2);
  EXPECT_EQ(Spoken(), (std::vector<std::string>{File('a'), File('b'), "beep"}));
}

TEST_F(EditorTest, ShiftSelectionCopyAndDelete) {
  std::string text = "abcdef";
  // The cursor moves to 'b' and three Shift+Rights select "bcd". Ctrl+C copies it and Shift+Del
  // removes it.
  Edit(text, "Right Shift+Right Shift+Right Shift+Right Ctrl+C Shift+Del Enter");
  EXPECT_EQ(Clipboard(), "bcd");
  EXPECT_EQ(text, "aef");
  EXPECT_EQ(Count("file: _DEL.wav"), 1);
  auto spoken = Spoken();
  // The deletion is spoken as the delete sound and then each removed character.
  std::vector<std::string> tail(spoken.end() - 4, spoken.end());
  EXPECT_EQ(tail, (std::vector<std::string>{"file: _DEL.wav", File('b'), File('c'), File('d')}));

  // A plain Del first clears the selection, then deletes one character.
  text = "abcdef";
  Edit(text, "Right Shift+Right Shift+Right Del Enter");
  EXPECT_EQ(text, "abcef");
  EXPECT_EQ(Count("file: _DEL.wav"), 1);
}

TEST_F(EditorTest, CopyWithoutSelectionTakesTheWholeText) {
  struct Case {
    const char* text;
    int limit;
  } cases[] = {{"abc", 20}, {"abc", 3}};
  for (const auto& c : cases) {
    std::string text = c.text;
    // Ctrl+Ins with no selection copies the whole field plus CR LF, also when the text exactly
    // fills the limit.
    Edit(text, "Ctrl+Ins Enter", true, c.limit, c.limit);
    EXPECT_EQ(Clipboard(), "abc\r\n");
  }
}

TEST_F(EditorTest, PasteReplacesOnTheFirstKeyOrTheSelection) {
  struct Case {
    const char* before;
    const char* script;
    const char* after;
    int limit;
  } cases[] = {
      {"old", "Ctrl+V \"q\" Enter", "xyq", 20},                       // first key: the field is replaced
      {"abcdef", "Right Shift+Right Shift+Right Ctrl+V Enter", "axydef", 20},
      {"abcdef", "End Shift+Left Shift+Left Shift+Ins Enter", "abcdxy", 20},  // selected backwards
      {"abcd", "Right Shift+Ins Enter", "axyb", 4},                   // pushed past the limit: lost
  };
  for (const auto& c : cases) {
    Start(c.script);
    // The clipboard is set after Start and before EditLine. Only "xy", the text before the line
    // break, is pasted.
    CurrentConsoleDevice()->SetClipboard("xy\r\nz");
    std::string text = c.before;
    EditLine(text, 1, 2, c.limit, c.limit, true);
    EXPECT_EQ(text, c.after) << c.script;
  }
}

TEST_F(EditorTest, PasteLeavesControlCharactersOut) {
  struct Case {
    const char* clip;
    const char* after;
  } cases[] = {{"a\tb", "a b"}, {"x\x01y\x1b\x7fz", "xyz"}, {"\tz", " z"}};
  for (const auto& c : cases) {
    Start("Ctrl+V Enter");
    CurrentConsoleDevice()->SetClipboard(c.clip);
    std::string text;
    EditLine(text, 1, 2, 20, 20, true);
    EXPECT_EQ(text, c.after) << c.clip;
  }
}

TEST_F(EditorTest, CtrlDPastTheEndOfAFullFieldBeeps) {
  std::string text = "abcd";
  // In a full 4-character field End leaves the cursor past the last character, where Ctrl+D has
  // nothing to delete and beeps.
  Edit(text, "End Ctrl+D Enter", true, 4, 4);
  EXPECT_EQ(text, "abcd");
  EXPECT_EQ(Spoken(), std::vector<std::string>{"beep"});
}

TEST_F(EditorTest, F1ReadsTokenByToken) {
  std::string text = "abc PDF , ";
  Edit(text, "F1 F1 F1 F1 Enter");
  // The first F1 reads "abc" as text. The next spells "PDF" letter by letter, then the comma is
  // read as a character, and the last press beeps.
  EXPECT_EQ(Spoken(), (std::vector<std::string>{"text: abc", File('P'), File('D'), File('F'), File(','), "beep"}));
}

TEST_F(EditorTest, HotKeysReadTheFieldAndLetterSounds) {
  std::string text = "Ana";
  // Ctrl+F1 reads the whole field; Alt+Right gives the letter sound of 'A' (code 65); Right then
  // speaks 'n'.
  Edit(text, "Ctrl+F1 Alt+Right Right Enter");
  EXPECT_EQ(Spoken(), (std::vector<std::string>{"text: Ana", "file: _FON65.wav", File('n')}));
}

TEST_F(EditorTest, F8SaysTheTimeAndCtrlF8TheDate) {
  std::string text;
  Edit(text, "F8 Enter");
  EXPECT_EQ(Count("file: _hora.wav") + Count("file: _horas.wav"), 1);
  EXPECT_EQ(Count("file: _de.wav"), 0);
  Edit(text, "Ctrl+F8 Enter");
  // The date says "de" twice; the time says "hora" or "horas" once.
  EXPECT_EQ(Count("file: _de.wav"), 2);
  EXPECT_EQ(Count("file: _hora.wav") + Count("file: _horas.wav"), 0);
}

TEST_F(EditorTest, F4TogglesEchoTyping) {
  EchoTyping = true;
  std::string text;
  Edit(text, "F4 \"a\" F4 \"b\" Enter");
  EXPECT_EQ(text, "ab");
  // The first F4 turns echo off (FALDLG) so 'a' is silent, the second turns it back on (FALACI) so
  // 'b' is spoken.
  EXPECT_EQ(Spoken(), (std::vector<std::string>{"file: _FALDLG.wav", "file: _FALACI.wav", File('b')}));
  EXPECT_TRUE(EchoTyping);
}

TEST_F(EditorTest, CtrlAltF9OpensReviewAndEditingGoesOn) {
  std::string text = "abc";
  // Screen review is opened and left with Esc, and the same edit goes on to type 'd' and end with
  // Enter.
  EXPECT_EQ(Edit(text, "Ctrl+Alt+F9 Esc End \"d\" Enter"), 13);
  EXPECT_EQ(text, "abcd");
  EXPECT_EQ(Spoken(), (std::vector<std::string>{"beep", "beep", "beep", File('d')}));
}

TEST_F(EditorTest, TouchTonesOfTheText) {
  std::string text = "1#*a";
  Edit(text, "Ctrl+\\ Enter");
  EXPECT_EQ(Spoken(), (std::vector<std::string>{"file: dtmf_1.wav", "file: dtmf_#.wav", "file: dtmf_X.wav"}));
}

TEST_F(EditorTest, LongFieldScrollsAndTheLastCellIsNeverWritten) {
  std::string text = "abcdefghijklmnopqrstuvwxyz";
  Start("End \"!\" Enter");
  // Column 71, row 25, limit 40, width 10. Only nine cells are drawn, because the cell at column
  // 80 of row 25 is never written. Enter redraws the field from its start with the cursor back at
  // 71.
  EditLine(text, 71, 25, 40, 10, true);
  EXPECT_EQ(text, "abcdefghijklmnopqrstuvwxyz!");
  EXPECT_EQ(Row(25), std::string(70, ' ') + "abcdefghi");  // redrawn from its start, 9 wide
  EXPECT_EQ(CursorColumn(), 71);
}

TEST_F(EditorTest, SpeedChangeRestartsSpeechWithTheLevelTyped) {
  WriteIni("[SINTETIZADOR]\nPAUSAPONTO2=111\nPAUSAPONTO3=333\n");
  std::string text;
  // Esc at the level prompt keeps the default pause of 250; typing 2 selects PAUSAPONTO2, that is
  // 111.
  Edit(text, "Ctrl+F4 Esc Enter");
  EXPECT_EQ(PausePeriod, 250);
  Edit(text, "Ctrl+F4 \"2\" Enter");
  EXPECT_EQ(PausePeriod, 111);
  EXPECT_EQ(Spoken().front(), "file: _VELOC.wav");
}

// A voice whose database "NADA" is missing.
class VoiceWithoutNada : public WordVoice {
 public:
  // Start fails (returns 1) only for the database "NADA".
  std::int32_t Start() override { return DiphoneDatabase == "NADA" ? 1 : 0; }
  void End() override {}
  void SetTuning(std::int32_t, std::int32_t, std::int32_t) override {}
  void SpeakWords(std::string_view, bool) override {}
};

TEST_F(EditorTest, SpeedChangeToAMissingDatabaseKeepsTheOldSpeedAndTheField) {
  WriteIni("[SINTETIZADOR]\nDIFONES2=NADA\nPAUSAPONTO2=111\nDIFONES3=BOM\nPAUSAPONTO3=333\n");
  SetWordVoice(std::make_unique<VoiceWithoutNada>());
  // Speech starts at level 3 with the database BOM, so the failed switch must leave 333 and BOM in
  // place.
  InitSpeech(3, "");
  std::string text;
  Edit(text, "\"ab\" Ctrl+F4 \"2\" \"c\" Enter");
  // The voice is removed before the checks, so a failed check does not leave it installed.
  SetWordVoice(nullptr);
  EXPECT_EQ(text, "abc");
  EXPECT_EQ(PausePeriod, 333);
  EXPECT_EQ(DiphoneDatabase, "BOM");
  const std::vector<std::string> spoken = Spoken();
  auto said = std::find(spoken.begin(), spoken.end(), "beep");
  // The beep has to be followed by at least three more events, or said[1] and said[3] would read
  // past the end.
  ASSERT_GE(std::distance(said, spoken.end()), 4) << ::testing::PrintToString(spoken);
  EXPECT_EQ(said[1], "text: Velocidade mantida");
  EXPECT_EQ(said[3], "text: falta o banco de dados de voz NADA");
}

// Plays nothing until stopped: a touch tone lasts until a key ends it.
class EndlessWaveDevice : public InstantWaveDevice {
 public:
  // Write never reports progress and only keeps the tag, so a tone never ends on its own.
  std::uint32_t Write(const std::uint8_t*, std::uint32_t, std::int64_t tag) override {
    tags_.push_back(tag);
    return 0;
  }
  void Reset() override {
    // Stopping posts a MsgWaveDone for each pending tag, so the player sees every write as
    // finished.
    for (std::int64_t tag : tags_) platform::ConsoleQueue().Post({platform::MsgWaveDone, Serial(), tag});
    tags_.clear();
  }

 private:
  std::vector<std::int64_t> tags_;
};

TEST_F(EditorTest, AKeyEndsTheTouchTonesAtOnce) {
  platform::SetWaveDeviceFactory([](const platform::WaveFormat&, std::unique_ptr<platform::WaveDevice>& d) {
    d = std::make_unique<EndlessWaveDevice>();
    return std::uint32_t{0};
  });
  std::string text = "123";
  // End arrives while the first tone still sounds (it never ends by itself); it is silent, so
  // nothing else needs the endless device.
  std::uint8_t last = Edit(text, "Ctrl+\\ wait:20 End Esc");
  // Esc ends the edit; the log shows the first tone started and then stopped, with no tone after
  // it.
  EXPECT_EQ(last, 27);
  EXPECT_EQ(Spoken(), (std::vector<std::string>{"file: dtmf_1.wav", "stopped: dtmf_1.wav"}));
}

TEST_F(EditorTest, F12OpensTheWordAtTheCursor) {
  // PROG.TXT names the program for .txt words; touch creates a file named by the word, which shows
  // the word that was opened.
  WriteIni("[FALARE]\nPROG.TXT=/usr/bin/touch\n");
  auto previous = std::filesystem::current_path();
  // The working directory is the temp dir, so touch creates its file there; it is restored at the
  // end.
  std::filesystem::current_path(dir_);
  std::string text = "veja (nota.txt) ";
  Edit(text, "Ctrl+Right Right F12 Enter");
  // The started program must finish before the file can be checked.
  platform::WaitForStartedPrograms();
  // ")" is not among the characters trimmed at the ends, so the word keeps it.
  EXPECT_TRUE(std::filesystem::exists(dir_ / "nota.txt)"));
  text = "  (( ";
  // A word made only of trimmed characters opens nothing and beeps.
  Edit(text, "Right Right F12 Enter");
  EXPECT_EQ(Spoken(), (std::vector<std::string>{File(' '), File(' '), "beep"}));
  std::filesystem::current_path(previous);
}

}  // namespace
}  // namespace falare::testing
