// SPDX-License-Identifier: GPL-3.0-or-later
// A fixture for tests of what Quira says with its shipped data files (rules, exceptions,
// abbreviations and prosody of data/quira) and the real br4 voice.
#pragma once
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <string_view>
#include <vector>

#include "fixture.h"
#include "platform/text.h"
#include "speech/quira/preprocess.h"
#include "speech/quira/quira.h"

namespace falare::test {

class ShippedVoiceTest : public ProbedVoiceTest {
 protected:
  void SetUp() override {
    ProbedVoiceTest::SetUp();
    if (Stopped()) return;
    files = {SourceData("portug.nrl"), SourceData("portug.exc"), SourceData("portug.abr"),
             SourceData("portug.pro"), data->path() + "/portug.dfn"};
  }
  // The engine opened on the voice; samples go to the file when one is named.
  bool Open(const std::string& output = {}) {
    QuiraSetOutputFile(output);
    return QuiraOpen("/usr/share/mbrola/br4/br4", files[0], files[1], files[2], files[3],
                     files[4]);
  }
  // The data files alone, for tests of the synthesizer's input lines.
  bool LoadData() { return QuiraLoadData(files[0], files[1], files[2], files[3], files[4]); }

  // The lines of a UTF-8 text.
  static std::vector<std::string> Lines(std::string_view utf8) {
    return QuiraTextToMbrolaLines(QuiraInputText(std::string(utf8)));
  }
  // Milliseconds of sound the lines ask for: the sum of the phoneme durations.
  static long DurationMs(const std::vector<std::string>& lines) {
    long total = 0;
    for (const std::string& l : lines) {
      if (l.empty() || l[0] == ';') continue;
      const std::size_t blank = l.find(' ');
      if (blank != std::string::npos) total += std::strtol(l.c_str() + blank + 1, nullptr, 10);
    }
    return total;
  }
  // The samples of a WAV file the engine wrote (after its 44-byte header).
  static std::vector<std::int16_t> Samples(const std::string& wav) {
    std::ifstream in(wav, std::ios::binary);
    const std::string bytes{std::istreambuf_iterator<char>(in), {}};
    std::vector<std::int16_t> s;
    for (std::size_t i = 44; i + 1 < bytes.size(); i += 2)
      s.push_back(static_cast<std::int16_t>(static_cast<std::uint8_t>(bytes[i]) |
                                            static_cast<std::uint8_t>(bytes[i + 1]) << 8));
    return s;
  }

  std::vector<std::string> files;
};

}  // namespace falare::test
