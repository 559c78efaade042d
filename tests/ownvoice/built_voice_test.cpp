// The own voice as built from MBROLA and spoken at every speed level: no sound stops loud
// straight into digital silence or starts loud out of it (a click), and a final s is heard.
#include <cmath>
#include <cstdlib>

#include "platform/text.h"
#include "tests/ownvoice/ownvoice_fixture.h"

namespace falare {
namespace {

constexpr const char* kVoice = "/usr/share/mbrola/br4/br4";

class BuiltVoiceTest : public OwnVoiceTest {
 protected:
  void SetUp() override {
    OwnVoiceTest::SetUp();
    if (access(kVoice, R_OK) != 0) GTEST_SKIP() << kVoice << " is not installed (packages mbrola, mbrola-br4)";
    DiphoneBuildOptions options;
    options.voicePath = kVoice;
    options.outputDirectory = (root_ / "difones").string();
    options.translatorDirectory = FALARE_SOURCE_DIR "/data/difones";
    std::string error;
    ASSERT_TRUE(BuildDiphoneDatabases(options, error)) << error;
  }
  // The samples of a text spoken with the database and tuning of a level.
  std::vector<std::uint8_t> Say(const std::string& utf8, int level) {
    const VoiceLevelSettings settings = DefaultVoiceSettings(level);
    DiphoneDatabase = settings.database;
    SetDiphoneTuning(settings.cut, settings.minimum, settings.wordGap);
    EXPECT_EQ(StartDiphoneSynthesizer(), 0);
    samples_.clear();
    SpeakDiphones(TranslateToDiphones(Utf8ToCp1252(utf8)), false);
    EndDiphoneSynthesizer();
    return samples_;
  }
};

// Places where a run of at least 20 samples of digital silence (128) meets a sample more than
// 10 % of full scale away from it.
std::vector<std::string> Cuts(const std::vector<std::uint8_t>& s) {
  std::vector<std::string> found;
  for (std::size_t i = 0; i < s.size();) {
    if (s[i] != 128) {
      ++i;
      continue;
    }
    std::size_t j = i;
    while (j < s.size() && s[j] == 128) ++j;
    if (j - i >= 20) {
      if (i > 0 && std::abs(s[i - 1] - 128) > 12) found.push_back("stops at sample " + std::to_string(i));
      if (j < s.size() && std::abs(s[j] - 128) > 12) found.push_back("starts at sample " + std::to_string(j));
    }
    i = j;
  }
  return found;
}

// Energy of the second difference: weighs the high frequencies of a fricative.
double HighFrequencyEnergy(const std::vector<std::uint8_t>& s) {
  double sum = 0;
  for (std::size_t i = 2; i < s.size(); ++i) {
    const double d = static_cast<double>(s[i]) - 2.0 * s[i - 1] + s[i - 2];
    sum += d * d;
  }
  return sum;
}

TEST_F(BuiltVoiceTest, NoSoundStopsOrStartsAtAStepAtAnySpeed) {
  const char* const sentences[] = {
      "O volume está em cinquenta por cento",       "Escolha o dispositivo que deseja controlar",
      "Mixer fechado",                               "A tinta azul está na mesa da cozinha",
      "Os alto-falantes e os agudos estão ligados",  "O moinho gira devagar",
      "Você tem três mensagens novas",               "Aperte enter para confirmar ou esc para sair, depois feche."};
  for (int level = 1; level <= 5; ++level) {
    for (const char* sentence : sentences) {
      const std::vector<std::uint8_t> sound = Say(sentence, level);
      EXPECT_GT(sound.size(), 5000u) << sentence;
      for (const std::string& cut : Cuts(sound)) ADD_FAILURE() << "level " << level << ", \"" << sentence << "\": " << cut;
    }
  }
}

TEST_F(BuiltVoiceTest, AFinalSIsHeard) {
  for (int level : {1, 3, 5}) {
    const double singular = HighFrequencyEnergy(Say("casa", level));
    const double plural = HighFrequencyEnergy(Say("casas", level));
    EXPECT_GT(plural, 2.0 * singular) << "level " << level;
  }
  // Nor does the levelling clip the vowels.
  for (std::uint8_t s : Say("casas agudos falantes", 3)) {
    EXPECT_GT(s, 0);
    EXPECT_LT(s, 255);
  }
}

TEST_F(BuiltVoiceTest, LongNasalUnitsAndTheOIHiatusAreSpoken) {
  DiphoneDatabase = "DIFONES3";
  SetDiphoneTuning(0, 0, 0);
  ASSERT_EQ(StartDiphoneSynthesizer(), 0);
  SetDiphoneSoundSink([](const std::uint8_t*) {});
  TakeDiphoneUnitCounts();
  // "tinta" and "distinto" find their nasal units as they are; "moinho" keeps its stressed i
  // (the hiatus gives "$moI", said as "$mo" and "$I").
  for (const char* word : {"tinta", "distinto", "moinho"}) {
    SpeakDiphones(TranslateToDiphones(word), false);
    const DiphoneUnitCounts c = TakeDiphoneUnitCounts();
    std::string missing;
    for (const auto& [name, count] : c.missing) missing += " " + name;
    EXPECT_EQ(c.silent + c.noiseOnly, 0) << word << ":" << missing;
    if (std::string(word) != "moinho") EXPECT_EQ(c.direct, c.names) << word << ":" << missing;
  }
  EXPECT_EQ(TranslateToDiphones("moinho"), "[ m/o/I/ nh/u]");
}

}  // namespace
}  // namespace falare
