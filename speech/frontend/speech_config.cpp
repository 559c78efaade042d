/*
 * Reads the suite's settings file. It picks which file applies, reads a value with "@" expanded to
 * the program directory, and parses numbers and yes/no answers. From these it assembles one speed
 * level's synthesizer keys; every lookup reopens the file through ReadSuiteSetting.
 */
#include "speech/frontend/speech_config.h"

#include <cctype>

#include "platform/paths.h"
#include "platform/profile.h"

namespace falare {
namespace {

// A PGMFALARE holding "@\" would expand for ever; a few rounds cover every sensible value.
constexpr int kMaxExpansions = 8;

// Skips leading blanks and takes one sign. Digits stop adding once the value reaches 10^12, so it
// cannot overflow, and the result is then capped at INT32_MAX. `whole` is true only when at least
// one digit was read and nothing follows: "12" is whole, "12 " and "abc" are not.
std::int32_t ParseDecimal(std::string_view v, bool& whole) {
  std::size_t i = 0;
  while (i < v.size() && v[i] == ' ') ++i;
  bool negative = false;
  if (i < v.size() && (v[i] == '+' || v[i] == '-')) negative = v[i++] == '-';
  std::int64_t value = 0;
  std::size_t digits = 0;
  for (; i < v.size() && std::isdigit(static_cast<unsigned char>(v[i])); ++i, ++digits)
    if (value < 1000000000000LL) value = value * 10 + (v[i] - '0');
  whole = digits > 0 && i == v.size();
  if (value > INT32_MAX) value = INT32_MAX;
  return static_cast<std::int32_t>(negative ? -value : value);
}

}  // namespace

// The file is chosen in order: the bare ini if present, then FALARE.INI in the start-up directory,
// then the shipped defaults. The local path is returned even when neither it nor the defaults
// exist.
std::string SuiteSettingsFile() {
  if (platform::BareIniExists()) return platform::BareIniPath();
  std::string local = platform::StartupDirectory() + "/FALARE.INI";
  if (platform::FileExists(local)) return local;
  // With no configuration of the user's anywhere, the shipped defaults apply.
  return platform::FileExists(platform::DefaultIniPath()) ? platform::DefaultIniPath() : local;
}

std::string ReadSuiteSetting(std::string_view section, std::string_view key) {
  const std::string file = SuiteSettingsFile();
  std::string sec = section.empty() ? std::string("FALARE") : std::string(section);
  std::string value = platform::ReadProfileString(file, sec, key);
  std::string programDir;
  bool programDirRead = false;
  for (int round = 0; round < kMaxExpansions; ++round) {
    std::size_t at;
    if (!value.empty() && value[0] == '@') at = 0;
    else if ((at = value.find("@\\")) == std::string::npos) break;
    if (!programDirRead) {
      programDir = platform::ReadProfileString(file, "FALARE", "PGMFALARE");
      if (programDir.empty() || programDir[0] == '@') programDir = platform::StartupDirectory();
      programDirRead = true;
    }
    // The character after "@" is kept: "@\som" with program directory "C:\falare" becomes
    // "C:\falare\som".
    value = value.substr(0, at) + programDir + value.substr(at + 1);
  }
  if (value.size() > 255) value.resize(255);
  return value;
}

// Reads a leading number and ignores what follows: "12abc" gives 12, and text with no digits gives
// 0.
std::int32_t SettingNumber(std::string_view value) {
  bool whole;
  return ParseDecimal(value, whole);
}

std::int32_t SettingNumberOr(std::string_view value, std::int32_t fallback) {
  bool whole;
  std::int32_t n = ParseDecimal(value, whole);
  return whole ? n : fallback;
}

// Anything not starting with "N" or "n" counts as yes; an empty value is no.
bool SettingYes(std::string_view value) {
  return !value.empty() && std::toupper(static_cast<unsigned char>(value[0])) != 'N';
}

SynthesizerSettings ReadSynthesizerSettings(int level) {
  std::string n = std::to_string(level);
  // The level is cut to two digits and appended to each key, e.g. level 3 reads "DIFONES3"; the
  // database name is cut to 8 characters.
  if (n.size() > 2) n.resize(2);
  auto get = [&](const char* key) { return ReadSuiteSetting("SINTETIZADOR", key + n); };
  SynthesizerSettings s;
  s.database = get("DIFONES").substr(0, 8);
  s.cut = SettingNumber(get("CORTEFON"));
  s.surplus = SettingNumberOr(get("SOBRAFON"), 0);
  s.wordGap = SettingNumberOr(get("INTERPAL"), 0);
  s.cutPeriods = SettingYes(get("CORTAFALA"));
  s.faster = SettingYes(get("RAPIDINHO"));
  s.pausePeriod = SettingNumberOr(get("PAUSAPONTO"), 250);
  s.pauseComma = SettingNumberOr(get("PAUSAVIRG"), 150);
  s.pauseColon = SettingNumberOr(get("PAUSADOISPONTOS"), 200);
  return s;
}

}  // namespace falare
