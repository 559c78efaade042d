// A unit database, a letters directory and a configuration of the test's own, and a decoder
// that names the units heard in the synthesizer's output.
#pragma once
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>

#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "platform/paths.h"
#include "speech/engines/diphone_db_builder.h"
#include "speech/engines/diphone_synth.h"
#include "speech/engines/diphone_translator.h"
#include "speech/frontend/word_voice.h"
#include "tests/support/temp_dir.h"

namespace falare {

struct TestUnit {
  std::string name;
  std::uint8_t value;  // every sample of the unit; tells the units apart in the output
  std::size_t length;
};

class OwnVoiceTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::filesystem::create_directories(root_ / "letras");
    std::filesystem::create_directories(root_ / "difones");
    Write("difones/regras.rgr", "");
    Write("difones/portug.exc", "");
    Write("falare.ini", "[TRADUTOR]\ndirLetras=" + (root_ / "letras").string() +
                            "\nDIRDIFONES=" + (root_ / "difones").string() + "\n");
    platform::SetConfigFileOverride((root_ / "falare.ini").string());
    ResetDiphoneSynthesizerForTests();
    DiphoneDatabase = "DIFONES2";
    SetDiphoneSoundSink([this](const std::uint8_t* image) {
      const std::uint32_t n = image[40] | (image[41] << 8) | (image[42] << 16) | (std::uint32_t(image[43]) << 24);
      pieces_.push_back(n);
      samples_.insert(samples_.end(), image + 44, image + 44 + n);
    });
  }
  void TearDown() override {
    ResetDiphoneSynthesizerForTests();
    platform::SetConfigFileOverride("");
    DiphoneDatabase = "DIFONES2";
  }
  void Write(const std::string& relative, const std::string& text) {
    std::ofstream(root_ / relative, std::ios::binary) << text;
  }
  void MakeDatabase(const std::vector<TestUnit>& units) {
    std::vector<DiphoneUnit> data;
    names_.clear();
    for (const TestUnit& u : units) {
      data.emplace_back(u.name, std::vector<std::uint8_t>(u.length, u.value));
      // A toned unit is shown with its tone's prefix ("!LU"), a level one without ("LU").
      std::string shown = u.name[0] == '$' ? u.name.substr(1) : u.name;
      for (char& c : shown) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
      names_[u.value] = shown;
    }
    std::string error;
    ASSERT_TRUE(WriteDiphoneDatabase((root_ / "difones" / "DIFONES2").string(), data, error)) << error;
  }
  // A letter file: RIFF, fmt, optional extra chunk, data of `length` bytes of `value`
  // (`declared` is the size the data chunk claims, 0: the real one).
  void MakeLetter(int code, std::uint8_t value, std::size_t length, std::uint32_t declared = 0,
                  bool extraChunk = false) {
    auto put32 = [](std::string& s, std::uint32_t v) {
      for (int i = 0; i < 4; ++i) s.push_back(static_cast<char>(v >> (8 * i)));
    };
    std::string f = "RIFF";
    put32(f, 0);
    f += "WAVEfmt ";
    put32(f, 16);
    f += std::string("\x01\x00\x01\x00\x11\x2b\x00\x00\x11\x2b\x00\x00\x01\x00\x08\x00", 16);
    if (extraChunk) {
      f += "LIST";
      put32(f, 4);
      f += "abcd";
    }
    f += "data";
    put32(f, declared ? declared : static_cast<std::uint32_t>(length));
    f += std::string(length, static_cast<char>(value));
    Write("letras/_" + std::to_string(code) + ".wav", f);
    names_[value] = "L" + std::to_string(code);
  }
  // Starts the synthesizer with the tuning and speaks the unit text; the units heard.
  std::string Speak(const std::string& text, std::int32_t cut = 0, std::int32_t minimum = 0,
                    std::int32_t gap = 0, bool noPunctuationPauses = false) {
    SetDiphoneTuning(cut, minimum, gap);
    EXPECT_EQ(StartDiphoneSynthesizer(), 0);
    samples_.clear();
    pieces_.clear();
    SpeakDiphones(text, noPunctuationPauses);
    return Describe();
  }
  // Runs of samples: a unit's name, "_" for silence (128), "noise" for anything else.
  std::string Describe() const {
    std::string out;
    std::size_t i = 0;
    while (i < samples_.size()) {
      std::size_t j = i;
      std::string name;
      if (names_.count(samples_[i])) {
        while (j < samples_.size() && samples_[j] == samples_[i]) ++j;
        name = names_.at(samples_[i]);
        // A unit cut short fades to the middle value (128) over its last samples: they count
        // as the unit's.
        std::size_t k = j;
        int distance = std::abs(samples_[i] - 128);
        while (k < samples_.size() && k - j < 64 && samples_[k] != 128 && std::abs(samples_[k] - 128) <= distance)
          distance = std::abs(samples_[k++] - 128);
        if (k > j && k < samples_.size() && samples_[k] == 128) j = k + 1;
      } else {
        bool silence = true;
        while (j < samples_.size() && !names_.count(samples_[j])) silence &= samples_[j++] == 128;
        name = silence ? "_" : "noise";
      }
      out += (out.empty() ? "" : " ") + name + ":" + std::to_string(j - i);
      i = j;
    }
    return out;
  }
  test::TempDir tmp_{"ownvoice"};  // removed when the test object goes, after TearDown
  std::filesystem::path root_ = tmp_.path();
  std::map<std::uint8_t, std::string> names_;
  std::vector<std::uint8_t> samples_;
  std::vector<std::uint32_t> pieces_;
};

}  // namespace falare
