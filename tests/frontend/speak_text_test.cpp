/*
 * Tests for the speech front-end's handling of text, checked against the speech log that the
 * SpeechTest fixture reads back as items such as "file: _46.wav", "text: a" or "click". Each test
 * writes its recordings and FALARE.INI through the fixture, starts speech, speaks, and compares
 * the logged items. RunVoice, FakeEngine and BrokenVoice replace the word voice or external
 * engine, so a test sees each run of words, the engine's text, or a failing start. Keys posted to
 * the console queue while speech plays check that speaking stops at once and leaves the key
 * waiting.
 */
#include <gtest/gtest.h>

#include <functional>

#include "app/mxmsg.h"
#include "platform/text.h"
#include "speech/frontend/external_engine.h"
#include "speech/frontend/word_voice.h"
#include "tests/frontend/speech_fixture.h"

namespace falare::testing {
namespace {

using Items = std::vector<std::string>;

// A voice that hands each run of words, and whether it ends its phrase, to the test.
struct RunVoice : WordVoice {
  // Called once for each run of words, with the flag that says whether the run ends its phrase.
  std::function<void(std::string_view, bool)> onRun;
  explicit RunVoice(std::function<void(std::string_view, bool)> f) : onRun(std::move(f)) {}
  std::int32_t Start() override {
    // Answers 0, which the start-up code takes as success; the BrokenVoice below answers 1 or 2 to
    // make it fail.
    ReadLettersDirectory();
    return 0;
  }
  void End() override {}
  void SetTuning(std::int32_t, std::int32_t, std::int32_t) override {}
  void SpeakWords(std::string_view w, bool phraseEnds) override { onRun(w, phraseEnds); }
};

// Concatenates the lists in order, so Join({{"a","b"},{"c"}}) gives a, b, c.
Items Join(std::initializer_list<Items> parts) {
  Items all;
  for (const auto& p : parts) all.insert(all.end(), p.begin(), p.end());
  return all;
}

TEST_F(SpeechTest, SpeakTextItems) {
  MakeAllRecordings();
  StartSpeech();
  struct Case {
    std::string text;
    Items expected;
  } cases[] = {
      {"007", Files({"_zero", "_zero", "_sete"})},
      {"10", Files({"_dez"})},
      {"123456", Files({"_cento", "_e", "_vinte", "_e", "_tres", "_mil", "_e", "_quatroc", "_e",
                        "_cinquen", "_e", "_seis"})},
      {"1234567", Files({"_49", "_50", "_51", "_52", "_53", "_54", "_55"})},
      {"555-1234", Files({"_53", "_53", "_53", "_45", "_49", "_50", "_51", "_52"})},
      {"-5", Files({"_MENOS", "_cinco"})},
      {"3.5", Files({"_tres", "_46", "_cinco"})},
      {"WWW", Files({"_87", "_87", "_87"})},
      {"www.x", Join({Files({"_119", "_119", "_119", "_46"}), {"text: x"}})},
      {"http://a", Join({{"text: http"}, Files({"_58", "_47", "_47"}), {"text: a"}})},
      {".....", Join({Files({"_46", "_46", "_46", "_46"}), {"click"}})},
      {"----- ", Join({Files({"_45", "_45", "_45", "_45"}), {"click"}, Files({"_45"})})},
      // The repetition count survives the words between the marks.
      {"a.b.c.d.e.", {"text: a", "file: _46.wav", "text: b", "file: _46.wav", "text: c",
                      "file: _46.wav", "text: d", "file: _46.wav", "text: e", "click"}},
      {"guarda-chuva", {"text: guarda", "text: chuva"}},
      {"x-1", {"text: x", "file: _MENOS.wav", "file: _um.wav"}},
      {"a - b", {"text: a", "file: _45.wav", "text: b"}},
      {"Mixer fechado", {"text: Mixer fechado"}},
      {"(ok)", {"file: _40.wav", "text: ok", "file: _41.wav"}},
      {"a#b", {"text: a", "file: _35.wav", "text: b"}},
  };
  // The log keeps growing across cases, so each case compares only the items added after `before`.
  for (const auto& c : cases) {
    std::size_t before = Logged().size();
    SpeakText(c.text);
    EXPECT_EQ(Logged(before), c.expected) << c.text;
  }
}

// Without MakeAllRecordings the letters directory has no recordings, so every file is logged as
// missing and nothing plays.
TEST_F(SpeechTest, MissingRecordingsPlayNothingAndAreLoggedAsMissing) {
  StartSpeech();
  SpeakText("A 7 .");
  EXPECT_EQ(Logged(), (Items{"text: A", "missing: _sete.wav", "missing: _46.wav"}));
  EXPECT_FALSE(MessageFileExists("_zero"));
}

// The second run posts the key 'x', so only two runs reach the voice and the rest of the text is
// dropped.
TEST_F(SpeechTest, KeyDuringWordsEndsTextAndStaysWaiting) {
  Items runs;
  SetWordVoice(std::make_unique<RunVoice>([&runs](std::string_view w, bool) {
    runs.emplace_back(w);
    if (runs.size() == 2) PostToConsole(platform::MsgChar, 'x');
  }));
  MakeAllRecordings();
  StartSpeech();
  SpeakText("um, dois, tres, quatro, cinco");
  EXPECT_EQ(runs, (Items{"um", " dois"}));
  EXPECT_EQ(Logged(), (Items{"text: um", "file: _44.wav", "text: dois"}));  // every voice's words are logged
  // The key is left in the queue rather than consumed, so GetKey still returns it.
  EXPECT_TRUE(StopRequested);
  ASSERT_TRUE(KeyWaiting());
  EXPECT_EQ(GetKey(), 'x');
}

// A run of words ends its phrase unless a number or the rest of a hyphenated word follows it.
TEST_F(SpeechTest, WordRunsKnowWhetherTheirPhraseGoesOn) {
  // A run that ends its phrase gets ".", one that goes on gets "...".
  Items runs;
  SetWordVoice(std::make_unique<RunVoice>([&runs](std::string_view w, bool phraseEnds) {
    runs.push_back(std::string(w) + (phraseEnds ? "." : "..."));
  }));
  MakeAllRecordings();
  StartSpeech();
  SpeakText("Alto-falantes");
  SpeakText("Volume 5 por cento, mudo");
  SpeakText("menos -5 e fim.");
  // (The blank left after the period is a run of its own, as before.)
  EXPECT_EQ(runs, (Items{"Alto...", "falantes .", "Volume ...", " por cento.", " mudo .", "menos ...", " e fim.", " ."}));
}

TEST_F(SpeechTest, KeyStopsTheSoundAtOnce) {
  MakeAllRecordings();
  // At 8-bit mono 11025 Hz one byte is one sample, so 11025 * 3 bytes is three seconds of sound.
  MakeLetters({"_35"}, 11025 * 3);  // three seconds
  // Paced, so blocks go to the null device and are not given back at once; the key posted on the
  // first write must stop the sound.
  SpyOnDevice(true);
  device_.onFirstWrite = [] { PostToConsole(platform::MsgChar, 'x'); };
  StartSpeech();
  SpeakText("# # #");
  EXPECT_EQ(Logged(), Files({"_35"}));
  // Only the first block of _35 reached the device, and the other two "#" were never started.
  EXPECT_EQ(device_.blocks.size(), 1u);
  EXPECT_EQ(QueuedBlocks, 0);
  EXPECT_FALSE(WaveDeviceIsOpen());
  EXPECT_TRUE(KeyWaiting());
}

// Unpaced spy, so each block is given back at once and the logged sizes are the whole sounds.
TEST_F(SpeechTest, BeepDiscardsKeysAndClickKeepsCutSetting) {
  SpyOnDevice(false);
  StartSpeech();
  PostToConsole(platform::MsgChar, 'x');
  PlayBeep();
  EXPECT_FALSE(KeyWaiting());
  WaveCutPeriods = true;
  PlayClick();
  EXPECT_TRUE(WaveCutPeriods);
  EXPECT_EQ(Logged(), (Items{"beep", "click"}));
  // The beep's 512 samples and the click's 256, neither shortened by period cutting.
  EXPECT_EQ(device_.blocks, (std::vector<std::uint32_t>{512, 256}));
}

// The click is a complete WAV image: RIFF size 256 + 36 = 292, 11025 Hz, 8 bits, 256 data bytes.
TEST_F(SpeechTest, ClickSoundAndWaveHeader) {
  const std::uint8_t* c = ClickSound.data();
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(c), 4), "RIFF");
  EXPECT_EQ(c[4] | c[5] << 8, 256 + 36);
  EXPECT_EQ(c[24] | c[25] << 8, 11025);
  EXPECT_EQ(c[28] | c[29] << 8, 11025);  // byte rate
  EXPECT_EQ(c[32], 1);                   // block align
  EXPECT_EQ(c[34], 8);
  EXPECT_EQ(c[40] | c[41] << 8, 256);
  // The first 65 samples lie between 128 and 187; the rest are the 8-bit silence value 128.
  for (int i = 0; i < 256; ++i) {
    if (i < 65) EXPECT_TRUE(c[44 + i] >= 128 && c[44 + i] <= 187) << i;
    else EXPECT_EQ(c[44 + i], 128) << i;
  }
  std::uint8_t h[44];
  // For 22050 Hz, 16 bits and 2 channels the byte rate is 22050 * 4 = 88200, while the block align
  // stays 1.
  InitWaveHeader(h, 1000, 22050, 16, 2);
  EXPECT_EQ(h[28] | h[29] << 8 | h[30] << 16, 22050 * 4);
  EXPECT_EQ(h[32], 1);  // fixed, not computed
  EXPECT_EQ(h[22], 2);
}

TEST_F(SpeechTest, UpperCaseLatin1) {
  EXPECT_EQ(UpperCaseLatin1("www ção ÿ ß 1"_w), "WWW ÇÃO ß ß 1"_w);
}

// VELOCIDADE=2 selects the keys ending in 2; DIFONES2 is cut to eight characters, and
// PAUSAVIRG2=abc is not a number, so the comma pause keeps 150.
TEST_F(SpeechTest, SettingsOfTheSpeedLevel) {
  WriteIni("VELOCIDADE=2\n[SINTETIZADOR]\nDIFONES2=voz2longonome\nCORTAFALA2=sim\nRAPIDINHO2=S\n"
           "PAUSAPONTO2=300\nPAUSAVIRG2=abc\nPAUSADOISPONTOS2=120\nDIFONES3=voz3\n");
  InitSpeech(0, "");
  EXPECT_EQ(DiphoneDatabase, "voz2long");
  EXPECT_TRUE(WaveCutPeriods);
  EXPECT_TRUE(WaveFaster);
  EXPECT_EQ(PausePeriod, 300);
  EXPECT_EQ(PauseComma, 150);
  EXPECT_EQ(PauseColon, 120);
  EXPECT_EQ(MessageDirectory, "");
  EXPECT_EQ(LetterKeysDirectory, letters_.string() + "/");
  WriteIni("VELOCIDADE=9\n[SINTETIZADOR]\nDIFONES3=voz3\n");
  // The message directory given here gains a trailing backslash.
  InitSpeech(0, "c:\\falwin\\som\\mixerfal");
  EXPECT_EQ(DiphoneDatabase, "voz3");  // level 9 means 3
  EXPECT_FALSE(WaveFaster);
  EXPECT_EQ(MessageDirectory, "c:\\falwin\\som\\mixerfal\\");
}

// Appends every spoken text to the caller's list; `starts` decides whether Start succeeds.
struct FakeEngine : EngineBackend {
  Items* spoken;
  bool starts;
  explicit FakeEngine(Items* s, bool st) : spoken(s), starts(st) {}
  bool Start(std::int32_t, std::int32_t, std::int32_t) override { return starts; }
  void End() override {}
  void Speak(std::string_view t) override { spoken->emplace_back(t); }
  bool Busy(bool) override { return false; }
  void Stop() override {}
};

// SAPI=S with a starting engine makes it active with kind 54; SAPI=nao or an empty file leaves
// kind 4; an engine that fails to start stays inactive though its kind 3 is kept.
TEST_F(SpeechTest, ExternalEngineGetsTextUnchanged) {
  struct Case {
    const char* config;
    bool starts;
    bool active;
    std::int32_t kind;
  } cases[] = {
      {"SAPI=S\n[SERVFALA]\nTIPOSAPI=54\n", true, true, 54},
      {"SAPI=nao\n[SERVFALA]\nTIPOSAPI=54\n", true, false, 4},
      {"SAPI=1\n[SERVFALA]\nTIPOSAPI=3\n", false, false, 3},
      {"", true, false, 4},
  };
  MakeAllRecordings();
  for (const auto& c : cases) {
    // Clears the previous case's speech state so each configuration starts fresh.
    ResetSpeechForTests();
    Items spoken;
    SetEngineBackendMaker([&](std::int32_t) { return std::make_unique<FakeEngine>(&spoken, c.starts); });
    WriteIni(c.config);
    StartSpeech();
    EXPECT_EQ(EngineActive, c.active) << c.config;
    EXPECT_EQ(EngineKind, c.kind) << c.config;
    std::size_t before = Logged().size();
    SpeakText("007 -5.");
    if (c.active) {
      EXPECT_EQ(spoken, Items{"007 -5."});
      EXPECT_EQ(Logged(before), Items{"engine: 007 -5."});
    } else {
      EXPECT_TRUE(spoken.empty());
      // When inactive the own voice speaks, and "007" begins with the digit recording _zero.
      EXPECT_EQ(Logged(before).front(), "file: _zero.wav") << c.config;
    }
    EndSpeech();
    EXPECT_FALSE(EngineActive);
  }
}

TEST_F(SpeechTest, SpeakMessagePrefersTheRecording) {
  StartSpeech();
  // No MXFIM.wav exists yet, so the message's text is spoken; after the file is written the
  // recording is played instead.
  SpeakMessage("MXFIM", -1);
  WriteWav(messages_ / "MXFIM.wav", 200);
  SpeakMessage("MXFIM", -1);
  EXPECT_EQ(Logged(), (Items{"text: Mixer fechado", "file: MXFIM.wav"}));
}

TEST_F(SpeechTest, SpellTextAndCharactersUseTheirCodes) {
  // SpellText names each character by its code: 'A' is 65, 'ç' is 231 in Latin-1, the blank is 32.
  MakeLetters({"_65", "_231", "_32"});
  StartSpeech();
  SpellText("Aç "_w);
  EXPECT_EQ(Logged(), Files({"_65", "_231", "_32"}));
}

}  // namespace
}  // namespace falare::testing

namespace falare::testing {
namespace {

TEST_F(SpeechTest, VoiceThatCannotStartIsReportedAndEndsTheProgram) {
  // The start-up code the broken voice answers (1: its database, 2: the rules beside it).
  static std::int32_t code;
  struct BrokenVoice : WordVoice {
    std::int32_t Start() override { return code; }
    void End() override {}
    void SetTuning(std::int32_t, std::int32_t, std::int32_t) override {}
    void SpeakWords(std::string_view, bool) override {}
  };
  // The report names what is missing, and the program ends with a failing status.
  struct Case {
    std::int32_t code;
    const char* ini;
    const char* database;
    std::string missing;
  } cases[] = {
      {1, "[SINTETIZADOR]\nDIFONES1=vozum\n", "vozum", "O banco de dados de voz vozum não foi encontrado."},
      {2, "[SINTETIZADOR]\nDIFONES1=vozum\n", "vozum", "Não consegui ler as regras da voz (regras.rgr e portug.exc) em"},
      {2, "[SINTETIZADOR]\nDIFONES1=\n", "", "Falta a chave DIFONES1 da seção [SINTETIZADOR] em "},  // and the file's path
  };
  const std::string dump = (dir_ / "screen.txt").string();
  for (const Case& c : cases) {
    WriteIni(c.ini);
    code = c.code;
    // The death test runs in a child whose console writes its screen to `dump`; the posted Enter
    // lets the report's wait return before exit code 1.
    EXPECT_EXIT(
        {
          ResetConsoleForTests();
          SetConsoleDevice(platform::MakeHeadlessConsole({"", dump}));
          BindStandardText();
          SetWordVoice(std::make_unique<BrokenVoice>());
          PostToConsole(platform::MsgChar, 13);  // the Enter the report waits for
          InitSpeech(1, "");
        },
        ::testing::ExitedWithCode(1), "");
    // The first three screen lines hold the error code, the database line and what is missing.
    std::ifstream in(dump);
    std::string first, second, third;
    std::getline(in, first);
    std::getline(in, second);
    std::getline(in, third);
    EXPECT_EQ(first, "Erro de inicialização: " + std::to_string(c.code));
    // The database line has a blank before the name only when the name is not empty.
    EXPECT_EQ(second, std::string("Banco de dados de voz:") + (*c.database ? " " : "") + c.database);
    EXPECT_EQ(third.substr(0, c.missing.size()), c.missing);
  }
}

}  // namespace
}  // namespace falare::testing
