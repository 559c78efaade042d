// How well the project's rules and the unit inventory fit each other over Debian's Brazilian
// word list: the share of unit names found as they are in the index, and the share that give
// no sound at all (or only the noise of a missing short name).
#include <algorithm>
#include <cstdio>
#include <fstream>
#include <set>

#include "platform/text.h"
#include "tests/ownvoice/ownvoice_fixture.h"

namespace falare {
namespace {

TEST_F(OwnVoiceTest, InventoryCoversTheWordList) {
  std::ifstream words("/usr/share/dict/brazilian");
  if (!words) GTEST_SKIP() << "/usr/share/dict/brazilian is not installed (package wbrazilian)";
  const std::string data = std::string(FALARE_SOURCE_DIR) + "/data/difones/";
  std::filesystem::copy_file(data + "regras.rgr", root_ / "difones" / "regras.rgr",
                             std::filesystem::copy_options::overwrite_existing);
  std::filesystem::copy_file(data + "portug.exc", root_ / "difones" / "portug.exc",
                             std::filesystem::copy_options::overwrite_existing);
  std::vector<TestUnit> units;
  std::set<std::string> stored;  // the index keeps 8 characters of a name
  for (const std::string& name : DiphoneInventory()) {
    ASSERT_FALSE(UnitPhonemes(name).empty()) << name;
    ASSERT_TRUE(stored.insert(name.substr(0, 8)).second) << name << " is stored as another name";
    units.push_back({name, 10, 600});
  }
  MakeDatabase(units);
  SetDiphoneTuning(0, 0, 0);
  ASSERT_EQ(StartDiphoneSynthesizer(), 0);
  SetDiphoneSoundSink([](const std::uint8_t*) {});
  TakeDiphoneUnitCounts();
  std::string line, unitText;
  long wordCount = 0;
  while (std::getline(words, line)) {
    if (line.empty()) continue;
    TranslateToDiphones(Utf8ToCp1252(line), unitText);
    SpeakDiphones(unitText, false);
    ++wordCount;
  }
  const DiphoneUnitCounts c = TakeDiphoneUnitCounts();
  ASSERT_GT(c.names, 0);
  const double direct = 100.0 * c.direct / c.names;
  const double silent = 100.0 * c.silent / c.names;
  const double noise = 100.0 * c.noiseOnly / c.names;
  std::printf("words %ld, unit names %ld: found directly %.2f%%, no sound %.3f%%, only noise %.3f%%\n",
              wordCount, c.names, direct, silent, noise);
  std::vector<std::pair<long, std::string>> missing;
  for (const auto& [name, count] : c.missing) missing.emplace_back(count, name);
  std::sort(missing.rbegin(), missing.rend());
  std::printf("most frequent names not in the index:");
  for (std::size_t i = 0; i < missing.size() && i < 25; ++i)
    std::printf(" %s=%ld", Cp1252ToUtf8(missing[i].second).c_str(), missing[i].first);
  std::printf("\n");
  RecordProperty("direct_percent", std::to_string(direct));
  RecordProperty("silent_percent", std::to_string(silent));
  EXPECT_GE(direct, 90.0);
  EXPECT_LE(silent + noise, 0.5);
}

}  // namespace
}  // namespace falare
