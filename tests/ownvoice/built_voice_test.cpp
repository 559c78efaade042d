// The own voice as built from MBROLA and spoken at every speed level: no sound stops loud
// straight into digital silence or starts loud out of it (a click), a final s is heard, and a
// phrase is said with the pitch of a statement.
#include <algorithm>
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

// Pitch (Hz) of 30 ms frames every 10 ms, by autocorrelation between 70 and 220 Hz; 0 where a
// frame is quiet or not periodic.
std::vector<double> PitchTrack(const std::vector<std::uint8_t>& s) {
  constexpr std::size_t kFrame = 330, kHop = 110, kShortest = 50, kLongest = 157;
  std::vector<double> track;
  for (std::size_t at = 0; at + kFrame + kLongest <= s.size(); at += kHop) {
    auto x = [&](std::size_t i) { return static_cast<double>(s[at + i]) - 128.0; };
    auto correlation = [&](std::size_t lag) {
      double sum = 0;
      for (std::size_t i = 0; i < kFrame; ++i) sum += x(i) * x(i + lag);
      return sum;
    };
    const double energy = correlation(0);
    double best = 0;
    std::size_t lag = 0;
    for (std::size_t l = kShortest; l <= kLongest; ++l)
      if (const double c = correlation(l); c > best) best = c, lag = l;
    const bool voiced = energy > kFrame * 16.0 && lag > kShortest && lag < kLongest && best > 0.5 * energy;
    if (!voiced) {
      track.push_back(0);
      continue;
    }
    const double a = correlation(lag - 1), b = best, c = correlation(lag + 1);
    const double shift = a - 2 * b + c != 0 ? 0.5 * (a - c) / (a - 2 * b + c) : 0;
    track.push_back(11025.0 / (static_cast<double>(lag) + shift));
  }
  return track;
}

// The voiced stretches of a track, split where at least five frames in a row are unvoiced.
std::vector<std::vector<double>> VoicedStretches(const std::vector<double>& track) {
  std::vector<std::vector<double>> stretches;
  std::size_t gap = 5;
  for (double f : track) {
    if (f == 0) {
      ++gap;
      continue;
    }
    if (gap >= 5) stretches.emplace_back();
    stretches.back().push_back(f);
    gap = 0;
  }
  return stretches;
}

TEST_F(BuiltVoiceTest, APhraseRisesOnItsStressesAndFallsAtItsEnd) {
  DiphoneDatabase = "DIFONES3";
  SetDiphoneTuning(DefaultVoiceSettings(3).cut, DefaultVoiceSettings(3).minimum, 2000);
  ASSERT_EQ(StartDiphoneSynthesizer(), 0);
  // Level, rising, level, falling (the last stress), low: five words apart.
  SpeakDiphones("[ la][ lA][ la][ lA][ la]", false);
  const std::vector<std::vector<double>> words = VoicedStretches(PitchTrack(samples_));
  ASSERT_EQ(words.size(), 5u);
  for (int level : {0, 2})
    for (double f : words[level]) EXPECT_NEAR(f, 115, 5) << "word " << level;
  EXPECT_GE(*std::max_element(words[1].begin(), words[1].end()), 128);
  EXPECT_GE(words[3].front(), 117);
  EXPECT_LE(words[3].back(), 106);
  EXPECT_LE(*std::max_element(words[4].begin(), words[4].end()), 102);
  // In a sentence the tones join without a jump of pitch (1.5 semitones at most from frame to
  // frame while the voice sounds).
  samples_.clear();
  SetDiphoneTuning(DefaultVoiceSettings(3).cut, DefaultVoiceSettings(3).minimum, DefaultVoiceSettings(3).wordGap);
  SpeakDiphones(TranslateToDiphones("Programa de ajuste de volume, o volume está em cinquenta por cento"), false);
  const std::vector<double> track = PitchTrack(samples_);
  for (std::size_t i = 1; i < track.size(); ++i)
    if (track[i] > 0 && track[i - 1] > 0)
      EXPECT_LT(std::fabs(12 * std::log2(track[i] / track[i - 1])), 1.5) << "frame " << i;
  EndDiphoneSynthesizer();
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
