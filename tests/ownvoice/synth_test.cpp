// The diphone synthesizer: tokens, splitting, fallbacks, cuts, silences, pieces and the bounds
// of every read, with a database whose units are constant samples.
#include <algorithm>
#include <cstdlib>
#include <filesystem>

#include "speech/engines/own_voice.h"
#include "tests/frontend/speech_fixture.h"
#include "tests/ownvoice/ownvoice_fixture.h"

namespace falare {
namespace {

TEST_F(OwnVoiceTest, TokensSplittingAndFallbacks) {
  const struct {
    std::vector<TestUnit> units;
    const char* text;
    const char* heard;
  } cases[] = {
      {{{"$kaza", 10, 500}}, "[ka/za]", "KAZA:500"},  // one token: "/" dropped
      {{{"$kaz", 20, 1000}, {"$a", 30, 200}}, "[kaza]", "KAZ:900 A:200"},
      {{{"$a", 30, 200}}, "[kaza]", "A:200"},  // $kaz missing too: only $a
      {{{"$p", 40, 100}, {"$ra", 50, 300}}, "[pra]", "P:100 RA:300"},
      {{{"$t", 40, 100}, {"$ra", 50, 300}}, "[tra]", "T:100 RA:300"},
      {{{"$dja", 61, 100}}, "[dja]", "DJA:100"},
      {{{"$nha", 62, 100}}, "[nha]", "NHA:100"},
      {{{"$rra", 63, 100}}, "[rra]", "RRA:100"},
      {{{"$ksa", 64, 100}}, "[ksa]", "KSA:100"},
      {{{"$tcha", 65, 100}}, "[tcha]", "TCHA:100"},
      {{{"$a", 10, 1000}, {"$s", 20, 100}}, "[as]", "A:700 S:100"},  // "s": the rest at 0.7
      {{{"$ka", 10, 1000}, {"$s", 20, 100}}, "[kas]", "KA:1000 S:100"},  // a final consonant first
      {{{"$ka", 10, 1000}, {"$ay", 20, 500}}, "[kay]", "KA:600 AY:500"},
      {{{"$nacirc", 10, 1000}, {"$awtil", 20, 500}}, "[na~w]", "NACIRC:600 AWTIL:500"},
      {{{"$ka", 10, 500}, {"$rr", 20, 100}}, "[karr]", "KA:500 RR:100"},
      // TIL: base + CIRC (whole, 0.9), which falls back to $k (noise) and $aCIRC; then $nn at 0.9.
      {{{"$acirc", 10, 300}, {"$nn", 20, 100}}, "[ka~]", "noise:300 ACIRC:270 NN:90"},
      {{}, "[b]", "noise:300"},  // a missing name of two characters
      {{{"$a", 30, 200}, {"$ra", 50, 300}}, "[kakakakaka/ra]", "A:200 _:100 RA:300"},
  };
  for (const auto& c : cases) {
    MakeDatabase(c.units);
    const std::int32_t gap = std::string(c.text).find("kakaka") != std::string::npos ? 100 : 0;
    EXPECT_EQ(Speak(c.text, 0, 0, gap), c.heard) << c.text;
    EndDiphoneSynthesizer();
  }
}

TEST_F(OwnVoiceTest, CutsWholeUnitsAndWordGaps) {
  MakeDatabase({{"$tacirc", 10, 500}, {"$kacirc", 20, 500}, {"$ka", 30, 500}, {"$kaza", 40, 300}, {"$a", 50, 300}});
  // An upper-case vowel makes the rest of its token's units whole; the next word is cut again.
  EXPECT_EQ(Speak("[ta^kA^]", 100), "TACIRC:400 KACIRC:500");
  EXPECT_EQ(Speak("[kA][ka]", 100, 0, 100), "KA:500 _:100 KA:400");
  // Cut 400 leaves nothing of a 300-byte unit; a two-character name always plays whole.
  EXPECT_EQ(Speak("[kaza]", 400), "");
  EXPECT_EQ(Speak("[a]", 400), "A:300");
  // The minimum keeps part of a shortened unit.
  EXPECT_EQ(Speak("[kaza]", 400, 250), "KAZA:250");
  // A blank after a token is no word gap.
  EXPECT_EQ(Speak("[ka ka]", 0, 0, 200), "KA:1000");
}

TEST_F(OwnVoiceTest, AUnitCutShortFadesToSilenceWhereItIsCut) {
  MakeDatabase({{"$ka", 228, 1000}, {"$za", 28, 1000}, {"$kaz", 200, 1000}, {"$a", 60, 300},
                {"$tchicirc", 100, 600}});
  const struct {
    const char* text;
    std::int32_t cut;
    std::size_t heard;  // samples of the first unit
    std::uint8_t value;  // its samples before the fade (0: it is all fade)
  } cases[] = {{"[ka]", 300, 700, 228}, {"[za]", 300, 700, 28}, {"[kaza]", 0, 900, 200}, {"[ka]", 980, 20, 0}};
  for (const auto& c : cases) {
    Speak(c.text, c.cut);
    ASSERT_GE(samples_.size(), c.heard) << c.text;
    const std::vector<std::uint8_t> unit(samples_.begin(), samples_.begin() + static_cast<std::ptrdiff_t>(c.heard));
    EXPECT_EQ(unit.back(), 128) << c.text;
    int largestStep = 0;
    for (std::size_t i = 1; i < unit.size(); ++i) largestStep = std::max(largestStep, std::abs(unit[i] - unit[i - 1]));
    EXPECT_LE(largestStep, 6) << c.text;  // 100 over the fade's 44 samples, or less
    if (c.value) {
      EXPECT_EQ(unit[c.heard / 2], c.value) << c.text;  // before the fade: as stored
    }
  }
  // A whole unit is played as stored; a name of 9 characters is found by the 8 the index keeps.
  EXPECT_EQ(Speak("[kA]", 300), "KA:1000");
  EXPECT_EQ(samples_.back(), 228);
  EXPECT_EQ(Speak("[tchi^]", 0), "TCHICIRC:600");
}

TEST_F(OwnVoiceTest, PunctuationIsSilenceOrTheLetterFile) {
  MakeDatabase({{"$ka", 10, 500}});
  MakeLetter(44, 70, 200);
  MakeLetter(115, 80, 150);
  EXPECT_EQ(Speak("[ka][_,][ka]"), "KA:500 _:4000 KA:500");
  EXPECT_EQ(Speak("[ka][_,][ka]", 0, 0, 0, true), "KA:500 L44:200 KA:500");
  EXPECT_EQ(Speak("[ka][_.]"), "KA:500 _:8000");
  EXPECT_EQ(Speak("[_s]"), "L115:150");  // "_s" is not split as a plural
  EXPECT_EQ(Speak("[ka][|]"), "KA:500");  // "|" names _84.wav; missing, and no fallback covers it
}

// One text is one phrase: stressed syllables take the rising units ("+"), the last one the
// falling unit ("!"), everything after it the low units ("."); the rest, letters and a database
// without toned units keep the level units.
TEST_F(OwnVoiceTest, UnitsTakeTheirToneFromTheirPlaceInThePhrase) {
  const std::vector<TestUnit> toned = {
      {"$vo", 10, 100}, {"$lu", 11, 100}, {"$mi", 12, 100}, {"+lu", 21, 100}, {"!lu", 31, 100},
      {".mi", 42, 100}, {"$ka", 13, 100}, {"+ka", 23, 100}, {"!ka", 33, 100}, {"$becirc", 14, 100},
      {"+becirc", 24, 100}, {"!becirc", 34, 100}, {"$eycirc", 15, 100}, {".eycirc", 45, 100},
      {"$s", 16, 100}, {"$a", 17, 100}, {"!a", 37, 100}, {".a", 47, 100}};
  const struct {
    std::vector<TestUnit> units;
    const char* text;
    const char* heard;
  } cases[] = {
      {toned, "[ vo lU mi]", "VO:100 !LU:100 .MI:100"},
      {toned, "[ kA][ vo lU mi][ kA]", "+KA:100 VO:100 +LU:100 MI:100 !KA:100"},
      // A syllable said in two units falls once; a final s has no pitch and stays level.
      {toned, "[ bE^y]", "!BECIRC:60 .EYCIRC:100"},
      {toned, "[ bE^y][ kA s]", "+BECIRC:60 EYCIRC:100 !KA:100 S:100"},
      // The spelled letter after the last stressed vowel is no vowel of the phrase.
      {toned, "[ kA][ /_A]", "!KA:100 L65:50"},
      // A missing toned unit is the level one; a missing unit's vowel piece keeps the tone.
      {toned, "[ kA lu]", "!KA:100 LU:100"},
      {toned, "[ zA]", "noise:300 !A:100"},
      {{{"$vo", 10, 100}, {"$lu", 11, 100}, {"$mi", 12, 100}}, "[ vo lU mi]", "VO:100 LU:100 MI:100"},
  };
  MakeLetter(65, 60, 50);
  for (const auto& c : cases) {
    MakeDatabase(c.units);
    names_[60] = "L65";
    EXPECT_EQ(Speak(c.text), c.heard) << c.text;
    EndDiphoneSynthesizer();
  }
  // When the phrase goes on after the text, its last stress rises like the others.
  MakeDatabase(toned);
  Speak("");
  SpeakDiphones("[ vo lU mi]", false, false);
  EXPECT_EQ(Describe(), "VO:100 +LU:100 MI:100");
}

TEST_F(OwnVoiceTest, LongTextsArePlayedInPiecesEachWithItsHeader) {
  MakeDatabase({{"$ka", 10, 30000}});
  EXPECT_EQ(Speak("[kA][kA][kA]"), "KA:90000");
  ASSERT_EQ(pieces_.size(), 2u);
  EXPECT_EQ(pieces_[0], 60000u);
  EXPECT_EQ(pieces_[1], 30000u);
}

// The pieces of a long text go to one sound device, each queued while the one before plays: a
// device closed and opened again between them leaves a hole whenever the program is late. A key
// stops the sound at once, and nothing more of the text reaches the device.
TEST_F(OwnVoiceTest, PiecesOfALongTextFollowOnOneDevice) {
  MakeDatabase({{"$ka", 10, 30000}});
  SetDiphoneTuning(0, 0, 0);
  ASSERT_EQ(StartDiphoneSynthesizer(), 0);
  SetDiphoneSoundSink({});  // to the sound device
  ResetConsoleForTests();
  SetConsoleDevice(platform::MakeHeadlessConsole({}));
  ResetWaveOutputForTests();
  testing::DeviceRecord device;
  platform::SetWaveDeviceFactory([&device](const platform::WaveFormat&, std::unique_ptr<platform::WaveDevice>& d) {
    ++device.opened;
    d = std::make_unique<testing::SpyWaveDevice>(device, nullptr);
    return std::uint32_t{0};
  });
  struct Restore {
    ~Restore() {
      StopWave();
      platform::SetWaveDeviceFactory(nullptr);
      ResetWaveOutputForTests();
      ResetConsoleForTests();
    }
  } restore;
  WaitSpeechIdle();

  SpeakDiphones("[kA][kA][kA][kA][kA]", false);
  EXPECT_EQ(device.blocks, (std::vector<std::uint32_t>{60000, 60000, 30000}));
  EXPECT_EQ(device.opened, 1);
  EXPECT_EQ(QueuedBlocks, 0);
  EXPECT_FALSE(WaveDeviceIsOpen());

  device = {};
  device.onFirstWrite = [] { PostToConsole(platform::MsgChar, 'x'); };
  SpeakDiphones("[kA][kA][kA][kA][kA]", false);
  EXPECT_EQ(device.blocks, (std::vector<std::uint32_t>{60000}));
  EXPECT_EQ(QueuedBlocks, 0);
  EXPECT_FALSE(WaveDeviceIsOpen());
  ASSERT_TRUE(KeyWaiting());
  EXPECT_EQ(GetKey(), 'x');
}

TEST_F(OwnVoiceTest, TruncatedIndexIsReadToItsLastWholeRecord) {
  MakeDatabase({{"$a", 10, 100}, {"$ka", 20, 100}, {"$za", 30, 100}});
  std::ofstream(root_ / "difones" / "DIFONES2.IND", std::ios::binary | std::ios::app) << "1234567";
  EXPECT_EQ(Speak("[za]"), "ZA:100");
  EXPECT_EQ(DiphoneEntryCount(), 3);
}

TEST_F(OwnVoiceTest, RecordPastTheSoundDataIsSkipped) {
  MakeDatabase({{"$a", 10, 200}, {"$ka", 20, 300}});  // $A at 0, $KA at 200
  std::filesystem::resize_file(root_ / "difones" / "DIFONES2.DIF", 250);
  EXPECT_EQ(Speak("[ka]"), "noise:300 A:200");  // $ka gone: $k (noise) and $a
  EXPECT_EQ(DiphoneEntryCount(), 1);
}

TEST_F(OwnVoiceTest, OversizedSoundsAreCutToTheBuffer) {
  MakeDatabase({{"$ka", 10, 65000}});
  MakeLetter(65, 60, 70000, 100000, true);  // claims more than the file holds, after a LIST chunk
  MakeLetter(66, 50, 20, 5000);
  EXPECT_EQ(Speak("[_A]"), "L65:63956");
  EXPECT_EQ(Speak("[_B]"), "L66:20");
  EXPECT_EQ(Speak("[kA]"), "KA:63956");
}

TEST_F(OwnVoiceTest, StartReportsWhatIsMissing) {
  MakeDatabase({{"$a", 10, 100}});
  EXPECT_EQ(StartDiphoneSynthesizer(), 0);
  EndDiphoneSynthesizer();
  DiphoneDatabase = "NENHUM";
  EXPECT_EQ(StartDiphoneSynthesizer(), 1);
  DiphoneDatabase = "DIFONES2";
  std::filesystem::remove(root_ / "difones" / "regras.rgr");
  EXPECT_EQ(StartDiphoneSynthesizer(), 2);
  Write("difones/regras.rgr", "");
  std::filesystem::remove_all(root_ / "letras");
  EXPECT_EQ(StartDiphoneSynthesizer(), 1);
  EndDiphoneSynthesizer();
  EndDiphoneSynthesizer();  // harmless twice
}

}  // namespace
}  // namespace falare

namespace falare {
namespace {

TEST_F(OwnVoiceTest, OwnVoiceTranslatesAndSpeaksWordRuns) {
  MakeDatabase({{"$ka", 10, 500}, {"$za", 20, 400}});
  Write("difones/regras.rgr", "(C)= k|\n(A)=a|\n(S)= z|\n");
  std::unique_ptr<WordVoice> voice = MakeOwnVoice();
  voice->SetTuning(100, 0, 200);
  ASSERT_EQ(voice->Start(), 0);
  EXPECT_EQ(LettersDirectory, (root_ / "letras").string() + "\\");
  voice->SpeakWords("casa casa", true);  // cAsa: $kA whole, $za cut; a word gap between the words
  EXPECT_EQ(Describe(), "KA:500 ZA:300 _:200 KA:500 ZA:300");
  voice->End();
}

}  // namespace
}  // namespace falare
