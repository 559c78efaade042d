// The suite's configuration file FALARE.INI: where it is found, how a value is read with
// the "@" shorthand for the suite's program directory, and how numbers and yes/no read.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>

namespace falare {

// The value of [section] key; an empty section means "FALARE". "@" at the start, or the "@"
// of a first "@\", is replaced by the program directory ([FALARE] PGMFALARE, or the start-up
// directory), repeatedly, up to a bound.
std::string ReadSuiteSetting(std::string_view section, std::string_view key);
// The file ReadSuiteSetting reads: FALARE.INI in the Windows directory when it is there,
// else in the start-up directory (or the --config file).
std::string SuiteSettingsFile();

// Decimal integer: blanks, sign, digits up to the first other character (0 when none).
std::int32_t SettingNumber(std::string_view value);
// Like SettingNumber, but `fallback` when the value is not entirely a number.
std::int32_t SettingNumberOr(std::string_view value, std::int32_t fallback);
// "yes" when not empty and the first character, upper-cased, is not "N".
bool SettingYes(std::string_view value);

// The speech keys of one speed level ([SINTETIZADOR] ... + level).
struct SynthesizerSettings {
  std::string database;  // DIFONES, first 8 characters
  std::int32_t cut = 0;       // CORTEFON
  std::int32_t surplus = 0;   // SOBRAFON
  std::int32_t wordGap = 0;   // INTERPAL
  bool cutPeriods = false;    // CORTAFALA
  bool faster = false;        // RAPIDINHO
  std::int32_t pausePeriod = 250;  // PAUSAPONTO
  std::int32_t pauseComma = 150;   // PAUSAVIRG
  std::int32_t pauseColon = 200;   // PAUSADOISPONTOS
};
SynthesizerSettings ReadSynthesizerSettings(int level);

}  // namespace falare
