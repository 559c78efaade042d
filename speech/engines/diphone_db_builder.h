// Builds the own voice's unit databases: every unit of the inventory is synthesized with
// MBROLA (the br4 voice) between two silences, cut out, resampled to 11025 samples per second
// with libsoxr, turned into 8-bit unsigned mono and stored as DIFONES<level>.IND / .DIF, one
// database per speed level. Slower levels get longer units and a smaller cut.
#pragma once
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "speech/engines/diphone_synth.h"

namespace falare {

// Changes whenever the units are made differently, so that made databases are made again.
inline constexpr const char* kDiphoneBuilderVersion = "5";

// What the configuration names for a speed level 1..5 ([SINTETIZADOR] DIFONES, CORTEFON,
// SOBRAFON, INTERPAL + level).
struct VoiceLevelSettings {
  std::string database;
  std::int32_t cut = 0;
  std::int32_t minimum = 0;
  std::int32_t wordGap = 0;
};
VoiceLevelSettings DefaultVoiceSettings(int level);

// The unit names of the inventory as the synthesizer forms them ("$ka", "$kaCIRC", "$awTIL"),
// and each voiced one again with the prefix of every other tone ("+ka", "!ka", ".ka").
std::vector<std::string> DiphoneInventory();
// The MBROLA phonemes that sound a unit name (empty when the name cannot be read).
std::vector<std::string> UnitPhonemes(std::string_view name);
// The tone a unit name is made at, by its first character.
UnitTone UnitToneOf(std::string_view name);

using DiphoneUnit = std::pair<std::string, std::vector<std::uint8_t>>;
// Writes stemPath + ".IND" and ".DIF" from units of 8-bit samples (names upper-cased, sorted;
// a unit longer than 65535 bytes is cut). False with a message on failure.
bool WriteDiphoneDatabase(const std::string& stemPath, std::vector<DiphoneUnit> units,
                          std::string& error);

struct DiphoneBuildOptions {
  std::string voicePath = "/usr/share/mbrola/br4/br4";
  std::string outputDirectory;      // local path; created when missing
  std::string translatorDirectory;  // regras.rgr and portug.exc copied from here when not empty
  std::vector<int> levels = {1, 2, 3, 4, 5};
};
// Builds the databases of the levels. Progress lines go to `progress` when given.
bool BuildDiphoneDatabases(const DiphoneBuildOptions& options, std::string& error,
                           const std::function<void(const std::string&)>& progress = {});

}  // namespace falare
